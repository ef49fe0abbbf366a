// An item the exporter announced: its CD_ITEM_INFO record read once, where
// it arrives, into paths, its attachment list parsed once, and its folder.
// Nothing downstream reads the record again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cressing/CressingRecords.h"

namespace controller {

struct ExportedItem {
  std::size_t folder = 0;  // the planned folder it belongs to
  std::int32_t number = 0;
  std::int32_t total = -1;  // the folder's rows, as the exporter counts them
  // Where its files are now (the exporter's folder, then the queue);
  // empty for a file the exporter named none of.
  std::u16string eml, itemText, attachmentList, members;
  // The attachment list's lines (three an attachment); nothing when it
  // could not be read.
  std::optional<std::vector<std::u16string>> listLines;
  // The exporter's texts on steps of this item: it is not whole.
  std::string exportErrors;

  // Its own four files and the attachment files its list names.
  std::vector<std::filesystem::path> Files() const;
  // The "Subject : " line of its item text, read when first asked.
  const std::u16string& Subject();

 private:
  std::optional<std::u16string> subject_;
};

ExportedItem ReadItem(const ITEM_INFO& info, std::size_t folder);

}  // namespace controller
