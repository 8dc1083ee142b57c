#include "ViewRenderer.h"

#include "CopperOverlay.h"
#include "PicturePyramid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint64_t laneMask = 0x00ff00ff00ff00ffull;
constexpr std::uint64_t colourLanes = 0x000000ff00ff00ffull;

// The overlay's look: a strong magenta, which no board's copper or substrate is.
constexpr std::uint64_t tint = 0xffull | 0x00ull << 16 | 0xffull << 32; // blue, green, red
constexpr int tintAlpha = 150;                                          // of 256
constexpr int dimFactor = 90; // of 256, for what is not copper when the rest is dimmed

// Blends two packed pixels, `weight` (0 to 256) of the second, every lane at once: no lane can
// carry into the next, as 255 * 256 < 2^16.
std::uint64_t mix(std::uint64_t first, std::uint64_t second, int weight)
{
    constexpr std::uint64_t half = 0x0080008000800080ull; // rounds each lane
    return ((first * std::uint64_t(256 - weight) + second * std::uint64_t(weight) + half) >> 8) &
           laneMask;
}

QRgb rgbOf(std::uint64_t packed)
{
    return 0xff000000u | QRgb((packed >> 16) & 0xff0000) | QRgb((packed >> 8) & 0xff00) |
           QRgb(packed & 0xff);
}

} // namespace

ViewRenderer::ViewRenderer(const PicturePyramid &pyramid, const CopperOverlay *overlay,
                           bool restDimmed)
    : m_pyramid(pyramid), m_overlay(overlay), m_restDimmed(restDimmed)
{
}

int ViewRenderer::levelFor(double zoom)
{
    if (zoom >= 1)
        return 0;
    const int level = int(std::floor(std::log2(1 / zoom) + 1e-9));
    return std::min(level, PicturePyramid::levelCount - 1);
}

void ViewRenderer::render(double zoom, QRect area, QImage &target) const
{
    if (m_pyramid.isEmpty() || area.isEmpty())
        return;
    if (zoom >= 1)
        renderEnlarged(zoom, area, target);
    else
        renderReduced(zoom, area, target);
}

QRgb ViewRenderer::shade(Packed pixel) const
{
    const int share = int(pixel >> 48);
    if (!m_overlay || (share == 0 && !m_restDimmed))
        return rgbOf(pixel);
    const Packed colour = pixel & colourLanes;
    const Packed covered = mix(colour, tint, tintAlpha);
    const Packed rest = m_restDimmed ? ((colour * dimFactor) >> 8) & colourLanes : colour;
    return rgbOf(mix(rest, covered, share + (share >> 7)));
}

void ViewRenderer::expandRow(int level, int y, int first, int count, Packed *out) const
{
    const uchar *pixel = m_pyramid.level(level).row(y) + 3 * first;
    if (m_overlay) {
        m_shares.resize(std::size_t(count));
        m_overlay->coverageRow(level, y, first, count, m_shares.data());
    }
    for (int i = 0; i < count; ++i, pixel += 3) {
        const Packed share = m_overlay ? m_shares[std::size_t(i)] : 0;
        out[i] = Packed(pixel[0]) | Packed(pixel[1]) << 16 | Packed(pixel[2]) << 32 | share << 48;
    }
}

void ViewRenderer::renderEnlarged(double zoom, QRect area, QImage &target) const
{
    const PicturePyramid::Level &picture = m_pyramid.level(0);
    const int width = area.width();
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int c = 0; c < width; ++c)
        columns[std::size_t(c)] = std::min(picture.width - 1, int((area.x() + c + 0.5) / zoom));
    const int first = columns.front();
    const int count = columns.back() - first + 1;
    std::vector<Packed> source(static_cast<std::size_t>(count));
    std::vector<QRgb> shown(static_cast<std::size_t>(count));

    int shownRow = -1;
    for (int r = 0; r < area.height(); ++r) {
        auto *out = reinterpret_cast<QRgb *>(target.scanLine(r));
        const int y = std::min(picture.height - 1, int((area.y() + r + 0.5) / zoom));
        if (y == shownRow) {
            std::memcpy(out, target.constScanLine(r - 1), std::size_t(width) * sizeof(QRgb));
            continue;
        }
        shownRow = y;
        expandRow(0, y, first, count, source.data());
        for (int i = 0; i < count; ++i)
            shown[std::size_t(i)] = shade(source[std::size_t(i)]);
        for (int c = 0; c < width; ++c)
            out[c] = shown[std::size_t(columns[std::size_t(c)] - first)];
    }
}

