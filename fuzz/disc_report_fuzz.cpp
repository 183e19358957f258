// Fuzz target: an arbitrary CUE sheet, read by libcdio beside a small BIN, into the disc report.
//
// The input is the sheet's text. It is written as disc.cue next to disc.bin (ten minutes of
// silence, a sparse file) in a temporary folder; when the disc opens, the machine boots on it and
// SONDRIFT's disc report runs through KELP with standard output sent to /dev/null. Track tables
// of any shape (out of order, first above last, 99 tracks, a lead-out before the starts, no tracks)
// must neither crash nor index outside the track table (the standard library's bounds assertions
// and AddressSanitizer catch that).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontend/disc_report.h"
#include "frontend/program_state.h"
#include "platform/disc/disc_factory.h"
#include "platform/machine.h"
#include "tests/support/fuzz_target.h"

// libcdio 2.1 keeps a copy of the sheet's name when a sheet does not parse and never frees it
// (cdio_open_cue fails without releasing it); that is libcdio's, not ours, so it is not reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcdio.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) { return sondrift_tests::StartFuzzTarget(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string cue = sondrift_tests::WriteInputBesideSilentBin("disc.cue", data, size);

  platform::Result<std::unique_ptr<disc::Disc>> disc = disc::OpenDiscPath(cue);
  if (!disc.ok()) return 0;
  platform::Settings settings;
  settings.drive = cue;
  platform::BootMachine(settings, std::move(disc).value());
  ProgramState state;
  ReportDisc(state);
  state.trackTable.Release();
  platform::BootMachine(settings, nullptr);  // closes the image before the sheet is rewritten
  return 0;
}
