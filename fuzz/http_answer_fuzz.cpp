// Fuzz target: an arbitrary HTTP answer to sondrift-disc's fetch of an AccurateRip response
// (--fetch-accuraterip): the input is every byte a server on 127.0.0.1 sends back, status line
// and headers included, before it closes the connection. The fetch must end, without waiting
// out its timeout, in a response, "not in database", or a note that leaves the tracks unchecked.
//
// The disc asked for is the mixed-mode one whose real response seeds the corpus (see
// make_record_seeds.py).
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "ripper/accuraterip_lookup.h"
#include "tests/support/fuzz_target.h"
#include "tests/support/local_http_server.h"

namespace {

// "Heroes of Might and Magic II", the mixed-mode disc of the seeds' response.
const DiscIds kDisc{42, 0x00b15696, 0x110290c9, 0xb6115d2b};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return sondrift_tests::StartFuzzTarget(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static sondrift_tests::LocalHttpServer server{std::map<std::string, std::string>{}};
  server.SetRawAnswer(std::string(reinterpret_cast<const char*>(data), size));
  const FetchedLookup fetched = FetchAccurateRip(server.BaseUrl() + "/accuraterip", kDisc);
  const bool have = fetched.lookup.state == AccurateRipLookup::State::kHave;
  // A response is had exactly when no note was needed; what is had is of this disc.
  if (have != fetched.note.empty()) std::abort();
  for (const AccurateRipSubmission& submission : fetched.lookup.submissions)
    if (!(submission.ids == kDisc)) std::abort();
  return 0;
}
