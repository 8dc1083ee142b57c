#pragma once

#include <QFont>

// The window's font: "宋体" at 12 pixels, or the closest installed Song-style face.
QFont shellFont();
