#include "ZoomedPicture.h"

#include "ViewRenderer.h"

#include <QThread>
#include <algorithm>
#include <cstdlib>

namespace {

// Changes are gathered this long into one repaint, so a stream of strips repaints at a frame rate.
constexpr int changeGatheringMs = 10;

} // namespace

ZoomedPicture::ZoomedPicture(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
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
    m_pool.waitForDone();
}

void ZoomedPicture::setPicture(const QImage *picture)
{
    stopWork();
    m_picture = picture && !picture->isNull() ? picture : nullptr;
    m_pyramid.reset(m_picture);
    if (m_picture)
        startPyramid();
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
    for (const int strip : strips) {
        m_pool.start([this, epoch, strip] {
            if (m_epoch.load() != epoch)
                return;
            m_pyramid.buildStrip(strip);
            QMetaObject::invokeMethod(
                this, [this, epoch, strip] { stripMade(epoch, strip); }, Qt::QueuedConnection);
        });
    }
}

void ZoomedPicture::stripMade(int epoch, int strip)
{
    if (epoch != m_epoch.load())
        return;
    m_pyramid.markReady(strip);
    noteChange(
        QRect(0, strip * PicturePyramid::stripRows, m_picture->width(), PicturePyramid::stripRows));
}

void ZoomedPicture::setViewArea(QRect pictureArea)
{
    m_viewArea = pictureArea;
}

void ZoomedPicture::noteChange(QRect pictureArea)
{
    m_changed |= pictureArea;
    if (!m_changeTimer.isActive())
        m_changeTimer.start();
}

void ZoomedPicture::render(double zoom, QRect area, QImage &target) const
{
    const ViewRenderer renderer(m_pyramid);
    renderer.render(zoom, area, target);
}

bool ZoomedPicture::isSettled() const
{
    return !m_picture || m_pyramid.isComplete();
}

qsizetype ZoomedPicture::extraBytes() const
{
    return m_pyramid.copyBytes();
}
