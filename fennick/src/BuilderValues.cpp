/*
 * Holds steps that the builders share. MIME fields are read first, and each empty one (subject,
 * sender, either body) takes the item text's value. The posted date prefers the item's creation
 * date, and a date item is written only for a valid date.
 */
#include "BuilderValues.h"

#include "ItemWriters.h"

namespace {

void Fallback(CString& value, const CString& fallback) {
  if (value.empty()) value = fallback;
}
void Fallback(BodyText& value, const CString& fallback) {
  if (value.empty()) value = BodyText(fallback);
}

}  // namespace

MimeValues ReadMimeWithFallbacks(const CString& emlPath, const ItemTextRecord& record) {
  MimeValues mime;
  ReadMimeFields(emlPath, mime);
  Fallback(mime.subject, record.subject);
  Fallback(mime.from, record.from);
  // Both bodies fall back to the same item text body, so a message with neither body gets that
  // text as its HTML body and as its text body.
  Fallback(mime.htmlBody, record.body);
  Fallback(mime.textBody, record.body);
  return mime;
}

COleDateTime PostedDateOf(const ItemTextRecord& record, const MimeValues& mime) {
  return record.created.GetStatus() == COleDateTime::valid ? record.created : COleDateTime(mime.received);
}

void WriteValidDate(const CString& name, const COleDateTime& date, LNDocument& document) {
  if (date.GetStatus() == COleDateTime::valid) WriteDatetimeItem(name, ToLNDatetime(date), document);
}
