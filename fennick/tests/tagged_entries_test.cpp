// The tagged entries of a contact's or a list's text found in one pass are
// those GetItemEntry finds one by one, odd texts included.
#include <gtest/gtest.h>

#include "TaggedEntries.h"
#include "win32/text.h"

namespace {

TEST(TaggedEntries, OnePassFindsWhatEachIndexFinds) {
  const std::u16string texts[] = {
      u"",
      u"no markers at all",
      u"<ITEM>Name : Ann</ITEM>\r<ITEM>Title : Dr</ITEM>",
      u"before<ITEM>a : 1</ITEM>between<ITEM>b : 2</ITEM>after",
      u"<ITEM>a : 1</ITEM></ITEM></ITEM>",          // more ends than starts
      u"<ITEM>a : 1<ITEM>b : 2</ITEM>",             // a start without its end
      u"<ITEM><ITEM>nested : x</ITEM></ITEM>",
      u"</ITEM><ITEM>late : y</ITEM>",
      u"<ITEM>open : only",
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(win32::Utf16ToUtf8(text));
    const std::vector<CString> entries = ItemEntries(text);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(CountItemEntries(text)));
    for (std::size_t i = 0; i < entries.size(); ++i)
      EXPECT_EQ(entries[i], GetItemEntry(text, static_cast<std::int32_t>(i))) << i;
  }
}

}  // namespace
