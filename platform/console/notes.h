// Notes on standard error: one line each, "sondrift: " first. While a window is drawn on the
// terminal the notes wait, so that no line lands inside the drawing; they follow in order once
// it is erased.
#pragma once

#include <string_view>

namespace console {

// Writes "sondrift: " and `line` and a line end to standard error, or keeps it while held.
void Note(std::string_view line);

// The display holds notes while it draws (true) and lets the kept ones out when it stops.
void HoldNotes(bool hold);

}  // namespace console
