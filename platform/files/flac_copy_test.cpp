// The FLAC copy's stream, encoded in pieces on several threads and joined: for lengths at the
// block edges and streams of many pieces, fed in appends of uneven sizes, it is byte for byte the
// stream libFLAC makes of the same audio in one piece (frames and STREAMINFO alike), flac -t
// passes, flac -d gives exactly the audio, and metaflac's MD5 is md5sum's of the audio.
#include "platform/files/flac_copy.h"

#include <FLAC/stream_encoder.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"

namespace files {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Stereo frames of a tone under noise, with silence and full scale here and there: each kind of
// subframe the encoder chooses.
Bytes Audio(std::size_t frames, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(frames * 4);
  for (std::size_t i = 0; i < 2 * frames; ++i) {
    const std::size_t frame = i / 2;
    std::int32_t sample = static_cast<std::int32_t>(8000 * ((frame / 50) % 2 == 0 ? 1 : -1)) +
                          static_cast<std::int32_t>(random() % 512) - 256;
    if (frame % 5000 < 700) sample = 0;
    if (frame % 7001 == 3) sample = i % 2 == 0 ? 32767 : -32768;
    const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample));
    bytes[2 * i] = static_cast<std::uint8_t>(s);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(s >> 8);
  }
  return bytes;
}

std::pair<std::string, bool> RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {"", false};
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return {out, pclose(pipe) == 0};
}

// Writes `audio` through the copy's encoder, in appends whose sizes go round `appends` (frames).
bool EncodeCopy(const fs::path& path, const Bytes& audio, const FlacLayout& layout, unsigned threads,
                const std::vector<std::size_t>& appends) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok;
  {
    const std::unique_ptr<CopyEncoder> encoder = MakeFlacEncoder(fd, layout, threads);
    ok = encoder->Start();
    for (std::size_t at = 0, k = 0; ok && at < audio.size(); ++k) {
      const std::size_t n = std::min(appends[k % appends.size()] * 4, audio.size() - at);
      ok = encoder->Encode(std::span(audio).subspan(at, n));
      at += n;
    }
    ok = ok && encoder->Finish();
  }
  return ::close(fd) == 0 && ok;
}

