/*
 * Turns the key=value text of a run record into a RunSummary, and makes and removes the temporary
 * folder for such a record. ReadRunRecord loads the whole file and hands its text to
 * ParseRunRecord, which checks the format line, gathers the fields in a map and checks the
 * required keys and the ending before TakeNumbers converts the values. The first failure ends the
 * parse with its reason, so a caller gets a full summary or none. A key that no step looks up,
 * such as read-bytes, is passed over.
 */
#include "ripper/run_record.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/status.h"

namespace {

constexpr std::string_view kFormat = "sondrift-run-record 1";

using Fields = std::map<std::string, std::string, std::less<>>;

// The reason reads on from "the run record", so `why` starts with a verb.
platform::Failure Bad(const std::string& why) { return platform::Failure{"the run record " + why}; }

template <typename T>
std::optional<T> Number(std::string_view text, int base = 10) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops at the first character it cannot use, so the end is compared too: "12x" is
  // refused, as are leading blanks and values too large for T.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// A checksum: exactly eight hex digits.
std::optional<std::uint32_t> Hex(std::string_view text) {
  // The length is checked first because "abc" is a good hex number too. Eight digits always fit in
  // 32 bits.
  if (text.size() != 8) return std::nullopt;
  return Number<std::uint32_t>(text, 16);
}

// The numbers and checksums of the record into *pSummary; the first field that is not well formed.
platform::Status TakeNumbers(const Fields& fields, RunSummary* pSummary) {
  // Null means the key is absent, which differs from a key with an empty value.
  const auto field = [&](std::string_view key) -> const std::string* {
    const auto it = fields.find(key);
    return it == fields.end() ? nullptr : &it->second;
  };
  // `audio` must be set before the call: it decides whether the sectors and the file's CRC are
  // required.
  if (pSummary->audio) {
    const std::string* sectors = field("sectors");
    const std::string* crc = field("file-crc32");
    const auto n = sectors ? Number<std::uint32_t>(*sectors) : std::nullopt;
    const auto c = crc ? Hex(*crc) : std::nullopt;
    if (!n || !c) return Bad("tells audio without its sectors and file CRC-32");
    pSummary->sectors = *n;
    pSummary->fileCrc = *c;
  }
  if (const std::string* crc = field("read-crc32")) {
    // The test asks whether a value is there, not whether it is zero, so the checksum 00000000 is
    // accepted.
    if (!(pSummary->readCrc = Hex(*crc))) return Bad("has a malformed read-crc32: " + *crc);
  }
  const std::string* v1 = field("accuraterip-v1");
  const std::string* v2 = field("accuraterip-v2");
  // The sums come as a pair or not at all; one alone is refused.
  if (v1 || v2) {
    const auto a = v1 ? Hex(*v1) : std::nullopt, b = v2 ? Hex(*v2) : std::nullopt;
    if (!a || !b) return Bad("has malformed AccurateRip sums");
    pSummary->accurateRip = AccurateRipSums{*a, *b};
  }
  if (const std::string* peak = field("peak-sample")) {
    const auto n = Number<std::uint32_t>(*peak);
    // 32768 is the magnitude of the lowest 16-bit sample and gives 1.0; 16384 gives 0.5.
    if (!n || *n > 32768) return Bad("has a malformed peak-sample: " + *peak);
    pSummary->peak = *n / 32768.0;
  }
  const std::string* sector = field("sector");
  const auto at = sector ? Number<std::int64_t>(*sector) : std::nullopt;
  if (!at) return Bad("names no sector where the run ended");
  if (const std::string* failing = field("failing-sector")) {
    if (!(pSummary->failingSector = Number<std::int64_t>(*failing))) return Bad("has a malformed failing-sector");
  } else if (field("ending") && *field("ending") == "stopped") {
    pSummary->failingSector = *at;  // the drive did not say which: where the run stopped
  }
  return platform::Status::Ok();
}

bool KnownEnding(std::string_view word) {
  for (std::string_view known : {"complete", "empty", "cancelled", "signal", "stopped", "file-failure", "no-memory"})
    if (word == known) return true;
  return false;
}

}  // namespace

platform::Result<RunSummary> ParseRunRecord(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string line;
  if (!std::getline(in, line) || line != kFormat) return Bad("is not of the form \"" + std::string(kFormat) + "\"");
  Fields fields;
  while (std::getline(in, line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) return Bad("has a line that is no key=value: " + line);
    // The split is at the first '=', so a value may hold more of them: "text=a=b" gives "a=b". Of
    // a repeated key the first line counts, since emplace does not replace.
    fields.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  // `text` is the last line written: without it the record is not whole.
  for (const char* key : {"file", "audio", "ending", "sector", "text"})
    if (!fields.contains(key)) return Bad(std::string("lacks its ") + key + " line");
  if (!KnownEnding(fields["ending"])) return Bad("has an ending this program does not know: " + fields["ending"]);
  RunSummary summary;
  summary.file = fields["file"];
  if (fields.contains("partial")) summary.partial = fields["partial"];
  summary.audio = fields["audio"] == "yes";
  // The summary's ending is the text, which Complete() compares with "complete"; the `ending` word
  // serves only the checks here and the choice of a failing sector.
  summary.ending = fields["text"];
  if (const platform::Status numbers = TakeNumbers(fields, &summary); !numbers.ok()) return numbers.failure();
  return summary;
}

platform::Result<RunSummary> ReadRunRecord(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return platform::Failure{"sondrift wrote no run record (" + path + ": " + std::strerror(errno) + ")"};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return platform::Failure{"the run record " + path + " cannot be read"};
  return ParseRunRecord(text.str());
}

RunRecordFolder::RunRecordFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sondrift-disc-XXXXXX";
  // mkdtemp writes the folder's real name over the X's, so `pattern` is the path afterwards. On
  // failure path_ stays empty, and the destructor then removes nothing.
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot make a folder for the run record (" + pattern + "): " + std::strerror(errno);
    return;
  }
  path_ = pattern;
}

RunRecordFolder::~RunRecordFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  // With an error code given, a folder that cannot be removed is passed over instead of throwing
  // from a destructor.
  std::filesystem::remove_all(path_, ignored);
}
