#pragma once

#include "RunWorker.h"

#include <QImage>
#include <memory>

class ColourMatcher;

// A scanner of a conversion run: takes bands of rows from the run's queue, finds in each row
// the runs of every list item by the matching rule, and puts the runs back for the shape step.
// Everything it reads is its own copy, so the window may change its picture meanwhile.
class TOSRT final : public RunWorker
{
    Q_OBJECT

public:
    TOSRT(const QImage &wMask, std::shared_ptr<const ColourMatcher> matcher,
          std::shared_ptr<BandQueue> queue, ConversionRun *run);

protected:
    void work() override; // Execute

private:
    QImage bMask;
    std::shared_ptr<const ColourMatcher> bColors;
};
