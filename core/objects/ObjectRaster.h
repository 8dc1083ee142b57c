#pragma once

#include "objects/BoardObjects.h"

#include <cstdint>
#include <functional>

// The pixels an object covers at the picture's own resolution: those whose centre lies in the
// object (tracks as round-capped strokes of their width, pads as their shape less the drill).
// Calls span(row, first, end) for columns [first, end) of each row, rows from the top, clipped
// to the picture [0, width) x [0, height).
using SpanSink = std::function<void(std::int32_t row, std::int32_t first, std::int32_t end)>;

void rasteriseTrack(const TrackSegment &track, std::int32_t width, std::int32_t height,
                    const SpanSink &span);
// An arc as the straight pieces within 1/20 pixel of it: the spans of neighbouring pieces overlap.
void rasteriseArc(const TrackArc &arc, std::int32_t width, std::int32_t height,
                  const SpanSink &span);
void rasterisePad(const Pad &pad, std::int32_t width, std::int32_t height, const SpanSink &span);
