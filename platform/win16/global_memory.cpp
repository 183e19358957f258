/*
 * Keeps one process-wide map from handle to owned storage and imitates blocks that move.
 * GlobalAlloc adds a filled block, GlobalLock counts a lock and returns the address, GlobalUnlock
 * counts down, and GlobalFree erases the entry once the count is 0. Two call budgets in the same
 * heap let tests make allocations or locks fail.
 */
#include "platform/win16/global_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>

namespace {

constexpr std::align_val_t kAlignment{32};
// The largest block the 386 enhanced-mode kernel hands out.
constexpr DWORD kMaxBlockBytes = 16u * 1024 * 1024;

// Storage from the aligned new[] must go back through the aligned delete[]; the default deleter
// would call the plain one.
struct AlignedDelete {
  void operator()(std::byte* p) const { ::operator delete[](p, kAlignment); }
};
using Storage = std::unique_ptr<std::byte[], AlignedDelete>;

Storage NewStorage(DWORD dwBytes) {
  return Storage(static_cast<std::byte*>(::operator new[](dwBytes, kAlignment, std::nothrow)));
}

struct Block {
  Storage bytes;
  DWORD dwBytes = 0;
  bool bMoveable = false;
  int nLocks = 0;
};

struct GlobalHeap {
  std::map<HGLOBAL, Block> blocks;
  HGLOBAL hLast = 0x0206;
  int nAllocsLeft = -1;  // test seam; negative: no limit
  int nLocksLeft = -1;

  // Steps by two from the last handle: the first is 0x0208, and after 0xFFFE the sum wraps to 0
  // and becomes 2. There are 0x7FFF even non-zero handles and GlobalAlloc refuses once that many
  // blocks live, so the search always finds a free one.
  HGLOBAL NextHandle() {
    // Handles are even, non-zero and not in use; 0x8000 handles exist, far more than any run needs.
    do {
      hLast = static_cast<HGLOBAL>(hLast + 2);
      if (hLast == 0) hLast = 2;
    } while (blocks.count(hLast) != 0);
    return hLast;
  }
};

GlobalHeap& Heap() {
  static GlobalHeap heap;
  return heap;
}

// Spends one call of a test-seam budget; false when it is exhausted.
bool Spend(int& nLeft) {
  if (nLeft < 0) return true;
  if (nLeft == 0) return false;
  --nLeft;
  return true;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT wFlags, DWORD dwBytes) {
  GlobalHeap& heap = Heap();
  if (dwBytes == 0 || dwBytes > kMaxBlockBytes || heap.blocks.size() >= 0x7FFF) return 0;
  // Spent after the size checks, so a call refused for its size leaves the budget alone.
  if (!Spend(heap.nAllocsLeft)) return 0;
  Storage bytes = NewStorage(dwBytes);
  if (!bytes) return 0;
  std::memset(bytes.get(), (wFlags & GMEM_ZEROINIT) ? 0 : 0xCD, dwBytes);
  const HGLOBAL hMem = heap.NextHandle();
  heap.blocks[hMem] = Block{std::move(bytes), dwBytes, (wFlags & GMEM_MOVEABLE) != 0, 0};
  return hMem;
}

LPVOID GlobalLock(HGLOBAL hMem) {
  GlobalHeap& heap = Heap();
  const auto it = heap.blocks.find(hMem);
  if (it == heap.blocks.end()) return nullptr;
  if (!Spend(heap.nLocksLeft)) return nullptr;
  Block& block = it->second;
  if (block.bMoveable && block.nLocks == 0) {
    // The block moves while unlocked: give it new storage, so stale pointers die.
    Storage moved = NewStorage(block.dwBytes);
    // Leaving here keeps the old storage, its contents and the count of 0.
    if (!moved) return nullptr;
    std::memcpy(moved.get(), block.bytes.get(), block.dwBytes);
    block.bytes = std::move(moved);
  }
  // The count stops at 255; further locks return the address uncounted.
  if (block.nLocks < 255) ++block.nLocks;
  return block.bytes.get();
}

BOOL GlobalUnlock(HGLOBAL hMem) {
  GlobalHeap& heap = Heap();
  const auto it = heap.blocks.find(hMem);
  if (it == heap.blocks.end() || it->second.nLocks == 0) return FALSE;
  return --it->second.nLocks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  GlobalHeap& heap = Heap();
  const auto it = heap.blocks.find(hMem);
  if (it == heap.blocks.end() || it->second.nLocks > 0) return hMem;
  heap.blocks.erase(it);
  return 0;
}

namespace win16 {

// Any negative argument becomes -1, which Spend takes as no limit.
void FailGlobalAllocAfter(int nCalls) { Heap().nAllocsLeft = std::max(nCalls, -1); }
void FailGlobalLockAfter(int nCalls) { Heap().nLocksLeft = std::max(nCalls, -1); }

std::size_t GlobalBlockCount() { return Heap().blocks.size(); }

int GlobalLockCount(HGLOBAL hMem) {
  const auto it = Heap().blocks.find(hMem);
  return it == Heap().blocks.end() ? -1 : it->second.nLocks;
}

}  // namespace win16
