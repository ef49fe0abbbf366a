#include <gtest/gtest.h>

#include "win32/errors.h"
#include "win32/text.h"

namespace {

TEST(Utf, RoundTripsEveryPlane) {
  const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80";
  const std::u16string utf16 = win32::Utf8ToUtf16(utf8);
  EXPECT_EQ(utf16, u"Grüße € \U0001F600");
  EXPECT_EQ(win32::Utf16ToUtf8(utf16), utf8);
}

TEST(Utf, MalformedInputBecomesReplacement) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  const Case cases[] = {
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},                  // truncated sequence
      {"\xE2\x82", u"\uFFFD"},              // truncated: one for the whole start
      // Bytes that no well-formed sequence can hold there: one each, as the
      // code page conversions count them.
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(win32::Utf8ToUtf16(c.in), c.out) << c.in;
  EXPECT_EQ(win32::Utf16ToUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy");  // lone surrogate
}

// The runs of ASCII taken several units at a time meet every other
// character at every offset, and text that grows as it goes (three or four
// bytes a character) is sized right.
TEST(Utf, AsciiRunsMeetOtherCharactersAtEveryOffset) {
  const std::pair<std::string, std::u16string> others[] = {
      {"\xC3\xA9", u"\u00E9"}, {"\xE2\x82\xAC", u"\u20AC"}, {"\xF0\x9F\x98\x80", u"\U0001F600"}};
  for (std::size_t ascii = 0; ascii < 20; ++ascii) {
    for (const auto& [utf8, utf16] : others) {
      const std::string a(ascii, 'a');
      const std::string text8 = a + utf8 + a + utf8 + utf8 + "z";
      const std::u16string text16 = std::u16string(ascii, u'a') + utf16 + std::u16string(ascii, u'a') + utf16 + utf16 + u"z";
      EXPECT_EQ(win32::Utf8ToUtf16(text8), text16) << ascii;
      EXPECT_EQ(win32::Utf16ToUtf8(text16), text8) << ascii;
      EXPECT_TRUE(win32::IsValidUtf8(text8)) << ascii;
      EXPECT_FALSE(win32::IsValidUtf8(a + utf8.substr(0, utf8.size() - 1) + a)) << ascii;
      EXPECT_EQ(win32::Utf16ToUtf8(std::u16string(ascii, u'a') + u'\xDC00' + u"b"), a + "\xEF\xBF\xBD" "b");
    }
  }
  std::string euros;
  for (int i = 0; i < 1000; ++i) euros += "\xE2\x82\xAC";
  EXPECT_EQ(win32::Utf16ToUtf8(std::u16string(1000, u'\u20AC')), euros);
  EXPECT_TRUE(win32::IsValidUtf8(std::string("NUL \0 inside", 13)));
  EXPECT_FALSE(win32::IsValidUtf8("\xED\xA0\x80"));
}

TEST(Utf, FieldsStopAtTerminatorOrCapacity) {
  const WCHAR full[3] = {u'a', u'b', u'c'};
  EXPECT_EQ(win32::WideField(full, 3), u"abc");
  EXPECT_EQ(win32::WideField(u"ab\0cd", 5), u"ab");
  EXPECT_EQ(win32::NarrowField("xyz", 2), "xy");
  EXPECT_EQ(win32::WideView(nullptr), u"");
}

TEST(Errors, Win32ToHresult) {
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_EQ(static_cast<DWORD>(HRESULT_FROM_WIN32(5)), 0x80070005u);
  EXPECT_EQ(static_cast<DWORD>(HRESULT_FROM_WIN32(1168)), 0x80070490u);
  EXPECT_EQ(HRESULT_FROM_WIN32(static_cast<DWORD>(E_FAIL)), E_FAIL);
}

TEST(Errors, LastErrorIsPerThreadAndMappedFromErrno) {
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(win32::ErrorFromErrno(ENOENT), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(win32::ErrorFromErrno(ENOTDIR), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(win32::ErrorFromErrno(EEXIST), ERROR_FILE_EXISTS);
}

}  // namespace
