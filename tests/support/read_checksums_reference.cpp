/*
 * Computes the expected checksum texts with zlib and an external tool. For the AccurateRip values
 * the audio goes into a temporary WAV file, the tool runs on it once per checksum version, and the
 * hex it prints is parsed back into numbers. A missing tool or a failed run travels up as nullopt,
 * and TrackChecksumsText turns that into a message.
 */
#include "tests/support/read_checksums_reference.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace sondrift_tests {
namespace {

constexpr char kWhipperTool[] = "/usr/bin/accuraterip-checksum";

void PutLittle(std::ofstream& out, std::uint32_t value, int bytes) {
  // Lowest byte first, whatever the machine's own order: 44100 is 0xAC44, so four bytes give 44 AC
  // 00 00.
  for (int k = 0; k < bytes; ++k) out.put(static_cast<char>(value >> (8 * k)));
}

// A 44.1 kHz 16-bit stereo WAV file of `audio`.
void WriteCdWav(const std::string& path, std::span<const std::uint8_t> audio) {
  std::ofstream out(path, std::ios::binary);
  const auto size = static_cast<std::uint32_t>(audio.size());
  out.write("RIFF", 4);
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data chunk's header make 36. One sector of 2352 bytes gives 2388.
  PutLittle(out, size + 36, 4);
  out.write("WAVEfmt ", 8);
  PutLittle(out, 16, 4);
  PutLittle(out, 1, 2);
  PutLittle(out, 2, 2);
  PutLittle(out, 44100, 4);
  // Bytes per second: a stereo frame of two 16-bit samples takes 4 bytes, which is also the block
  // size in the next field.
  PutLittle(out, 44100 * 4, 4);
  PutLittle(out, 4, 2);
  PutLittle(out, 16, 2);
  out.write("data", 4);
  PutLittle(out, size, 4);
  out.write(reinterpret_cast<const char*>(audio.data()), static_cast<std::streamsize>(audio.size()));
}

std::optional<std::uint32_t> RunWhipper(const std::string& version, const std::string& wav, int track, int tracks) {
  ProgramOptions options;
  options.args = {version, wav, std::to_string(track), std::to_string(tracks)};
  const ProgramRun run = RunProgram(kWhipperTool, options);
  // The checksum is taken from the first 8 characters of the output; anything shorter counts as a
  // failed run.
  if (run.exitStatus != 0 || run.out.size() < 8) return std::nullopt;
  return static_cast<std::uint32_t>(std::strtoul(run.out.substr(0, 8).c_str(), nullptr, 16));
}

}  // namespace

std::optional<AccurateRipValues> WhipperAccurateRip(std::span<const std::uint8_t> audio, int track, int tracks) {
  if (access(kWhipperTool, X_OK) != 0) return std::nullopt;
  // The folder must outlive both runs, since each of them reads the WAV file in it.
  const ScratchFolder scratch("sondrift-accuraterip");
  const std::string wav = (scratch / "audio.wav").string();
  WriteCdWav(wav, audio);
  const std::optional<std::uint32_t> v1 = RunWhipper("--accuraterip-v1", wav, track, tracks);
  const std::optional<std::uint32_t> v2 = RunWhipper("--accuraterip-v2", wav, track, tracks);
  if (!v1 || !v2) return std::nullopt;
  return AccurateRipValues{*v1, *v2};
}

std::string Hex32(std::uint32_t value) {
  // Eight digits and the terminating null.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

std::string Crc32Text(std::span<const std::uint8_t> bytes) {
  return Hex32(static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))));
}

std::string ReadChecksumsText(std::span<const std::uint8_t> audio, std::optional<AccurateRipValues> accurateRip) {
  char text[96];
  // n is the length so far, 22 characters, and the AccurateRip part is written from there over the
  // terminating null. The full text has 59 characters, so it fits the buffer.
  int n = std::snprintf(text, sizeof text, "; read CRC-32 %08lx",
                        crc32(0, audio.data(), static_cast<uInt>(audio.size())));
  if (accurateRip)
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ", AccurateRip v1 %08lx v2 %08lx",
                  static_cast<unsigned long>(accurateRip->v1), static_cast<unsigned long>(accurateRip->v2));
  return text;
}

std::string TrackChecksumsText(std::span<const std::uint8_t> audio, int track, int tracks) {
  const std::optional<AccurateRipValues> values = WhipperAccurateRip(audio, track, tracks);
  // The message stands where the checksums would, so a comparison that fails on it shows the
  // cause.
  return values ? ReadChecksumsText(audio, values) : "(whipper's accuraterip-checksum did not run)";
}

}  // namespace sondrift_tests
