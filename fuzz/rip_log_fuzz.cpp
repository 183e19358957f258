// Fuzz target: an arbitrary tracks.log, as a re-run of sondrift-disc reads what an earlier run
// left (--resume): the tracks it names, each kept when its entry tells it ripped well and its
// file still has the CRC the entry gives, then written again into the new log.
//
// The disc is the one the seeds were ripped from (cdda_4_5.cue of libcdio's test images: tracks 4
// and 5, dBAR-002-...) with a data track after them; its TRACK04.wav and TRACK05.wav lie in the
// target's own scratch folder, with the data the seeds' file CRCs give (1024 and 2048 zero
// bytes). Each input is read in that folder, as a run reads in its folder; the fuzzer's own
// working folder (where its corpus is) is gone back to after it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ripper/earlier_rip.h"
#include "ripper/rip_log.h"
#include "tests/support/fuzz_target.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr char kAccurateRipFile[] = "dBAR-002-000001c4-000004b7-06000402.bin";

void WriteSilentWav(const std::string& name, std::uint32_t bytes) {
  std::string wav = "RIFF" + std::string(4, '\0') + "WAVEfmt " +
                    std::string("\x10\0\0\0\x01\0\x02\0\x00\x7d\0\0\x00\xf4\x01\0\x04\0\x10\0", 20) + "data";
  for (int k = 0; k < 4; ++k) wav += static_cast<char>(bytes >> (8 * k));
  std::ofstream(name, std::ios::binary) << wav << std::string(bytes, '\0');
}

Album TheDisc() {
  Album album;
  album.tracks.push_back(AlbumTrack{4, 0, 150, true, 0, 0, {}, "TRACK04.wav"});
  album.tracks.push_back(AlbumTrack{5, 150, 152, true, 0, 150, {}, "TRACK05.wav"});
  album.tracks.push_back(AlbumTrack{6, 302, 300, false, 4, 302, {}, ""});
  album.leadOut = 602;
  return album;
}

const sondrift_tests::ScratchFolder& DiscFolder() {
  static const sondrift_tests::ScratchFolder folder("sondrift-fuzz-rip-log");
  return folder;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSilentWav((DiscFolder() / "TRACK04.wav").string(), 1024);
  WriteSilentWav((DiscFolder() / "TRACK05.wav").string(), 2048);
  return sondrift_tests::StartFuzzTarget();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Album album = TheDisc();
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!IsOwnRipLog(text)) return 0;
  const InDiscFolder here;
  for (const bool needVerified : {false, true}) {
    const std::map<std::size_t, EarlierTrack> earlier = EarlierTracksOf(album, text, kAccurateRipFile, needVerified);
    RipLog log;
    log.album = &album;
    for (const auto& [index, track] : earlier) {
      if (index >= album.tracks.size() || !album.tracks[index].audio) std::abort();
      TrackLog entry{index, std::nullopt, std::nullopt, {}, {}, track.entry};
      entry.earlierGood = track.good;
      log.tracks.push_back(std::move(entry));
    }
    (void)RipLogText(log);
    (void)DiscVerdict(log);
  }
  return 0;
}
