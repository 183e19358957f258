// The exact copy: what it holds (read back with libFLAC's own decoder, which checks the MD5
// signature, and as a WAV's bytes), which name it is left at for each ending, a copy whose write
// fails, and the setting that names it.
#include "platform/files/exact_copy.h"

#include <FLAC/stream_decoder.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch_folder.h"

namespace files {
namespace {

namespace fs = std::filesystem;
using sondrift_tests::FileByteVector;
using sondrift_tests::ScratchFolder;

// Frames of noise and full-scale samples, as 16-bit little-endian stereo.
std::vector<std::uint8_t> Audio(std::size_t frames, unsigned seed) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(frames * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // `i` is a byte offset: multiples of 4000, 0 included, give the lowest sample and other
    // multiples of 4002 the highest. The rest keep the low 16 bits of a random number.
    const std::int16_t sample = i % 4000 == 0 ? -32768 : i % 4002 == 0 ? 32767 : static_cast<std::int16_t>(random());
    bytes[i] = static_cast<std::uint8_t>(sample);
    bytes[i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> 8);
  }
  return bytes;
}

// What one decoding pass collects. A rate of 0 also marks a stream in which the decoder met an
// error.
struct Decoded {
  bool ok = false;
  std::vector<std::uint8_t> audio;
  unsigned rate = 0, channels = 0, bits = 0;
};

// The file's audio as libFLAC decodes it, its MD5 signature checked.
Decoded DecodeFlac(const fs::path& path) {
  Decoded out;
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  // Off by default in libFLAC, and it has to be set before the decoder is initialised.
  FLAC__stream_decoder_set_md5_checking(decoder, true);
  // The callbacks capture nothing, so that they convert to the plain function pointers libFLAC
  // takes; they reach the result through the client pointer, which is `&out` below.
  const auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[],
                        void* self) {
    auto* d = static_cast<Decoded*>(self);
    // libFLAC hands over one array per channel, so the samples are interleaved again here: left 0,
    // right 0, left 1, right 1.
    for (unsigned i = 0; i < frame->header.blocksize; ++i)
      for (unsigned c = 0; c < frame->header.channels; ++c) {
        const auto sample = static_cast<std::uint16_t>(buffer[c][i]);
        d->audio.push_back(static_cast<std::uint8_t>(sample));
        d->audio.push_back(static_cast<std::uint8_t>(sample >> 8));
      }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  };
  const auto metadata = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* self) {
    auto* d = static_cast<Decoded*>(self);
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    d->rate = m->data.stream_info.sample_rate;
    d->channels = m->data.stream_info.channels;
    d->bits = m->data.stream_info.bits_per_sample;
  };
  // An error does not by itself stop the decoder. Clearing the rate, which was set from the
  // metadata ahead of the frames, makes the check in CopyAudio fail.
  const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self) {
    static_cast<Decoded*>(self)->rate = 0;
  };
  // The order matters: finish comes last because its result tells whether the MD5 signature
  // matched the decoded audio.
  out.ok = FLAC__stream_decoder_init_file(decoder, path.c_str(), write, metadata, error, &out) ==
               FLAC__STREAM_DECODER_INIT_STATUS_OK &&
           FLAC__stream_decoder_process_until_end_of_stream(decoder) && FLAC__stream_decoder_finish(decoder);
  FLAC__stream_decoder_delete(decoder);
  return out;
}

// The audio a copy at `path` holds, read by its format; a test failure when it is not whole.
std::vector<std::uint8_t> CopyAudio(const fs::path& path) {
  if (path.extension() == ".flac") {
    const Decoded d = DecodeFlac(path);
    EXPECT_TRUE(d.ok && d.rate == 44100 && d.channels == 2 && d.bits == 16) << path;
    return d.audio;
  }
  const std::vector<std::uint8_t> bytes = FileByteVector(path);
  // The checks below read fixed offsets up to byte 43, so a shorter file has to stop here.
  if (bytes.size() < 44) {
    ADD_FAILURE() << path << " holds no header";
    return {};
  }
  // Reads four bytes as a little-endian number: 44 AC 00 00 gives 44100.
  const auto le = [&](std::size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24; };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  // The RIFF size leaves out the first 8 bytes, the tag and the size field itself.
  EXPECT_EQ(static_cast<std::size_t>(le(4)), bytes.size() - 8) << path;
  EXPECT_EQ(le(24), 44100) << path;
  // The data size sits at offset 40, right before the audio, and must cover everything up to the
  // end of the file.
  EXPECT_EQ(static_cast<std::size_t>(le(40)), bytes.size() - 44) << path;
  return {bytes.begin() + 44, bytes.end()};
}

