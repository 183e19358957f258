#include "ripper/playlists.h"

#include <cctype>
#include <sstream>
#include <cstdint>

namespace {

constexpr char kCueMark[] = "REM COMMENT \"sondrift-disc\"\n";
constexpr char kPlaylistMark[] = "#EXTM3U\n# sondrift-disc\n";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// A field as the sheet writes it, so that a reader such as cuetools' takes it back as it is: in
// double quotes, which no field holds (FieldText made them single ones). Such readers take a
// backslash before a quote as part of the string, so a field that ends in one cannot close a
// quoted string: it stands unquoted when it is one word, else a blank follows it.
std::string CueString(const std::string& field) {
  if (field.empty() || field.back() != '\\') return "\"" + field + "\"";
  if (field.find(' ') == std::string::npos && field.front() != '\'') return field;
  return "\"" + field + " \"";
}

void QuotedLine(std::ostringstream& out, const char* indent, const char* key, const std::string& value) {
  const std::string field = FieldText(value);
  if (!field.empty()) out << indent << key << " " << CueString(field) << "\n";
}

// The sheet's first lines, the same for tracks and an image: its mark, the album's catalog,
// performer and title.
void SheetHead(std::ostringstream& out, const Album& album) {
  out << kCueMark;
  if (!album.catalog.empty()) out << "CATALOG " << album.catalog << "\n";
  QuotedLine(out, "", "PERFORMER", album.performer);
  QuotedLine(out, "", "TITLE", album.title);
}

std::string TwoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

// The length of the well-formed UTF-8 sequence of two to four bytes at text[at], 0 when there is
// none (a stray byte, an overlong form, a surrogate, past U+10FFFF, cut short).
std::size_t Utf8SequenceAt(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
  const unsigned lead = byte(0);
  const std::size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
  if (length == 0) return 0;
  // The second byte's range excludes the overlong forms, the surrogates and what lies past U+10FFFF.
  const unsigned low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
  const unsigned high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  return length;
}

}  // namespace

std::string FieldText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (const std::size_t length = u >= 0x80 ? Utf8SequenceAt(text, i) : 0; length != 0) {
      // C1 controls U+0080 to U+009F are encoded C2 80 to C2 9F.
      const bool c1 = u == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
      out += c1 ? std::string(1, ' ') : text.substr(i, length);
      i += length;
      continue;
    }
    // A byte outside UTF-8 is taken as ISO 8859-1, CD-TEXT's own: 80h to 9Fh are its C1 controls.
    const bool control = u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f);
    out += control ? ' ' : (c == '"' ? '\'' : c);
    ++i;
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

namespace {

// mm:ss:ff of a sector count, as the sheet gives positions in a file.
std::string CueTime(std::uint32_t sectors) {
  return TwoDigits(static_cast<int>(sectors / 75 / 60 % 100)) + ":" + TwoDigits(static_cast<int>(sectors / 75 % 60)) +
         ":" + TwoDigits(static_cast<int>(sectors % 75));
}

// FLAGS from the control nibble: pre-emphasis, digital copy permitted, four channels.
std::string Flags(std::uint8_t control) {
  std::string flags;
  if (control & 0x02) flags += " DCP";
  if (control & 0x08) flags += " 4CH";
  if (control & 0x01) flags += " PRE";
  return flags.empty() ? "" : "    FLAGS" + flags + "\n";
}

// A track's own lines, after its TRACK line: FLAGS, text and ISRC.
void TrackLines(std::ostringstream& out, const AlbumTrack& track) {
  out << Flags(track.control);
  QuotedLine(out, "    ", "TITLE", track.text.title);
  QuotedLine(out, "    ", "PERFORMER", track.text.performer);
  if (IsIsrc(track.text.isrc)) out << "    ISRC " << track.text.isrc << "\n";
}

}  // namespace

const AlbumTrack& TrackOf(const Album& album, std::size_t index) {
  return index == kHiddenTrack ? *album.hidden : album.tracks[index];
}

