// The system font: a fixed 8 x 16 pixel bitmap font of our own. It draws the digits, the blank
// and the percent and minus signs (what the progress bar shows); any other character shows as
// an empty box.
#pragma once

#include <array>
#include <cstdint>

namespace win16 {

constexpr int kFontWidth = 8;
constexpr int kFontHeight = 16;
constexpr int kFontAscent = 12;  // baseline from the top of a cell

// Row r of the glyph, top row first; bit 7 is the leftmost pixel.
using GlyphRows = std::array<std::uint8_t, kFontHeight>;
const GlyphRows& GlyphOf(char c);

}  // namespace win16
