#pragma once

#include "picture/PictureResolution.h"

#include <QImage>
#include <optional>

// A picture as loaded: Format_BGR888, row 0 on top, and the resolution its file states, if any.
struct LoadedPicture
{
    QImage picture;
    std::optional<PictureResolution> resolution;
};
