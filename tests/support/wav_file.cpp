/*
 * Loads a whole WAV file into memory and walks its RIFF chunks, filling a WavFile as it goes. A
 * failed check sets a problem text and leaves bValid false, while the fields read up to then stay
 * filled in. The walk ends at the first data chunk, whose bytes are copied out after the size
 * checks pass.
 */
#include "tests/support/wav_file.h"

#include <fstream>

namespace {

// No bounds check here: b must hold four bytes from at, which ReadWavFile makes sure of before
// each call.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t Le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
bool TagAt(const std::vector<std::uint8_t>& b, std::size_t at, const char* tag) {
  return b.size() >= at + 4 && std::string(b.begin() + at, b.begin() + at + 4) == tag;
}

}  // namespace

WavFile ReadWavFile(const std::string& path) {
  WavFile wav;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    wav.problem = "missing";
    return wav;
  }
  in.seekg(0, std::ios::end);
  std::vector<std::uint8_t> b(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
  wav.qwFileSize = b.size();
  if (b.size() < 12 || !TagAt(b, 0, "RIFF") || !TagAt(b, 8, "WAVE")) {
    wav.problem = "not a RIFF WAVE file";
    return wav;
  }
  wav.dwRiffSize = Le32(b, 4);
  bool bFormat = false;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t dwSize = Le32(b, at + 4);
    const std::size_t body = at + 8;
    if (TagAt(b, at, "fmt ")) {
      if (dwSize < 16 || body + 16 > b.size()) break;
      wav.wFormat = Le16(b, body);
      wav.wChannels = Le16(b, body + 2);
      wav.dwSampleRate = Le32(b, body + 4);
      wav.dwByteRate = Le32(b, body + 8);
      wav.wBlockAlign = Le16(b, body + 12);
      wav.wBitsPerSample = Le16(b, body + 14);
      bFormat = true;
    } else if (TagAt(b, at, "data")) {
      wav.dwDataSize = dwSize;
      if (!bFormat) {
        wav.problem = "data before fmt";
        return wav;
      }
      if (body + dwSize > b.size()) {
        wav.problem = "data chunk claims more bytes than the file holds";
        return wav;
      }
      // The RIFF size leaves out its own tag and size field: a 1044-byte file must state 1036.
      if (wav.dwRiffSize != b.size() - 8) {
        wav.problem = "RIFF size does not match the file";
        return wav;
      }
      wav.data.assign(b.begin() + static_cast<long>(body), b.begin() + static_cast<long>(body + dwSize));
      wav.bValid = true;
      return wav;
    }
    // Chunk bodies are padded to an even length that dwSize does not count: a 5-byte body at 20 is
    // followed by a chunk at 26.
    at = body + dwSize + (dwSize & 1);
  }
  wav.problem = bFormat ? "no data chunk" : "no fmt chunk";
  return wav;
}
