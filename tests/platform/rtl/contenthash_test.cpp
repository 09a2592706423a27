// The hash the settings cache keeps of a file's bytes: BLAKE2b-256 as other tools compute it (digests
// from Python's hashlib), the same whether the bytes come at once or in pieces of any size.
#include "platform/rtl/ContentHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

std::string Hex(const rtl_detail::ContentHash& hash) {
  std::string hex;
  char digits[3];
  for (uint8_t byte : hash) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + 3) & 0xFF);
  return bytes;
}

struct KnownDigest {
  size_t size;
  const char* hex;
};

// Around the 128-byte block: an empty last block is never compressed, a full one is the last.
const KnownDigest Known[] = {
    {0, "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8"},
    {1, "e88bd757ad5b9bedf372d8d3f0cf6c962a469db61a265f6418e1ffed86da29ec"},
    {127, "c9ae3859964b35f04c54b36d33cf299d7290ee621005d28e51598a943560aaaa"},
    {128, "f0501d06597880592bc49234eef100ec1ff349058d0e9d9b753504e24af86dd6"},
    {129, "a34a4e1e03c541dfbf3099c4b6c143c022ced65c28bd7e8a10e0a098461aecf0"},
    {256, "d93ebb9c802f5630ab22516fd82b6c21bc8bd551d531349b715f046ed11ed871"},
    {257, "4ce481b24d387422d2bc2baa03d1afd55a1327939ff537c71eb9b38709268649"},
    {196613, "89a4ec9c9736f7cd58a59fa69812e3c5463b687508da05a0071908e68b9f8d25"},
};

TEST(ContentHashTest, GivesTheKnownDigestWhateverThePieces) {
  EXPECT_EQ(Hex(rtl_detail::HashOf("abc")), "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
  for (const KnownDigest& known : Known) {
    const std::string bytes = Pattern(known.size);
    EXPECT_EQ(Hex(rtl_detail::HashOf(bytes)), known.hex) << known.size << " bytes at once";
    for (size_t piece : {size_t(1), size_t(63), size_t(128), size_t(1000), size_t(65536)}) {
      rtl_detail::ContentHasher hasher;
      for (size_t at = 0; at < bytes.size(); at += piece) hasher.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
      EXPECT_EQ(Hex(hasher.Finish()), known.hex) << known.size << " bytes in pieces of " << piece;
    }
  }
}

}  // namespace