// The stream libFLAC's encoder makes of `audio` in one go, at the copy's settings.
bool EncodeWhole(const fs::path& path, const Bytes& audio, const FlacLayout& layout) {
  FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
  bool ok = FLAC__stream_encoder_set_verify(e, true) && FLAC__stream_encoder_set_channels(e, 2) &&
            FLAC__stream_encoder_set_bits_per_sample(e, 16) && FLAC__stream_encoder_set_sample_rate(e, 44100) &&
            FLAC__stream_encoder_set_compression_level(e, layout.compressionLevel) &&
            FLAC__stream_encoder_set_blocksize(e, layout.blockFrames) &&
            FLAC__stream_encoder_init_file(e, path.c_str(), nullptr, nullptr) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
  std::vector<FLAC__int32> samples(audio.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(audio[2 * i] | audio[2 * i + 1] << 8);
  ok = ok && FLAC__stream_encoder_process_interleaved(e, samples.data(), static_cast<unsigned>(samples.size() / 2));
  ok = FLAC__stream_encoder_finish(e) && ok;
  FLAC__stream_encoder_delete(e);
  return ok;
}

struct Stream {
  Bytes streamInfo;  // the block's 34 bytes
  Bytes frames;      // everything after the metadata
};

// A FLAC file cut at its metadata blocks (RFC 9639, section 8.1); empty when it is not one.
Stream Cut(const fs::path& path) {
  const Bytes bytes = sondrift_tests::FileByteVector(path);
  if (bytes.size() < 42 || bytes[0] != 'f' || bytes[1] != 'L' || bytes[2] != 'a' || bytes[3] != 'C') return {};
  Stream s{Bytes(bytes.begin() + 8, bytes.begin() + 42), {}};
  std::size_t at = 4;
  for (bool last = false; !last && at + 4 <= bytes.size();) {
    last = (bytes[at] & 0x80) != 0;
    at += 4 + (std::size_t{bytes[at + 1]} << 16 | std::size_t{bytes[at + 2]} << 8 | bytes[at + 3]);
  }
  if (at <= bytes.size()) s.frames.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return s;
}

TEST(FlacCopy, PiecesJoinIntoTheStreamOfOneEncoder) {
  const sondrift_tests::ScratchFolder dir{"sondrift-flac-copy"};
  const FlacLayout standard{};                   // 1152-frame blocks
  const FlacLayout small{16, 3, 0};              // frame numbers past 127 and 2047 in little audio
  const std::vector<std::size_t> sectors = {588 * 222, 4607, 1, 0, 30000};  // a run's chunks, then others
  const std::vector<std::size_t> oneGo = {~std::size_t{0} / 8};
  const struct Case {
    const char* what;
    std::size_t frames;
    FlacLayout layout;
    unsigned threads;
    std::vector<std::size_t> appends;
  } cases[] = {
      {"no audio", 0, standard, 4, oneGo},
      {"one frame", 1, standard, 4, oneGo},
      {"a sector less one frame", 587, standard, 4, oneGo},
      {"a sector", 588, standard, 4, oneGo},
      {"a block less one frame", 1151, standard, 4, oneGo},
      {"a block", 1152, standard, 4, oneGo},
      {"a block and a frame", 1153, standard, 4, oneGo},
      {"a block and a frame, in frames", 1153, standard, 4, {1}},
      {"many pieces, a run's appends", 588 * 1000 + 13, standard, 4, sectors},
      {"many pieces, one thread", 588 * 1000 + 13, standard, 1, sectors},
      {"many pieces, eight threads, in one go", 588 * 1000 + 13, standard, 8, oneGo},
      {"three threads, appends of 1151 frames", 1152 * 40 + 1, standard, 3, {1151}},
      {"frame numbers of 1, 2 and 3 bytes", 16 * 2100 + 5, small, 4, {700, 33, 1}},
  };
  const fs::path copy = dir / "copy.flac", whole = dir / "whole.flac", raw = dir / "audio.raw";
  for (const Case& c : cases) {
    const Bytes audio = Audio(c.frames, static_cast<unsigned>(c.frames));
    ASSERT_TRUE(EncodeCopy(copy, audio, c.layout, c.threads, c.appends)) << c.what;
    ASSERT_TRUE(EncodeWhole(whole, audio, c.layout)) << c.what;
    const Stream ours = Cut(copy);
    Stream libflacs = Cut(whole);
    // With no frame at all libFLAC leaves the smallest frame's size at its start, 2^24 - 1; the
    // copy says 0, unknown.
    if (c.frames == 0 && libflacs.streamInfo.size() == 34) std::fill_n(libflacs.streamInfo.begin() + 4, 3, 0);
    EXPECT_EQ(ours.streamInfo, libflacs.streamInfo) << c.what;
    EXPECT_TRUE(ours.frames == libflacs.frames) << c.what << ": " << ours.frames.size() << " bytes of frames, libFLAC's "
                                                << libflacs.frames.size();

    const std::string name = "'" + copy.string() + "'";
    EXPECT_TRUE(RunCommand("flac -t -s " + name + " 2>&1").second) << c.what;
    const auto decoded = RunCommand("flac -d -s -c --force-raw-format --endian=little --sign=signed " + name + " 2>/dev/null");
    EXPECT_TRUE(decoded.second && decoded.first == std::string(audio.begin(), audio.end())) << c.what;
    sondrift_tests::WriteFileBytes(raw, std::string(audio.begin(), audio.end()));
    EXPECT_EQ(RunCommand("metaflac --show-md5sum " + name).first,
              RunCommand("md5sum < '" + raw.string() + "' | cut -c1-32").first)
        << c.what;
  }
}

// A piece whose encoder cannot start (here: a block size libFLAC refuses) fails the Encode.
TEST(FlacCopy, APieceThatCannotBeEncodedFailsTheEncode) {
  const sondrift_tests::ScratchFolder dir{"sondrift-flac-copy-refused"};
  const fs::path path = dir / "copy.flac";
  const Bytes audio = Audio(4000, 1);
  EXPECT_FALSE(EncodeCopy(path, audio, {8, 4, 0}, 2, {4000}));  // blocks under 16 frames are no FLAC
}

}  // namespace
}  // namespace files
