// The members file of a distribution list: one member address per line,
// 8-bit, CR LF, written while the list's member property is formatted.
#include <string>

#include "CressingDlg.h"
#include "CressingText.h"
#include "NamedProps.h"
#include "mapi/mapicode.h"

namespace {

// One byte per character, as the reader widens each byte to the character
// of the same value; characters it cannot carry become "?", and line breaks
// inside an address become blanks so that it stays one member.
std::string MemberLine(const std::u16string& address) {
  std::string line;
  line.reserve(address.size() + 2);
  for (char16_t c : address) {
    if (c == u'\r' || c == u'\n')
      line += ' ';
    else
      line += c <= 0xFF ? static_cast<char>(c) : '?';
  }
  return line + "\r\n";
}

// What looking a member up gave: its address (empty when it has none), or
// the step that failed for more than a member that is not there.
struct MemberLookup {
  std::u16string address;
  HRESULT status = S_OK;
  const char16_t* step = nullptr;
};

// A member no address book knows is left out, as one without an address.
bool NoSuchMember(HRESULT status) { return status == MAPI_E_NOT_FOUND || status == MAPI_E_UNKNOWN_ENTRYID; }

MemberLookup LookUpMember(IMAPISession* session, const SBinary& entryId) {
  ComPtr<IAddrBook> book;
  HRESULT hr = session->OpenAddressBook(0, nullptr, 0, book.ReleaseAndGetAddressOf());
  if (FAILED(hr) || !book) return {{}, hr, u"Fail to get a member's address from OpenAddressBook"};
  ULONG type = 0;
  LPUNKNOWN raw = nullptr;
  hr = book->OpenEntry(entryId.cb, reinterpret_cast<LPENTRYID>(entryId.lpb), nullptr, 0, &type, &raw);
  // Opened without an interface, the entry comes as its own interface.
  const auto entry = ComPtr<IMAPIProp>::Attach(reinterpret_cast<IMAPIProp*>(raw));
  if (FAILED(hr) || !entry) {
    if (NoSuchMember(hr)) return {};
    return {{}, hr, u"Fail to get a member's address from OpenEntry"};
  }
  LPSPropValue rawAddress = nullptr;
  hr = HrGetOneProp(entry.Get(), PR_EMAIL_ADDRESS_W, &rawAddress);
  const MapiBufferPtr<SPropValue> address(rawAddress);
  if (FAILED(hr)) {
    if (hr == MAPI_E_NOT_FOUND) return {};
    return {{}, hr, u"Fail to get a member's address from HrGetOneProp"};
  }
  if (!address || PROP_TYPE(address->ulPropTag) != PT_UNICODE) return {};
  return {WideValue(*address)};
}

}  // namespace

void CCressingDlg::WriteDistListMember(const SPropValue& members, ULONG index) {
  IMAPISession* session = Session();
  if (!session || !m_memberFile.IsOpen()) return;
  const SBinaryArray& ids = members.Value.MVbin;
  if (PROP_TYPE(members.ulPropTag) != PT_MV_BINARY || !ids.lpbin || index >= ids.cValues) return;
  const MemberLookup member = LookUpMember(session, ids.lpbin[index]);
  if (member.step) NoteReadFailure(member.status, member.step);
  if (member.address.empty()) return;
  const std::string line = MemberLine(member.address);
  if (m_memberFile.Write(line.data(), line.size()) != ERROR_SUCCESS) {
    // A file that lost a line takes no more: its list is not whole.
    NoteReadFailure(S_OK, kMembersFileNotWritten);
    m_memberFile.Close();
  }
}
