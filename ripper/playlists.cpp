#include "ripper/playlists.h"

#include <cctype>
#include <sstream>

namespace {

constexpr char kCueMark[] = "REM COMMENT \"sondrift-disc\"\n";
constexpr char kPlaylistMark[] = "#EXTM3U\n# sondrift-disc\n";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// An ISRC is 12 letters and digits; anything else a disc reports is left out.
bool IsIsrc(const std::string& isrc) {
  if (isrc.size() != 12) return false;
  for (char c : isrc)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

void QuotedLine(std::ostringstream& out, const char* indent, const char* key, const std::string& value) {
  const std::string field = FieldText(value);
  if (!field.empty()) out << indent << key << " \"" << field << "\"\n";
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

std::string CueSheetText(const Album& album, const std::vector<std::size_t>& ripped) {
  std::ostringstream out;
  out << kCueMark;
  if (!album.catalog.empty()) out << "CATALOG " << album.catalog << "\n";
  QuotedLine(out, "", "PERFORMER", album.performer);
  QuotedLine(out, "", "TITLE", album.title);
  for (std::size_t i : ripped) {
    const AlbumTrack& track = album.tracks[i];
    out << "FILE \"" << track.fileName << "\" WAVE\n";
    out << "  TRACK " << TwoDigits(track.number) << " AUDIO\n";
    QuotedLine(out, "    ", "TITLE", track.text.title);
    QuotedLine(out, "    ", "PERFORMER", track.text.performer);
    if (IsIsrc(track.text.isrc)) out << "    ISRC " << track.text.isrc << "\n";
    out << "    INDEX 01 00:00:00\n";
  }
  return out.str();
}

std::string PlaylistText(const Album& album, const std::vector<std::size_t>& ripped) {
  std::ostringstream out;
  out << kPlaylistMark;
  for (std::size_t i : ripped) {
    const AlbumTrack& track = album.tracks[i];
    const std::string performer = FieldText(track.text.performer.empty() ? album.performer : track.text.performer);
    const std::string title = FieldText(track.text.title);
    std::string name = performer.empty() || title.empty() ? performer + title : performer + " - " + title;
    if (name.empty()) name = "Track " + TwoDigits(track.number);
    out << "#EXTINF:" << (track.sectors + 37) / 75 << "," << name << "\n" << track.fileName << "\n";
  }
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
