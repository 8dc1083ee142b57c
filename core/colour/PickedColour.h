#pragma once

#include "colour/TraceColour.h"

#include <QString>
#include <optional>

// A colour picked as copper, with how far (CIE76 delta E) a pixel's colour may lie from it and
// still count. Tolerance 0 takes the colour exactly.
struct PickedColour
{
    static constexpr double maxTolerance = 100;

    TraceColour colour = 0;
    double tolerance = 0;

    // The colour list's text: the decimal colour value, then " ±" and the tolerance when it is
    // not 0 ("3372488", "3372488 ±17", "3372488 ±12.5").
    QString text() const;

    friend bool operator==(const PickedColour &, const PickedColour &) = default;
};

// Reads a tolerance as typed ("17", "12.5"); nullopt unless it is a number from 0 to 100.
std::optional<double> parseTolerance(const QString &text);
// The shortest text that reads back as the same tolerance ("17", "12.5").
QString toleranceText(double tolerance);
