#pragma once

#include <QImage>

// In-place mirrors of a Format_BGR888 picture.
void MirrorHorizontal(QImage &picture);
void MirrorVertical(QImage &picture);
