/*
 * Reads an ITEM_INFO record once into an ExportedItem, with its file names converted and its
 * attachment list parsed. The item's file paths and its subject are then taken from those fields,
 * and the record is not read again.
 */
#include "ExportedItem.h"

#include "ItemFiles.h"
#include "ListFiles.h"
#include "Records.h"

namespace controller {

namespace fs = std::filesystem;

ExportedItem ReadItem(const ITEM_INFO& info, std::size_t folder) {
  ExportedItem item;
  item.folder = folder;
  item.number = info.itemNumber;
  item.total = info.itemTotal;
  item.eml = Field(info.emlFile);
  item.itemText = Field(info.itemTextFile);
  item.attachmentList = Field(info.attachmentList);
  item.members = Field(info.membersFile);
  if (!item.attachmentList.empty()) item.listLines = ReadListFile(FromEngine(item.attachmentList));
  return item;
}

std::vector<fs::path> ExportedItem::Files() const {
  std::vector<fs::path> files;
  for (const std::u16string* file : {&eml, &itemText, &attachmentList, &members})
    if (!file->empty()) files.push_back(FromEngine(*file));
  if (listLines)
    for (fs::path& attachment : AttachmentFiles(*listLines)) files.push_back(std::move(attachment));
  return files;
}

const std::u16string& ExportedItem::Subject() {
  if (!subject_) {
    // Emplaced first, so an item text that is missing, or that has no such line, still leaves an
    // empty subject, and the file is read at most once.
    subject_.emplace();
    if (const auto lines = itemText.empty() ? std::nullopt : ReadListFile(FromEngine(itemText)))
      for (const auto& line : *lines)
        if (line.starts_with(u"Subject : ")) {
          // 10 is the length of "Subject : ", so "Subject : Hi" gives "Hi".
          subject_ = line.substr(10);
          break;
        }
  }
  return *subject_;
}

}  // namespace controller
