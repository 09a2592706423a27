/*
 * Mutate copies a seed and applies one to four random edits to the copy, drawn from eight kinds:
 * bit flips, byte overwrites, truncation, single-byte inserts, extreme values in the first 64
 * bytes, repeated blocks, dictionary tokens and whole lines spliced from other seeds. Only the
 * last two draw on the corpus. SetCurrentInput records which input is under test. Finding reports
 * a failed check on stderr, saves that input to fuzz-finding.bin in the working folder, and
 * aborts.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fuzz/Fuzz.h"

namespace fuzz {

namespace {

// Set only by SetCurrentInput and not owned here. Finding writes out whatever it points to, so it
// must still be alive when a check fails.
const Bytes* currentInput = nullptr;

using Offset = std::ptrdiff_t;

// An empty dictionary leaves the input unchanged.
void InsertToken(Bytes& b, const std::vector<std::string>& dictionary, Random& random) {
  if (dictionary.empty()) return;
  const std::string& token = dictionary[random.Below(dictionary.size())];
  // The bound is size + 1, so the token can also go after the last byte.
  b.insert(b.begin() + Offset(random.Below(b.size() + 1)), token.begin(), token.end());
}

// A line of another seed inserted at a line start of this one: mixes sections and keys of text formats.
void SpliceLine(Bytes& b, const std::vector<Bytes>& seeds, Random& random) {
  const Bytes& other = seeds[random.Below(seeds.size())];
  if (other.empty()) return;
  // The start point walks back to the beginning of its line, and the end point takes the line's
  // newline with it. Example: other = "a=1\nb=2\n" and from = 5 gives from 4 and to 8, so "b=2\n"
  // is inserted.
  size_t from = random.Below(other.size());
  while (from > 0 && other[from - 1] != '\n') --from;
  size_t to = from;
  while (to < other.size() && other[to] != '\n') ++to;
  if (to < other.size()) ++to;
  // The insertion point is likewise moved back to a line start in b, so the spliced line never
  // splits an existing one.
  size_t at = random.Below(b.size() + 1);
  while (at > 0 && b[at - 1] != '\n') --at;
  b.insert(b.begin() + Offset(at), other.begin() + Offset(from), other.begin() + Offset(to));
}

}  // namespace

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string ToText(const uint8_t* data, size_t size) {
  return size ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

Bytes Mutate(const Bytes& seed, const Corpus& corpus, Random& random) {
  Bytes b = seed;
  const int edits = 1 + int(random.Below(4));
  for (int e = 0; e < edits; ++e) {
    const size_t kind = random.Below(8);
    // Kinds 6 and 7 run even on an empty input, so an empty seed can still grow; the others need
    // at least one byte.
    if (kind == 6) {
      InsertToken(b, corpus.dictionary, random);
      continue;
    }
    if (kind == 7) {
      SpliceLine(b, corpus.seeds, random);
      continue;
    }
    if (b.empty()) continue;
    switch (kind) {
      case 0:
        b[random.Below(b.size())] ^= uint8_t(1u << random.Below(8));
        break;
      case 1:
        b[random.Below(b.size())] = uint8_t(random.Next());
        break;
      case 2:
        // This truncates to a strictly shorter length, and the result may be empty.
        b.resize(random.Below(b.size()));
        break;
      case 3:
        b.insert(b.begin() + Offset(random.Below(b.size())), uint8_t(random.Next()));
        break;
      case 4: {  // a header field: one of the first 64 bytes set to an extreme value
        const uint8_t extremes[] = {0, 1, 0x7F, 0x80, 0xFF};
        b[random.Below(std::min<size_t>(b.size(), 64))] = extremes[random.Below(5)];
        break;
      }
      default: {  // a block of the input repeated
        const size_t from = random.Below(b.size());
        // The block starts at from and is shorter than both the rest of the input and 32 bytes; it
        // may be empty.
        const size_t length = random.Below(std::min<size_t>(b.size() - from, 32));
        const Bytes block(b.begin() + Offset(from), b.begin() + Offset(from + length));
        b.insert(b.begin() + Offset(random.Below(b.size())), block.begin(), block.end());
        break;
      }
    }
  }
  return b;
}

void SetCurrentInput(const Bytes* input) { currentInput = input; }

// This is the report path for failed checks: it writes the file and line, saves the current input
// if one is set, then aborts so the fuzzer stops at the first finding.
void Finding(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "FINDING at %s:%d: %s\n", file, line, what.c_str());
  if (currentInput) {
    const char* name = "fuzz-finding.bin";
    if (FILE* out = std::fopen(name, "wb")) {
      std::fwrite(currentInput->data(), 1, currentInput->size(), out);
      std::fclose(out);
      std::fprintf(stderr, "the input (%zu bytes) is in %s\n", currentInput->size(), name);
    }
  }
  std::abort();
}

}  // namespace fuzz
