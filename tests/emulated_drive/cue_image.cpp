/*
 * Turns a cue sheet and its raw data file into a disc layout and serves the disc's bytes from the
 * file. Open reads the sheet line by line into a Sheet, checks it, finds the data file, and only
 * then lets PlaceSessions move the tracks from file sectors to disc sectors. PlaceSessions also
 * builds the sessions and the runs that map the disc back to the file. The lookups and ReadStream
 * work in disc sectors and rely on the track order that CheckSheet enforced.
 */
#include "tests/emulated_drive/cue_image.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/status.h"

namespace emulated_drive {
namespace {

namespace fs = std::filesystem;

std::string Upper(std::string s) {
  // The cast matters for bytes above 127: toupper is undefined for a negative char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "mm:ss:ff" as a sector count; -1 when malformed.
std::int32_t ParseMsf(const std::string& text) {
  int m = 0, s = 0, f = 0;
  char tail = 0;
  // The trailing %c catches leftover text: "00:02:10x" converts four items and is refused, while
  // "00:02:10" converts three and gives 2 * 75 + 10 = 160. Times are positions in the file, so no
  // 150 is taken off.
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &m, &s, &f, &tail) != 3) return -1;
  if (m < 0 || s < 0 || s > 59 || f < 0 || f > 74) return -1;
  return (m * 60 + s) * 75 + f;
}

// The FILE line's name: quoted or one word.
std::string FileName(std::istringstream& rest) {
  rest >> std::ws;
  std::string name;
  if (rest.peek() == '"') {
    rest.get();
    std::getline(rest, name, '"');
  } else {
    rest >> name;
  }
  return name;
}

// Tries the exact name, then any entry whose name differs only in case, then the sheet's own name
// with .bin. The error codes make a missing or unreadable folder count as nothing found instead of
// throwing.
std::optional<fs::path> FindDataFile(const fs::path& sheet, const std::string& named) {
  // A bare sheet name has an empty parent path, which cannot be listed; "." stands for the current
  // folder.
  const fs::path folder = sheet.parent_path().empty() ? fs::path(".") : sheet.parent_path();
  std::error_code ec;
  if (fs::is_regular_file(folder / named, ec)) return folder / named;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (Upper(entry.path().filename().string()) == Upper(named)) return entry.path();
  fs::path own = sheet;
  own.replace_extension(".bin");
  if (fs::is_regular_file(own, ec)) return own;
  return std::nullopt;
}

// Five letters or digits (country, owner), then seven digits (year, serial).
bool ValidIsrc(const std::string& isrc) {
  if (isrc.size() != 12) return false;
  for (std::size_t i = 0; i < 12; ++i) {
    const unsigned char c = static_cast<unsigned char>(isrc[i]);
    if (i < 5 ? !(std::isdigit(c) || std::isupper(c)) : !std::isdigit(c)) return false;
  }
  return true;
}

// What a sheet's lines say, before it is checked against its data file.
struct Sheet {
  std::vector<ImageTrack> tracks;
  // Kept as written; Open passes it on only if it is 13 digits.
  std::string catalog;
  std::string dataName;
  // Counted because dataName holds just the latest FILE line; CheckSheet refuses any count but
  // one.
  int files = 0;
  std::uint8_t session = 1;  // the session the next TRACK line is in
};

// Takes one line into the sheet; a reason for a line this reader does not know.
platform::Status ReadSheetLine(const std::string& line, Sheet& sheet) {
  std::istringstream words(line);
  std::string keyword;
  words >> keyword;
  keyword = Upper(keyword);
  if (keyword == "REM") {
    std::string what;
    int number = 0;
    words >> what >> number;
    if (Upper(what) == "SESSION") {
      if (number < 1 || number > 99 || number < sheet.session || (number > sheet.session + 1))
        return platform::Failure{"sessions out of order: " + line};
      sheet.session = static_cast<std::uint8_t>(number);
    }
  } else if (keyword == "CATALOG") {
    words >> sheet.catalog;
  } else if (keyword == "FILE") {
    sheet.dataName = FileName(words);
    ++sheet.files;
  } else if (keyword == "TRACK") {
    int number = 0;
    std::string mode;
    words >> number >> mode;
    mode = Upper(mode);
    // Any mode with 2352-byte sectors is taken, such as MODE1/2352, because all offsets in the
    // file assume that size.
    if (number < 1 || number > 99 || (mode != "AUDIO" && mode.find("/2352") == std::string::npos)) {
      return platform::Failure{"unsupported track line: " + line};
    }
    ImageTrack track;
    track.number = static_cast<std::uint8_t>(number);
    // -1 marks an index not seen yet. CheckSheet refuses a track whose start is still -1, and Open
    // replaces a missing pregapStart with the start.
    track.start = track.pregapStart = -1;
    track.control = static_cast<std::uint8_t>(mode == "AUDIO" ? 0 : 4);
    track.session = sheet.session;
    sheet.tracks.push_back(track);
  } else if (keyword == "ISRC" && !sheet.tracks.empty()) {
    words >> sheet.tracks.back().isrc;
  } else if (keyword == "FLAGS" && !sheet.tracks.empty()) {
    // Each flag adds its bit to the control value, leaving the data bit from the TRACK line in
    // place; unknown flags are ignored.
    for (std::string flag; words >> flag;) {
      flag = Upper(flag);
      if (flag == "DCP") sheet.tracks.back().control |= 2;
      if (flag == "PRE") sheet.tracks.back().control |= 1;
      if (flag == "4CH") sheet.tracks.back().control |= 8;
    }
  } else if (keyword == "INDEX" && !sheet.tracks.empty()) {
    int index = -1;
    std::string at;
    words >> index >> at;
    ImageTrack& track = sheet.tracks.back();
    if (index == 0) track.pregapStart = ParseMsf(at);
    if (index == 1) track.start = ParseMsf(at);
    // A malformed time is stored as -1, which breaks the order CheckSheet asks for and so refuses
    // the sheet.
    if (index > 1) track.laterIndices.push_back(ParseMsf(at));
  } else if (keyword == "PREGAP" || keyword == "POSTGAP") {
    // These gaps are not in the data file, so they would shift later tracks against it, while
    // PlaceSessions shifts only between sessions.
    return platform::Failure{keyword + " is not supported"};
  }
  // Other keywords, and track lines such as INDEX before the first TRACK, are accepted and change
  // nothing.
  return platform::Status::Ok();
}

// One data file and tracks that start, in ascending order.
platform::Status CheckSheet(const Sheet& sheet) {
  if (sheet.files != 1 || sheet.tracks.empty())
    return platform::Failure{"the sheet must name one data file and at least one track"};
  for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
    const ImageTrack& t = sheet.tracks[i];
    // Strictly ascending starts are what the binary search in TrackAt needs.
    const bool ascending = i == 0 || t.start > sheet.tracks[i - 1].start;
    if (t.start < 0 || !ascending) return platform::Failure{"track " + std::to_string(t.number) + " has no usable INDEX 01"};
    const std::int32_t previous = i == 0 ? 0 : sheet.tracks[i - 1].start;
    const bool indicesInOrder = std::is_sorted(t.laterIndices.begin(), t.laterIndices.end()) &&
                                (t.laterIndices.empty() || t.laterIndices.front() > t.start);
    // A pregap must lie between the previous track's start and its own track's start, which also
    // keeps the pregap starts sorted for QTrackAt. A pregapStart of -1, meaning none, passes.
    if (t.pregapStart > t.start || (t.pregapStart >= 0 && t.pregapStart < previous) || !indicesInOrder)
      return platform::Failure{"track " + std::to_string(t.number) + " has its indices out of order"};
  }
  return platform::Status::Ok();
}

}  // namespace

