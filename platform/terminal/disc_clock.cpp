/*
 * Turns the disc-wide progress handed over as text into a time estimate and its display.
 * ParseDiscProgress checks the text and yields a DiscReading, and g_disc holds the process's
 * current one between SetDiscProgress and CurrentDiscProgress. EstimateDisc adds the present run's
 * sectors and seconds to such a reading, and DiscLine and DiscRecordFields format the estimate for
 * a terminal line and for a record.
 */
#include "platform/terminal/disc_clock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/terminal/progress_clock.h"

namespace terminal {
namespace {

std::optional<DiscReading> g_disc;

// Digits only: empty text, a sign, a space or a number too large for 64 bits gives nullopt.
std::optional<std::uint64_t> Whole(std::string_view text) {
  std::uint64_t n = 0;
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// Seconds as digits with an optional fraction: no sign, no exponent, no "inf".
std::optional<double> Seconds(std::string_view text) {
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "0" : text.substr(dot + 1);
  // Digits are needed on both sides of a dot, so "12" and "12.5" pass while "12.", ".5" and
  // "1.2.3" do not. The fraction's digits must fit 64 bits as well.
  if (!Whole(whole) || !Whole(fraction) || whole.size() > 9) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "A/B" as two whole numbers.
std::optional<std::pair<std::uint64_t, std::uint64_t>> Pair(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto a = Whole(text.substr(0, slash)), b = Whole(text.substr(slash + 1));
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const std::size_t space = text.find(' ', at);
    // Two spaces in a row give an empty field, which makes ParseDiscProgress refuse the value by
    // its field count.
    fields.push_back(text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at));
    if (space == std::string_view::npos) return fields;
    at = space + 1;
  }
}

std::string Fixed1(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

long long Cells(const std::string& text) {
  // Counts UTF-8 characters by skipping continuation bytes, so the two-byte "·" is one cell. This
  // holds for characters one column wide.
  return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

}  // namespace

platform::Result<std::optional<DiscReading>> ParseDiscProgress(std::string_view value) {
  // An empty value is a success without a reading, not a failure.
  if (value.empty()) return std::optional<DiscReading>();
  const platform::Failure malformed{"not DONE/TOTAL READ/TO_READ ELAPSED (tracks, sectors, seconds): " +
                                    std::string(value)};
  const std::vector<std::string_view> fields = Fields(value);
  if (fields.size() != 3) return malformed;
  const auto tracks = Pair(fields[0]), sectors = Pair(fields[1]);
  const std::optional<double> elapsed = Seconds(fields[2]);
  if (!tracks || !sectors || !elapsed) return malformed;
  // Strictly fewer, since DiscLine shows tracksDone + 1 as the current track: 11/12 shows track
  // 12, and 12/12 is refused. Sectors may be equal.
  if (tracks->first >= tracks->second)
    return platform::Failure{"tracks done must be fewer than the tracks to rip: " + std::string(value)};
  if (sectors->first > sectors->second)
    return platform::Failure{"sectors read are more than the sectors to read: " + std::string(value)};
  return std::optional<DiscReading>(DiscReading{tracks->first, tracks->second, sectors->first, sectors->second, *elapsed});
}

// Assumes the rest goes at the average pace so far. With 3000 of 12000 sectors read before in 100
// s, and 1000 more now in 20 s, 4000 took 120 s, so the other 8000 need 240 s.
DiscEstimate EstimateDisc(const DiscReading& disc, long long sectorsRead, double elapsedSeconds) {
  DiscEstimate e;
  // The cap at toRead keeps the unsigned subtraction below from wrapping when a run reads more
  // than planned; a negative count is taken as 0.
  e.read = std::min(disc.toRead, disc.readBefore + static_cast<std::uint64_t>(std::max(sectorsRead, 0LL)));
  e.elapsedSeconds = disc.elapsedBefore + std::max(elapsedSeconds, 0.0);
  if (e.read > 0)
    e.leftSeconds = e.elapsedSeconds * static_cast<double>(disc.toRead - e.read) / static_cast<double>(e.read);
  return e;
}

std::string DiscLine(const DiscReading& disc, const DiscEstimate& e, int maxCells) {
  const std::string track = std::to_string(disc.tracksDone + 1), tracks = std::to_string(disc.tracks);
  const std::string elapsed = ClockTime(e.elapsedSeconds);
  // Rounded up, so that a fraction of a second left does not show as none. Without an estimate,
  // left is empty and the forms below fall back to the elapsed time.
  const std::string left = e.leftSeconds ? ClockTime(std::ceil(*e.leftSeconds)) + " left" : "";
  const std::string of = "disc: track " + track + " of " + tracks + " · ", slash = "disc: " + track + "/" + tracks;
  // From the whole line to the shortest, each form a little less than the one before.
  const std::string forms[] = {
      of + elapsed + " elapsed" + (left.empty() ? "" : " · about " + left),
      of + elapsed + " elapsed" + (left.empty() ? "" : " · " + left),
      of + (left.empty() ? elapsed + " elapsed" : "about " + left),
      slash + " · " + (left.empty() ? elapsed + " elapsed" : left),
      slash,
  };
  // The first form that fits wins. "disc: 3/12" needs 10 cells, so with 9 the result is empty.
  for (const std::string& form : forms)
    if (Cells(form) <= maxCells) return form;
  return {};
}

std::string DiscRecordFields(const DiscEstimate& e) {
  // The leading space lets the fields follow others on a line, as in " disc_read=4000
  // disc_left=240.0"; "-" keeps the second field in place when there is no estimate.
  return " disc_read=" + std::to_string(e.read) + " disc_left=" + (e.leftSeconds ? Fixed1(*e.leftSeconds) : "-");
}

void SetDiscProgress(std::optional<DiscReading> disc) { g_disc = disc; }

// The reference is to g_disc itself, so a later SetDiscProgress changes what it shows.
const std::optional<DiscReading>& CurrentDiscProgress() { return g_disc; }

}  // namespace terminal
