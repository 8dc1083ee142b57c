#include "CopperPass.h"

#include <algorithm>
#include <bit>

CopperPass::CopperPass(int generation, const PicturePyramid::Level &picture,
                       std::shared_ptr<const ColourMatcher> matcher, std::uint32_t shownLabel,
                       Samples samples, std::int64_t despecklePixels)
    : m_generation(generation), m_picture(picture),
      m_grid(CopperTile::gridOf(QSize(picture.width, picture.height))),
      m_matcher(std::move(matcher)), m_shownLabel(shownLabel), m_despecklePixels(despecklePixels),
      m_samples(std::move(samples)), m_taken(std::size_t(m_grid.width() * m_grid.height()), 0),
      m_estimated(m_taken.size(), 0)
{
}

void CopperPass::prioritize(QRect visible, int sampleStep)
{
    const QPointF centre = QRectF(visible).center();
    const auto distance = [&](int tile) {
        const QPointF offset = QPointF(tile % m_grid.width(), tile / m_grid.width()) - centre;
        return offset.x() * offset.x() + offset.y() * offset.y();
    };
    const auto inView = [&](int tile) {
        return visible.contains(tile % m_grid.width(), tile / m_grid.width());
    };

    std::lock_guard lock(m_mutex);
    std::vector<Job> queue;
    // Estimates go a row of tiles at a time: their sampled rows are read once across the view.
    if (sampleStep > 1) {
        for (int row = visible.top(); row <= visible.bottom(); ++row) {
            int first = -1;
            for (int column = visible.left(); column <= visible.right() + 1; ++column) {
                const int tile = row * m_grid.width() + column;
                const bool wanted = column <= visible.right() && !m_taken[std::size_t(tile)] &&
                                    !m_estimated[std::size_t(tile)];
                if (wanted && first < 0)
                    first = tile;
                if (!wanted && first >= 0) {
                    queue.push_back({first, tile - first, sampleStep, true});
                    first = -1;
                }
            }
        }
    }
    std::vector<int> waiting;
    for (int tile = 0; tile < int(m_taken.size()); ++tile)
        if (!m_taken[std::size_t(tile)])
            waiting.push_back(tile);
    std::stable_sort(waiting.begin(), waiting.end(), [&](int one, int other) {
        const bool oneInView = inView(one), otherInView = inView(other);
        if (oneInView != otherInView)
            return oneInView;
        return distance(one) < distance(other);
    });
    for (const int tile : waiting)
        queue.push_back({tile, 1, 1, inView(tile)});
    m_queue = std::move(queue);
    m_next = 0;
}

std::optional<CopperPass::Job> CopperPass::take(bool urgentOnly)
{
    std::lock_guard lock(m_mutex);
    while (!isCancelled() && m_next < m_queue.size()) {
        if (urgentOnly && !m_queue[m_next].urgent)
            break;
        const Job job = m_queue[m_next++];
        const auto first = m_taken.begin() + job.tile;
        if (job.sampleStep == 1) {
            if (*first)
                continue;
            *first = 1;
            return job;
        }
        // An estimate is pointless once the exact tiles are on their way.
        if (std::all_of(first, first + job.count, [](char taken) { return taken != 0; }))
            continue;
        std::fill_n(m_estimated.begin() + job.tile, job.count, 1);
        return job;
    }
    return std::nullopt;
}

const std::vector<std::uint32_t> &CopperPass::colourLabels(std::size_t power) const
{
    std::call_once(m_labelled[power], [this, power] {
        m_colourLabels[power] = m_samples[power]->colourLabels(*m_matcher);
    });
    return m_colourLabels[power];
}

std::vector<CopperTile> CopperPass::make(const Job &job) const
{
    const auto power = std::size_t(std::countr_zero(unsigned(job.sampleStep)));
    // With background colours a pixel's label may depend on its neighbours: samples alone
    // cannot tell it.
    if (job.sampleStep > 1 && power < m_samples.size() && m_samples[power] &&
        !m_matcher->hasBackground()) {
        const SampledLabels sampled{*m_samples[power], colourLabels(power)};
        return makeCopperTiles(m_picture, job.tile, job.count, *m_matcher, m_shownLabel,
                               job.sampleStep, &sampled);
    }
    return makeCopperTiles(m_picture, job.tile, job.count, *m_matcher, m_shownLabel, job.sampleStep,
                           nullptr, m_despecklePixels);
}
