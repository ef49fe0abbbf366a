/*
 * Plans one store's folders by walking its tree in order. A folder whose last name is empty or
 * holds "\", that cannot be opened, or whose items cannot be read is left out with its reason, and
 * the first two cases also leave out every folder below it. Each folder kept is numbered
 * firstIndex plus its place in the whole tree. The exporter's listing is only checked against the
 * tree, and only when no name holds one of the listing's separators.
 */
#include "FolderPlan.h"

#include <algorithm>
#include <string_view>

namespace controller {

namespace {

// Texts the exporter's folder list takes for its own structure.
constexpr std::u16string_view kListSeparators[] = {u"<TagName>", u"<//FolderType//>", u"\r", u"\n"};

bool Holds(const std::u16string& name, std::u16string_view text) { return name.find(text) != std::u16string::npos; }

bool BreaksTheList(const std::vector<std::u16string>& levels) {
  return std::any_of(levels.begin(), levels.end(), [](const std::u16string& name) {
    return std::any_of(std::begin(kListSeparators), std::end(kListSeparators),
                       [&](std::u16string_view separator) { return Holds(name, separator); });
  });
}

// Strictly below: {"A","B"} is below {"A"}, but {"A"} is not below itself.
bool Below(const std::vector<std::u16string>& levels, const std::vector<std::u16string>& above) {
  return levels.size() > above.size() && std::equal(above.begin(), above.end(), levels.begin());
}

// Why a folder of the tree is not migrated; empty when it is.
std::string WhyLeftOut(const StoreFolder& folder) {
  // Only the last level is judged here, and the first reason found, in this order, is the one
  // given.
  const std::u16string& name = folder.levels.back();
  if (name.empty()) return "not migrated: its name cannot be read (damaged)";
  if (Holds(name, u"\\")) return "not migrated: its name holds \"\\\", which Notes takes for a level of folders";
  if (!folder.opens) return "not migrated: it cannot be opened: " + folder.why;
  if (folder.items < 0) return "not migrated: its items cannot be read: " + folder.why;
  return {};
}

std::string Disagreement(const std::vector<ListedFolder>& listed, const std::vector<StoreFolder>& tree) {
  if (listed.size() != tree.size())
    return "the exporter lists " + std::to_string(listed.size()) + " folders, the store holds " +
           std::to_string(tree.size());
  for (std::size_t i = 0; i < tree.size(); ++i)
    if (listed[i].levels != tree[i].levels)
      return "the exporter lists another folder in place " + std::to_string(i + 1);
  return {};
}

}  // namespace

FolderPlan PlanFolders(const std::vector<ListedFolder>& listed, const std::optional<std::vector<StoreFolder>>& tree,
                       std::int32_t firstIndex) {
  FolderPlan plan;
  if (!tree) {
    plan.folders = listed;
    return plan;
  }
  const bool broken =
      std::any_of(tree->begin(), tree->end(), [](const StoreFolder& folder) { return BreaksTheList(folder.levels); });
  // A name holding a separator splits the listing, so a count or place mismatch would follow from
  // the name itself; no disagreement is reported then.
  if (!broken) plan.disagreement = Disagreement(listed, *tree);
  std::vector<std::vector<std::u16string>> dropped;  // left out with everything below them
  // The number is the folder's place in the tree, counting the folders left out: with firstIndex
  // 5, the tree's third folder (i 2) gets 7 even when the first two are left out.
  for (std::size_t i = 0; i < tree->size(); ++i) {
    const StoreFolder& folder = (*tree)[i];
    const bool underDropped =
        std::any_of(dropped.begin(), dropped.end(), [&](const auto& above) { return Below(folder.levels, above); });
    const std::string why = underDropped ? "not migrated: a folder above it is not" : WhyLeftOut(folder);
    if (!why.empty()) {
      plan.leftOut.push_back({folder.levels, why, folder.items});
      // A name that gives no Notes folder gives none to the folders below
      // it either; a folder whose items do not read leaves theirs readable.
      if (!underDropped && (folder.levels.back().empty() || Holds(folder.levels.back(), u"\\")))
        dropped.push_back(folder.levels);
      continue;
    }
    plan.folders.push_back(
        {firstIndex + static_cast<std::int32_t>(i), folder.levels, folder.items, folder.folderType, folder.entryId});
    // A folder whose sub-folders cannot be read is not also named for rows without an id; with
    // rowsWithoutId 1 the text reads "1 of its sub-folders is".
    if (!folder.subfoldersRead)
      plan.leftOut.push_back(
          {folder.levels, "its sub-folders are not migrated: they cannot be read: " + folder.why, -1});
    else if (folder.rowsWithoutId > 0)
      plan.leftOut.push_back({folder.levels,
                              std::to_string(folder.rowsWithoutId) +
                                  (folder.rowsWithoutId == 1 ? " of its sub-folders is" : " of its sub-folders are") +
                                  " not migrated: their rows cannot be read",
                              -1});
  }
  return plan;
}

}  // namespace controller
