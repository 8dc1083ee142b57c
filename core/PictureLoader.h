#pragma once

#include <QImage>
#include <QString>

class QIODevice;

// Reads a Windows bitmap file into a Format_BGR888 picture (row 0 on top).
// Throws OstrelError with a message for the user when the file cannot be used.
QImage loadPicture(const QString &fileName);

// The same from an open random-access device, read from its start.
QImage loadPicture(QIODevice &file);