void ViewRenderer::renderReduced(double zoom, QRect area, QImage &target) const
{
    const int level = levelFor(zoom);
    const double factor = zoom * (1 << level); // from more than 1/2 to 1
    const PicturePyramid::Level &source = m_pyramid.level(level);
    const int width = area.width();

    // The two nearest pixel centres of the level and the weight of the second, per position.
    const auto tapAt = [](double position, int size) {
        if (position <= 0)
            return Tap{0, 0, 0};
        int left = int(position);
        int weight = int((position - left) * 256 + 0.5);
        if (weight == 256) {
            ++left;
            weight = 0;
        }
        if (left >= size - 1)
            return Tap{size - 1, size - 1, 0};
        return Tap{left, left + 1, weight};
    };
    std::vector<Tap> taps(static_cast<std::size_t>(width));
    for (int c = 0; c < width; ++c)
        taps[std::size_t(c)] = tapAt((area.x() + c + 0.5) / factor - 0.5, source.width);
    const int first = taps.front().left;
    const int count = taps.back().right - first + 1;

    // Source rows filtered across, the two last ones kept: rows are shared by output rows.
    std::vector<Packed> expanded(static_cast<std::size_t>(count));
    std::vector<Packed> across[2] = {std::vector<Packed>(std::size_t(width)),
                                     std::vector<Packed>(std::size_t(width))};
    int acrossRow[2] = {-1, -1};
    const auto filteredRow = [&](int y) -> const std::vector<Packed> & {
        for (int k = 0; k < 2; ++k)
            if (acrossRow[k] == y)
                return across[k];
        const int k = acrossRow[0] < acrossRow[1] ? 0 : 1; // the rows only go down
        expandRow(level, y, first, count, expanded.data());
        for (int c = 0; c < width; ++c) {
            const Tap &tap = taps[std::size_t(c)];
            across[k][std::size_t(c)] = mix(expanded[std::size_t(tap.left - first)],
                                            expanded[std::size_t(tap.right - first)], tap.weight);
        }
        acrossRow[k] = y;
        return across[k];
    };

    const PicturePyramid::Level &picture = m_pyramid.level(0);
    std::vector<int> sampled; // picture columns for rows whose strip is not made yet
    for (int r = 0; r < area.height(); ++r) {
        auto *out = reinterpret_cast<QRgb *>(target.scanLine(r));
        const Tap rows = tapAt((area.y() + r + 0.5) / factor - 0.5, source.height);
        const bool made =
            level == 0 || (m_pyramid.isReady(m_pyramid.stripOfRow(level, rows.left)) &&
                           m_pyramid.isReady(m_pyramid.stripOfRow(level, rows.right)));
        if (!made) {
            if (sampled.empty())
                for (int c = 0; c < width; ++c)
                    sampled.push_back(
                        std::min(picture.width - 1, int((area.x() + c + 0.5) / zoom)));
            const int y = std::min(picture.height - 1, int((area.y() + r + 0.5) / zoom));
            const uchar *row = picture.row(y);
            for (int c = 0; c < width; ++c) {
                const uchar *pixel = row + 3 * sampled[std::size_t(c)];
                out[c] = qRgb(pixel[2], pixel[1], pixel[0]);
            }
            continue;
        }
        const std::vector<Packed> &upper = filteredRow(rows.left);
        const std::vector<Packed> &lower = filteredRow(rows.right);
        for (int c = 0; c < width; ++c)
            out[c] = shade(mix(upper[std::size_t(c)], lower[std::size_t(c)], rows.weight));
    }
}
