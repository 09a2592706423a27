// BLAKE2b (RFC 7693) with a 32-byte digest and no key.
#include "platform/rtl/ContentHash.h"

#include <algorithm>
#include <cstring>

namespace rtl_detail {

namespace {

// The chaining state starts from these eight words, and every Compress also copies them into the
// upper half of its work vector.
constexpr std::array<uint64_t, 8> InitialState = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};

// Each row gives one round's order of the 16 message words; the 12 rows make 12 rounds, and the
// last two rows repeat the first two.
constexpr uint8_t Sigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4}, {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13}, {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11}, {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5}, {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3}};

// The digest length comes from ContentHash's size and is also mixed into the first state word, so
// another length gives an unrelated digest rather than a shortened one.
constexpr size_t DigestBytes = std::tuple_size_v<ContentHash>;

// Mix passes n as 32, 24, 16 or 63 only, all within 1..63.
inline uint64_t RotateRight(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

inline uint64_t LoadLittleEndian(const uint8_t* p) {
  uint64_t x = 0;
  // p[7] is shifted in first, so p[0] ends as the lowest byte whatever the host's byte order.
  for (int i = 7; i >= 0; --i) x = (x << 8) | p[i];
  return x;
}

inline void Mix(uint64_t* v, int a, int b, int c, int d, uint64_t x, uint64_t y) {
  v[a] = v[a] + v[b] + x;
  v[d] = RotateRight(v[d] ^ v[a], 32);
  v[c] = v[c] + v[d];
  v[b] = RotateRight(v[b] ^ v[c], 24);
  v[a] = v[a] + v[b] + y;
  v[d] = RotateRight(v[d] ^ v[a], 16);
  v[c] = v[c] + v[d];
  v[b] = RotateRight(v[b] ^ v[c], 63);
}

}  // namespace

ContentHasher::ContentHasher() : state_(InitialState) {
  state_[0] ^= 0x01010000ULL ^ DigestBytes;  // depth 1, fan-out 1, no key, digest length
}

void ContentHasher::Compress(const uint8_t* block, bool last) {
  uint64_t m[16], v[16];
  for (int i = 0; i < 16; ++i) m[i] = LoadLittleEndian(block + 8 * i);
  for (int i = 0; i < 8; ++i) {
    v[i] = state_[i];
    v[i + 8] = InitialState[i];
  }
  // counter_ already includes this block's bytes; for example, the second full block is compressed
  // with 256.
  v[12] ^= counter_;  // the byte count stays far below 2^64: the counter's high word is 0
  // Inverting v[14] marks the final block, so that a message's digest differs from the state
  // reached partway through a longer one.
  if (last) v[14] = ~v[14];
  for (const auto& s : Sigma) {
    Mix(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
    Mix(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
    Mix(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
    Mix(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
    Mix(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
    Mix(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
    Mix(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
    Mix(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
  }
  for (int i = 0; i < 8; ++i) state_[i] ^= v[i] ^ v[i + 8];
}

void ContentHasher::Add(const void* data, size_t size) {
  auto bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // A full block is compressed only when more follows: the last block is compressed by Finish.
    if (filled_ == block_.size()) {
      counter_ += block_.size();
      Compress(block_.data(), false);
      filled_ = 0;
    }
    if (filled_ == 0) {
      // The test is > rather than >= so that input ending on a block boundary keeps its last block
      // for Finish: 256 bytes fed at once compress 128 here and buffer the other 128.
      for (; size > block_.size(); bytes += block_.size(), size -= block_.size()) {
        counter_ += block_.size();
        Compress(bytes, false);
      }
    }
    const size_t take = std::min(size, block_.size() - filled_);
    std::memcpy(block_.data() + filled_, bytes, take);
    filled_ += take;
    bytes += take;
    size -= take;
  }
}

ContentHash ContentHasher::Finish() {
  // Empty input leaves counter_ at 0 and compresses one all-zero block as the last.
  counter_ += filled_;
  std::memset(block_.data() + filled_, 0, block_.size() - filled_);
  Compress(block_.data(), true);
  ContentHash digest{};
  // The digest is the first four state words, each written low byte first.
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = uint8_t(state_[i / 8] >> (8 * (i % 8)));
  return digest;
}

ContentHash HashOf(std::string_view bytes) {
  ContentHasher hasher;
  hasher.Add(bytes.data(), bytes.size());
  return hasher.Finish();
}

}  // namespace rtl_detail
