#pragma once

#include "colour/TraceColour.h"

// A colour in CIELAB (D65 white), from sRGB.
struct Lab
{
    double L;
    double a;
    double b;
};

Lab labOf(TraceColour colour);

// CIE76 colour difference: the Euclidean distance of two CIELAB colours.
double deltaE76(const Lab &one, const Lab &other);