platform::Result<CueImage> CueImage::Open(const std::string& sheetPath) {
  std::ifstream in(sheetPath);
  if (!in) return platform::Failure{"cannot open the sheet " + sheetPath};
  Sheet sheet;
  for (std::string line; std::getline(in, line);)
    if (const platform::Status read = ReadSheetLine(line, sheet); !read.ok()) return read.failure();
  if (const platform::Status checked = CheckSheet(sheet); !checked.ok()) return checked.failure();
  const std::optional<fs::path> data = FindDataFile(sheetPath, sheet.dataName);
  std::error_code ec;
  const auto size = data ? fs::file_size(*data, ec) : 0;
  if (!data || ec) return platform::Failure{"cannot find the data file " + sheet.dataName};
  for (ImageTrack& t : sheet.tracks) {
    // Must come before PlaceSessions, which would otherwise shift the -1 as if it were a sector.
    if (t.pregapStart < 0) t.pregapStart = t.start;
    if (!ValidIsrc(t.isrc)) t.isrc.clear();
  }
  // The division drops a partial last sector, and the last track must have at least one whole
  // sector.
  if (sheet.tracks.back().start >= static_cast<std::int64_t>(size / kRawSectorBytes))
    return platform::Failure{"the data file ends before the last track"};
  for (std::size_t i = 1; i < sheet.tracks.size(); ++i)
    if (sheet.tracks[i].session != sheet.tracks[i - 1].session && sheet.tracks[i].session != sheet.tracks[i - 1].session + 1)
      return platform::Failure{"a session without tracks before track " + std::to_string(sheet.tracks[i].number)};
  CueImage image;
  image.tracks_ = std::move(sheet.tracks);
  image.PlaceSessions(static_cast<std::int32_t>(size / kRawSectorBytes));
  // all_of is true for an empty catalog, so the size test below is needed as well.
  const bool digits = std::all_of(sheet.catalog.begin(), sheet.catalog.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (sheet.catalog.size() == 13 && digits) image.catalog_ = sheet.catalog;
  image.data_.open(*data, std::ios::binary);
  if (!image.data_) return platform::Failure{"cannot open the data file " + data->string()};
  return image;
}

// Example: session 2 starts at file sector 1000 with no INDEX 00, in a file of 1600 sectors.
// Session 1 gets lead-out 1000, and the shift becomes 6750 + 4500 + 150 = 11400. The track moves
// to disc sector 12400, its run maps 600 sectors from there, and the disc ends at 13000.
void CueImage::PlaceSessions(std::int32_t fileSectors) {
  std::int32_t shift = 0;  // disc sector minus file sector in the current session
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    ImageTrack& t = tracks_[i];
    if (i == 0 || t.session != tracks_[i - 1].session) {
      if (i > 0) {
        // The previous session ends where this one's first track begins in the file.
        sessions_.back().leadOut = t.pregapStart + shift;
        // This and the lines around it need the track's position in the file, so they must run
        // before the shift is added to it below.
        runs_.back().count = t.pregapStart - runs_.back().fileFirst;
        const std::int32_t leadOut = sessions_.size() == 1 ? 6750 : 2250;
        shift += leadOut + 4500 + (t.pregapStart == t.start ? 150 : 0);
      }
      sessions_.push_back(ImageSession{t.session, i, i, 0});
      runs_.push_back(Run{t.pregapStart + shift, t.pregapStart, 0});
      // The first run begins at sector 0 even when track 1 starts later, so the sectors before
      // that track can still be read.
      if (i == 0) runs_.back() = Run{0, 0, 0};
    }
    sessions_.back().lastTrack = i;
    t.start += shift;
    t.pregapStart += shift;
    for (std::int32_t& index : t.laterIndices) index += shift;
  }
  runs_.back().count = fileSectors - runs_.back().fileFirst;
  sessions_.back().leadOut = fileSectors + shift;
}

