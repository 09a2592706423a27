#include "platform/rtl/LargePageHeap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
constexpr uintptr_t LargePage = uintptr_t(2) << 20;
constexpr size_t RoomBlockBytes = size_t(16) << 20;
// Larger than all the heap holds when main starts, so that it comes from the heap's end.
constexpr size_t PinBytes = size_t(1) << 20;

// The first address of the heap, from the process's map; 0 when it has none.
uintptr_t HeapStart() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.ends_with("[heap]")) return uintptr_t(std::stoull(line, nullptr, 16));
  return 0;
}

// Grows the heap by the room in blocks, with a pin block after them that is never freed: freed, the
// blocks join into one free chunk that the allocator cannot trim, as the pin holds the heap's end.
// Returns the pin, or nullptr when it does not lie after the blocks (then nothing is held).
void* GrowPinnedRoom() {
  std::array<void*, HeapRoomBytes / RoomBlockBytes> blocks{};
  for (void*& block : blocks) block = std::malloc(RoomBlockBytes);
  void* pin = std::malloc(PinBytes);
  bool pinnedAfter = pin != nullptr;
  for (void* block : blocks) pinnedAfter = pinnedAfter && block != nullptr && block < pin;
  for (void* block : blocks) std::free(block);
  if (pinnedAfter) return pin;
  std::free(pin);
  return nullptr;
}
}  // namespace

bool UseLargePageHeap() {
  if (mallopt(M_MMAP_THRESHOLD, int(LargePageBlockBytes)) != 1) return false;
  const void* pin = GrowPinnedRoom();
  const uintptr_t start = HeapStart(), end = reinterpret_cast<uintptr_t>(pin);
  // A heap that cannot grow in place (its neighbour is mapped) lives in mappings: nothing to advise.
  const uintptr_t first = (start + LargePage - 1) & ~(LargePage - 1), last = end & ~(LargePage - 1);
  if (!pin || start == 0 || start > end || last <= first) return false;
  return madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0;
}