TEST(ExactCopy, HoldsExactlyTheFramesAppendedInEitherFormat) {
  const ScratchFolder dir{"sondrift-exact-copy"};
  // Chunks of sizes that do not fall on the encoder's blocks, one empty, an odd byte left over.
  const std::vector<std::size_t> chunks = {1, 588 * 25, 0, 4607, 588 * 3 + 1, 77};
  for (const char* name : {"a.flac", "a.wav"}) {
    ExactCopy copy((dir / name).string());
    ASSERT_TRUE(copy.Created()) << name << ": " << copy.Error();
    std::vector<std::uint8_t> all;
    unsigned seed = 1;
    for (const std::size_t frames : chunks) {
      // Each chunk gets its own seed, so chunks that were swapped or repeated would show up in the
      // comparison.
      std::vector<std::uint8_t> audio = Audio(frames, seed++);
      ASSERT_TRUE(copy.Append(audio)) << name;
      all.insert(all.end(), audio.begin(), audio.end());
    }
    std::vector<std::uint8_t> withOddByte = Audio(10, 99);
    // 41 bytes go in and 40 are kept; Append still returns true.
    withOddByte.push_back(0x55);  // not a whole frame: left out
    ASSERT_TRUE(copy.Append(withOddByte)) << name;
    all.insert(all.end(), withOddByte.begin(), withOddByte.end() - 1);
    ASSERT_TRUE(copy.Finish(true)) << name;
    EXPECT_EQ(copy.Bytes(), all.size()) << name;
    EXPECT_EQ(copy.Outcome(), ExactCopy::Left::kFinal) << name;
    EXPECT_TRUE(CopyAudio(dir / name) == all) << name;
  }
  // The exact listing also shows that no temporary file stays behind.
  EXPECT_EQ(sondrift_tests::Listing(dir), (std::vector<std::string>{"a.flac", "a.wav"}));
}

// The WAV's table of endings, for both formats.
TEST(ExactCopy, IsLeftByTheWavsTableOfEndings) {
  using Left = ExactCopy::Left;
  // The ending departs from the final name only when a file existed and the run is incomplete;
  // audio then decides between a partial copy and none.
  const struct Case {
    bool existed, complete, audio;
    Left left;
  } cases[] = {
      {false, true, true, Left::kFinal},      {false, false, true, Left::kFinal},
      {false, false, false, Left::kFinal},    {true, true, true, Left::kFinal},
      {true, true, false, Left::kFinal},      {true, false, true, Left::kPartial},
      {true, false, false, Left::kExisting},
  };
  const std::vector<std::uint8_t> audio = Audio(3000, 7);
  for (const char* name : {"a.flac", "a.wav"}) {
    for (const Case& c : cases) {
      const ScratchFolder dir{"sondrift-exact-copy-endings"};
      const std::string what = std::string(name) + (c.existed ? " over a file" : "") +
                               (c.complete ? ", complete" : ", incomplete") + (c.audio ? ", audio" : ", none");
      // Written before the copy is constructed, because the copy has to find an existing file to
      // treat the name as taken. The text is not valid audio, so it cannot be mistaken for a copy.
      if (c.existed) sondrift_tests::WriteFileBytes(dir / name, "earlier");
      {
        // The copy is destroyed at the end of this block, so the folder checks after it also show
        // that the destructor changes nothing once Finish has run.
        ExactCopy copy((dir / name).string());
        ASSERT_TRUE(copy.Created()) << what;
        if (c.audio) {
          ASSERT_TRUE(copy.Append(audio)) << what;
        }
        EXPECT_TRUE(copy.Finish(c.complete)) << what;
        EXPECT_EQ(copy.Outcome(), c.left) << what;
        const fs::path left = copy.LeftName();
        const std::vector<std::uint8_t> expected = c.audio ? audio : std::vector<std::uint8_t>{};
        // With kExisting, LeftName gives the final name, which holds the earlier text and no audio
        // to decode.
        if (c.left != Left::kExisting) {
          EXPECT_TRUE(CopyAudio(left) == expected) << what;
        }
      }
      // Inserts after the first character: a.flac becomes a.partial.flac.
      const std::string partial = std::string(name).replace(1, 0, ".partial");
      EXPECT_EQ(fs::exists(dir / partial), c.left == Left::kPartial) << what;
      if (c.left != Left::kFinal) {
        EXPECT_EQ(sondrift_tests::FileBytes(dir / name), "earlier") << what;
      }
      // A partial copy stands beside the earlier file, which makes two; every other ending leaves
      // one file and no temporary one.
      EXPECT_EQ(sondrift_tests::Listing(dir).size(), c.left == Left::kPartial ? 2u : 1u) << what;
    }
  }
}

TEST(ExactCopy, LeftWithoutFinishIsAnIncompleteRunsCopy) {
  const ScratchFolder dir{"sondrift-exact-copy-unfinished"};
  sondrift_tests::WriteFileBytes(dir / "a.flac", "earlier");
  const std::vector<std::uint8_t> audio = Audio(5000, 3);
  {
    ExactCopy copy((dir / "a.flac").string());
    // Finish is never called here; the destructor at the end of the block has to leave the audio
    // under the partial name.
    ASSERT_TRUE(copy.Append(audio));
  }
  EXPECT_EQ(sondrift_tests::FileBytes(dir / "a.flac"), "earlier");
  EXPECT_TRUE(CopyAudio(dir / "a.partial.flac") == audio);
}

