#include "ripper/earlier_rip_wav.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <fstream>

#include "platform/files/audio_file_scan.h"
#include "platform/files/output_files.h"
#include "ripper/messages.h"

namespace {

constexpr std::size_t kHeaderBytes = 44;

void PutLe(std::array<unsigned char, kHeaderBytes>& header, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) header[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

// The header sondrift writes before `dataBytes` bytes of data.
std::array<unsigned char, kHeaderBytes> SondriftHeader(std::uint32_t dataBytes) {
  std::array<unsigned char, kHeaderBytes> header{};
  std::memcpy(header.data(), "RIFF", 4);
  PutLe(header, 4, dataBytes + 36, 4);
  std::memcpy(header.data() + 8, "WAVEfmt ", 8);
  PutLe(header, 16, 16, 4);      // the format chunk's size
  PutLe(header, 20, 1, 2);       // PCM
  PutLe(header, 22, 2, 2);       // stereo
  PutLe(header, 24, 32000, 4);   // frames a second
  PutLe(header, 28, 128000, 4);  // bytes a second
  PutLe(header, 32, 4, 2);       // bytes a frame
  PutLe(header, 34, 16, 2);      // bits a sample
  std::memcpy(header.data() + 36, "data", 4);
  PutLe(header, 40, dataBytes, 4);
  return header;
}

}  // namespace

std::optional<WavScan> ScanSondriftWav(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size < kHeaderBytes || size - kHeaderBytes > 0xffffffffu - 36 || (size - kHeaderBytes) % 4 != 0) return std::nullopt;
  const auto dataBytes = static_cast<std::uint32_t>(size - kHeaderBytes);
  std::ifstream in(path, std::ios::binary);
  std::array<unsigned char, kHeaderBytes> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), kHeaderBytes) || header != SondriftHeader(dataBytes))
    return std::nullopt;
  // The data as any WAV reader takes it; it must be the whole of what follows the header.
  const std::optional<WavScan> scan = ScanWav(path);
  if (!scan || scan->dataBytes != dataBytes) return std::nullopt;
  return scan;
}

std::string PartialName(const std::string& fileName) {
  for (const char* extension : {".wav", ".flac"})
    if (fileName.ends_with(extension)) return fileName.substr(0, fileName.size() - std::strlen(extension)) + ".partial" + extension;
  return fileName + ".partial.wav";
}

bool IsOwnPartial(const std::string& fileName) {
  const std::string partial = PartialName(fileName);
  if (files::KindAt(partial) != files::PathKind::kRegularFile) return false;
  // An exact copy's partial is a whole FLAC or WAV file of the audio as read.
  if (!fileName.ends_with(".wav") || !ScanSondriftWav(partial)) {
    const platform::Result<files::AudioFileFacts> copy = files::ScanAudioFile(partial);
    return copy.ok() && copy->sampleRate == 44100;
  }
  return true;
}

void RemoveOwnPartial(const std::string& fileName) {
  if (!IsOwnPartial(fileName)) return;
  if (const platform::Status removed = files::RemoveRegularFile(PartialName(fileName)); !removed.ok())
    Tell(removed.error());
}
