#include "run/BandQueue.h"

BandQueue::BandQueue(std::int32_t rowCount, std::int32_t bandRows, int maxAhead)
    : m_rowCount(rowCount), m_bandRows(bandRows),
      m_bandCount(int((std::int64_t(rowCount) + bandRows - 1) / bandRows)), m_maxAhead(maxAhead)
{
}

std::pair<std::int32_t, std::int32_t> BandQueue::rowsOf(int band) const
{
    const std::int32_t first = band * m_bandRows;
    return {first, std::min(m_rowCount, first + m_bandRows)};
}

std::optional<int> BandQueue::take()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] {
        return m_stopped || m_nextToTake >= m_bandCount || m_nextToTake < m_nextToGive + m_maxAhead;
    });
    if (m_stopped || m_nextToTake >= m_bandCount)
        return std::nullopt;
    return m_nextToTake++;
}

void BandQueue::put(int band, BandRuns runs)
{
    {
        std::lock_guard lock(m_mutex);
        m_done.emplace(band, std::move(runs));
    }
    m_changed.notify_all();
}

std::optional<BandRuns> BandQueue::next()
{
    std::optional<BandRuns> result;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] {
            return m_stopped || m_nextToGive >= m_bandCount ||
                   (!m_done.empty() && m_done.begin()->first == m_nextToGive);
        });
        if (m_stopped || m_nextToGive >= m_bandCount)
            return std::nullopt;
        auto first = m_done.begin();
        result = std::move(first->second);
        m_done.erase(first);
        ++m_nextToGive;
    }
    m_changed.notify_all();
    return result;
}

void BandQueue::stop(const QString &failure)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_failure.isEmpty())
            m_failure = failure;
        m_stopped = true;
        m_done.clear();
    }
    m_changed.notify_all();
}

bool BandQueue::stopped() const
{
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

QString BandQueue::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}
