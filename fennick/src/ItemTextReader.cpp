/*
 * Parses an item text file, read as UTF-16, into an ItemTextRecord. The file starts with eight
 * header lines (type, creation date, read status, From, To, CC, Bcc and Subject). Then come as
 * many lines as the type calls for, and then the body after a "Body : " label. ReadLines splits
 * out the raw lines, using the type line to know how many type lines to take. FormRecord then
 * strips line breaks and labels and stores each value through member pointers held in per-type
 * tables; lines the file lacks leave their fields empty.
 */
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "ItemTextRecord.h"
#include "Utf16Lines.h"
#include "mfc/olevariant.h"

namespace {

constexpr std::size_t kHeaderLines = 8;
constexpr char16_t kBodyLabel[] = u"Body : ";  // the type line and the seven header lines

// The type keywords in the order they are tested; the first found decides.
struct TypeKeyword {
  std::u16string_view word;
  std::int32_t type;
};
// Matching is by substring anywhere in the line, so the table's order decides a line that holds
// more than one keyword.
constexpr TypeKeyword kTypeKeywords[] = {
    {u"EMAIL", kItemMail},      {u"CALENDER", kItemCalendar}, {u"TASK", kItemTask},
    {u"CONTACT", kItemContact}, {u"JOURNAL", kItemJournal},   {u"CONTC_DIST_LIST", kItemDistList},
};

// One line of a type after the header: the label it loses and where its
// value goes (a text, a date, or the value of a "key : value" contact line).
struct TypeLine {
  const char16_t* label;
  CString ItemTextRecord::*text;
  COleDateTime ItemTextRecord::*date;
};
// A labelled line sets exactly one of text and date; a null label marks a key-value line, as
// KeyValue builds it.
constexpr TypeLine Text(const char16_t* label, CString ItemTextRecord::*field) { return {label, field, nullptr}; }
constexpr TypeLine Date(const char16_t* label, COleDateTime ItemTextRecord::*field) { return {label, nullptr, field}; }
constexpr TypeLine KeyValue(CString ItemTextRecord::*field) { return {nullptr, field, nullptr}; }

constexpr TypeLine kMailLines[] = {Text(u"Importance : ", &ItemTextRecord::importance)};
constexpr TypeLine kCalendarLines[] = {
    Date(u"Start Date : ", &ItemTextRecord::start), Date(u"End Date : ", &ItemTextRecord::end),
    Text(u"Location : ", &ItemTextRecord::location), Text(u"Category : ", &ItemTextRecord::category)};
constexpr TypeLine kTaskLines[] = {
    Date(u"Start Date : ", &ItemTextRecord::start),  Date(u"Due Date : ", &ItemTextRecord::due),
    Text(u"Category : ", &ItemTextRecord::category), Text(u"Status : ", &ItemTextRecord::status),
    Text(u"Priority : ", &ItemTextRecord::priority), Text(u"OrgConfidential : ", &ItemTextRecord::orgConfidential)};
// Contact lines lose their key and the value's <ITEM> and </ITEM> markers.
constexpr TypeLine kContactLines[] = {KeyValue(&ItemTextRecord::contact1), KeyValue(&ItemTextRecord::contact2)};
constexpr TypeLine kJournalLines[] = {Text(u"Category : ", &ItemTextRecord::category)};

std::span<const TypeLine> TypeLines(std::int32_t type) {
  switch (type) {
    case kItemMail:
      return kMailLines;
    case kItemCalendar:
      return kCalendarLines;
    case kItemTask:
      return kTaskLines;
    case kItemContact:
      return kContactLines;
    case kItemJournal:
      return kJournalLines;
    // Distribution lists and unknown types have no type lines, so their body follows the header
    // directly.
    default:
      return {};
  }
}

// The header lines after the type line, with the label each loses.
struct HeaderLine {
  const char16_t* label;
  CString ItemTextRecord::*field;
};
constexpr HeaderLine kAddressLines[] = {
    {u"From : ", &ItemTextRecord::from}, {u"To : ", &ItemTextRecord::to},           {u"CC : ", &ItemTextRecord::cc},
    {u"Bcc : ", &ItemTextRecord::bcc},   {u"Subject : ", &ItemTextRecord::subject},
};

// The raw lines of the file, read as the format lays them out.
struct RawLines {
  std::array<CString, kHeaderLines> header;
  std::vector<CString> typeLines;
  CString body;
};

RawLines ReadLines(const CString& text) {
  RawLines raw;
  LineReader reader(text);
  // A file with fewer than eight lines stops here, leaving typeLines and body empty.
  for (CString& line : raw.header)
    if (!reader.Next(line)) return raw;
  // The type comes from the raw first line; substring matching makes its line break harmless.
  const std::size_t wanted = TypeLines(ItemTypeFromText(raw.header[0])).size();
  for (CString line; raw.typeLines.size() < wanted && reader.Next(line);) raw.typeLines.push_back(line);
  // A file short of the type's lines gets no body.
  if (raw.typeLines.size() == wanted) raw.body = reader.Rest(kBodyLabel);
  return raw;
}

void FormTypeLine(const TypeLine& line, const CString& raw, ItemTextRecord& record) {
  const CString text = StripLineBreaks(raw);
  if (!line.label) {
    CString key, value;
    SplitKeyValue(text, key, value);
    record.*line.text = StripLabel(StripLabel(value, u"<ITEM>"), u"</ITEM>");
  } else if (line.date) {
    record.*line.date = ParseItemDate(StripLabel(text, line.label));
  } else {
    record.*line.text = StripLabel(text, line.label);
  }
}

void FormRecord(RawLines raw, ItemTextRecord& record) {
  std::array<CString, kHeaderLines> header;
  // Labels and dates are parsed from header lines with their CR and LF removed.
  for (std::size_t i = 0; i < kHeaderLines; ++i) header[i] = StripLineBreaks(raw.header[i]);
  record.type = ItemTypeFromText(header[0]);
  record.created = ParseItemDate(header[1]);
  record.read = ParseReadStatus(header[2]);
  // Address line i sits at header[3 + i]: From at 3 through Subject at 7.
  for (std::size_t i = 0; i < std::size(kAddressLines); ++i)
    record.*kAddressLines[i].field = StripLabel(header[3 + i], kAddressLines[i].label);
  record.body = std::move(raw.body);  // its label left out as it was read
  const std::span<const TypeLine> lines = TypeLines(record.type);
  for (std::size_t i = 0; i < lines.size(); ++i)
    FormTypeLine(lines[i], i < raw.typeLines.size() ? raw.typeLines[i] : CString(), record);
}

}  // namespace

