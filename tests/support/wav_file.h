// An independent reader of the WAV files SONDRIFT writes, for the end-to-end tests: parses the
// RIFF structure from the bytes on disk without any of KELP's code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WavFile {
  bool bValid = false;       // a RIFF WAVE file with a PCM "fmt " chunk and a "data" chunk
  std::string problem;       // why not, when not
  std::uint32_t dwRiffSize = 0;
  std::uint16_t wFormat = 0, wChannels = 0, wBitsPerSample = 0, wBlockAlign = 0;
  std::uint32_t dwSampleRate = 0, dwByteRate = 0;
  std::uint32_t dwDataSize = 0;  // as the header states it
  std::uint64_t qwFileSize = 0;
  std::vector<std::uint8_t> data;  // the data chunk's bytes as they are in the file
};

// Reads and checks path; a missing file gives bValid false and problem "missing".
WavFile ReadWavFile(const std::string& path);
