// Fuzz target: the extraction dialogue on arbitrary standard input.
//
// Input: byte 0 picks one of a few small discs (an ordinary one, a single track, a last track
// below the first, 99 tracks, no drive); the rest is standard input, read through a WordReader
// over fmemopen. The disc report runs first to fill the track table, as in SONDRIFT, then the
// dialogue, with standard output sent to /dev/null. WAV files go to the current folder, so run it
// in a scratch folder (fuzz/run does).
//
// Built with SONDRIFT_FUZZ_REAL_KELP defined and linked with the real KELP (the default build), it
// boots the machine on the disc (a FakeDisc) and runs the real extraction; without it, it links
// the front end's stand-in for KELP, whose READCD only records its arguments. Slashes in the
// input become underscores, so that every file lands in the scratch folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontend/disc_report.h"
#include "frontend/extraction_dialogue.h"
#include "frontend/program_state.h"
#include "frontend/word_reader.h"
#ifdef SONDRIFT_FUZZ_REAL_KELP
#include "platform/disc/testing/fake_disc.h"
#include "platform/machine.h"
#else
#include "frontend/fake_kelp.h"
#endif
#include "tests/support/fuzz_target.h"
#include "tests/support/scratch_folder.h"

namespace {

// A small disc: track starts in logical sectors, from track nFirst on, and the lead-out.
struct SmallDisc {
  bool bDrive;
  std::uint8_t nFirst;
  std::uint8_t nLast;
  std::vector<std::int32_t> starts;  // nLast - nFirst + 1 entries, or none
  std::int32_t lLeadOut;
};

std::vector<std::int32_t> EvenStarts(int nTracks, std::int32_t lStep) {
  std::vector<std::int32_t> starts;
  for (int i = 0; i < nTracks; ++i) starts.push_back(i * lStep);
  return starts;
}

const std::vector<SmallDisc>& Discs() {
  static const std::vector<SmallDisc> discs = {
      {true, 1, 3, {0, 30, 65}, 100},
      {true, 1, 1, {0}, 75},
      {true, 5, 3, {}, 50},
      {true, 1, 99, EvenStarts(99, 4), 400},
      {false, 0, 0, {}, 0},
  };
  return discs;
}

#ifdef SONDRIFT_FUZZ_REAL_KELP
// Puts `disc` in the drive of a freshly booted machine (no drive: no CD-ROM extensions).
void LoadDisc(const SmallDisc& disc) {
  platform::Settings settings;
  settings.drive = "fuzz";
  // A read buffer of 8 sectors: many short chunks per input, each cheap.
  settings.dosMemory = 8 * 2352 + 1024;
  if (!disc.bDrive) {
    platform::BootMachine(settings, nullptr);
    return;
  }
  auto fake = std::make_unique<disc::testing::FakeDisc>();
  fake->toc.firstTrack = disc.nFirst;
  fake->toc.lastTrack = disc.nLast;
  for (std::size_t i = 0; i < disc.starts.size(); ++i)
    fake->toc.tracks.push_back({static_cast<std::uint8_t>(disc.nFirst + i), disc.starts[i], 0});
  fake->toc.leadOut = disc.lLeadOut;
  platform::BootMachine(settings, std::move(fake));
}
#else
std::uint32_t RedBookOf(std::int32_t lSector) {
  const std::uint32_t v = static_cast<std::uint32_t>(lSector) + 150u;
  return (v / 4500u) << 16 | (v / 75u % 60u) << 8 | v % 75u;
}

// Describes `disc` to the stand-in for KELP.
void LoadDisc(const SmallDisc& disc) {
  g_fakeDisc = {};
  g_fakeDisc.cDrive = disc.bDrive ? 'D' : 0;
  g_fakeDisc.nFirst = disc.nFirst;
  g_fakeDisc.nLast = disc.nLast;
  g_fakeDisc.dwLeadOut = RedBookOf(disc.lLeadOut);
  for (std::size_t i = 0; i < disc.starts.size(); ++i)
    g_fakeDisc.starts[disc.nFirst + static_cast<int>(i)] = RedBookOf(disc.starts[i]);
}
#endif

struct FileCloser {
  void operator()(std::FILE* p) const { std::fclose(p); }
};

}  // namespace

// The folder the runs write their WAV files in: a fresh one of the process's own, entered for each
// input and emptied after it (rewriting one file again and again would make every run wait for
// the disk). libFuzzer's own paths stay relative to the folder it was started in.
std::unique_ptr<sondrift_tests::ScratchFolder> g_scratch;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_scratch = std::make_unique<sondrift_tests::ScratchFolder>("sondrift-fuzz");
  return sondrift_tests::StartFuzzTarget();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  LoadDisc(Discs()[data[0] % Discs().size()]);
  // fmemopen wants a buffer of at least one byte: an empty input is a stream whose one byte has
  // been read already.
  std::vector<char> text(data + 1, data + size);
  for (char& c : text)
    if (c == '/') c = '_';
  const bool bEmpty = text.empty();
  if (bEmpty) text.push_back('\0');
  std::unique_ptr<std::FILE, FileCloser> input(fmemopen(text.data(), text.size(), "r"));
  if (!input) std::abort();
  if (bEmpty) std::fgetc(input.get());

  ProgramState state;
  ReportDisc(state);
  WordReader reader(input.get());
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(g_scratch->path());
  RunExtractionDialogue(state, reader);
  std::filesystem::current_path(home);
  for (const auto& entry : std::filesystem::directory_iterator(g_scratch->path()))
    std::filesystem::remove_all(entry.path());
  return 0;
}
