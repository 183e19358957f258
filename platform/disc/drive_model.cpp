// The drive model: a forwarding layer over any disc that displaces, slips, fails and slows reads.
#include "platform/disc/drive_model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include "platform/disc/disc_factory.h"
#include "platform/disc/checks/file_kind.h"
#include "platform/disc/stream_reader.h"
#include "platform/status.h"

namespace disc {
namespace {

// Signed and 64 bits wide because byte positions are sector number times 2352 minus a
// displacement: they go below zero for sectors before 0 and pass 32 bits for high sector numbers.
constexpr std::int64_t kSectorBytes = kRawSectorBytes;
// Constant and random displacements are each kept within 100 sectors.
constexpr std::int64_t kMaxDisplacementBytes = 100 * kSectorBytes;
constexpr std::uint64_t kMillion = 1'000'000;

// The whole text must be one decimal number that fits 64 signed bits. An empty text, an overflow
// or anything left after the digits gives nullopt, so "12a" is refused rather than read as 12. A
// leading minus is accepted, so callers that need a non-negative value check for it themselves.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  if (text.empty() || text.front() == '+') return std::nullopt;
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// A non-negative decimal number with at most `digits` decimals, scaled by 10^digits.
std::optional<std::uint64_t> ParseDecimal(std::string_view text, int digits) {
  // Without a point, find gives npos, so whole is the entire text and fraction stays empty. A
  // point needs digits on both sides: both ".5" and "5." are refused.
  const std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);  // 0008 is 8
  // The nine-digit limit comes after the leading zeros are dropped and keeps the scaled value well
  // inside 64 bits: nine digits and four decimals make at most thirteen digits. Too many decimals
  // are refused, not rounded.
  if (whole.empty() || whole.size() > 9 || static_cast<int>(fraction.size()) > digits ||
      (point != std::string_view::npos && fraction.empty()))
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Decimals that are not given count as zeros, so the result has the same scale however many were
  // written: "1.5" with 4 digits goes 1, 15, 150, 1500, 15000.
  for (int k = 0; k < digits; ++k) {
    const char c = k < static_cast<int>(fraction.size()) ? fraction[k] : '0';
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::optional<std::uint32_t> ParsePercent(std::string_view text) {
  // A percent with four decimals, scaled by 10^4, is in parts per million.
  const std::optional<std::uint64_t> ppm = ParseDecimal(text, 4);
  // 100 percent is 1,000,000 parts per million, the largest share accepted, which also makes the
  // narrowing to 32 bits lossless.
  if (!ppm || *ppm > 100 * 10'000) return std::nullopt;
  return static_cast<std::uint32_t>(*ppm);
}

// FIRST[-LAST], sectors signed.
std::optional<SectorRange> ParseSectorRange(std::string_view text) {
  // The dash between FIRST and LAST is the first one after FIRST's own sign.
  const std::size_t dash = text.find('-', 1);
  const std::optional<std::int64_t> first = ParseInteger(text.substr(0, dash));
  const std::optional<std::int64_t> last =
      dash == std::string_view::npos ? first : ParseInteger(text.substr(dash + 1));
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  // Testing only the low end of first and the high end of last is enough: with first <= last, both
  // then lie within 32 bits and the casts below lose nothing.
  if (!first || !last || *first < kMin || *last > kMax || *first > *last) return std::nullopt;
  return SectorRange{static_cast<std::int32_t>(*first), static_cast<std::int32_t>(*last)};
}

// FIRST[-LAST][:CODE][xN], sectors signed.
std::optional<SectorFault> ParseFault(std::string_view text) {
  // The code starts as a read fault and failingReads as unset, which is what a description without
  // :CODE and xN means. The text is then cut from its end: xN first, then :CODE, and what remains
  // must be the range. "100-120:3x2" gives 2 reads, code 3 and sectors 100 to 120.
  SectorFault fault{0, 0, DriveError::kReadFault};
  if (const std::size_t times = text.find('x'); times != std::string_view::npos) {
    const std::optional<std::int64_t> reads = ParseInteger(text.substr(times + 1));
    if (!reads || *reads < 0 || *reads > 0x7fffffff) return std::nullopt;
    fault.failingReads = static_cast<std::uint32_t>(*reads);
    text = text.substr(0, times);
  }
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    const std::optional<std::int64_t> code = ParseInteger(text.substr(colon + 1));
    if (!code || *code < 0 || *code > 15) return std::nullopt;
    fault.code = static_cast<DriveError>(*code);
    text = text.substr(0, colon);
  }
  const std::optional<SectorRange> range = ParseSectorRange(text);
  if (!range) return std::nullopt;
  fault.first = range->first;
  fault.last = range->last;
  return fault;
}


// Sets what one key=value pair says; the reason when the value is not one the key takes.
platform::Status ApplySetting(std::string_view key, std::string_view value, DriveModelSettings& settings) {
  // Both keys share the limit of 235200 bytes (100 sectors of 2352). An offset must be whole
  // stereo frames. A jitter need not be: DrawDisplacement divides it by 4 and drops the remainder,
  // which is why 1 to 3 bytes, amounting to no frame at all, are refused here.
  if (key == "offset" || key == "jitter") {
    const std::optional<std::int64_t> bytes = ParseInteger(value);
    if (!bytes) return platform::Failure{"not a whole number of bytes"};
    if (*bytes < -kMaxDisplacementBytes || *bytes > kMaxDisplacementBytes)
      return platform::Failure{"more than " + std::to_string(kMaxDisplacementBytes) + " bytes"};
    if (key == "offset") {
      if (*bytes % 4 != 0) return platform::Failure{"not a multiple of 4 bytes (one stereo frame)"};
      settings.offsetBytes = static_cast<std::int32_t>(*bytes);
    } else {
      if (*bytes < 0) return platform::Failure{"a jitter cannot be negative"};
      if (*bytes > 0 && *bytes < 4) return platform::Failure{"less than one stereo frame (4 bytes); 0 for none"};
      settings.jitterBytes = static_cast<std::uint32_t>(*bytes);
    }
  } else if (key == "slip" || key == "flaky") {
    const std::optional<std::uint32_t> ppm = ParsePercent(value);
    if (!ppm) return platform::Failure{"not a percentage from 0 to 100"};
    (key == "slip" ? settings.slipPpm : settings.flakyPpm) = *ppm;
  } else if (key == "error") {
    const std::optional<SectorFault> fault = ParseFault(value);
    if (!fault) return platform::Failure{"not FIRST[-LAST][:CODE][xN] with FIRST <= LAST, CODE 0 to 15 and N reads"};
    settings.faults.push_back(*fault);
  } else if (key == "garble") {
    const std::optional<SectorRange> range = ParseSectorRange(value);
    if (!range) return platform::Failure{"not FIRST[-LAST] with FIRST <= LAST"};
    settings.garbles.push_back(*range);
  } else if (key == "c2") {
    if (value != "honest" && value != "none" && value != "wrong") return platform::Failure{"not honest, none or wrong"};
    settings.c2 = value == "none" ? C2Pointers::kNone : value == "wrong" ? C2Pointers::kWrong : C2Pointers::kHonest;
  } else if (key == "cache") {
    const std::optional<std::int64_t> sectors = ParseInteger(value);
    if (!sectors || *sectors < 0 || *sectors > 1'000'000) return platform::Failure{"not a number of sectors from 0 to 1000000"};
    settings.cacheSectors = static_cast<std::uint32_t>(*sectors);
  } else if (key == "speed") {
    // Three decimals make the value thousandths of 1x, so "0.5" is 500. A given 0 is refused
    // because a stored 0 means no delay to Wait.
    const std::optional<std::uint64_t> milli = ParseDecimal(value, 3);
    if (!milli || *milli == 0 || *milli > 1000 * 1000) return platform::Failure{"not a drive speed above 0 and at most 1000"};
    settings.speedMilli = static_cast<std::uint32_t>(*milli);
  } else if (key == "seed") {
    // Parsed straight into an unsigned 64-bit value, since ParseInteger stops at the signed
    // maximum and would refuse the upper half of the seeds.
    std::uint64_t seed = 0;
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
    if (value.empty() || ec != std::errc() || ptr != value.data() + value.size())
      return platform::Failure{"not a whole number from 0 to 18446744073709551615"};
    settings.seed = seed;
  } else if (key == "log") {
    if (value.empty()) return platform::Failure{"no file name"};
    settings.logPath = std::string(value);
  } else if (key == "logtrack") {
    const std::optional<std::int64_t> track = ParseInteger(value);
    if (!track || *track < 0 || *track > 99) return platform::Failure{"not a track number from 0 to 99"};
    settings.logTrack = static_cast<int>(*track);
  } else {
    return platform::Failure{"unknown key (offset, jitter, slip, error, garble, flaky, c2, cache, speed, seed, log, logtrack)"};
  }
  return platform::Status::Ok();
}

}  // namespace

// Cuts the description at its commas and hands each pair to ApplySetting, stopping at the first
// one that fails. An empty description is valid and gives the defaults. As commas always separate
// pairs, no value can contain one, not even a log path.
platform::Result<DriveModelSettings> ParseDriveModel(std::string_view description) {
  DriveModelSettings settings;
  std::vector<std::string_view> keys;
  while (!description.empty()) {
    const std::size_t comma = description.find(',');
    const std::string_view pair = description.substr(0, comma);
    description = comma == std::string_view::npos ? "" : description.substr(comma + 1);
    // A trailing comma leaves nothing for the loop to visit, so it has to be caught here or
    // "offset=4," would pass.
    if (comma != std::string_view::npos && description.empty()) return platform::Failure{"empty setting after the last comma"};
    if (pair.empty()) return platform::Failure{"empty setting between commas"};
    std::string quoted(1, '\'');
    quoted.append(pair).append("': ");
    // Only the first equals sign separates key from value, so a log path may contain others.
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return platform::Failure{quoted + "not a key=value pair"};
    const std::string_view key = pair.substr(0, equals);
    // error= and garble= may name several ranges; any other key set twice is a mistake, not an
    // override.
    if (key != "error" && key != "garble" && std::find(keys.begin(), keys.end(), key) != keys.end())
      return platform::Failure{quoted + std::string(key) + " is given twice"};
    // The views point into the caller's description, which has to stay alive only for this call.
    keys.push_back(key);
    if (const platform::Status applied = ApplySetting(key, pair.substr(equals + 1), settings); !applied.ok())
      return platform::Failure{quoted + applied.error()};
  }
  return settings;
}

// Opens the log before the model is built, because a constructor has no result to report the
// failure in. The disc is checked first, so that a missing disc neither creates nor empties a log
// file.
platform::Result<std::unique_ptr<DriveModel>> DriveModel::Create(std::unique_ptr<Disc> disc, DriveModelSettings settings,
                                                       const std::vector<std::string>& keepIntact) {
  if (!disc) return platform::Failure{"no disc for the drive model to wrap"};
  LogFile log;
  if (!settings.logPath.empty()) {
    platform::Result<LogFile> opened = OpenLog(settings.logPath, keepIntact, settings.logTrack.has_value());
    if (!opened.ok()) return platform::Failure{"log=" + settings.logPath + ": " + opened.error()};
    log = std::move(opened).value();
  }
  return std::unique_ptr<DriveModel>(new DriveModel(std::move(disc), std::move(settings), std::move(log)));
}

// A new or emptied regular file for the log (appended to, with `append`). Opened without blocking
// (a FIFO of that name) and emptied only once it is known to be a regular file other than those
// in keepIntact.
platform::Result<DriveModel::LogFile> DriveModel::OpenLog(const std::string& path, const std::vector<std::string>& keepIntact,
                                                          bool append) {
  // Only an answer that starts with "is " refuses the path at this point; with any other answer
  // the open and fstat below decide.
  if (const std::string kind = NotARegularFile(path); kind.starts_with("is "))
    return platform::Failure{"not a regular file: it " + kind};
  // O_TRUNC is left out on purpose: the path may name one of the disc's own files, and truncating
  // on open would destroy it before the comparison below. O_NOCTTY keeps a terminal of that name
  // from becoming the controlling one.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0), 0644);
  if (fd < 0) return platform::Failure{std::strerror(errno)};
  struct stat st;
  // Asks the open descriptor, not the path, so the answer holds for the very file that will be
  // written even if the name has since come to mean another.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return platform::Failure{"not a regular file"};
  }
  for (const std::string& kept : keepIntact) {
    struct stat other;
    // Device and inode together identify a file, so a kept file is recognised through a symbolic
    // or hard link or another spelling of its path. A kept path that stat cannot resolve is passed
    // over.
    if (stat(kept.c_str(), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
      close(fd);
      return platform::Failure{"that is " + kept + ", which the disc is read from"};
    }
  }
  // Setting the flags anew drops O_NONBLOCK, which was needed only for the open, and keeps
  // O_APPEND where the log is shared.
  if ((!append && ftruncate(fd, 0) != 0) || fcntl(fd, F_SETFL, append ? O_APPEND : 0) != 0) {
    // Saved before close, which may overwrite errno.
    const int error = errno;
    close(fd);
    return platform::Failure{std::strerror(error)};
  }
  // On success the stream owns the descriptor and CloseFile closes both; on failure the descriptor
  // is still open and must be closed by hand. Mode "w" does not truncate through fdopen, so the
  // emptying above is needed.
  LogFile log(fdopen(fd, append ? "a" : "w"));
  if (!log) {
    close(fd);
    return platform::Failure{"cannot open it for writing"};
  }
  return log;
}

// The initializers read settings_, not the parameter, which has been moved from by then. This
// relies on settings_ being declared before random_ and cache_. With pass 1 the added term is zero
// and random_ starts at the seed itself.
DriveModel::DriveModel(std::unique_ptr<Disc> disc, DriveModelSettings settings, LogFile log)
    : DiscWrapper(std::move(disc)),
      settings_(std::move(settings)),
      log_(std::move(log)),
      random_(settings_.seed + (settings_.pass - 1) * 0xd1b54a32d192ed03ULL),
      cache_(settings_.cacheSectors) {}

// SplitMix64: small, fast and the same on every host.
std::uint64_t DriveModel::NextRandom() {
  std::uint64_t z = (random_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Uniform in [0, bound), bound > 0.
std::uint64_t DriveModel::Below(std::uint64_t bound) {
  // Takes the high half of a 128-bit product, which scales the draw to the bound without a
  // division: a draw of 2^63 with bound 8 gives 2^66 >> 64 = 4.
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(NextRandom()) * bound) >> 64);
}

// Adds up the constant offset, the jitter and the slip. A part whose setting is off makes no draw,
// so the position in the random sequence depends on the settings; adding or reordering a draw
// changes the reads that existing seeds give.
std::int64_t DriveModel::DrawDisplacement() {
  std::int64_t displacement = settings_.offsetBytes;
  if (settings_.jitterBytes >= 4) {
    // Jitter moves by whole frames, both ends included: jitterBytes 10 gives 2 frames, Below(5)
    // gives 0 to 4, and the shift is -8, -4, 0, 4 or 8 bytes.
    const std::int64_t frames = settings_.jitterBytes / 4;
    displacement += 4 * (static_cast<std::int64_t>(Below(2 * frames + 1)) - frames);
  }
  // A share of 1.5 percent is 15000 ppm, so 15000 of the million possible draws slip. A slip then
  // takes two more draws, its length of 1 to 3 sectors and its direction.
  if (settings_.slipPpm > 0 && Below(kMillion) < settings_.slipPpm) {
    const std::int64_t sectors = 1 + static_cast<std::int64_t>(Below(3));
    displacement += (Below(2) == 0 ? sectors : -sectors) * kSectorBytes;
  }
  return displacement;
}

// The displacement and the flaky draw are taken before the disc is touched, so both are drawn even
// for a read that then fails. The bytes come through reader_, TakeSectors applies faults, garbles
// and cache, and a flaky failure comes last. Failed reads are logged and waited for like the
// others.
DriveStatus DriveModel::ReadSectors(std::int32_t first, std::uint32_t count, std::span<std::uint8_t> out) {
  const std::int64_t displacement = DrawDisplacement();
  const bool bFlakyDraw = settings_.flakyPpm > 0 && Below(kMillion) < settings_.flakyPpm;
  // Only the very next read, with the same first and count, counts as the retry. The pending entry
  // is cleared on each read, so another read in between lets the first one fail again. The flaky
  // draw is made on a retry too and merely ignored, which keeps the sequence in step.
  const bool bRetry = flakyPending_ && flakyPending_->first == first && flakyPending_->second == count;
  flakyPending_.reset();

  DriveStatus status = reader_.Read(wrapped(), first, count, displacement, out);
  if (status.ok() && count > 0) status = TakeSectors(first, count, displacement, out);
  if (status.ok() && bFlakyDraw && !bRetry) {
    status = kFlakyError;
    flakyPending_.emplace(first, count);
  }

  lastDisplacement_ = displacement;
  lastStatus_ = StatusWord(status);
  Log(first, count, displacement, lastStatus_);
  Wait(count);
  return status;
}

namespace {

// Rounds down, where plain division would round toward zero and put the bytes just before sector 0
// into sector 0: byte -1 gives -(2352 / 2352) = -1, and byte -2353 gives -(4704 / 2352) = -2.
std::int64_t FloorSector(std::int64_t byte) {
  return byte >= 0 ? byte / kSectorBytes : -((-byte + kSectorBytes - 1) / kSectorBytes);
}

}  // namespace

// The failure of the first sector from `from` to `to` (past *counted, which then holds `to`) that
// a fault fails on this read; each sector of a fault that fails a few reads counts this one.
std::optional<DriveStatus> DriveModel::FailingSector(std::int64_t from, std::int64_t to, std::int64_t& counted) {
  // Neighbouring sectors of a displaced read share a sector of the disc, so counted carries over
  // between calls and keeps that sector from being counted twice in one read.
  for (std::int64_t s = std::max(from, counted + 1); s <= to; ++s) {
    counted = s;
    std::optional<std::uint32_t> reads;
    for (const SectorFault& fault : settings_.faults) {
      if (fault.first > s || fault.last < s) continue;
      // Counted once per sector and read, even when several limited faults cover the sector, so
      // they all compare against the same number. With x2 the counts 1 and 2 fail and 3 passes; x0
      // never fails. Faults are tried in the order given, and the first that applies supplies the
      // code.
      if (fault.failingReads && !reads) reads = ++sectorReads_[static_cast<std::int32_t>(s)];
      if (!fault.failingReads || *reads <= *fault.failingReads) return DriveStatus(fault.code, static_cast<std::int32_t>(s));
    }
  }
  return std::nullopt;
}

// The read's sectors as the drive hands them over: each the cache holds comes from it (a failure
// there fails the read), the others from the disc, where the faults fail them and the garbles
// change them; the sectors read from the disc are then cached.
DriveStatus DriveModel::TakeSectors(std::int32_t first, std::uint32_t count, std::int64_t displacement,
                                    std::span<std::uint8_t> out) {
  DriveStatus status = DriveStatus::Ok();
  std::uint32_t taken = count;  // the sectors handed over, up to and with a failing one
  // Lies below any sector a read can reach, so the first sector examined is never taken for one
  // already counted.
  std::int64_t counted = std::numeric_limits<std::int64_t>::min() + 1;
  for (std::uint32_t i = 0; i < count && status.ok(); ++i) {
    const std::int32_t lsn = first + static_cast<std::int32_t>(i);
    if (const CachedSector* cached = cache_.Find(lsn)) {
      status = cached->status;
    } else {
      // With a displacement of 24, sector 10 starts at byte 23520 - 24 = 23496 and ends at 25847,
      // so it takes bytes from sectors 9 and 10, and a fault on either one fails it.
      const std::int64_t start = std::int64_t{lsn} * kSectorBytes - displacement;
      if (settings_.faults.empty()) continue;
      if (std::optional<DriveStatus> failed = FailingSector(FloorSector(start), FloorSector(start + kSectorBytes - 1), counted)) {
        status = *failed;
        // The failure is cached with no bytes. While the cache holds it, asking again fails from
        // there and does not count as another read of the faulty sector.
        cache_.Keep(lsn, CachedSector{{}, {}, status});
      }
    }
    if (!status.ok()) taken = i + 1;
  }
  if (!status.ok()) return status;
  garbled_.clear();
  // Garbles the whole read, including sectors the cache will supply; the loop below then puts the
  // cached bytes back over those. The draws for this are made only when a garbled range is set and
  // touched.
  if (!settings_.garbles.empty()) Garble(PlaceRead(first, count, displacement), out.first(static_cast<std::size_t>(count) * kSectorBytes));
  // One bit for each byte makes 294 bytes a sector. With c2=none the vector is left empty, which
  // the steps below take as having no pointers to set, copy or cache.
  lastC2_.assign(settings_.c2 == C2Pointers::kNone ? 0 : static_cast<std::size_t>(count) * kC2PointerBytes, 0);
  // Overlapping ranges or repeated draws can name a byte twice. Sorting lets unique drop the
  // repeats, so that c2=wrong sets one pointer per distinct byte, and puts the lowest position in
  // front, where PointAtChanges takes its starting state from.
  std::sort(garbled_.begin(), garbled_.end());
  garbled_.erase(std::unique(garbled_.begin(), garbled_.end()), garbled_.end());
  PointAtChanges(garbled_, lastC2_);
  for (std::uint32_t i = 0; i < taken; ++i) {
    const std::int32_t lsn = first + static_cast<std::int32_t>(i);
    const std::span<std::uint8_t> bytes = out.subspan(static_cast<std::size_t>(i) * kSectorBytes, kSectorBytes);
    const std::span<std::uint8_t> c2 =
        lastC2_.empty() ? std::span<std::uint8_t>() : std::span(lastC2_).subspan(i * std::size_t{kC2PointerBytes}, kC2PointerBytes);
    // A cached sector replaces what this read fetched, with the bytes, garbling, displacement and
    // C2 pointers of the read that cached it. Rereading therefore brings new draws only once the
    // sector has left the cache.
    if (const CachedSector* cached = cache_.Find(lsn)) {
      std::copy(cached->bytes.begin(), cached->bytes.end(), bytes.begin());
      if (!c2.empty()) std::copy(cached->c2.begin(), cached->c2.end(), c2.begin());
    } else {
      cache_.Keep(lsn, CachedSector{{bytes.begin(), bytes.end()}, {c2.begin(), c2.end()}, DriveStatus::Ok()});
    }
  }
  return status;
}

// Sets the C2 pointers of the changed out bytes (c2=honest), or of as many others (c2=wrong).
void DriveModel::PointAtChanges(const std::vector<std::int64_t>& changed, std::span<std::uint8_t> c2) {
  if (c2.empty() || changed.empty()) return;
  // The first byte of each group of eight is the top bit: position 10 sets 0x80 >> 2 = 0x20 in
  // pointer byte 1.
  const auto point = [&](std::int64_t at) { c2[static_cast<std::size_t>(at / 8)] |= static_cast<std::uint8_t>(0x80 >> (at % 8)); };
  const auto isSet = [&](std::int64_t at) { return (c2[static_cast<std::size_t>(at / 8)] >> (7 - at % 8)) & 1; };
  if (settings_.c2 == C2Pointers::kHonest) {
    for (const std::int64_t at : changed) point(at);
    return;
  }
  // Wrong pointers come from a sequence of their own, so that the reads' own draws stay as they are.
  std::uint64_t state = settings_.seed ^ static_cast<std::uint64_t>(changed.front());
  const std::uint64_t bits = c2.size() * 8;
  for (std::size_t n = 0; n < changed.size();) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Uses the high bits of the state, since the low bits of a generator that wraps at a power of
    // two repeat after short periods.
    const auto at = static_cast<std::int64_t>((state >> 33) % bits);
    // A position already set or really changed is drawn again without advancing n, so each pass
    // that counts adds a new pointer to an unchanged byte.
    if (isSet(at) || std::find(changed.begin(), changed.end(), at) != changed.end()) continue;
    point(at);
    ++n;
  }
}

// Writes one line per read: first sector, count, displacement in bytes, status as four hex digits
// and, if set, the track. Flushing each line makes a write error show up at the read it belongs to
// and lets another program follow the log.
void DriveModel::Log(std::int32_t first, std::uint32_t count, std::int64_t displacement, std::uint16_t status) {
  if (!log_) return;
  char track[8] = "";
  if (settings_.logTrack) std::snprintf(track, sizeof track, " %d", *settings_.logTrack);
  const bool written = std::fprintf(log_.get(), "%ld %u %lld %04X%s\n", static_cast<long>(first),
                                    static_cast<unsigned>(count), static_cast<long long>(displacement),
                                    static_cast<unsigned>(status), track) > 0 &&
                       std::fflush(log_.get()) == 0;
  if (written) return;
  // Said once; the reads go on without the log.
  std::fprintf(stderr, "sondrift: log=%s: cannot write: %s; the log stops here\n", settings_.logPath.c_str(),
               std::strerror(errno));
  // Closes the file and leaves log_ empty, so later calls return at the top and the message is not
  // repeated.
  log_.reset();
}

// Changes 1 to 8 of the delivered bytes that come from each garbled range the read touches.
void DriveModel::Garble(const Placement& at, std::span<std::uint8_t> out) {
  // The bounds below are clipped to the delivered bytes, as a displaced read can begin and end
  // inside a sector. For one sector with s0 9 and skip 2328, a garble on sector 10 covers from
  // 2352 - 2328 = 24 to min(2352, 4704 - 2328) = 2352.
  const auto bytes = static_cast<std::int64_t>(out.size());
  for (const SectorRange& range : settings_.garbles) {
    if (range.first > at.s1 || range.last < at.s0) continue;
    // Out's bytes of sectors first..last: sector s begins at out byte (s - s0) x 2352 - skip.
    const std::int64_t from = std::max<std::int64_t>(0, (std::max<std::int64_t>(range.first, at.s0) - at.s0) * kSectorBytes - at.skip);
    const std::int64_t to = std::min<std::int64_t>(bytes, (std::min<std::int64_t>(range.last, at.s1) - at.s0 + 1) * kSectorBytes - at.skip);
    if (from >= to) continue;
    const std::uint64_t changes = 1 + Below(8);
    for (std::uint64_t k = 0; k < changes; ++k) {
      const std::int64_t where = from + static_cast<std::int64_t>(Below(static_cast<std::uint64_t>(to - from)));
      // The mask is 1 to 255 and never 0, so the exclusive or always alters the byte it is applied
      // to.
      out[static_cast<std::size_t>(where)] ^= static_cast<std::uint8_t>(1 + Below(255));
      garbled_.push_back(where);
    }
  }
}

// A drive of speed X reads 75 X sectors a second.
void DriveModel::Wait(std::uint32_t count) {
  if (settings_.speedMilli == 0 || count == 0) return;
  // The factor 10^12 is nanoseconds per second times the thousandths in speedMilli: 75 sectors at
  // 1x (1000) give 75 x 10^12 / 75000 = 10^9, one second. The delay comes on top of the time the
  // disc behind took.
  const std::uint64_t nanoseconds = static_cast<std::uint64_t>(count) * 1'000'000'000'000ULL /
                                    (kSectorsPerSecond * static_cast<std::uint64_t>(settings_.speedMilli));
  std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds));
}

// The description is parsed before anything is opened, so a malformed one leaves no log file
// behind. Ownership of the disc passes in either way: on failure it is destroyed, not handed back.
// discFiles are the files the log must not be.
platform::Result<std::unique_ptr<Disc>> WrapInDriveModel(std::unique_ptr<Disc> disc, std::string_view description,
                                               const std::vector<std::string>& discFiles) {
  platform::Result<DriveModelSettings> settings = ParseDriveModel(description);
  if (!settings.ok()) return settings.failure();
  return DriveModel::Create(std::move(disc), std::move(settings).value(), discFiles);
}

}  // namespace disc
