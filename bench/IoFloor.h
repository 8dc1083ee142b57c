#pragma once

#include <QString>
#include <string>

// The least a converter must do with its files: read the picture file whole into memory, and
// write the output with one write(). No fsync, as the converter does none.
namespace IoFloor {

// Reads into fresh memory advised for huge pages; returns the bytes read, or -1.
qint64 readWhole(const QString &path);

// Creates the file anew (removing an old one) and writes `bytes` with one write(), then with `sync`
// waits for the data to reach the disk (fdatasync, as QSaveFile does before it renames its file);
// returns an error text or an empty string.
QString writeWhole(const QString &path, const std::string &bytes, bool sync = false);

} // namespace IoFloor
