#include "ZoomedPicture.h"

#include "BackgroundPriority.h"
#include "ViewRenderer.h"

#include <QThread>
#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

namespace {

// Up to this many picture pixels in view, the exact overlay is quick enough to come first.
constexpr qint64 exactFirstPixels = 1'000'000;
// Changes are gathered this long into one repaint, so a stream of tiles repaints at a frame rate.
constexpr int changeGatheringMs = 10;
} // namespace

ZoomedPicture::ZoomedPicture(QObject *parent) : QObject(parent)
{
    for (QThreadPool *pool : {&m_urgentPool, &m_backgroundPool})
        pool->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(changeGatheringMs);
    connect(&m_changeTimer, &QTimer::timeout, this, [this] {
        const QRect area = std::exchange(m_changed, QRect());
        if (!area.isEmpty())
            emit changed(area);
    });
}

ZoomedPicture::~ZoomedPicture()
{
    stopWork();
}

void ZoomedPicture::stopWork()
{
    ++m_epoch;
    if (m_pass)
        m_pass->cancel();
    m_urgentPool.waitForDone();
    m_backgroundPool.waitForDone();
    takeOver();
    // The picture may change before the next setPicture: no sampling starts meanwhile.
    m_samples = {};
    m_sampling.fill(true);
}

void ZoomedPicture::setPicture(const QImage *picture)
{
    stopWork();
    m_picture = picture && !picture->isNull() ? picture : nullptr;
    m_pass.reset();
    m_pyramid.reset(m_picture);
    m_overlay.reset(m_picture ? m_picture->size() : QSize());
    m_sampling = {};
    m_counts.reset();
    m_overlayStale = true;
    if (!m_picture)
        return;
    startPyramid();
    if (m_overlayShown)
        startPass();
}

void ZoomedPicture::startPyramid()
{
    const int epoch = m_epoch.load();
    std::vector<int> strips(static_cast<std::size_t>(m_pyramid.stripCount()));
    for (int strip = 0; strip < int(strips.size()); ++strip)
        strips[std::size_t(strip)] = strip;
    const int inView =
        m_viewArea.isEmpty() ? 0 : m_viewArea.center().y() / PicturePyramid::stripRows;
    std::stable_sort(strips.begin(), strips.end(), [inView](int one, int other) {
        return std::abs(one - inView) < std::abs(other - inView);
    });
    handOver();
    for (const int strip : strips) {
        m_urgentPool.start([this, epoch, strip] {
            takeOver();
            if (m_epoch.load() == epoch) {
                m_pyramid.buildStrip(strip);
                handOver();
                QMetaObject::invokeMethod(
                    this, [this, epoch, strip] { stripMade(epoch, strip); }, Qt::QueuedConnection);
            }
            handOver();
        });
    }
}

void ZoomedPicture::stripMade(int epoch, int strip)
{
    takeOver();
    if (epoch != m_epoch.load())
        return;
    m_pyramid.markReady(strip);
    noteChange(
        QRect(0, strip * PicturePyramid::stripRows, m_picture->width(), PicturePyramid::stripRows));
}

void ZoomedPicture::setPicks(const CopperPicks &picks)
{
    if (picks == m_picks)
        return;
    m_picks = picks;
    m_overlayStale = true;
    if (m_overlayShown)
        startPass();
}

void ZoomedPicture::setShownItem(int item)
{
    if (item == m_shownItem)
        return;
    m_shownItem = item;
    m_overlayStale = true;
    if (m_overlayShown) {
        startPass();
        reportCount(); // the pixels per item are known already when the colours are the same
    }
}

void ZoomedPicture::setOverlayShown(bool shown)
{
    if (shown == m_overlayShown)
        return;
    m_overlayShown = shown;
    if (!m_picture)
        return;
    if (shown && m_overlayStale) {
        startPass();
    } else if (!shown && m_pass && !m_overlay.labelCounts(m_generation)) {
        m_pass->cancel(); // no work for what is not shown; it starts again when shown
        m_overlayStale = true;
    }
    reportCount();
    noteChange(m_picture->rect());
}

void ZoomedPicture::setRestDimmed(bool dimmed)
{
    if (dimmed == m_restDimmed)
        return;
    m_restDimmed = dimmed;
    if (m_picture && m_overlayShown)
        noteChange(m_picture->rect());
}

void ZoomedPicture::setViewArea(QRect pictureArea, double zoom)
{
    const bool moved = pictureArea != m_viewArea;
    m_viewArea = pictureArea;
    m_zoom = zoom;
    startSampling(sampleStep());
    if (moved && m_pass && !m_pass->isCancelled()) {
        m_pass->prioritize(m_overlay.tilesOver(m_viewArea), sampleStep());
        startUrgentWorkers(); // what came into view is urgent now
    }
}

int ZoomedPicture::sampleStep() const
{
    if (qint64(m_viewArea.width()) * m_viewArea.height() <= exactFirstPixels || m_zoom > 0.25)
        return 1;
    // One to four samples for each pixel of the view.
    const int step = 1 << int(std::floor(std::log2(1 / m_zoom)));
    return std::clamp(step, 2, 1 << (PicturePyramid::levelCount - 1));
}

void ZoomedPicture::startSampling(int step)
{
    const auto power = std::size_t(std::countr_zero(unsigned(step)));
    if (!m_picture || step < 2 || m_samples[power] || m_sampling[power])
        return;
    m_sampling[power] = true;
    const int epoch = m_epoch.load();
    handOver();
    // Urgent: the next tolerance change at this zoom reads it, and it costs a small share of
    // an exact pass.
    m_urgentPool.start([this, epoch, step, power] {
        takeOver();
        std::shared_ptr<const SampledColours> samples;
        try {
            samples = std::make_shared<const SampledColours>(
                m_pyramid.level(0), step, [this, epoch] { return m_epoch.load() != epoch; });
        } catch (const std::bad_alloc &) {
            // Estimates read the picture itself.
        }
        handOver();
        QMetaObject::invokeMethod(
            this,
            [this, epoch, power, samples] {
                takeOver();
                if (epoch != m_epoch.load())
                    return;
                if (samples && samples->isComplete())
                    m_samples[power] = samples;
                else
                    m_sampling[power] = false;
            },
            Qt::QueuedConnection);
        handOver();
    });
}

