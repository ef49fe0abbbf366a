// Decoding the name-to-id map: sets named by index or by the GUID stream,
// numeric and string names, and entries that point outside their streams
// (their ids' names are lost); a map that cannot be read loses every name,
// and the store says so rather than answer unknown names.
#include "pst/pst_namemap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "pst/pst_file.h"
#include "pst_rewrite.h"
#include "pst_test_support.h"
#include "testing/shared_fixtures.h"
#include "testing/temp_machine.h"

namespace pst {
namespace {

constexpr GUID kPsetidAddress = {0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID kCustomSet = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01}};

void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v));
  Put16(b, static_cast<uint16_t>(v >> 16));
}
void Entry(std::vector<uint8_t>& b, uint32_t value, uint16_t set, bool isString, uint16_t index) {
  Put32(b, value);
  Put16(b, static_cast<uint16_t>(set << 1 | (isString ? 1 : 0)));
  Put16(b, index);
}

TEST(PstNameMap, DecodesEveryKindOfEntryAndLosesBrokenOnes) {
  std::vector<uint8_t> guids(sizeof(GUID)), entries, strings;
  std::memcpy(guids.data(), &kCustomSet, sizeof(GUID));
  Put32(strings, 16);
  for (char16_t c : std::u16string(u"Keywords")) Put16(strings, c);
  Entry(entries, 0x8205, 1, false, 0);   // 0x8000: LID in the MAPI set
  Entry(entries, 0, 2, true, 1);         // 0x8001: "Keywords" in public strings
  Entry(entries, 0x0042, 3, false, 2);   // 0x8002: first set of the GUID stream
  Entry(entries, 0x0043, 4, false, 3);   // 0x8003: a set the stream lacks
  Entry(entries, 100, 2, true, 4);       // 0x8004: a string beyond its stream
  Entry(entries, 0x0001, 0, false, 5);   // 0x8005: no set
  Entry(entries, 0x0002, 1, false, 7);   // 0x8007, twice
  Entry(entries, 0x0003, 1, false, 7);
  NameMap map = NameMap::Decode(guids, entries, strings);

  struct Case {
    uint16_t id;
    bool present, lost;
    GUID guid;
    bool isString;
    uint32_t lid;
    std::u16string name;
  } cases[] = {
      {0x8000, true, false, kPsMapi, false, 0x8205, u""},
      {0x8001, true, false, kPsPublicStrings, true, 0, u"Keywords"},
      {0x8002, true, false, kCustomSet, false, 0x42, u""},
      {0x8003, false, true, {}, false, 0, u""},
      {0x8004, false, true, {}, false, 0, u""},
      {0x8005, true, false, GUID_NULL, false, 1, u""},
      {0x8006, false, false, {}, false, 0, u""},  // no entry: no name, nothing lost
      {0x8007, false, true, {}, false, 0, u""},
  };
  EXPECT_EQ(map.Damage(), "the name-to-id map is damaged: entry 3 (id 0x8003) names a property set the map lacks");
  EXPECT_FALSE(map.AllLost());
  for (const Case& c : cases) {
    const PropName* n = map.NameOf(c.id);
    EXPECT_EQ(map.Lost(c.id), c.lost) << std::hex << c.id;
    ASSERT_EQ(n != nullptr, c.present) << std::hex << c.id;
    if (!n) continue;
    EXPECT_TRUE(n->guid == c.guid) << std::hex << c.id;
    EXPECT_EQ(n->isString, c.isString) << std::hex << c.id;
    EXPECT_EQ(n->lid, c.lid) << std::hex << c.id;
    EXPECT_EQ(n->name, c.name) << std::hex << c.id;
    EXPECT_EQ(map.IdOf(*n), c.id) << std::hex << c.id;
  }
  PropName other{kPsPublicStrings, true, 0, u"keywords"};  // names compare exactly
  EXPECT_FALSE(map.IdOf(other));
  EXPECT_FALSE(map.IdOf({kPsMapi, false, 0x0002, u""}));  // the repeated entry's
}

// An entry stream that cannot say which ids it holds loses them all.
TEST(PstNameMap, AnEntryStreamOutOfShapeLosesEveryName) {
  std::vector<uint8_t> good, cut, beyond;
  Entry(good, 0x8205, 1, false, 0);
  cut = good;
  cut.push_back(0);
  beyond = good;
  Entry(beyond, 0x8206, 1, false, 0x7FFF);
  const struct {
    const std::vector<uint8_t>* entries;
    const char* damage;
  } cases[] = {{&cut, "its entry stream of 9 bytes holds no whole entries"}, {&beyond, "entry 1 names no property id"}};
  for (const auto& c : cases) {
    NameMap map = NameMap::Decode({}, *c.entries, {});
    EXPECT_TRUE(map.AllLost()) << c.damage;
    EXPECT_TRUE(map.Lost(0x8000) && map.Lost(0xFFFE)) << c.damage;
    EXPECT_FALSE(map.Lost(0x7FFF)) << c.damage;  // not a named id
    EXPECT_EQ(map.Damage(), std::string("the name-to-id map is damaged: ") + c.damage);
  }
  EXPECT_FALSE(NameMap::Decode({}, good, {}).Lost(0x8000));
}

