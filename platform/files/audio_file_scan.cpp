/*
 * Goes once through an audio file's samples, keeping a running CRC-32 and byte count and passing
 * the bytes to a receiver if there is one. The first bytes choose the path: libFLAC opens a FLAC
 * file by name and reports through callbacks that share one FlacScan, while a WAV is read on from
 * the stream already open. A receiver gets its bytes before the outcome is known, so what it took
 * counts only once the scan returns facts.
 */
#include "platform/files/audio_file_scan.h"

#include <FLAC/stream_decoder.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/crc32.h"
#include "platform/files/audio_container.h"

namespace files {
namespace {

struct FlacScan {
  AudioFileFacts facts;
  // Points at the caller's receiver, which outlives the scan; the function in it may be empty.
  const AudioReceiver* receive = nullptr;
  bool fault = false;  // a decoding error or audio of other than 16 bits
  std::vector<std::uint8_t> frameBytes;
};

FLAC__StreamDecoderWriteStatus TakeFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* self) {
  auto* scan = static_cast<FlacScan*>(self);
  if (frame->header.bits_per_sample != 16) {
    scan->fault = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  // The buffer is refilled by the next frame, so bytes passed on from it last only until then.
  std::vector<std::uint8_t>& bytes = scan->frameBytes;
  bytes.clear();
  for (unsigned i = 0; i < frame->header.blocksize; ++i)
    for (unsigned c = 0; c < frame->header.channels; ++c) {
      // Low byte first and channels interleaved, as a WAV's data chunk holds them, so the same
      // audio gives the same CRC from either format.
      const auto sample = static_cast<std::uint16_t>(buffer[c][i]);
      bytes.push_back(static_cast<std::uint8_t>(sample));
      bytes.push_back(static_cast<std::uint8_t>(sample >> 8));
    }
  scan->facts.audioCrc = platform::UpdateCrc32(scan->facts.audioCrc, bytes);
  if (*scan->receive) (*scan->receive)(bytes);
  scan->facts.audioBytes += bytes.size();
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void TakeMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* self) {
  if (block->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  AudioFileFacts& facts = static_cast<FlacScan*>(self)->facts;
  facts.sampleRate = block->data.stream_info.sample_rate;
  facts.channels = block->data.stream_info.channels;
  facts.bits = block->data.stream_info.bits_per_sample;
  std::memcpy(facts.md5.data(), block->data.stream_info.md5sum, facts.md5.size());
}

void TakeError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self) {
  // libFLAC can resume after an error and still reach the end with success, so this flag is what
  // makes ScanFlac refuse the file.
  static_cast<FlacScan*>(self)->fault = true;
}

platform::Result<AudioFileFacts> ScanFlac(const std::string& path, const AudioReceiver& receive) {
  const FlacDecoder decoder(FLAC__stream_decoder_new());
  if (!decoder) return platform::Failure{path + ": out of memory"};
  // Must come before the init call, after which libFLAC no longer accepts the setting.
  FLAC__stream_decoder_set_md5_checking(decoder.get(), true);
  FlacScan scan;
  scan.receive = &receive;
  scan.facts.format = AudioFileFormat::kFlac;
  if (FLAC__stream_decoder_init_file(decoder.get(), path.c_str(), TakeFrame, TakeMetadata, TakeError, &scan) !=
      FLAC__STREAM_DECODER_INIT_STATUS_OK)
    return platform::Failure{path + ": cannot be opened as FLAC"};
  const bool decoded = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
  // finish checks the MD5 signature against the audio decoded.
  const bool md5Matches = FLAC__stream_decoder_finish(decoder.get());
  // Tested before the signature, because audio that broke off would usually miss its signature too
  // and hide the real cause.
  if (!decoded || scan.fault) return platform::Failure{path + ": does not decode as 16-bit FLAC"};
  if (!md5Matches) return platform::Failure{path + ": its audio does not match its MD5 signature"};
  return scan.facts;
}

// A RIFF WAV file: its fmt chunk (16-bit PCM) and the CRC of its data chunk.
platform::Result<AudioFileFacts> ScanWavFile(const std::string& path, std::ifstream& in, const AudioReceiver& receive) {
  const platform::Failure notPcm{path + ": is not a 16-bit PCM WAV file"};
  AudioFileFacts facts;
  bool format = false;
  unsigned char chunk[8];
  in.seekg(12);
  while (in.read(reinterpret_cast<char*>(chunk), 8)) {
    const std::uint32_t size = LittleEndian(chunk + 4, 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return notPcm;
      if (LittleEndian(fmt, 2) != 1 || LittleEndian(fmt + 14, 2) != 16) return notPcm;
      facts.channels = LittleEndian(fmt + 2, 2);
      facts.sampleRate = LittleEndian(fmt + 4, 4);
      facts.bits = 16;
      format = true;
      // 16 bytes of the chunk are already read: a size of 18 leaves 2 to skip, and an odd size one
      // more for padding.
      in.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!format) return notPcm;
      std::vector<std::uint8_t> buffer(1 << 16);
      // A size of 150000 is read as 65536, 65536 and 18928 bytes; a size of 0 never calls the
      // receiver. A file that ends early is refused, although its earlier pieces have been passed
      // on.
      for (std::uint64_t left = size; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        if (!in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(n)))
          return platform::Failure{path + ": its data chunk is cut short"};
        facts.audioCrc = platform::UpdateCrc32(facts.audioCrc, std::span(buffer.data(), n));
        if (receive) receive(std::span<const std::uint8_t>(buffer.data(), n));
        left -= n;
      }
      facts.audioBytes = size;
      return facts;
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
  // Reached when the file ends before any data chunk.
  return notPcm;
}

}  // namespace

platform::Result<AudioFileFacts> ScanAudioFile(const std::string& path) { return ScanAudioFile(path, {}); }

platform::Result<AudioFileFacts> ScanAudioFile(const std::string& path, const AudioReceiver& receive) {
  std::ifstream in(path, std::ios::binary);
  char magic[12] = {};
  if (!in || !in.read(magic, 4)) return platform::Failure{path + ": cannot be read"};
  if (std::memcmp(magic, "fLaC", 4) == 0) return ScanFlac(path, receive);
  // The other eight bytes are read only after RIFF, which leaves the stream at byte 12.
  if (std::memcmp(magic, "RIFF", 4) == 0 && in.read(magic + 4, 8) && std::memcmp(magic + 8, "WAVE", 4) == 0)
    return ScanWavFile(path, in, receive);
  return platform::Failure{path + ": is neither FLAC nor WAV"};
}

std::string Md5Hex(const std::array<std::uint8_t, 16>& md5) {
  std::string hex;
  // Two digits and the terminating null; %02x keeps leading zeros, so 10 gives 0a and the result
  // is 32 digits long.
  char two[3];
  for (const std::uint8_t byte : md5) {
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

}  // namespace files
