/*
 * Decodes the name-to-id map's three streams into two lookups, id to name and name to id, and
 * records which ids lost their names to damage. Decode walks the entry stream eight bytes at a
 * time. It resolves each entry's set index through SetGuid and, for string names, the entry's
 * offset through StringAt. An entry that fails either step, or repeats an id, goes to Lose, which
 * also drops any name already kept for that id. An entry stream of the wrong length, or an id
 * beyond the named range, makes the whole map Unreadable instead.
 */
#include "pst/pst_namemap.h"

#include <cstring>

#include "pst/ndb_types.h"
#include "pst/pst_record.h"

namespace pst {
namespace {

GUID GuidAt(const std::vector<uint8_t>& b, size_t at) {
  GUID g{};
  g.Data1 = Le32(b, at);
  g.Data2 = Le16(b, at + 4);
  g.Data3 = Le16(b, at + 6);
  std::memcpy(g.Data4, b.data() + at + 8, 8);
  return g;
}

// Set index 1 and 2 name the two well-known sets; 3 and up index the GUID
// stream; 0 is no set.
std::optional<GUID> SetGuid(const std::vector<uint8_t>& guids, uint16_t index) {
  // Set indexes 1 and 2 never read the GUID stream, while index 5 reads the 16 bytes at offset 32.
  if (index == 0) return GUID_NULL;
  if (index == 1) return kPsMapi;
  if (index == 2) return kPsPublicStrings;
  size_t at = size_t{index - 3u} * 16;
  if (at + 16 > guids.size()) return std::nullopt;
  return GuidAt(guids, at);
}

std::optional<std::u16string> StringAt(const std::vector<uint8_t>& b, uint32_t at) {
  // The 32-bit byte count must fit before the end, and an even count of bytes must fit after it: a
  // count of 6 at offset 10 needs at least 20 bytes.
  if (size_t{at} + 4 > b.size()) return std::nullopt;
  uint32_t bytes = Le32(b, at);
  if (bytes % 2 != 0 || bytes > b.size() - at - 4) return std::nullopt;
  std::u16string s(bytes / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char16_t>(Le16(b, at + 4 + 2 * i));
  return s;
}

}  // namespace

NameMap NameMap::Decode(const std::vector<uint8_t>& guids, const std::vector<uint8_t>& entries,
                        const std::vector<uint8_t>& strings) {
  // A stream of the wrong length loses every name, rather than only its whole entries being read.
  if (entries.size() % 8 != 0)
    return Unreadable("its entry stream of " + std::to_string(entries.size()) + " bytes holds no whole entries");
  NameMap map;
  for (size_t at = 0; at < entries.size(); at += 8) {
    uint32_t value = Le32(entries, at);
    uint16_t kindAndSet = Le16(entries, at + 4);
    // An index beyond the named range: the entry's own id is unknown.
    if (Le16(entries, at + 6) > 0x7FFE) return Unreadable("entry " + std::to_string(at / 8) + " names no property id");
    // Stored ids are offsets from 0x8000, so a stored 5 is id 0x8005, and the bound above keeps
    // the sum within 16 bits.
    uint16_t id = static_cast<uint16_t>(0x8000 + Le16(entries, at + 6));
    auto where = [&] { return "entry " + std::to_string(at / 8) + " (id " + ndb::Hex(id) + ")"; };
    // A repeat loses the id for good: the first entry's name is dropped too, and any later entry
    // with that id is refused.
    if (map.byId_.count(id) || map.lost_.count(id)) {
      map.Lose(id, where() + " repeats an id");
      continue;
    }
    // The low bit of this field marks a string name, and the rest is the set index.
    auto guid = SetGuid(guids, kindAndSet >> 1);
    if (!guid) {
      map.Lose(id, where() + " names a property set the map lacks");
      continue;
    }
    PropName n;
    n.guid = *guid;
    n.isString = (kindAndSet & 1) != 0;
    if (n.isString) {
      auto s = StringAt(strings, value);
      if (!s) {
        map.Lose(id, where() + " names a string outside the string stream");
        continue;
      }
      n.name = std::move(*s);
    } else {
      n.lid = value;
    }
    // emplace keeps the first id stored for a name, so when two ids share a name, IdOf answers the
    // earlier one.
    map.byName_.emplace(KeyOf(n), id);
    map.byId_.emplace(id, std::move(n));
  }
  return map;
}

NameMap NameMap::Unreadable(std::string reason) {
  NameMap map;
  // No ids are listed in lost_, because Lost answers for every named id through allLost_ alone.
  map.allLost_ = true;
  map.damage_ = "the name-to-id map is damaged: " + reason;
  return map;
}

// The first damage found names the map's.
void NameMap::Lose(uint16_t id, const std::string& why) {
  if (auto it = byId_.find(id); it != byId_.end()) {
    // The name's entry is removed only when it points to this id, so the same name held first by
    // another id stays.
    if (auto named = byName_.find(KeyOf(it->second)); named != byName_.end() && named->second == id)
      byName_.erase(named);
    byId_.erase(it);
  }
  lost_.insert(id);
  if (damage_.empty()) damage_ = "the name-to-id map is damaged: " + why;
}

const PropName* NameMap::NameOf(uint16_t propId) const {
  auto it = byId_.find(propId);
  return it == byId_.end() ? nullptr : &it->second;
}

std::optional<uint16_t> NameMap::IdOf(const PropName& name) const {
  auto it = byName_.find(KeyOf(name));
  if (it == byName_.end()) return std::nullopt;
  return it->second;
}

// The GUID goes in as raw bytes so keys compare bytewise. The field that the name's kind does not
// use is blanked, so it cannot split equal names.
NameMap::Key NameMap::KeyOf(const PropName& n) {
  std::vector<uint8_t> g(sizeof(GUID));
  std::memcpy(g.data(), &n.guid, sizeof(GUID));
  return {std::move(g), n.isString, n.isString ? 0 : n.lid, n.isString ? n.name : std::u16string()};
}

}  // namespace pst
