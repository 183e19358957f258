// The run record's text form, both ways: one list of keys and ending words for the writer and
// the reader.
#include "platform/console/run_record.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <map>

#include "platform/console/play_time.h"
#include "platform/status.h"

namespace console {
namespace {

// The ending words, in the order of RunEnding.
constexpr std::string_view kEndingWords[] = {"complete", "empty",        "cancelled", "signal",
                                             "stopped",  "file-failure", "no-memory"};
// Ties the word list to the enum by count: seven words must equal the value of kNoMemory plus one,
// so an ending added before kNoMemory without its word does not compile. It checks the number
// only; the order of the words must be kept by hand, since both directions rely on it.
static_assert(std::size(kEndingWords) == static_cast<std::size_t>(RunEnding::kNoMemory) + 1);

// The enum value is used as an index with no bounds check, so `ending` must be one of the named
// values.
std::string_view EndingWord(RunEnding ending) { return kEndingWords[static_cast<std::size_t>(ending)]; }

// The reverse of EndingWord: the index of the exact, case-sensitive match becomes the enum value.
// A word that is not listed gives nullopt, which TakeEnding turns into a refusal.
std::optional<RunEnding> EndingOfWord(std::string_view word) {
  for (std::size_t i = 0; i < std::size(kEndingWords); ++i)
    if (kEndingWords[i] == word) return static_cast<RunEnding>(i);
  return std::nullopt;
}

// `text` on one line: a line end in a name would end the record's line.
std::string OneLine(std::string text) {
  // Each line end becomes one space, so "\r\n" gives two and the length stays the same. The change
  // is one way: a name that held a line end reads back with the space.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// Eight lower-case hex digits of `value` at `out`.
void PutHex(std::uint32_t value, char* out) {
  constexpr char kDigits[] = "0123456789abcdef";
  // Filled from the right, lowest four bits first, and always eight times, so leading zeros are
  // written: 0x0000000a puts 'a' at out[7] and '0' in the other seven. No terminator is added; the
  // caller provides the eight characters.
  for (int i = 7; i >= 0; --i, value >>= 4) out[i] = kDigits[value & 0xf];
}

// The fixed width matters, because HexNumber refuses any text that is not exactly eight
// characters.
std::string Hex(std::uint32_t value) {
  std::string text(8, '0');
  PutHex(value, text.data());
  return text;
}

// Value i takes the characters from 8 * i on, with no separator between values. TakeBlocks cuts
// the text at the same offsets, so the two must change together. No values give an empty string.
std::string HexRun(const std::vector<std::uint32_t>& values) {
  std::string text(8 * values.size(), '0');
  for (std::size_t i = 0; i < values.size(); ++i) PutHex(values[i], text.data() + 8 * i);
  return text;
}

// Each key once, but message, which may come any number of times.
using Fields = std::multimap<std::string_view, std::string_view, std::less<>>;

// `why` continues the sentence "the run record ...", so callers pass a verb phrase such as "has a
// malformed range-start".
platform::Failure Bad(std::string_view why) { return platform::Failure{"the run record " + std::string(why)}; }

template <typename T>
std::optional<T> Number(std::string_view text, int base = 10) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be the number: from_chars stops at the first character that does not fit,
  // so "12x" leaves `end` short of the text's end and is refused. A value too large for T comes
  // back as an error in `ec`, and a minus sign is taken only when T is signed.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The value of each hex digit, 16 for a character that is none.
constexpr std::array<std::uint8_t, 256> kHexValues = [] {
  std::array<std::uint8_t, 256> values{};
  // 16 is the one bit above the digit values 0 to 15, so HexNumber can gather it from all
  // characters with an OR and test it once at the end.
  values.fill(16);
  for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<std::uint8_t>(i);
  // Upper-case digits are read too, though PutHex writes only lower-case ones.
  for (int i = 0; i < 6; ++i) values['a' + i] = values['A' + i] = static_cast<std::uint8_t>(10 + i);
  return values;
}();

// A checksum: exactly eight hex digits (the block CRCs are many: a table, no branch a digit).
std::optional<std::uint32_t> HexNumber(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  std::uint8_t bad = 0;
  for (const char c : text) {
    // Through unsigned char, because a plain char may be signed and a byte above 0x7f would then
    // index below the table.
    const std::uint8_t digit = kHexValues[static_cast<unsigned char>(c)];
    // A bad character does not end the loop, it only leaves its mark: in "0000000g" the 'g' looks
    // up 16, which sets `bad` and adds 0 to `value`, and the result is dropped after the loop.
    bad |= digit & 16;
    value = value << 4 | (digit & 15);
  }
  if (bad) return std::nullopt;
  return value;
}

// The pointer leads into `fields` and holds while that map lives; null means the key is absent.
// For a key that comes more than once find may give any of its entries, which is why the messages
// are taken with equal_range instead.
const std::string_view* Field(const Fields& fields, std::string_view key) {
  const auto it = fields.find(key);
  return it == fields.end() ? nullptr : &it->second;
}

// The data's size and block CRCs into *pRecord, when the record gives them: one CRC for each
// block the size holds.
platform::Status TakeBlocks(const Fields& fields, RunRecord* pRecord) {
  const std::string_view* bytes = Field(fields, "data-bytes");
  const std::string_view* crcs = Field(fields, "block-crc32");
  if (!bytes && !crcs) return platform::Status::Ok();
  const auto n = bytes ? Number<std::uint64_t>(*bytes) : std::nullopt;
  // The size is rounded up to whole blocks: 2049 bytes give (2049 + 1023) / 1024 = 3 blocks, so
  // block-crc32 must hold 24 digits. Either key without the other is refused here as well, because
  // `n` or `crcs` is then empty.
  if (!n || !crcs || crcs->size() % 8 != 0 || crcs->size() / 8 != (*n + kRecordBlockBytes - 1) / kRecordBlockBytes)
    return Bad("has no block CRC for each block of its data bytes");
  pRecord->dataBytes = *n;
  pRecord->blockCrcs.reserve(crcs->size() / 8);
  for (std::size_t at = 0; at < crcs->size(); at += 8) {
    const std::optional<std::uint32_t> crc = HexNumber(crcs->substr(at, 8));
    if (!crc) return Bad("has a malformed block-crc32");
    pRecord->blockCrcs.push_back(*crc);
  }
  return platform::Status::Ok();
}

// The file's audio and the checksums of what was read into *pRecord; the first field that is
// not well formed.
platform::Status TakeChecksums(const Fields& fields, RunRecord* pRecord) {
  // `audio` must be set before this call. When it is false, the sectors, the file CRC and the
  // block lines are not looked at, and their members keep their defaults.
  if (pRecord->audio) {
    const std::string_view* sectors = Field(fields, "sectors");
    const std::string_view* crc = Field(fields, "file-crc32");
    const auto n = sectors ? Number<std::uint64_t>(*sectors) : std::nullopt;
    const auto c = crc ? HexNumber(*crc) : std::nullopt;
    if (!n || !c) return Bad("tells audio without its sectors and file CRC-32");
    pRecord->sectors = *n;
    pRecord->fileCrc = *c;
    if (const platform::Status blocks = TakeBlocks(fields, pRecord); !blocks.ok()) return blocks;
  }
  if (const std::string_view* crc = Field(fields, "read-crc32")) {
    // The parsed value is assigned and tested in one step; a malformed one leaves readCrc empty
    // and ends the parse.
    if (!(pRecord->readCrc = HexNumber(*crc))) return Bad("has a malformed read-crc32: " + std::string(*crc));
  }
  if (const std::string_view* bytes = Field(fields, "read-bytes")) {
    const auto n = Number<std::uint64_t>(*bytes);
    if (!n) return Bad("has a malformed read-bytes: " + std::string(*bytes));
    pRecord->readBytes = *n;
  }
  const std::string_view* v1 = Field(fields, "accuraterip-v1");
  const std::string_view* v2 = Field(fields, "accuraterip-v2");
  // The two sums come as a pair: if one line is missing or malformed, the record is refused and no
  // half-filled pair is kept.
  if (v1 || v2) {
    const auto a = v1 ? HexNumber(*v1) : std::nullopt, b = v2 ? HexNumber(*v2) : std::nullopt;
    if (!a || !b) return Bad("has malformed AccurateRip sums");
    pRecord->accurateRip = AccurateRipSums{*a, *b};
  }
  if (const std::string_view* crc = Field(fields, "ctdb-crc32")) {
    if (!(pRecord->ctdbCrc = HexNumber(*crc))) return Bad("has a malformed ctdb-crc32: " + std::string(*crc));
  }
  if (const std::string_view* peak = Field(fields, "peak-sample")) {
    const auto n = Number<std::uint32_t>(*peak);
    // The limit is 32768 and not 32767, because the magnitude of the lowest 16-bit sample, -32768,
    // is a valid peak.
    if (!n || *n > 32768) return Bad("has a malformed peak-sample: " + std::string(*peak));
    pRecord->peakSample = *n;
  }
  return platform::Status::Ok();
}

// `ranges` as the record lists them: "F-L@mm:ss.ff" or "F@mm:ss.ff", counted from `start`.
std::string RangeList(const std::vector<SectorRange>& ranges, std::int64_t start) {
  std::string text;
  for (const SectorRange& r : ranges) {
    if (!text.empty()) text += ' ';
    text += std::to_string(r.first);
    if (r.last != r.first) text += "-" + std::to_string(r.last);
    // The position is a count of sectors from `start`: with start 2250, sector 2500 is 250 sectors
    // in, three seconds of 75 and 25 frames, so "@00:03.25". A sector before `start` is given as
    // 0, since a negative difference cast to unsigned would be a huge time.
    text += "@" + PlayTime(static_cast<std::uint64_t>(r.first > start ? r.first - start : 0));
  }
  return text;
}

// The ranges of a list RangeList wrote (the positions after '@' are for people).
std::optional<std::vector<SectorRange>> ParseRangeList(std::string_view text) {
  std::vector<SectorRange> ranges;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    std::string_view item = text.substr(0, space);
    // The item and the space after it are dropped from `text`, which is what ends the loop. Two
    // spaces in a row leave an empty item, which Number refuses.
    text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    item = item.substr(0, item.find('@'));
    // The search starts at the second character so that a leading minus is taken as a sign: "-5-3"
    // splits into -5 and 3. With no dash the item is a single sector and `last` equals `first`.
    const std::size_t dash = item.find('-', 1);
    const auto first = Number<std::int64_t>(item.substr(0, dash));
    const auto last = dash == std::string_view::npos ? first : Number<std::int64_t>(item.substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    ranges.push_back({*first, *last});
  }
  return ranges;
}

// The sectors that failed and were retried into *pRecord.
platform::Status TakeTroubles(const Fields& fields, RunRecord* pRecord) {
  if (const std::string_view* start = Field(fields, "range-start")) {
    if (const auto n = Number<std::int64_t>(*start)) pRecord->rangeStart = *n;
    else return Bad("has a malformed range-start");
  }
  // The three lists share one form, so one loop reads them. An absent key leaves its list empty,
  // just as FormatRunRecord leaves out an empty list.
  for (auto [key, list] : {std::pair{"unreadable", &pRecord->unreadable}, std::pair{"recovered", &pRecord->recovered},
                           std::pair{"uncertain", &pRecord->uncertain}}) {
    const std::string_view* value = Field(fields, key);
    if (!value) continue;
    std::optional<std::vector<SectorRange>> ranges = ParseRangeList(*value);
    if (!ranges) return Bad(std::string("has a malformed ") + key + " list");
    *list = std::move(*ranges);
  }
  if (const std::string_view* reads = Field(fields, "retry-reads")) {
    if (const auto n = Number<std::uint64_t>(*reads)) pRecord->retryReads = *n;
    else return Bad("has a malformed retry-reads");
  }
  if (const std::string_view* sectors = Field(fields, "agreed-sectors")) {
    if (const auto n = Number<std::uint64_t>(*sectors)) pRecord->agreedSectors = *n;
    else return Bad("has a malformed agreed-sectors");
  }
  return platform::Status::Ok();
}

// The exact copy's names and audio into *pRecord, when the record tells of one.
platform::Status TakeCopy(const Fields& fields, RunRecord* pRecord) {
  const std::string_view* copy = Field(fields, "copy");
  if (!copy) return platform::Status::Ok();
  pRecord->copy = *copy;
  if (const std::string_view* partial = Field(fields, "copy-partial")) pRecord->copyPartial = *partial;
  const std::string_view* audio = Field(fields, "copy-audio");
  if (!audio) return Bad("tells of a copy without its copy-audio line");
  // Only the exact word "yes" counts. With anything else copy-bytes is not looked at and copyBytes
  // stays 0.
  pRecord->copyAudio = *audio == "yes";
  if (!pRecord->copyAudio) return platform::Status::Ok();
  const std::string_view* bytes = Field(fields, "copy-bytes");
  const auto n = bytes ? Number<std::uint64_t>(*bytes) : std::nullopt;
  if (!n) return Bad("tells of a copy's audio without its copy-bytes");
  pRecord->copyBytes = *n;
  return platform::Status::Ok();
}

// Where and how the run ended into *pRecord.
platform::Status TakeEnding(const Fields& fields, RunRecord* pRecord) {
  // Dereferenced without a test, as are "sector" and "text" below: ParseRunRecord has to check
  // that these keys are present before it calls this.
  const std::string_view word = *Field(fields, "ending");
  const std::optional<RunEnding> ending = EndingOfWord(word);
  if (!ending) return Bad("has an ending this program does not know: " + std::string(word));
  pRecord->ending = *ending;
  if (const std::string_view* signal = Field(fields, "signal")) pRecord->signal = *signal;
  const auto at = Number<std::int64_t>(*Field(fields, "sector"));
  if (!at) return Bad("names no sector where the run ended");
  pRecord->sector = *at;
  if (const std::string_view* failing = Field(fields, "failing-sector")) {
    if (!(pRecord->failingSector = Number<std::int64_t>(*failing))) return Bad("has a malformed failing-sector");
  }
  pRecord->text = *Field(fields, "text");
  return platform::Status::Ok();
}

}  // namespace

// The input must be sorted upwards. {1, 2, 3, 7, 9, 10} gives 1-3, 7-7 and 9-10: a sector one past
// the last range extends it, a later one opens a new range, and a repeated one matches neither
// branch and is skipped.
std::vector<SectorRange> RangesOfSectors(const std::vector<std::int32_t>& sectors) {
  std::vector<SectorRange> ranges;
  for (const std::int32_t s : sectors) {
    if (!ranges.empty() && ranges.back().last + 1 == s) ranges.back().last = s;
    else if (ranges.empty() || ranges.back().last < s) ranges.push_back({s, s});
  }
  return ranges;
}

std::optional<double> RunRecord::Peak() const {
  if (!peakSample) return std::nullopt;
  return *peakSample / 32768.0;
}

std::optional<std::int64_t> RunRecord::FailingSector() const {
  // A sector the drive named is returned whatever the ending. The fallback to `sector` is for
  // kStopped only, so a cancelled run without a named sector gives none.
  if (failingSector || ending != RunEnding::kStopped) return failingSector;
  return sector;  // the drive did not say which: where the run stopped
}

std::string FormatRunRecord(const RunRecord& r) {
  std::string out = std::string(kRunRecordFormat) + "\n";
  // Every key=value line goes through here and so through OneLine, which keeps one field to one
  // line. A value may hold '=', as the reader splits at the first one.
  const auto line = [&](std::string_view key, const std::string& value) {
    out.append(key).append("=").append(OneLine(value)).append("\n");
  };
  line("file", r.file);
  if (!r.partial.empty()) line("partial", r.partial);
  line("audio", r.audio ? "yes" : "no");
  if (r.audio) {
    line("sectors", std::to_string(r.sectors));
    line("file-crc32", Hex(r.fileCrc));
    // Both lines are written or neither, as TakeBlocks demands the pair.
    if (r.dataBytes > 0 || !r.blockCrcs.empty()) {
      line("data-bytes", std::to_string(r.dataBytes));
      line("block-crc32", HexRun(r.blockCrcs));
    }
  }
  if (!r.copy.empty()) {
    line("copy", r.copy);
    if (!r.copyPartial.empty()) line("copy-partial", r.copyPartial);
    line("copy-audio", r.copyAudio ? "yes" : "no");
    if (r.copyAudio) line("copy-bytes", std::to_string(r.copyBytes));
  }
  if (r.readCrc) {
    line("read-crc32", Hex(*r.readCrc));
    line("read-bytes", std::to_string(r.readBytes));
  }
  if (r.accurateRip) {
    line("accuraterip-v1", Hex(r.accurateRip->v1));
    line("accuraterip-v2", Hex(r.accurateRip->v2));
  }
  if (r.ctdbCrc) line("ctdb-crc32", Hex(*r.ctdbCrc));
  if (r.peakSample) {
    char peak[16];
    // The fraction is rounded to six places (a sample of 1 prints as 0.000031), so it cannot give
    // the sample back. The parser takes the peak from peak-sample, which is exact.
    std::snprintf(peak, sizeof peak, "%.6f", *r.peakSample / 32768.0);
    line("peak", peak);
    line("peak-sample", std::to_string(*r.peakSample));
  }
  line("ending", std::string(EndingWord(r.ending)));
  if (r.ending == RunEnding::kSignal) line("signal", r.signal);
  line("sector", std::to_string(r.sector));
  if (r.failingSector) line("failing-sector", std::to_string(*r.failingSector));
  // Written once for all three lists, and only when one of them has entries; otherwise rangeStart
  // is left out and reads back as 0.
  if (!r.unreadable.empty() || !r.recovered.empty() || !r.uncertain.empty())
    line("range-start", std::to_string(r.rangeStart));
  if (!r.unreadable.empty()) line("unreadable", RangeList(r.unreadable, r.rangeStart));
  if (!r.recovered.empty()) line("recovered", RangeList(r.recovered, r.rangeStart));
  if (!r.uncertain.empty()) line("uncertain", RangeList(r.uncertain, r.rangeStart));
  // A count of zero is left out here and below, and the reader's default of 0 restores it.
  if (r.retryReads > 0) line("retry-reads", std::to_string(r.retryReads));
  if (r.agreedSectors > 0) line("agreed-sectors", std::to_string(r.agreedSectors));
  for (const std::string& message : r.messages) line("message", message);
  line("text", r.text);
  return out;
}

platform::Result<RunRecord> ParseRunRecord(std::string_view text) {
  // Consumes the `text` parameter itself, captured by reference. A last line without '\n' still
  // counts. The end gives nullopt, while a blank line gives an empty view, which the loop below
  // refuses as no key=value.
  const auto nextLine = [&text]() -> std::optional<std::string_view> {
    if (text.empty()) return std::nullopt;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
  };
  // An empty optional equals no string, so an empty text is refused here like a wrong first line.
  if (nextLine() != std::string_view(kRunRecordFormat))
    return Bad("is not of the form \"" + std::string(kRunRecordFormat) + "\"");
  Fields fields;
  while (const std::optional<std::string_view> line = nextLine()) {
    const std::size_t eq = line->find('=');
    if (eq == std::string_view::npos || eq == 0) return Bad("has a line that is no key=value: " + std::string(*line));
    // The keys and values are views into the caller's text, so nothing is copied until a field is
    // stored in the record. Keys that no step asks for, such as "peak", stay in the map and are
    // ignored.
    fields.emplace(line->substr(0, eq), line->substr(eq + 1));
  }
  // `text` is the last line written: without it the record is not whole.
  for (const char* key : {"file", "audio", "ending", "sector", "text"})
    if (!fields.contains(key)) return Bad(std::string("lacks its ") + key + " line");
  RunRecord record;
  record.file = *Field(fields, "file");
  if (const std::string_view* partial = Field(fields, "partial")) record.partial = *partial;
  record.audio = *Field(fields, "audio") == "yes";
  // These steps run only after the required keys were found and `audio` was set, because
  // TakeEnding and TakeChecksums depend on that. The first step that fails ends the parse with its
  // reason.
  if (const platform::Status ending = TakeEnding(fields, &record); !ending.ok()) return ending.failure();
  if (const platform::Status sums = TakeChecksums(fields, &record); !sums.ok()) return sums.failure();
  if (const platform::Status troubles = TakeTroubles(fields, &record); !troubles.ok()) return troubles.failure();
  if (const platform::Status copy = TakeCopy(fields, &record); !copy.ok()) return copy.failure();
  // A multimap keeps entries of the same key in the order they were added, so the messages come
  // out in the order of their lines.
  for (auto [it, end] = fields.equal_range("message"); it != end; ++it) record.messages.emplace_back(it->second);
  return record;
}

}  // namespace console
