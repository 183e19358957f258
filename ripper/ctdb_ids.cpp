/*
 * Writes the distances between a disc's audio sectors as fixed-width hex, hashes that text and
 * spells the digest in base64. The overload taking an Album only gathers the starts and the end,
 * then hands them to the other. Since only distances enter the text, shifting the whole disc
 * leaves the ID unchanged.
 */
#include "ripper/ctdb_ids.h"

#include <cstdio>

#include "ripper/musicbrainz_id.h"
#include "ripper/sha1.h"

namespace {

constexpr std::size_t kTocTracks = 100;

std::string Hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Base64 of the digest, with '.', '_' and '-' for '+', '/' and '='.
std::string MusicBrainzBase64(const Sha1Digest& digest) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";
  std::string out;
  // SHA-1's 20 bytes make six whole groups and one of two bytes, which gives three characters and
  // one '-': 28 in all.
  for (std::size_t at = 0; at < digest.size(); at += 3) {
    const std::size_t left = digest.size() - at;
    std::uint32_t group = std::uint32_t{digest[at]} << 16;
    if (left > 1) group |= std::uint32_t{digest[at + 1]} << 8;
    if (left > 2) group |= digest[at + 2];
    for (std::size_t i = 0; i < 4; ++i)
      out += i <= left ? kAlphabet[(group >> (18 - 6 * i)) & 63] : '-';
  }
  return out;
}

}  // namespace

std::string CtdbTocId(const std::vector<std::int32_t>& audioStarts, std::int32_t audioEnd) {
  std::string text;
  const std::int32_t first = audioStarts.front();
  for (std::size_t i = 1; i < audioStarts.size(); ++i) text += Hex8(static_cast<std::uint32_t>(audioStarts[i] - first));
  text += Hex8(static_cast<std::uint32_t>(audioEnd - first));
  // N tracks give N numbers (N - 1 starts and the end), so 4 tracks fill 32 characters and take
  // 768 zeros. The test keeps the unsigned subtraction from wrapping above 100 tracks.
  if (audioStarts.size() < kTocTracks) text.append((kTocTracks - audioStarts.size()) * 8, '0');
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return MusicBrainzBase64(Sha1({bytes, text.size()}));
}

std::string CtdbTocId(const Album& album) {
  std::vector<std::int32_t> starts;
  for (const AlbumTrack& track : album.tracks)
    if (track.audio) starts.push_back(track.start);
  // The other overload reads the first start, so an empty list must not reach it.
  if (starts.empty()) return {};
  return CtdbTocId(starts, AudioLeadOut(album));
}