void ZoomedPicture::startPass()
{
    if (m_pass)
        m_pass->cancel();
    m_overlayStale = false;
    if (!m_picture)
        return;
    ++m_generation;
    m_overlay.beginGeneration(m_generation, int(m_picks.colours.size()) + 1);
    std::shared_ptr<const ColourMatcher> matcher;
    try {
        matcher = std::make_shared<const ColourMatcher>(m_picks.colours, m_picks.background);
    } catch (const std::bad_alloc &) {
        return; // no memory for the colour table: the overlay stays as it is
    }
    const auto shownLabel = std::uint32_t(m_shownItem + 1);
    m_pass = std::make_shared<CopperPass>(m_generation, m_pyramid.level(0), matcher, shownLabel,
                                          m_samples, m_picks.despecklePixels);
    startSampling(sampleStep());
    m_pass->prioritize(m_overlay.tilesOver(m_viewArea), sampleStep());
    handOver();
    startUrgentWorkers();
    for (int worker = 0; worker < m_backgroundPool.maxThreadCount(); ++worker) {
        m_backgroundPool.start([this, pass = m_pass] {
            giveWayToWindow();
            runPass(pass, false);
        });
    }
}

void ZoomedPicture::startUrgentWorkers()
{
    handOver();
    while (m_urgentWorkers.load() < m_urgentPool.maxThreadCount()) {
        ++m_urgentWorkers;
        m_urgentPool.start([this, pass = m_pass] {
            runPass(pass, true);
            --m_urgentWorkers;
        });
    }
}

void ZoomedPicture::runPass(const std::shared_ptr<CopperPass> &pass, bool urgentOnly)
{
    takeOver();
    runJobs(pass, urgentOnly);
    handOver();
}

void ZoomedPicture::runJobs(const std::shared_ptr<CopperPass> &pass, bool urgentOnly)
{
    while (const auto job = pass->take(urgentOnly)) {
        std::vector<std::shared_ptr<const CopperTile>> tiles;
        try {
            for (CopperTile &tile : pass->make(*job))
                tiles.push_back(std::make_shared<const CopperTile>(std::move(tile)));
        } catch (const std::bad_alloc &) {
            pass->cancel(); // short of memory: the tiles made so far stay shown
            return;
        }
        if (pass->isCancelled())
            return;
        handOver();
        QMetaObject::invokeMethod(
            this,
            [this, generation = pass->generation(), tiles = std::move(tiles)] {
                tilesMade(generation, tiles);
            },
            Qt::QueuedConnection);
    }
}

void ZoomedPicture::tilesMade(int generation,
                              const std::vector<std::shared_ptr<const CopperTile>> &tiles)
{
    takeOver();
    if (!m_picture)
        return;
    for (const std::shared_ptr<const CopperTile> &tile : tiles)
        if (m_overlay.store(generation, tile) && m_overlayShown)
            noteChange(tile->area);
    if (generation != m_generation)
        return;
    if (auto counts = m_overlay.labelCounts(generation)) {
        m_counts = std::move(counts);
        m_countedPicks = m_picks;
        reportCount();
    }
}

void ZoomedPicture::reportCount()
{
    if (!m_overlayShown || !m_counts || m_countedPicks != m_picks) {
        emit copperCounted(-1);
        return;
    }
    const std::vector<qint64> &counts = *m_counts;
    qint64 pixels = 0;
    if (m_shownItem < 0) {
        for (std::size_t label = 1; label < counts.size(); ++label)
            pixels += counts[label];
    } else if (std::size_t(m_shownItem) + 1 < counts.size()) {
        pixels = counts[std::size_t(m_shownItem) + 1];
    }
    emit copperCounted(pixels);
}

// Qt's thread pool and its queue of posted calls hand work and results between threads through
// futexes that thread checkers cannot see: this release/acquire pair shows them each hand-over.
void ZoomedPicture::handOver()
{
    m_handOvers.fetch_add(1, std::memory_order_release);
}

void ZoomedPicture::takeOver() const
{
    m_handOvers.load(std::memory_order_acquire);
}

void ZoomedPicture::noteChange(QRect pictureArea)
{
    m_changed |= pictureArea;
    if (!m_changeTimer.isActive())
        m_changeTimer.start();
}

void ZoomedPicture::render(double zoom, QRect area, QImage &target) const
{
    const ViewRenderer renderer(m_pyramid, m_overlayShown ? &m_overlay : nullptr, m_restDimmed);
    renderer.render(zoom, area, target);
}

bool ZoomedPicture::isSettled() const
{
    if (!m_picture)
        return true;
    if (!m_pyramid.isComplete())
        return false;
    return !m_overlayShown || (!m_overlayStale && m_overlay.labelCounts(m_generation));
}

bool ZoomedPicture::isOverlayInViewCurrent() const
{
    return !m_overlayStale && m_overlay.isCurrent(m_overlay.tilesOver(m_viewArea), m_generation);
}

qsizetype ZoomedPicture::extraBytes() const
{
    qsizetype bytes = m_pyramid.copyBytes() + m_overlay.tileBytes();
    for (const auto &samples : m_samples)
        if (samples)
            bytes += samples->bytes();
    return bytes;
}
