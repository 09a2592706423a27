#include "engine/SharedLevels.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Kept in front of the levels: how the block was obtained and how long it is.
struct alignas(16) BlockHeader {
  size_t bytes;
  bool mapped;
};

// From this size on a block is mapped: below it, calloc's zeroing costs less than a mapping.
constexpr size_t MapFromBytes = 32 * 1024;

void* NewZeroBlock(size_t bytes, bool mapped) {
  if (!mapped) return std::calloc(1, bytes);
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

}  // namespace

void* NewZeroedBytes(size_t count) {
  const size_t bytes = sizeof(BlockHeader) + std::max<size_t>(count, 1);
  const bool mapped = bytes >= MapFromBytes;
  void* block = NewZeroBlock(bytes, mapped);
  if (!block) throw std::bad_alloc();
  return new (block) BlockHeader{bytes, mapped} + 1;
}

void DeleteZeroedBytes(void* bytes) {
  if (!bytes) return;
  auto* header = static_cast<BlockHeader*>(bytes) - 1;
  if (header->mapped)
    munmap(header, header->bytes);
  else
    std::free(header);
}

SharedFloat* NewLevels(unsigned count) {
  return static_cast<SharedFloat*>(NewZeroedBytes(size_t(std::max(count, 1u)) * sizeof(SharedFloat)));
}

void DeleteLevels(SharedFloat* levels) { DeleteZeroedBytes(levels); }
