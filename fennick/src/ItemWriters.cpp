/*
 * Implements the item writers shared by the document builders. The text writers build an LNText
 * and create one item, catching a raised Notes status and returning false. The date writers
 * instead let a status raise through RaiseIfFailed. HTML bodies are written as little-endian
 * UTF-16 bytes split into raw HTML items, and WriteBody chooses between that and a text body from
 * the plain-body flag.
 */
#include "ItemWriters.h"

#include <algorithm>
#include <string>

#include "NotesStatus.h"
#include "NotesText.h"

namespace {

// Posted and created dates outside these years are dropped rather than written.
constexpr int kFirstPostedYear = 1901;
constexpr int kLastPostedYear = 3999;

bool WriteText(const CString& name, const LNText& text, LNDocument& document) {
  try {
    return document.CreateItem(ToLNString(name), text, kItemFlags, kItemOption) == LNNOERROR;
  } catch (LNSTATUS) {
    return false;
  }
}

bool WriteTextList(const CString& name, const std::vector<CString>& values, LNDocument& document) {
  LNText text;
  try {
    // Each value is appended at the current count, so entries keep the vector's order; a refused
    // entry abandons the whole item.
    for (const CString& value : values) RaiseIfFailed(text.Insert(text.GetCount(), ToLNString(value)));
  } catch (LNSTATUS) {
    return false;
  }
  return WriteText(name, text, document);
}

bool WriteDateItemIfInRange(const char16_t* name, const COleDateTime& date, LNDocument& document) {
  if (date.GetStatus() != COleDateTime::valid) return false;
  const int year = date.GetYear();
  if (year < kFirstPostedYear || year > kLastPostedYear) return false;
  return WriteDatetimeItem(name, ToLNDatetime(date), document);
}

}  // namespace

bool WriteTextItem(const CString& name, const CString& value, LNDocument document) {
  return WriteTextList(name, {value}, document);
}

bool WriteTextItem(const CString& name, const BodyText& value, LNDocument document) {
  LNText text;
  try {
    // The body goes in as a single entry through ToLNString, so well-formed UTF-8 skips the UTF-16
    // detour.
    RaiseIfFailed(text.Insert(0, value.ToLNString()));
  } catch (LNSTATUS) {
    return false;
  }
  return WriteText(name, text, document);
}

bool WriteExcludeFromView(LNDocument document) { return WriteTextList(u"ExcludeFromView", {u"S", u"D"}, document); }

bool WriteMembersItem(const std::vector<CString>& members, LNDocument document) {
  return WriteTextList(u"Members", members, document);
}

// The markers with the place of the character other than a letter that
// their search starts from.
bool HasUtf8Charset(const BodyText& text) { return text.HoldsUpper("CHARSET=UTF-8", 7); }
bool HasArabicCharset(const BodyText& text) { return text.HoldsUpper("WINDOWS-1256", 7); }

bool WriteHtmlBody(const CString& name, const BodyText& html, LNDocument document) {
  const bool utf8 = HasUtf8Charset(html);
  // A Windows-1256 body is refused only when it does not also declare UTF-8; the false return lets
  // WriteBody fall back to the text body.
  if (!utf8 && HasArabicCharset(html)) return false;
  try {
    const LNString itemName = utf8 ? ToLNStringCharset1(name) : ToLNString(name);
    const std::string bytes = html.LittleEndianBytes();
    // Chunks are counted in bytes of whole UTF-16 units: 20000 units make 40000 bytes, so a
    // 50000-unit body goes in as items of 40000, 40000 and 20000 bytes.
    constexpr std::size_t kChunkBytes = kHtmlChunkUnits * 2;
    for (std::size_t at = 0; at < bytes.size(); at += kChunkBytes) {
      const std::size_t length = std::min(kChunkBytes, bytes.size() - at);
      // A chunk the library refuses is left out; the rest still goes in.
      document.CreateItem(itemName, LNITEMTYPE_HTML, bytes.data() + at, static_cast<LNINT>(length), kItemFlags,
                          kItemOption);
    }
  } catch (LNSTATUS) {
    return false;
  }
  return true;
}

void WriteBody(std::int32_t plainBody, const BodyText& htmlBody, const BodyText& textBody, LNDocument document) {
  const char16_t* const name = u"Body";
  // Only the low byte of plainBody is tested, so 0x100 counts as not plain.
  if (plainBody & 0xFF) {
    WriteTextItem(name, textBody.empty() ? htmlBody : textBody, document);
  } else if (htmlBody.empty() || !WriteHtmlBody(name, htmlBody, document)) {
    WriteTextItem(name, textBody, document);
  }
}

LNDatetime ToLNDatetime(const COleDateTime& date) {
  LNDatetime value;
  // The COleDateTime fields are passed as they are, so no time zone shift is applied; hundredths
  // are set to 0.
  RaiseIfFailed(value.SetDate(date.GetMonth(), date.GetDay(), date.GetYear()));
  RaiseIfFailed(value.SetTime(date.GetHour(), date.GetMinute(), date.GetSecond(), 0));
  return value;
}

bool WriteDatetimeItem(const CString& name, const LNDatetime& value, LNDocument document) {
  LNDatetimes dates;
  // Unlike the text writers, a refused value or item raises, so true is the only value returned.
  RaiseIfFailed(dates.Insert(dates.GetDatetimeCount(), value));
  RaiseIfFailed(document.CreateItem(ToLNString(name), dates, kItemFlags, kItemOption));
  return true;
}

bool WritePostedDate(const COleDateTime& date, LNDocument document) {
  return WriteDateItemIfInRange(u"PostedDate", date, document);
}

bool WriteTimeCreated(const COleDateTime& date, LNDocument document) {
  return WriteDateItemIfInRange(u"TimeCreated", date, document);
}
