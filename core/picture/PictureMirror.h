#pragma once

#include <QImage>

// In-place mirrors of a Format_BGR888 picture.
void mirrorHorizontally(QImage &picture);
void mirrorVertically(QImage &picture);
