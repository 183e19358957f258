// Fuzz target: an arbitrary drive model description (SONDRIFT_DRIVE_MODEL). One that parses is
// put over the demo disc and read from (at its start, across its tracks' ends and past its
// lead-out), unless it names a log: the fuzzer's paths are not to be written.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/disc/demo_disc.h"
#include "platform/disc/drive_model.h"
#include "tests/support/fuzz_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return sondrift_tests::StartFuzzTarget(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::Result<disc::DriveModelSettings> settings =
      disc::ParseDriveModel(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!settings.ok() || !settings->logPath.empty()) return 0;
  // A slow model waits at each read; what matters here is what it delivers, not when.
  settings->speedMilli = 0;
  auto demo = std::make_unique<disc::DemoDisc>();
  disc::TableOfContents toc;
  if (!demo->ReadToc(toc).ok()) return 0;
  platform::Result<std::unique_ptr<disc::DriveModel>> model = disc::DriveModel::Create(std::move(demo), *settings);
  if (!model.ok()) return 0;
  std::vector<std::uint8_t> sectors(27 * disc::kRawSectorBytes);
  std::vector<std::int32_t> firsts{-1, 0, 1, toc.leadOut - 1, toc.leadOut};
  for (const disc::TrackInfo& track : toc.tracks) firsts.push_back(track.start - 13);
  for (const std::int32_t first : firsts)
    for (const std::uint32_t count : {1u, 27u}) (void)(*model)->ReadSectors(first, count, sectors);
  return 0;
}
