#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

// Loading a picture file with the loader, and with Qt's reader alone as its baseline, in this
// process or in a child process of its own so that the child's peak memory is the load's.
namespace PictureLoads {

// Qt's own reading of the file (QImageReader::read, no conversion), its allocation limit off.
QImage readWithQt(const QString &path);

// This program's command line for loading `path` in a child, with the loader or with Qt's reader.
QStringList childCommand(bool withQt, const QString &path);

// When main's arguments ask for a load, does it and returns the exit status for main.
std::optional<int> runAsChild(int argc, char *argv[]);

} // namespace PictureLoads