const ImageSession* CueImage::SessionAt(std::int32_t lsn) const {
  for (std::size_t s = 0; s < sessions_.size(); ++s) {
    // Like the first run, the first session reaches back to sector 0, before a late first track.
    const std::int32_t first = s == 0 ? 0 : tracks_[sessions_[s].firstTrack].pregapStart;
    if (lsn >= first && lsn < sessions_[s].leadOut) return &sessions_[s];
  }
  return nullptr;
}

const ImageTrack& CueImage::TrackAt(std::int32_t lsn) const {
  // Finds the first track starting after lsn and steps back one. With starts 0 and 3000, sector
  // 2999 gives the first track and 3000 the second; a sector before every start gives the first.
  auto after = std::upper_bound(tracks_.begin(), tracks_.end(), lsn,
                                [](std::int32_t at, const ImageTrack& t) { return at < t.start; });
  return after == tracks_.begin() ? tracks_.front() : *(after - 1);
}

const ImageTrack& CueImage::QTrackAt(std::int32_t lsn) const {
  // The same search by pregap: if track 2 has INDEX 00 at 2850 and INDEX 01 at 3000, sector 2900
  // is track 2 here but track 1 in TrackAt.
  auto after = std::upper_bound(tracks_.begin(), tracks_.end(), lsn,
                                [](std::int32_t at, const ImageTrack& t) { return at < t.pregapStart; });
  return after == tracks_.begin() ? tracks_.front() : *(after - 1);
}

bool CueImage::ReadStream(std::int64_t offset, std::span<std::uint8_t> out) {
  // Zeroed first, so whatever no run covers reads as silence without further handling.
  std::memset(out.data(), 0, out.size());
  const std::int64_t end = offset + static_cast<std::int64_t>(out.size());
  for (const Run& run : runs_) {
    // Widened before multiplying, since a byte offset passes 32 bits at under a million sectors.
    const std::int64_t runFirst = static_cast<std::int64_t>(run.discFirst) * kRawSectorBytes;
    const std::int64_t runEnd = runFirst + static_cast<std::int64_t>(run.count) * kRawSectorBytes;
    // The part of the request inside this run. For offset -2352 and 4704 bytes against a run at
    // sector 0, bytes 0 to 2352 are read into the second half of out.
    const std::int64_t from = std::max(offset, runFirst), to = std::min(end, runEnd);
    if (from >= to) continue;
    // A failed earlier read leaves the stream in an error state in which seeks and reads do
    // nothing.
    data_.clear();
    data_.seekg(from - runFirst + static_cast<std::int64_t>(run.fileFirst) * kRawSectorBytes);
    data_.read(reinterpret_cast<char*>(out.data() + (from - offset)), to - from);
    // A read cut short by the end of the file also fails here, and out may then be partly filled.
    if (!data_) return false;
  }
  return true;
}

}  // namespace emulated_drive
