#include "shapes/CopperRows.h"

#include <cstring>

std::int64_t CopperRows::pixelCount() const
{
    std::int64_t pixels = 0;
    for (const PixelRun &run : m_runs)
        pixels += run.end - run.first;
    return pixels;
}

CopperRows CopperRows::fromText(std::initializer_list<const char *> rows)
{
    CopperRows result(rows.size() == 0 ? 0 : std::int32_t(std::strlen(*rows.begin())));
    for (const char *text : rows) {
        const auto width = std::int32_t(std::strlen(text));
        for (std::int32_t c = 0; c < width;) {
            if (text[c] != '#') {
                ++c;
                continue;
            }
            const std::int32_t first = c;
            while (c < width && text[c] == '#')
                ++c;
            result.addRun({first, c});
        }
        result.endRow();
    }
    return result;
}
