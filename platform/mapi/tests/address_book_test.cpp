// The address book resolves one-off and directory entry ids to addresses.
#include <gtest/gtest.h>

#include <fstream>

#include "mapi/exchange.h"
#include "mapi_test_util.h"
#include "session_fixture.h"

namespace {

// The 16-byte uid written at offset 4 of every one-off id this test builds.
const unsigned char kOneOff[] = {0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19,
                                 0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02};

std::string OneOffAnsi(const std::string& name, const std::string& type, const std::string& address) {
  std::string id(4, '\0');
  id.append(reinterpret_cast<const char*>(kOneOff), 16);
  id += std::string("\0\0\x01\x00", 4);
  // s + '\0' appends the terminator as a character, so an empty address still adds its zero byte.
  for (const auto& s : {name, type, address}) id += s + '\0';
  return id;
}

// Opens the entry and returns its PR_EMAIL_ADDRESS_W. status holds the failing call's result:
// OpenEntry's when opening fails, else HrGetOneProp's, so an entry that opens without an address
// gives an empty string and that lookup's status.
std::u16string Address(IAddrBook* book, const std::string& eid, HRESULT* status) {
  ComPtr<IUnknown> unk;
  ULONG type = 0;
  *status = book->OpenEntry(static_cast<ULONG>(eid.size()), (LPENTRYID)eid.data(), nullptr, 0, &type,
                            unk.ReleaseAndGetAddressOf());
  if (FAILED(*status)) return {};
  LPSPropValue v = nullptr;
  *status = HrGetOneProp(unk.As<IMailUser>().Get(), PR_EMAIL_ADDRESS_W, &v);
  // The holder takes the buffer HrGetOneProp allocated, so it is freed when the function returns.
  mapi::Buffer<SPropValue> holder(v);
  return v ? mapi_test::W(*v) : u"";
}

// The uid of the session's first store, as its entry ids carry it.
std::optional<mapi::StoreEntryId> FirstStoreId(IMAPISession* session) {
  ComPtr<IMAPITable> stores;
  session->GetMsgStoresTable(0, stores.ReleaseAndGetAddressOf());
  auto cols = mapi_test::Tags({PR_ENTRYID});
  LPSRowSet rawRows = nullptr;
  // Only a full S_OK counts; the entry id is then parsed from the first row's only column.
  if (HrQueryAllRows(stores.Get(), cols.get(), nullptr, nullptr, 0, &rawRows) != S_OK) return std::nullopt;
  mapi::RowSet rows(rawRows);
  return mapi::ParseStoreEntryId(rows->aRow[0].lpProps[0].Value.bin.lpb, rows->aRow[0].lpProps[0].Value.bin.cb);
}

// A member entry id that wraps a contact's message entry id, as Outlook
// writes members of its own contacts folders.
std::string WrappedContact(const mapi::StoreEntryId& store, const mapi::memory::Message& contact) {
  // Layout: 4 zero bytes, a 16-byte uid, one type byte, then the contact's message entry id built
  // with the session's store uid.
  std::string id(4, '\0');
  id += std::string("\xC0\x91\xAD\xD3\x51\x9D\xCF\x11\xA4\xA9\x00\xAA\x00\x47\xFA\xA4", 16);
  id += '\xC3';
  // The inner id uses the uid the session reported, so it names the store the provider actually
  // opened.
  return id + mapi::memory::MessageEntryId(store.uid, contact);
}

TEST(AddressBook, ResolvesEntryIdsToAddresses) {
  mapi_test::SessionFixture f;
  const std::u16string pst = f.Scratch("ann.pst");
  // Creates the mailbox's file, with one byte, before AddMailbox is asked to register that path.
  std::ofstream(win32::Utf16ToUtf8(pst)) << "x";
  ASSERT_EQ(mapi::exchange::AddMailbox(u"EXSRV", u"ann", u"Ann", pst, {}), S_OK);
  f.AddPst(u"/p.pst");
  mapi::profiles::Profile p;
  p.name = u"P";
  p.services.push_back(mapi::profiles::PstService(u"/p.pst"));
  ASSERT_EQ(mapi::profiles::Create(p), S_OK);
  auto session = f.Logon("P");
  ComPtr<IAddrBook> book;
  ASSERT_EQ(session->OpenAddressBook(0, nullptr, 0, book.ReleaseAndGetAddressOf()), S_OK);

  ULONG cb = 0;
  LPENTRYID raw = nullptr;
  // A non-ASCII display name, so the Unicode one-off has to keep wide characters.
  WCHAR name[] = u"Zo\u00eb", type[] = u"SMTP", addr[] = u"zoe@example.com";
  ASSERT_EQ(book->CreateOneOff(name, type, addr, 0, &cb, &raw), S_OK);
  // Takes over the entry id CreateOneOff allocated.
  mapi::Buffer<ENTRYID> unicode(raw);

  std::string dn = win32::Utf16ToUtf8(mapi::exchange::MailboxDn(u"ann"));
  // A directory entry id: 4 zero bytes, a 16-byte uid, 8 bytes starting with 1, then the mailbox's
  // DN ended by a zero. Its address has to come back as that DN.
  std::string directory(4, '\0');
  directory += std::string("\xDC\xA7\x40\xC8\xC0\x42\x10\x1A\xB4\xB9\x08\x00\x2B\x2F\xE1\x82", 16);
  directory += std::string("\1\0\0\0\0\0\0\0", 8) + dn + '\0';

  // The full id is 47 bytes. Dropping the last 5 cuts ".com" and the zero, leaving the address
  // "al@example" without a terminator, which must be refused.
  std::string cut = OneOffAnsi("Al", "SMTP", "al@example.com");
  cut.resize(cut.size() - 5);  // no terminator for the address

  struct Case {
    const char* what;
    std::string eid;
    HRESULT status;
    std::u16string address;
  } cases[] = {
      {"unicode one-off", std::string(reinterpret_cast<const char*>(unicode.get()), cb), S_OK, u"zoe@example.com"},
      {"8-bit one-off", OneOffAnsi("Al", "SMTP", "al@example.com"), S_OK, u"al@example.com"},
      {"directory", directory, S_OK, mapi::exchange::MailboxDn(u"ann")},
      {"cut short", cut, MAPI_E_UNKNOWN_ENTRYID, u""},
      {"unknown", std::string(24, '\x7F'), MAPI_E_UNKNOWN_ENTRYID, u""},
  };
  // Both the address and the status are checked, so a refusal is told apart from an entry that
  // opens but has no address.
  for (const auto& c : cases) {
    HRESULT status = S_OK;
    EXPECT_EQ(Address(book.Get(), c.eid, &status), c.address) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
  }
}

}  // namespace

