// Which folders of a store the road migrates, and under what numbers: the
// store's own folder tree, read through the MAPI library, where it could be
// read, and the exporter's listing otherwise. The listing is one line of
// text per folder, which a name holding its separators (a line break,
// "<TagName>") breaks apart; the exporter numbers its entries by the
// store's rows, whatever their names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ListFiles.h"
#include "StoreTree.h"

namespace controller {

// A folder (or the folders below one) that is not migrated, and why.
struct LeftOut {
  std::vector<std::u16string> levels;
  std::string why;
  std::int32_t items = -1;  // what it holds, when known
};

struct FolderPlan {
  std::vector<ListedFolder> folders;  // numbered as the exporter's entries
  std::vector<LeftOut> leftOut;
  // Where the exporter's listing and the store's tree disagree without a
  // name to explain it; the store's tree holds.
  std::string disagreement;
};

// The plan for one store whose walk numbers its entries from `firstIndex`:
// the tree's folders, less those whose name Notes would take for more than
// one level (and the folders below them), those without a name, and those
// that cannot be opened or whose items cannot be read; a folder whose
// sub-folders cannot be read is migrated and named for them. Without a
// tree, the listing as it stands.
FolderPlan PlanFolders(const std::vector<ListedFolder>& listed, const std::optional<std::vector<StoreFolder>>& tree,
                       std::int32_t firstIndex);

}  // namespace controller
