// make_test_disc: writes a CUE/BIN test disc image (see tests/test_disc.h for the layout).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_disc.h"

namespace {

// Turns the command line into a test_disc::DiscPlan and hands it to the image writer. Number and
// Numbers check the text of numeric options, and bad input ends in Fail, so the parsing code has
// no error results to pass back. Pregaps are kept aside until all arguments are read, which lets
// --pregaps come before or after --tracks. Nothing is written until the whole command line has
// been accepted.
const char kUsage[] =
    "usage: make_test_disc [options] OUT.cue\n"
    "Writes a CUE/BIN audio disc image of seeded, never-repeating music-like audio.\n"
    "  --tracks N[,N...]      body lengths of tracks 1, 2, ... in sectors (75 a second; required)\n"
    "  --pregaps N[,N...]     INDEX 00 pregap lengths in sectors, per track (default none); a\n"
    "                         first-track pregap makes track 1 start after 00:02.00\n"
    "  --catalog DIGITS       CATALOG: the 13-digit UPC/EAN (default none)\n"
    "  --silence FIRST+COUNT  sectors FIRST to FIRST+COUNT-1 are digital silence (repeatable)\n"
    "  --seed N               seed of the audio (default 1)\n"
    "  --bin NAME             data file name beside the sheet (default: the sheet's name, .bin)\n"
    "  --help                 this text\n"
    "Logical sector n (High Sierra, 00:02.00 is 0) is sector n of the BIN.\n"
    "Example: make_test_disc --tracks 3000,4500 --pregaps 0,150 --catalog 0761234567890 disc.cue\n";

// Being noreturn, it lets callers carry on after a failed check without an else branch or a dummy
// result.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "make_test_disc: %s\n", message.c_str());
  std::exit(2);
}

std::int64_t Number(std::string_view text, const char* what) {
  // Twelve digits at most keep the sum below far inside 64 bits. A sign is no digit, so negative
  // numbers are refused too.
  if (text.empty() || text.size() > 12) Fail(std::string("not a number for ") + what + ": " + std::string(text));
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') Fail(std::string("not a number for ") + what + ": " + std::string(text));
    // For "150", v goes 1, 15, 150.
    v = v * 10 + (c - '0');
  }
  return v;
}

std::vector<std::int32_t> Numbers(std::string_view text, const char* what) {
  std::vector<std::int32_t> out;
  while (true) {
    const std::size_t comma = text.find(',');
    // For "0,150" the first pass takes "0" and leaves "150"; the second finds no comma, takes the
    // rest and returns. A trailing comma leaves an empty text, which Number refuses.
    const std::int64_t v = Number(text.substr(0, comma), what);
    // The limit also makes the narrowing to 32 bits below lossless.
    if (v > 10'000'000) Fail(std::string(what) + " too large: " + std::to_string(v));
    out.push_back(static_cast<std::int32_t>(v));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  test_disc::DiscPlan plan;
  std::vector<std::int32_t> pregaps;
  std::string out, bin;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Captures i by reference, so taking a value also moves the loop past it. The next argument is
    // taken as it stands, even if it begins with a dash.
    auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) Fail("missing value after " + std::string(arg));
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--tracks") {
      // A repeated --tracks replaces the earlier list, while --silence adds to its list.
      plan.tracks.clear();
      for (std::int32_t n : Numbers(value(), "--tracks")) plan.tracks.push_back({n, 0});
    } else if (arg == "--pregaps") {
      pregaps = Numbers(value(), "--pregaps");
    } else if (arg == "--catalog") {
      plan.catalog = value();
    } else if (arg == "--silence") {
      const std::string_view v = value();
      const std::size_t plus = v.find('+');
      if (plus == std::string_view::npos) Fail("--silence wants FIRST+COUNT, not " + std::string(v));
      plan.silences.push_back({static_cast<std::int32_t>(Number(v.substr(0, plus), "--silence")),
                               static_cast<std::int32_t>(Number(v.substr(plus + 1), "--silence"))});
    } else if (arg == "--seed") {
      plan.seed = static_cast<std::uint64_t>(Number(value(), "--seed"));
    } else if (arg == "--bin") {
      bin = value();
    } else if (!arg.empty() && arg[0] == '-') {
      // Tested before the sheet's name, so a mistyped option is not taken for the output file.
      Fail("unknown option " + std::string(arg) + " (see --help)");
    } else if (out.empty()) {
      out = arg;
    } else {
      Fail("one output sheet only (see --help)");
    }
  }
  if (out.empty() || plan.tracks.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (pregaps.size() > plan.tracks.size()) Fail("more pregaps than tracks");
  // A shorter list is allowed: with --tracks 3000,4500 --pregaps 150 only track 1 gets a pregap,
  // and track 2 keeps its 0.
  for (std::size_t t = 0; t < pregaps.size(); ++t) plan.tracks[t].pregap = pregaps[t];

  try {
    test_disc::WriteImage(plan, out, bin);
  } catch (const std::exception& e) {
    // An exception from the writer ends like a usage error, with one line on standard error and
    // status 2.
    Fail(e.what());
  }
  std::printf("%s: %zu tracks, %d sectors\n", out.c_str(), plan.tracks.size(),
              test_disc::LayoutOf(plan).leadOut);
  return 0;
}
