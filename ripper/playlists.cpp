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

}  // namespace

std::string FieldText(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7f) ? ' ' : (c == '"' ? '\'' : c);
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
