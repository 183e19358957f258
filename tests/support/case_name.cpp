/*
 * Turns a free-form label into letters, digits and underscores in one left-to-right pass, writing
 * signs and points of numbers as letters.
 */
#include "tests/support/case_name.h"

#include <cctype>

namespace sondrift_tests {
namespace {

bool IsDigitAt(std::string_view text, std::size_t at) {
  // The cast matters: isdigit is undefined for a negative char.
  return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
}

bool IsWordAt(std::string_view text, std::size_t at) {
  return at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_');
}

}  // namespace

std::string CaseName(std::string_view label) {
  std::string name;
  bool bGap = false;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    char kept = 0;
    if (IsWordAt(label, i)) {
      kept = c;
    } else if (c == '-' && IsDigitAt(label, i + 1) && !IsWordAt(label, i - 1)) {
      kept = 'm';  // a minus sign (i - 1 wraps to npos at the start, which is no word)
    } else if (c == '.' && i > 0 && IsDigitAt(label, i - 1) && IsDigitAt(label, i + 1)) {
      kept = 'p';  // a decimal point
    }
    if (!kept) {
      bGap = true;
      continue;
    }
    // A gap is written only once a later character is kept, so "x = -1.5 dB" gives "x_m1p5_dB".
    if (bGap && !name.empty() && name.back() != '_' && kept != '_') name += '_';
    bGap = false;
    name += kept;
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  // Different labels can share a result: "a b" and "a_b" both give "a_b".
  return name.empty() ? "_" : name;
}

}  // namespace sondrift_tests
