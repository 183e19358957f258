// What the end-to-end tests read out of a program's text: its lines, the first and last of them,
// how often a piece appears.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sondrift_tests {

// The lines of `text`, without their newlines; a final newline ends the last line, and makes no
// empty one after it.
std::vector<std::string> Lines(const std::string& text);

// The first line with its newline (all of `text` when it has none), as standard error's first
// message stands.
std::string FirstLine(const std::string& text);

// The last line that is not empty, without its newline ("" when there is none): a run's summary.
std::string LastLine(const std::string& text);

// How often `piece` (not empty) appears in `text`, counting from the end of each match.
std::size_t Count(const std::string& text, const std::string& piece);

}  // namespace sondrift_tests
