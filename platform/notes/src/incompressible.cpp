// Why the bound holds. zlib codes each byte either as a literal or inside a
// match of three bytes or more that copies earlier bytes of the stream; a
// byte outside every three-byte string seen earlier (at any earlier place)
// is a literal whatever zlib's search finds. Its first block holds the first
// 16,383 symbols, so at least the first 16,383 bytes; each block is stored
// (its bytes), or coded with a prefix code, where by Gibbs' inequality the
// literals of a multiset take no fewer bits than its count times its
// entropy. The stream is never smaller than its first block.
#include "incompressible.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <optional>

namespace notes_internal {

namespace {

constexpr std::size_t kLongestPart = 16384;
// zlib's symbols per block at memLevel 8: (1 << (8 + 6)) - 1.
constexpr std::size_t kFirstBlockSymbols = 16383;
// Room for the rounding of the entropy's sum, in bits.
constexpr double kMarginBits = 8;

// Three-byte strings seen since a round began, in slots reused by each
// call of the thread: a slot marked with an earlier round counts as empty.
class SeenStrings {
 public:
  // A new round, with no string seen.
  std::uint32_t NewRound() {
    if (++round_ == kRounds) {
      slots_.fill(0);
      round_ = 1;
    }
    return round_;
  }
  std::uint32_t* slots() { return slots_.data(); }

  // Whether `key` (24 bits) was seen in the round; from now on it is.
  static bool Insert(std::uint32_t* slots, std::uint32_t round, std::uint32_t key) {
    const std::uint32_t marked = round << 24 | key;
    for (std::uint32_t i = (key * 2654435761u) >> (32 - kBits);; i = (i + 1) & (kSlots - 1)) {
      const std::uint32_t slot = slots[i];
      if (slot == marked) return true;
      if (slot >> 24 != round) {
        slots[i] = marked;
        return false;
      }
    }
  }

 private:
  static constexpr unsigned kBits = 15;  // twice the strings of the longest part
  static constexpr std::uint32_t kSlots = std::uint32_t{1} << kBits;
  static constexpr std::uint32_t kRounds = 256;
  std::array<std::uint32_t, kSlots> slots_{};
  std::uint32_t round_ = 0;
};

// Out of line, so that the caller's loop holds the table's address rather
// than asking for the thread's storage at every string.
[[gnu::noinline]] SeenStrings& ThreadSeenStrings() {
  thread_local SeenStrings seen;
  return seen;
}

// The bytes of the first block that are surely literals, counted by value.
struct Literals {
  std::array<std::uint32_t, 256> counts{};
  std::size_t count = 0;
};

// Marks the bytes of [at, at + 3) among the first `first` as covered, and
// takes them off the counts; false once more than `spare` are.
bool Cover(const unsigned char* bytes, std::size_t at, std::size_t first, std::size_t spare,
           std::bitset<kLongestPart>& covered, Literals& literals) {
  for (std::size_t i = at; i < at + 3 && i < first; ++i) {
    if (covered[i]) continue;
    covered[i] = true;
    --literals.counts[bytes[i]];
    if (first - --literals.count > spare) return false;
  }
  return true;
}

// The first `first` bytes but those inside a three-byte string seen earlier;
// none when more than `spare` are.
std::optional<Literals> SureLiterals(std::string_view part, std::size_t first, std::size_t spare) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(part.data());
  SeenStrings& seen = ThreadSeenStrings();
  const std::uint32_t round = seen.NewRound();
  std::uint32_t* const slots = seen.slots();
  // Each first byte counted as it enters a string, covered ones taken off
  // (in unsigned arithmetic: whatever the order, the sum comes right).
  Literals literals;
  literals.count = first;
  std::bitset<kLongestPart> covered;
  ++literals.counts[bytes[0]];
  ++literals.counts[bytes[1]];
  std::uint32_t key = bytes[0] | std::uint32_t{bytes[1]} << 8;
  const std::size_t strings = std::min(first, part.size() - 2);
  for (std::size_t at = 0; at < strings; ++at) {
    const unsigned char entering = bytes[at + 2];
    ++literals.counts[entering];
    key = key >> 8 | std::uint32_t{entering} << 16;
    if (SeenStrings::Insert(slots, round, key) && !Cover(bytes, at, first, spare, covered, literals)) return std::nullopt;
  }
  for (std::size_t i = first; i < strings + 2; ++i) --literals.counts[bytes[i]];  // counted past the first bytes
  return literals;
}

// Bits that the literals take at the least.
double EntropyBits(const Literals& literals) {
  const auto n = static_cast<double>(literals.count);
  double bits = literals.count ? n * std::log2(n) : 0;
  for (const std::uint32_t c : literals.counts)
    if (c) bits -= c * std::log2(static_cast<double>(c));
  return bits;
}

}  // namespace

bool SurelyDeflatesToAtLeast(std::string_view part, std::size_t least) {
  const std::size_t first = std::min(part.size(), kFirstBlockSymbols);  // bytes the first block holds
  if (part.size() > kLongestPart || first < least || first < 3) return false;
  // Bytes that matches may cover, among the first ones: more than `spare`
  // of them leave too few literals to show anything.
  const std::optional<Literals> literals = SureLiterals(part, first, first - least);
  return literals && EntropyBits(*literals) >= 8.0 * static_cast<double>(least) + kMarginBits;
}

}  // namespace notes_internal
