// A 32-byte digest of a file's bytes (BLAKE2b-256), so that a cache can tell whether a file still
// holds what it parsed without keeping a copy of the bytes. BLAKE2b is a cryptographic hash: two
// different contents give the same digest with a chance of 2^-128 at the very least, whoever writes
// them (a writer could not aim at our digest even on purpose). Plain 64-bit arithmetic, no
// instruction-set extension.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rtl_detail {

using ContentHash = std::array<uint8_t, 32>;

// Hashes bytes fed in pieces of any size; Finish gives the digest of everything fed.
class ContentHasher {
 public:
  ContentHasher();
  void Add(const void* data, size_t size);
  ContentHash Finish();

 private:
  void Compress(const uint8_t* block, bool last);

  std::array<uint64_t, 8> state_;
  std::array<uint8_t, 128> block_{};
  size_t filled_ = 0;
  uint64_t counter_ = 0;
};

// The digest of bytes held in memory.
ContentHash HashOf(std::string_view bytes);

}  // namespace rtl_detail
