// Fuzz target: an arbitrary run record, as sondrift-disc reads back the record a run of sondrift
// left. A record that parses is written again, and what is written must read back as the same
// text (a record may carry keys the writer leaves out, such as read-bytes without a read CRC);
// its peak and failing sector are asked for as the rip log asks.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/console/run_record.h"
#include "tests/support/fuzz_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return sondrift_tests::StartFuzzTarget(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const platform::Result<console::RunRecord> record =
      console::ParseRunRecord(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!record.ok()) return 0;
  (void)record->Peak();
  (void)record->FailingSector();
  const platform::Result<console::RunRecord> again = console::ParseRunRecord(console::FormatRunRecord(*record));
  if (!again.ok() || console::FormatRunRecord(*again) != console::FormatRunRecord(*record)) std::abort();
  return 0;
}