void ReadItemTextFile(const CString& path, ItemTextRecord& record) {
  const std::optional<CString> text = ReadUtf16File(path);
  // A file that cannot be read still forms a record from no lines: the type is unknown and the
  // texts are empty.
  FormRecord(text ? ReadLines(*text) : RawLines{}, record);
}

std::int32_t ItemTypeFromText(const CString& line) {
  for (const TypeKeyword& keyword : kTypeKeywords)
    if (line.find(keyword.word) != CString::npos) return keyword.type;
  return kItemUnknown;
}

COleDateTime ParseItemDate(const CString& text) {
  // The text, without any "Creation Date : " label, is converted from a string VARIANT; text it
  // cannot parse gives a date whose status is not valid, which the date writers check with
  // GetStatus.
  const COleVariant value(std::u16string_view(StripLabel(text, u"Creation Date : ")));
  return COleDateTime(static_cast<const VARIANT&>(value));
}

std::uint8_t ParseReadStatus(const CString& text) {
  // Any line without "UNREAD" counts as read (1), including an empty one.
  return StripLabel(text, u"Read Status : ").find(u"UNREAD") == CString::npos ? 1 : 0;
}

CString StripLabel(const CString& text, const CString& label) {
  // This guards the loop below, whose position would not advance past the hit of an empty label.
  if (label.empty()) return text;
  CString out;
  out.reserve(text.size());
  std::size_t at = 0;
  // Every occurrence that FindWord reports is cut out, not just a leading one, and the text
  // between occurrences is kept.
  for (std::size_t hit; (hit = FindWord(text, label, at)) != CString::npos; at = hit + label.size())
    out.append(text, at, hit - at);
  out.append(text, at, CString::npos);
  return out;
}

void SplitKeyValue(const CString& text, CString& key, CString& value) {
  key.clear();
  value.clear();
  // The split is at the first " : ": "Name : A : B" gives key "Name" and value "A : B", and a line
  // without " : " leaves both empty.
  const std::size_t at = text.find(u" : ");
  if (at == CString::npos) return;
  key = text.substr(0, at);
  value = text.substr(at + 3);
}

CString StripLineBreaks(const CString& text) {
  CString out;
  out.reserve(text.size());
  // CR and LF are removed anywhere in the text, not only at its end.
  for (char16_t c : text)
    if (c != u'\r' && c != u'\n') out += c;
  return out;
}
