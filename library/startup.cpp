// KELP's start-up code: runs when the library is loaded, registers it as a module with the
// platform, together with its resources (kelp.rc), and hands its instance handle to LIBMAIN,
// as the loader of the original platform did.
// KELP has no local heap, so LIBMAIN is told a heap size of 0.
#include "library/kelp.h"
#include "library/kelp_rc.h"
#include "platform/win16/kernel.h"
#include "platform/win16/resources.h"

namespace {

__attribute__((constructor)) void StartKelp() {
  const HINSTANCE hInstance = RegisterModule("KELP", kKelpResourceScript);
  if (hInstance == 0) return;  // refused, as a loader refuses a module: the reason is on standard error
  LIBMAIN(hInstance, 0, 0, nullptr);
}

}  // namespace
