// The heap on large pages: blocks up to the limit come from the region advised for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/LargePageHeap.h"

namespace {

// The VmFlags of the mapping that holds address, from /proc/self/smaps ("" when none holds it).
std::string MappingFlags(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= at && at < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return "";
}

bool AdvisedForLargePages(const void* address) { return MappingFlags(address).find(" hg") != std::string::npos; }

struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};

// The last byte of a block: the heap's first, unaligned stretch cannot be on large pages, so a block
// carved where it ends starts there.
bool EndsInAdvisedRegion(const void* block, size_t bytes) {
  return AdvisedForLargePages(static_cast<const char*>(block) + bytes - 1);
}

TEST(LargePageHeapTest, BlocksUpToTheLimitComeFromTheAdvisedRegion) {
  if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"))
    GTEST_SKIP() << "this system offers no large pages";
  ASSERT_TRUE(UseLargePageHeap());
  // A window's pixel store, and a block just under the limit.
  for (const size_t bytes : {size_t(1024 * 768 * 4), LargePageBlockBytes - 4096}) {
    const std::unique_ptr<void, FreeBlock> block(std::malloc(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(EndsInAdvisedRegion(block.get(), bytes)) << bytes << " bytes: " << MappingFlags(block.get());
  }
  // Many small blocks (controls, texts) soon come from it too.
  std::vector<std::unique_ptr<void, FreeBlock>> small;
  for (int i = 0; i < 20000; ++i) small.emplace_back(std::malloc(200));
  EXPECT_TRUE(EndsInAdvisedRegion(small.back().get(), 200));
  // Freed blocks go back to the heap, which keeps its reserve: a later block is still advised.
  small.clear();
  const std::unique_ptr<void, FreeBlock> again(std::malloc(8 << 20));
  EXPECT_TRUE(EndsInAdvisedRegion(again.get(), 8 << 20));
}

}  // namespace