namespace {

// The property set the contact's address and the list's members are named in here.
constexpr GUID kAddressSet = {0x00062004, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Asks the store's name map for the id of (kAddressSet, lid), passing true, and builds a tag of
// the given type from that id.
ULONG Named(mapi::memory::StoreData& data, LONG lid, ULONG type) {
  mapi::PropName n;
  n.guid = kAddressSet;
  n.id = lid;
  return PROP_TAG(type, data.names->IdOf(n, true));
}

// A distribution list's members as the export reads them: the member
// property found by its name, each value opened through the address book.
TEST(AddressBook, DistributionListMembersResolveInOrder) {
  mapi_test::SessionFixture f;
  auto data = f.AddPst(u"/dl.pst");
  auto& contacts = data->AddFolder(*data->ipmSubtree, u"Contacts", "IPF.Contact");
  auto& contact = data->AddMessage(contacts, "IPM.Contact");
  // The contact's address is a named property, so resolving the wrapped member has to go through
  // the name map.
  contact.props.Set(mapi::MakeUnicode(Named(*data, 0x8083, PT_UNICODE), u"cat@example.com"));
  contact.props.Set(mapi::MakeUnicode(PR_DISPLAY_NAME_W, u"Cat"));
  auto& list = data->AddMessage(contacts, "IPM.DistList");

  mapi::profiles::Profile p;
  p.name = u"DL";
  p.services.push_back(mapi::profiles::PstService(u"/dl.pst"));
  ASSERT_EQ(mapi::profiles::Create(p), S_OK);
  auto session = f.Logon("DL");
  ASSERT_TRUE(session);
  // The contact's entry id names the store the session gave it.
  const auto storeId = FirstStoreId(session.Get());
  ASSERT_TRUE(storeId);
  // Built after logon because the wrapped id needs the uid the session gave the store.
  const std::string wrapped = WrappedContact(*storeId, contact);
  // Four members in order: Al, Nobody with an empty address, the wrapped contact, then Bo. Only
  // Nobody should drop out, giving al, cat, bo.
  list.props.Set(mapi::MakeMvBinary(Named(*data, 0x8054, PT_MV_BINARY),
                                    {OneOffAnsi("Al", "SMTP", "al@example.com"), OneOffAnsi("Nobody", "SMTP", ""),
                                     wrapped, OneOffAnsi("Bo", "SMTP", "bo@example.com")}));

  ComPtr<IUnknown> unk;
  const std::string listId = mapi::memory::MessageEntryId(storeId->uid, list);
  ASSERT_EQ(session->OpenEntry(static_cast<ULONG>(listId.size()), (LPENTRYID)listId.data(), nullptr, MAPI_BEST_ACCESS,
                               nullptr, unk.ReleaseAndGetAddressOf()),
            S_OK);
  auto msg = unk.As<IMessage>();
  ULONG n = 0;
  LPSPropValue rawAll = nullptr;
  ASSERT_EQ(msg->GetProps(nullptr, MAPI_UNICODE, &n, &rawAll), S_OK);
  mapi::Buffer<SPropValue> all(rawAll);
  const SPropValue* members = nullptr;
  for (ULONG i = 0; i < n; ++i) {
    // Named properties have ids from 0x8000 up. Each one is mapped back to its name, and the one
    // named by lid 0x8054 is taken as the member list.
    if (PROP_ID(all.get()[i].ulPropTag) < 0x8000) continue;
    SizedSPropTagArray(1, one) = {1, {all.get()[i].ulPropTag}};
    LPSPropTagArray asked = reinterpret_cast<LPSPropTagArray>(&one);
    ULONG count = 0;
    LPMAPINAMEID* names = nullptr;
    ASSERT_EQ(msg->GetNamesFromIDs(&asked, nullptr, 0, &count, &names), S_OK);
    mapi::Buffer<LPMAPINAMEID> holder(names);
    if (names[0]->ulKind == MNID_ID && names[0]->Kind.lID == 0x8054) members = &all.get()[i];
  }
  ASSERT_TRUE(members);
  ComPtr<IAddrBook> book;
  ASSERT_EQ(session->OpenAddressBook(0, nullptr, 0, book.ReleaseAndGetAddressOf()), S_OK);
  std::vector<std::u16string> addresses;
  for (ULONG i = 0; i < members->Value.MVbin.cValues; ++i) {
    const SBinary& b = members->Value.MVbin.lpbin[i];
    HRESULT status = S_OK;
    std::u16string a = Address(book.Get(), std::string(reinterpret_cast<const char*>(b.lpb), b.cb), &status);
    // A member counts only when its lookup succeeded with a non-empty address, so Nobody drops out
    // and the order of the others is kept.
    if (SUCCEEDED(status) && !a.empty()) addresses.push_back(a);
  }
  EXPECT_EQ(addresses, (std::vector<std::u16string>{u"al@example.com", u"cat@example.com", u"bo@example.com"}));
}

// A contact that the entry id names and that is gone is unknown, as any
// entry no one has; one that is there but cannot be opened or read answers
// its own status, so that a member lost to damage is not taken for one
// without an address.
TEST(AddressBook, AContactThatCannotBeReadIsNoUnknownEntry) {
  mapi_test::SessionFixture f;
  auto data = f.AddPst(u"/people.pst");
  auto& contacts = data->AddFolder(*data->ipmSubtree, u"Contacts", "IPF.Contact");
  auto& cat = data->AddMessage(contacts, "IPM.Contact");
  cat.props.Set(mapi::MakeUnicode(Named(*data, 0x8083, PT_UNICODE), u"cat@example.com"));
  auto& dog = data->AddMessage(contacts, "IPM.Contact");
  // dog's address is stored as a PT_ERROR value holding MAPI_E_CORRUPT_DATA, as a provider gives a
  // value it could not read.
  dog.props.Set(mapi::MakeError(PROP_TAG(PT_ERROR, PROP_ID(Named(*data, 0x8083, PT_UNICODE))), MAPI_E_CORRUPT_DATA));
  mapi::memory::Message gone;
  // gone is never added to the store, so its wrapped id names no message there.
  gone.serial = 999;
  mapi::profiles::Profile p;
  p.name = u"People";
  p.services.push_back(mapi::profiles::PstService(u"/people.pst"));
  ASSERT_EQ(mapi::profiles::Create(p), S_OK);
  auto session = f.Logon("People");
  ASSERT_TRUE(session);
  const auto storeId = FirstStoreId(session.Get());
  ASSERT_TRUE(storeId);
  // Each wrapped id uses the uid read after logon.
  const auto wrapped = [&](const mapi::memory::Message& m) { return WrappedContact(*storeId, m); };
  ComPtr<IAddrBook> book;
  ASSERT_EQ(session->OpenAddressBook(0, nullptr, 0, book.ReleaseAndGetAddressOf()), S_OK);
  const struct {
    const char* what;
    const mapi::memory::Message& contact;
    const char* failingCall;  // made to fail with MAPI_E_CORRUPT_DATA, if any
    HRESULT status;
    std::u16string address;
  } cases[] = {
      {"a contact", cat, nullptr, S_OK, u"cat@example.com"},
      {"a contact that is gone", gone, nullptr, MAPI_E_UNKNOWN_ENTRYID, u""},
      {"a contact whose address is damaged", dog, nullptr, MAPI_E_CORRUPT_DATA, u""},
      {"a contact that does not open", cat, "OpenEntry", MAPI_E_CORRUPT_DATA, u""},
      {"a contact whose properties cannot be read", cat, "GetProps", MAPI_E_CORRUPT_DATA, u""},
  };
  for (const auto& c : cases) {
    // Faults are cleared for each case, so one case's failing call does not carry into the next.
    data->faults.Clear();
    // The failing cases use cat, whose data is sound, so the injected failure alone decides the
    // status.
    if (c.failingCall) data->faults.Fail(c.failingCall, MAPI_E_CORRUPT_DATA);
    HRESULT status = S_OK;
    EXPECT_EQ(Address(book.Get(), wrapped(c.contact), &status), c.address) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
  }
}

}  // namespace
