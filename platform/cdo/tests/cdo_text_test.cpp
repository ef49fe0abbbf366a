// Body text into UTF-8: bytes that iconv would give back unchanged skip it,
// and give what it gives.
#include <gtest/gtest.h>

#include <string>

#include "cdo/gmime_holder.h"
#include "message_parts.h"

namespace cdo {
namespace {

TEST(CdoText, TextThatConvertsUnchangedReadsAsIconvReadsIt) {
  EnsureGMime();
  const std::string texts[] = {
      "",
      "plain ASCII, long enough for the eight-byte blocks\r\n",
      std::string("a NUL \0 inside", 14),
      "\xEF\xBB\xBF" "byte-order mark",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",  // up to U+10FFFF
      "\xEF\xBF\xBE \xEF\xBF\xBF \xEF\xB7\x90",                       // noncharacters
      "\xED\xA0\x80 surrogate",
      "\xC0\xAF overlong",
      "\xF4\x90\x80\x80 past U+10FFFF",
      "cut \xE2\x82",
      "Latin-1 caf\xE9",
      "\x80\x81\x8D\x8F\x90\x9D undefined in 1252",
  };
  const char* const charsets[] = {"utf-8", "UTF8", "us-ascii", "iso-8859-1", "windows-1252", "cp1252", "latin1",
                                  "iso-2022-jp", "x-unknown", ""};
  for (const std::string& text : texts)
    for (const char* charset : charsets)
      EXPECT_EQ(TextToUtf8(text, charset), TextToUtf8ThroughIconv(text, charset))
          << "charset \"" << charset << "\", text \"" << text << "\"";
}

}  // namespace
}  // namespace cdo
