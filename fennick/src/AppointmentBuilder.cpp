// Calendar items: "Appointment" documents with their location, categories
// and both ends, each end under two names. No recipients.
#include "BuilderValues.h"
#include "ItemWriters.h"
#include "NotesEngine.h"
#include "TaggedEntries.h"

// Builds an "Appointment" document with no recipients: each end goes in under two item names, and
// the Categories value loses its count through WithoutCategoryCount.
std::int32_t CNotesEngine::BuildAppointmentDocument(ItemBlock block) {
  const ItemTextRecord& record = block.record;
  // Subject, sender and both bodies come from the MIME file, and any that is empty takes the item
  // text's value.
  MimeValues mime = ReadMimeWithFallbacks(block.emlFile, record);
  const COleDateTime posted = PostedDateOf(record, mime);
  const auto writeItems = [&](LNDocument& document) {
    WriteTextItem(u"Form", u"Appointment", document);
    WriteTextItem(u"Subject", mime.subject, document);
    WriteTextItem(u"From", mime.from, document);
    WriteTextItem(u"Location", record.location, document);
    WriteTextItem(u"Categories", WithoutCategoryCount(record.category), document);
    WriteExcludeFromView(document);
    // An end that did not parse as a valid date leaves out both of its items.
    WriteValidDate(u"StartDate", record.start, document);
    WriteValidDate(u"STARTDATETIME", record.start, document);
    WriteValidDate(u"EndDate", record.end, document);
    WriteValidDate(u"EndDateTime", record.end, document);
    WritePostedDate(posted, document);
  };
  // The two bodies are moved out of mime before BuildDocument can run writeItems, so the lambda
  // reads only mime's subject and from, which stay intact.
  return BuildDocument(writeItems, block.attachmentList, {block.plainBody, std::move(mime.htmlBody), std::move(mime.textBody)});
}