// A file size limit makes a write stop short as a full disk does (SIGXFSZ ignored meanwhile).
class SizeLimit {
 public:
  // The limit holds for the whole process, so nothing else should write large files meanwhile.
  // SIGXFSZ would end the process by default; ignored, it lets the write fail with EFBIG instead.
  // Only the soft limit is lowered, so the destructor can raise it again.
  explicit SizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~SizeLimit() {
    // The limit goes back before the signal handler, so no write can meet the low limit with the
    // default action in place.
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previous_);
  }
  SizeLimit(const SizeLimit&) = delete;
  SizeLimit& operator=(const SizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*previous_)(int) = nullptr;
};

// A WAV copy that takes no more is cut back to the appends before and kept whole; a FLAC copy
// cannot end without the frames it could not write, and goes: the earlier file stays.
TEST(ExactCopy, AWriteThatStopsShortLeavesOnlyTheAppendsBeforeOrNoCopy) {
  for (const char* name : {"a.wav", "a.flac"}) {
    const ScratchFolder dir{"sondrift-exact-copy-full"};
    sondrift_tests::WriteFileBytes(dir / name, "earlier");
    // The first part is 80000 bytes and fits under the limit of 120000; the second is 160000 and
    // crosses it. Noise hardly compresses, so this holds for FLAC as well.
    const std::vector<std::uint8_t> first = Audio(20000, 5), second = Audio(40000, 6);
    ExactCopy copy((dir / name).string());
    ASSERT_TRUE(copy.Created());
    {
      const SizeLimit limit(120000);
      ASSERT_TRUE(copy.Append(first)) << name;
      EXPECT_FALSE(copy.Append(second)) << name;
      EXPECT_EQ(copy.Error(), EFBIG) << name;
      EXPECT_FALSE(copy.Append(first)) << name << ": takes nothing more";
    }
    const bool wav = fs::path(name).extension() == ".wav";
    // Called with the limit lifted, so the result depends only on what the failed append left
    // behind.
    EXPECT_EQ(copy.Finish(false), wav) << name;
    EXPECT_EQ(copy.Outcome(), wav ? ExactCopy::Left::kPartial : ExactCopy::Left::kExisting) << name;
    EXPECT_EQ(sondrift_tests::FileBytes(dir / name), "earlier") << name;
    if (wav) {
      EXPECT_TRUE(CopyAudio(dir / "a.partial.wav") == first);
    }
    EXPECT_EQ(sondrift_tests::Listing(dir).size(), wav ? 2u : 1u) << name;
  }
}

TEST(ExactCopy, PartialNamesKeepTheExtensionAsWritten) {
  const ScratchFolder dir{"sondrift-exact-copy-names"};
  // The dot in the folder's name must not be taken for the start of an extension. The link's
  // target is relative to the folder the link is in.
  fs::create_directory(dir / "in.folder");
  sondrift_tests::WriteFileBytes(dir / "in.folder" / "data", "earlier");
  fs::create_symlink("in.folder/data", dir / "link.flac");
  const struct {
    const char* name;
    fs::path partial;
  } cases[] = {
      {"x.FLAC", dir / "x.partial.FLAC"},
      {"y.z.wav", dir / "y.z.partial.wav"},
      {"link.flac", dir / "in.folder" / "data.partial.flac"},  // beside the file the link names
  };
  for (const auto& c : cases) {
    // Never finished and without audio: on destruction the first two leave an empty copy at their
    // names, while the linked file keeps its text.
    const ExactCopy copy((dir / c.name).string());
    EXPECT_EQ(fs::path(copy.PartialName()), c.partial) << c.name;
  }
}

TEST(ExactCopySetting, TakesAFlacOrWavNameWhoseFolderTakesAFile) {
  const ScratchFolder dir{"sondrift-exact-copy-setting"};
  // The name passes the extension check, so the refusal has to come from the check for a regular
  // file.
  fs::create_directory(dir / "folder.wav");
  const std::string d = dir.path().string() + "/";
  const struct {
    std::string value;
    const char* reason;  // empty: taken as it is
  } cases[] = {
      {"", ""},
      {d + "a.flac", ""},
      {d + "a.Wav", ""},
      {d + "a.mp3", "the name must end in .flac or .wav"},
      {d + "flac", "the name must end in .flac or .wav"},
      {d + "folder.wav", "not a regular file"},
      {d + "none/a.flac", "its folder: No such file or directory"},
  };
  for (const auto& c : cases) {
    const platform::Result<std::string> taken = ExactCopySetting(c.value.c_str());
    if (*c.reason == '\0') {
      ASSERT_TRUE(taken.ok()) << c.value << ": " << taken.error();
      EXPECT_EQ(*taken, c.value);
    } else {
      ASSERT_FALSE(taken.ok()) << c.value;
      EXPECT_EQ(taken.error(), "SONDRIFT_EXACT_COPY: " + c.value + ": " + c.reason);
    }
  }
  // getenv returns null for a variable that is not set, and that counts as no copy asked for.
  EXPECT_TRUE(ExactCopySetting(nullptr).ok());
}

}  // namespace
}  // namespace files
