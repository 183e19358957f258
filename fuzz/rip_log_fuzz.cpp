// Fuzz target: an arbitrary tracks.log, as a re-run of sondrift-disc reads what an earlier run
// left (--resume): whether it tells this disc, and the tracks it names, each kept when its entry
// tells it ripped well and its file is still what it wrote, then written again into the new log;
// and as --verify reads it, every claim held against the folder's files (with no response, and
// with a response of one submission for the IDs the log gives).
//
// The disc is a generated one of two silent tracks (test_disc: tracks of 10 and 12 sectors, a
// pregap of 3, a catalog), the disc the seeds' logs were ripped from; it is read as a run reads it
// and its TRACK01.wav and TRACK02.wav (sondrift's files of its silence: a 32 kHz header, 22184
// and 20480 zero bytes) lie in the target's own scratch folder. Each input is read in that
// folder, as a run reads in its folder; the fuzzer's own working folder (where its corpus is) is
// gone back to after it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/disc/disc_factory.h"
#include "ripper/earlier_rip.h"
#include "ripper/playlists.h"
#include "ripper/rip_log.h"
#include "ripper/rip_verify.h"
#include "ripper/starting_log.h"
#include "tests/support/fuzz_target.h"
#include "tests/support/scratch_folder.h"
#include "tests/test_disc.h"

namespace {

const sondrift_tests::ScratchFolder& DiscFolder() {
  static const sondrift_tests::ScratchFolder folder("sondrift-fuzz-rip-log");
  return folder;
}

void WriteSilentWav(const std::string& name, std::uint32_t bytes) {
  const auto word = [](std::uint32_t v) {
    std::string w;
    for (int k = 0; k < 4; ++k) w += static_cast<char>(v >> (8 * k));
    return w;
  };
  const std::string wav = "RIFF" + word(36 + bytes) + "WAVEfmt " +
                          std::string("\x10\0\0\0\x01\0\x02\0\x00\x7d\0\0\x00\xf4\x01\0\x04\0\x10\0", 20) + "data" +
                          word(bytes);
  std::ofstream(name, std::ios::binary) << wav << std::string(bytes, '\0');
}

// Works in the disc's folder while it lives.
class InDiscFolder {
 public:
  InDiscFolder() : back_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (back_ < 0 || chdir(DiscFolder().path().c_str()) != 0) std::abort();
  }
  ~InDiscFolder() {
    if (fchdir(back_) != 0) std::abort();
    close(back_);
  }
  InDiscFolder(const InDiscFolder&) = delete;
  InDiscFolder& operator=(const InDiscFolder&) = delete;

 private:
  int back_;
};

struct TheDisc {
  Album album;
  std::string logNow;  // this run's log as it begins
};

TheDisc ReadTheDisc() {
  const test_disc::DiscPlan plan{{{10, 0}, {12, 3}}, "0761234567890", {{0, 25}}, 1};
  const std::string image = (DiscFolder() / "disc.cue").string();
  test_disc::WriteImage(plan, image);
  platform::Result<std::unique_ptr<disc::Disc>> disc = disc::OpenDiscPath(image);
  if (!disc.ok()) std::abort();
  platform::Result<Album> album = ReadAlbum(**disc);
  if (!album.ok()) std::abort();
  TheDisc the{std::move(album).value(), ""};
  const RipLog log = StartingLog(the.album, image, RipPlan{}, RipDriveModel{}, 0);
  the.logNow = RipLogText(log);
  return the;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSilentWav((DiscFolder() / "TRACK01.wav").string(), 22184);
  WriteSilentWav((DiscFolder() / "TRACK02.wav").string(), 20480);
  return sondrift_tests::StartFuzzTarget();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TheDisc disc = ReadTheDisc();
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!IsOwnRipLog(text)) return 0;
  const InDiscFolder here;
  for (const bool needVerified : {false, true}) {
    const EarlierRip earlier = ReadEarlierRip(disc.album, text, disc.logNow, needVerified);
    if (!earlier.ofThisDisc && !earlier.tracks.empty()) std::abort();
    RipLog log;
    log.album = &disc.album;
    for (const auto& [index, track] : earlier.tracks) {
      if (index == kHiddenTrack) continue;  // the disc has none; a run describes it apart
      if (index >= disc.album.tracks.size() || !disc.album.tracks[index].audio) std::abort();
      TrackLog entry;
      entry.track = index;
      entry.earlier = WithAccurateRipLine(track.entry, "not checked");
      entry.earlierGood = track.good;
      log.tracks.push_back(std::move(entry));
    }
    (void)RipLogText(log);
    (void)DiscVerdict(log);
  }
  AccurateRipLookup response{AccurateRipLookup::State::kHave, {{LoggedDiscIds(text), {{2, 0, 0}, {1, 1, 0}}}}, "file"};
  for (const AccurateRipLookup& lookup : {AccurateRipLookup{}, response}) {
    const Verification verification = VerifyLog(text, "", lookup);
    if (verification.report.empty() || verification.report.back() != '\n') std::abort();
  }
  return 0;
}
