#include "TwoSidedInputs.h"

#include "sides/TwoSidedBoard.h"
#include "sides/TwoSidedFiles.h"

#include <QThread>

bool TwoSidedInputs::operator==(const TwoSidedInputs &other) const
{
    // Pictures are the same when they share their pixels: the window replaces or mirrors them.
    return top.cacheKey() == other.top.cacheKey() && bottom.cacheKey() == other.bottom.cacheKey() &&
           topColours == other.topColours && bottomColours == other.bottomColours &&
           topBackground == other.topBackground && bottomBackground == other.bottomBackground &&
           topDotsPerInch == other.topDotsPerInch && bottomDotsPerInch == other.bottomDotsPerInch;
}

TwoSidedBoard buildBoardOfSides(const TwoSidedInputs &inputs, const std::atomic<bool> &cancelled)
{
    TwoSidedSettings settings;
    settings.threads = std::max(1, QThread::idealThreadCount());
    settings.cancelled = &cancelled;
    return buildTwoSidedBoard(copperOfSide(inputs.top, inputs.topColours, inputs.topBackground,
                                           inputs.topDotsPerInch, false),
                              copperOfSide(inputs.bottom, inputs.bottomColours,
                                           inputs.bottomBackground, inputs.bottomDotsPerInch, true),
                              settings);
}
