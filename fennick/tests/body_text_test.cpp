// A body held as CDO's UTF-8 writes what its UTF-16 form would: the text
// item up to the first NUL, ill-formed UTF-8 as U+FFFD, the HTML units and
// the charset markers alike.
#include <gtest/gtest.h>

#include "BodyText.h"
#include "ItemWriters.h"
#include "win32/text.h"

namespace {

TEST(BodyText, Utf8WritesWhatItsUtf16FormWould) {
  const std::string texts[] = {
      "",
      "<html><head><meta charset=utf-8></head><body>plain</body></html>",
      "<META content=\"text/html; CHARSET=UTF-8\">",
      "charset = utf-8, charset=utf-7, CHARSET=UTF",
      "<meta content=\"text/html; charset=windows-1256\"> \xD8\xB9",
      "Windows-1256 and charset=UTF-8 both",
      std::string("before\0after", 12),
      "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x82",  // a pair, and a sequence cut short
      "\xC0\xAF\xED\xA0\x80\xFF charset=\xFFutf-8",
      "=-=-=- charset=utf-8",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const BodyText utf8 = BodyText::FromUtf8(text);
    const BodyText utf16(win32::Utf8ToUtf16(text));
    EXPECT_EQ(utf8.empty(), utf16.empty());
    EXPECT_EQ(utf8.Utf16(), utf16.Utf16());
    EXPECT_EQ(utf8.ToLNString(), utf16.ToLNString());
    EXPECT_EQ(utf8.LittleEndianBytes(), utf16.LittleEndianBytes());
    EXPECT_EQ(HasUtf8Charset(utf8), HasUtf8Charset(utf16));
    EXPECT_EQ(HasArabicCharset(utf8), HasArabicCharset(utf16));
  }
}

TEST(BodyText, MarkersAreFoundWhateverTheCaseOfTheirLetters) {
  const struct {
    std::u16string text;
    bool utf8;
    bool arabic;
  } cases[] = {
      {u"", false, false},
      {u"charset=utf-8", true, false},
      {u"xCharSet=Utf-8x", true, false},
      {u"charset=utf-16", false, false},
      {u"charset =utf-8", false, false},
      {u"windows-1256", false, true},
      {u"WINDOWS-1256 CHARSET=UTF-8", true, true},
      {u"windows-125", false, false},
      {u"\u00E9windows-1256\uFFFD", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(win32::Utf16ToUtf8(c.text));
    EXPECT_EQ(HasUtf8Charset(BodyText(c.text)), c.utf8);
    EXPECT_EQ(HasArabicCharset(BodyText(c.text)), c.arabic);
    EXPECT_EQ(HasUtf8Charset(BodyText::FromUtf8(win32::Utf16ToUtf8(c.text))), c.utf8);
  }
}

}  // namespace