std::string CueSheetText(const Album& album, const std::vector<std::size_t>& ripped,
                         const std::set<std::size_t>& incomplete) {
  std::ostringstream out;
  SheetHead(out, album);
  int number = 0;              // the sheet's TRACK numbers run 1, 2, ... whatever the disc's are
  bool pregapGiven = false;    // this track's INDEX 00 already stands in the file before it
  for (std::size_t k = 0; k < ripped.size(); ++k) {
    const std::size_t i = ripped[k];
    const AlbumTrack& track = TrackOf(album, i);
    // The hidden track's file is listed only as the pregap of a track 1 that follows it.
    if (i == kHiddenTrack && (k + 1 == ripped.size() || ripped[k + 1] != 0)) continue;
    out << "FILE \"" << track.fileName << "\" WAVE\n";
    if (incomplete.contains(i)) out << "  REM INCOMPLETE \"" << track.fileName << " was not ripped completely\"\n";
    if (i == kHiddenTrack) {
      out << "  REM HIDDEN \"audio before track 1, ripped as " << track.fileName << "\"\n";
    } else if (!pregapGiven) {
      out << "  TRACK " << TwoDigits(++number) << " AUDIO\n";
      TrackLines(out, track);
    }
    if (i != kHiddenTrack) out << "    INDEX 01 00:00:00\n";
    pregapGiven = false;
    // The next track's pregap lies at the end of this file, where its range ends: INDEX 00 there.
    if (k + 1 == ripped.size()) continue;
    const std::size_t n = ripped[k + 1];
    const bool adjacent = i == kHiddenTrack ? n == 0 : n == i + 1;
    if (n == kHiddenTrack || !adjacent) continue;
    const AlbumTrack& next = album.tracks[n];
    const std::int32_t pregap = i == kHiddenTrack ? track.start : next.pregapStart;
    if (pregap < track.start || pregap >= next.start) continue;
    out << "  TRACK " << TwoDigits(++number) << " AUDIO\n";
    TrackLines(out, next);
    out << "    INDEX 00 " << CueTime(static_cast<std::uint32_t>(pregap - track.start)) << "\n";
    pregapGiven = true;
  }
  return out.str();
}

std::string PlaylistText(const Album& album, const std::vector<std::size_t>& ripped,
                         const std::set<std::size_t>& incomplete) {
  std::ostringstream out;
  out << kPlaylistMark;
  for (std::size_t i : ripped) {
    if (incomplete.contains(i)) continue;
    const AlbumTrack& track = TrackOf(album, i);
    const std::string performer = FieldText(track.text.performer.empty() ? album.performer : track.text.performer);
    const std::string title = FieldText(track.text.title);
    std::string name = performer.empty() || title.empty() ? performer + title : performer + " - " + title;
    if (name.empty()) name = "Track " + TwoDigits(track.number);
    out << "#EXTINF:" << (track.sectors + 37) / 75 << "," << name << "\n" << track.fileName << "\n";
  }
  return out.str();
}

// An ISRC is 12 letters and digits; anything else a disc reports is left out.
bool IsIsrc(const std::string& isrc) {
  if (isrc.size() != 12) return false;
  for (char c : isrc)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string ImageCueSheetText(const Album& album, bool incomplete) {
  std::ostringstream out;
  SheetHead(out, album);
  const std::string& name = album.tracks.front().fileName;
  out << "FILE \"" << name << "\" WAVE\n";
  if (incomplete) out << "  REM INCOMPLETE \"" << name << " was not ripped completely\"\n";
  if (album.hidden) out << "  REM HIDDEN \"audio before track 1, in its pregap\"\n";
  std::int32_t before = 0;
  for (const AlbumTrack& track : album.tracks) {
    if (!track.audio) break;
    const bool first = &track == &album.tracks.front();
    const std::int32_t pregap = first ? 0 : track.pregapStart;
    out << "  TRACK " << TwoDigits(track.number) << " AUDIO\n";
    TrackLines(out, track);
    if (pregap >= 0 && pregap < track.start && (first || pregap > before))
      out << "    INDEX 00 " << CueTime(static_cast<std::uint32_t>(pregap)) << "\n";
    out << "    INDEX 01 " << CueTime(static_cast<std::uint32_t>(track.start)) << "\n";
    before = track.start;
  }
  return out.str();
}

std::string ImagePlaylistText(const Album& album, bool incomplete) {
  std::ostringstream out;
  out << kPlaylistMark;
  if (incomplete) return out.str();
  const std::string performer = FieldText(album.performer), title = FieldText(album.title);
  std::string name = performer.empty() || title.empty() ? performer + title : performer + " - " + title;
  if (name.empty()) name = "Disc";
  std::uint32_t sectors = 0;
  for (const AlbumTrack& track : album.tracks)
    if (track.audio) sectors = static_cast<std::uint32_t>(track.start) + track.sectors;
  out << "#EXTINF:" << (sectors + 37) / 75 << "," << name << "\n" << album.tracks.front().fileName << "\n";
  return out.str();
}

bool IsOwnCueSheet(const std::string& text) { return StartsWith(text, kCueMark); }
bool IsOwnPlaylist(const std::string& text) { return StartsWith(text, kPlaylistMark); }

std::vector<std::string> FilesOfCueSheet(const std::string& text) {
  std::vector<std::string> files;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!StartsWith(line, "FILE \"")) continue;
    const std::size_t end = line.find('"', 6);
    if (end != std::string::npos) files.push_back(line.substr(6, end - 6));
  }
  return files;
}
