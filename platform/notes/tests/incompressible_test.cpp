// Content judged unable to shrink without deflating it: whatever is judged
// so deflates (as the library deflates: zlib's fastest level, the judged
// part flushed) to at least the size the judgement promises, and random
// bytes, as photos and archives hold, are judged without deflate.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "codec.h"
#include "incompressible.h"

namespace notes_internal {
namespace {

// Bytes of an alphabet of `symbols` values, with `repeats` copies of earlier
// runs of `run` bytes put in.
std::string Sample(std::size_t size, unsigned symbols, std::size_t repeats, std::size_t run, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng() % symbols);
  for (std::size_t i = 0; i < repeats && size > 2 * run; ++i) {
    const std::size_t from = rng() % (size - 2 * run), to = from + run + rng() % (size - from - 2 * run + 1);
    bytes.replace(to, run, bytes, from, run);
  }
  return bytes;
}

std::size_t DeflatedSize(const std::string& part, int flush) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, Z_BEST_SPEED), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(part.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
  z.avail_in = static_cast<uInt>(part.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, flush);
  const std::size_t size = z.total_out;
  deflateEnd(&z);
  return size;
}

TEST(Incompressible, WhatIsJudgedUnshrinkableDeflatesToAtLeastItsPromise) {
  struct Kind {
    const char* what;
    unsigned symbols;
    std::size_t repeats, run;
  };
  const Kind kinds[] = {{"random", 256, 0, 0},           {"random with copies", 256, 6, 40},
                        {"random with short copies", 256, 60, 4}, {"240 values", 240, 0, 0},
                        {"228 values", 228, 0, 0},       {"220 values", 220, 0, 0},
                        {"200 values", 200, 0, 0},       {"text-like", 60, 0, 0}};
  int judged = 0;
  for (const Kind& kind : kinds) {
    for (const std::size_t size : {512u, 700u, 1000u, 4096u, 16000u, 16383u, 16384u}) {
      for (unsigned seed = 1; seed <= 6; ++seed) {
        const std::string part = Sample(size, kind.symbols, kind.repeats, kind.run, seed);
        const std::size_t least = size - size / 32;
        if (!SurelyDeflatesToAtLeast(part, least)) continue;
        ++judged;
        SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(size) + " bytes, seed " + std::to_string(seed));
        EXPECT_GE(DeflatedSize(part, Z_SYNC_FLUSH), least);
        EXPECT_GE(DeflatedSize(part, Z_FINISH), least);
      }
    }
  }
  EXPECT_GT(judged, 100);
}

TEST(Incompressible, RandomBytesAreJudgedAndTextIsNot) {
  EXPECT_TRUE(SurelyDeflatesToAtLeast(Sample(16384, 256, 0, 0, 7), 16384 - 512));
  EXPECT_TRUE(SurelyDeflatesToAtLeast(Sample(4096, 256, 3, 30, 7), 4096 - 128));
  EXPECT_FALSE(SurelyDeflatesToAtLeast(Sample(16384, 60, 0, 0, 7), 16384 - 512));
  EXPECT_FALSE(SurelyDeflatesToAtLeast(std::string(16384, 'a'), 16384 - 512));
  EXPECT_FALSE(SurelyDeflatesToAtLeast(Sample(16385, 256, 0, 0, 7), 10));  // longer than a part
  // Random bytes stay out of deflate whole; text is deflated.
  EXPECT_FALSE(Deflate(Sample(100000, 256, 0, 0, 8)));
  EXPECT_TRUE(Deflate(Sample(100000, 26, 0, 0, 8)));
}

}  // namespace
}  // namespace notes_internal