TEST(PstNameMap, ReadsTheMapOfTheSampleFile) {
  SKIP_WITHOUT_SHARED_FIXTURE(sample, "outlook-sample.pst");
  auto file = PstFile::Open(sample.string());
  ASSERT_TRUE(file);
  auto lock = file->Lock();
  const NameMap& map = file->Names();
  EXPECT_GT(map.Size(), 100u);
  // The contact's e-mail display name, named in the address set.
  const PropName* email = map.NameOf(0x803C);
  ASSERT_TRUE(email);
  EXPECT_TRUE(email->guid == kPsetidAddress);
  EXPECT_EQ(email->lid, 0x8084u);
  EXPECT_EQ(map.IdOf(*email), 0x803C);
}

// A file without its map: the store opens, but names nothing it cannot
// name, and what holds a named property does not open.
TEST(PstNameMap, AStoreThatLostItsMapAnswersCorruptDataForNames) {
  testing_support::TempMachine machine;
  const auto file = pst_test::MakePst(machine.scratch(), R"({"messages": [
    {"props": {"PR_SUBJECT_W": "named"},
     "named": [{"set": "PS_PUBLIC_STRINGS", "name": "Keywords", "type": "PT_UNICODE", "value": "k"}]},
    {"props": {"PR_SUBJECT_W": "plain"}}]})");
  pst_test::RenameNode(file, 0x61, 0x41);
  {
    auto pst = PstFile::Open(file.string());
    ASSERT_TRUE(pst);
    auto lock = pst->Lock();
    EXPECT_EQ(pst->Names().Damage(), "the name-to-id map is damaged: the file has none");
  }
  HRESULT hr = E_FAIL;
  ComPtr<IMsgStore> store = pst_test::OpenStore(file, &hr);
  ASSERT_EQ(hr, S_OK);

  ULONG raw[] = {1, PROP_TAG(PT_UNICODE, 0x8000)};
  LPSPropTagArray tags = reinterpret_cast<LPSPropTagArray>(raw), none = nullptr;
  ULONG count = 0;
  LPMAPINAMEID* names = nullptr;
  EXPECT_EQ(store->GetNamesFromIDs(&tags, nullptr, 0, &count, &names), MAPI_E_CORRUPT_DATA);
  EXPECT_EQ(store->GetNamesFromIDs(&none, nullptr, 0, &count, &names), MAPI_E_CORRUPT_DATA);
  EXPECT_FALSE(names);
  GUID set = kPsPublicStrings;
  std::u16string keywords = u"Keywords";
  MAPINAMEID name{&set, MNID_STRING, {}};
  name.Kind.lpwstrName = keywords.data();
  LPMAPINAMEID asked = &name;
  LPSPropTagArray ids = nullptr;
  for (ULONG flags : {0ul, static_cast<unsigned long>(MAPI_CREATE)}) {
    EXPECT_EQ(store->GetIDsFromNames(1, &asked, flags, &ids), MAPI_E_CORRUPT_DATA) << flags;
    EXPECT_FALSE(ids);
  }

  ComPtr<IMAPIFolder> root;
  ULONG type = 0;
  ASSERT_EQ(store->OpenEntry(0, nullptr, &IID_IMAPIFolder, 0, &type,
                             reinterpret_cast<LPUNKNOWN*>(root.ReleaseAndGetAddressOf())),
            S_OK);
  std::map<std::string, HRESULT> opened;
  ComPtr<IMAPITable> folders;
  ASSERT_EQ(root->GetHierarchyTable(0, folders.ReleaseAndGetAddressOf()), S_OK);
  mapi::RowSet tops = pst_test::AllRows(folders.Get(), {PR_ENTRYID, PR_DISPLAY_NAME_W});
  for (ULONG t = 0; t < tops->cRows; ++t) {
    if (pst_test::Utf8(tops->aRow[t].lpProps[1]) != "Top of Personal Folders") continue;
    auto top = pst_test::Open<IMAPIFolder>(store.Get(), tops->aRow[t].lpProps[0]);
    ComPtr<IMAPITable> contents;
    ASSERT_EQ(top->GetContentsTable(0, contents.ReleaseAndGetAddressOf()), S_OK);
    mapi::RowSet rows = pst_test::AllRows(contents.Get(), {PR_ENTRYID, PR_SUBJECT_W});
    for (ULONG r = 0; r < rows->cRows; ++r) {
      const SBinary& id = rows->aRow[r].lpProps[0].Value.bin;
      ComPtr<IMessage> m;
      opened[pst_test::Utf8(rows->aRow[r].lpProps[1])] =
          store->OpenEntry(id.cb, reinterpret_cast<LPENTRYID>(id.lpb), &IID_IMessage, 0, &type,
                           reinterpret_cast<LPUNKNOWN*>(m.ReleaseAndGetAddressOf()));
    }
  }
  EXPECT_EQ(opened, (std::map<std::string, HRESULT>{{"named", MAPI_E_CORRUPT_DATA}, {"plain", S_OK}}));
}

}  // namespace
}  // namespace pst
