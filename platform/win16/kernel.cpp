/*
 * Serves conventional memory from the machine's own allocator and keeps small process-wide records
 * for the rest. GlobalDosAlloc, GlobalDosFree and MAKELP work on the same blocks, identified by
 * selector, while modules are known by their position in a list.
 */
#include "platform/win16/kernel.h"

#include <chrono>

#include "platform/machine.h"

DWORD GlobalDosAlloc(DWORD dwBytes) {
  const std::optional<dos::DosBlock> block = platform::TheMachine().conventional.Allocate(dwBytes);
  if (!block) return 0;
  return MAKELONG(block->selector, block->segment);
}

WORD GlobalDosFree(WORD wSelector) {
  return platform::TheMachine().conventional.Free(wSelector) ? 0 : wSelector;
}

LPVOID MAKELP(WORD wSelector, WORD wOffset) {
  platform::Machine& machine = platform::TheMachine();
  const std::optional<dos::DosBlock> block = machine.conventional.Find(wSelector);
  if (!block) return nullptr;
  return machine.memory.All().data() + dos::Linear(block->segment, wOffset);
}

namespace {
int g_unlockCount = 0;
}

DWORD GetTickCount() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  // The cast keeps the low 32 bits, which is what makes the count wrap.
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

BOOL UnlockSegment(WORD) {
  ++g_unlockCount;
  return TRUE;
}

int UnlockSegmentCount() { return g_unlockCount; }

#include <string>
#include <vector>

namespace {
std::vector<std::string>& Modules() {
  static std::vector<std::string> modules;
  return modules;
}
}  // namespace

HINSTANCE RegisterModule(LPCSTR lpszModuleName) {
  std::vector<std::string>& modules = Modules();
  // The handle follows from the position: 0x1000, 0x1010, 0x1020 and so on. Entries are never
  // removed or reordered, so a handle stays good for the whole run.
  for (std::size_t i = 0; i < modules.size(); ++i)
    if (modules[i] == lpszModuleName) return static_cast<HINSTANCE>(0x1000 + 0x10 * i);
  modules.emplace_back(lpszModuleName);
  return static_cast<HINSTANCE>(0x1000 + 0x10 * (modules.size() - 1));
}
