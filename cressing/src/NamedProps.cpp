// Named properties of an item: their name and value texts, and the pass
// over one message that stores them among the item's values.
#include "NamedProps.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "CressingDlg.h"
#include "CressingText.h"
#include "ItemValues.h"
#include "mapisupport/InterpretProp.h"
#include "win32/codepage.h"
#include "win32/text.h"

namespace {

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// The string name's text. The buffer is UTF-16 up to its terminator; the
// 8-bit reading stays inside those bytes.
std::u16string StringNameText(LPCWSTR name) {
  const std::size_t units = win32::WideLength(name);
  const auto* bytes = reinterpret_cast<const char*>(name);
  const std::size_t narrow = strnlen(bytes, units * sizeof(WCHAR));
  if (narrow >= units)
    return u"sz: \"" + win32::AnsiToUtf16(std::string_view(bytes, narrow)) + u"\" " + kNameWasAnsiText;
  return u"sz: \"" + std::u16string(name, units) + u"\"";
}

}  // namespace

std::u16string NameIDToText(const MAPINAMEID* name) {
  if (!name) return {};
  if (name->ulKind == MNID_ID) {
    char text[32];
    const auto lid = static_cast<unsigned>(name->Kind.lID);
    std::snprintf(text, sizeof text, "id: 0x%04X=%u", lid, lid);
    return Ascii(text);
  }
  if (name->ulKind == MNID_STRING && name->Kind.lpwstrName) return StringNameText(name->Kind.lpwstrName);
  return {};
}

void CCressingDlg::GetPropNameAndValue(const SPropValue& prop, const MAPINAMEID* name, CString& valueText,
                                       CString& nameText) {
  FormatNamedProp(prop, name, valueText, nameText);
}

void CCressingDlg::FormatNamedProp(const SPropValue& prop, const MAPINAMEID* name, CString& valueText,
                                   CString& nameText) {
  nameText.clear();
  TimeBase base = TimeBase::Utc;
  if (name) {
    nameText = NameIDToText(name);
    // Only a list of entry ids is a member list; any other value under the
    // same name is an ordinary value.
    if (nameText.find(kMembersName) != CString::npos && PROP_TYPE(prop.ulPropTag) == PT_MV_BINARY) {
      m_memberDumpActive = 1;
      m_memberFilePath = CurrentFolderPath(kMembersFileName);
      m_memberFileOpen = m_memberFile.Open(m_memberFilePath, win32::kFileWrite) == ERROR_SUCCESS ? 1 : 0;
      // The list would arrive without its members.
      if (m_memberFileOpen == 0) NoteReadFailure(S_OK, kMembersFileNotCreated);
    }
    // Task start and due dates hold local midnight, not a UTC time.
    if (nameText.find(kTaskStartName) != CString::npos || nameText.find(kTaskDueName) != CString::npos)
      base = TimeBase::Local;
  }
  valueText = PropValueToText(prop, base);
  if (m_memberDumpActive == 1 && m_memberFileOpen == 1 && m_memberFile.IsOpen() &&
      m_memberFile.Close() != ERROR_SUCCESS)
    NoteReadFailure(S_OK, kMembersFileNotWritten);
}

CString CCressingDlg::PropValueToText(const SPropValue& prop, TimeBase base) {
  const ULONG type = PROP_TYPE(prop.ulPropTag);
  if (type & MV_FLAG) {
    const ULONG count = prop.Value.MVi.cValues;
    char head[16];
    std::snprintf(head, sizeof head, "%d: ", static_cast<int>(count));
    CString text = Ascii(head);
    for (ULONG i = 0; i < count; ++i) {
      if (i) text += u"; ";
      text += MVElementToStrings(&prop, i);
      if (m_memberDumpActive == 1) WriteDistListMember(prop, i);
    }
    return text;
  }
  switch (type) {
    case PT_BOOLEAN:
      return prop.Value.b ? u"1" : u"";
    case PT_STRING8:
      return AnsiValue(prop);
    case PT_SYSTIME:
      return NamedTimeToText(prop.Value.ft, base);
    case PT_CLSID:
    case PT_BINARY:
      return {};
    default:
      // The other types read as the support layer writes them.
      return PropValueToStrings(&prop);
  }
}

// The names of the named properties among props, in their order, through
// one GetNamesFromIDs call; none (and a noted failure) when they cannot be
// had.
CCressingDlg::NamesArray CCressingDlg::NamesOfNamedProps(IMAPIProp* message, const SPropValue* props, ULONG count) {
  NamesArray names;
  ULONG namedCount = 0;
  for (ULONG i = 0; i < count; ++i)
    if (PROP_ID(props[i].ulPropTag) >= 0x8000) ++namedCount;
  if (!namedCount) return names;
  LPVOID rawTags = nullptr;
  const SCODE allocated = MAPIAllocateBuffer(static_cast<ULONG>(CbNewSPropTagArray(namedCount)), &rawTags);
  const MapiBufferPtr<SPropTagArray> tags(static_cast<LPSPropTagArray>(rawTags));
  if (FAILED(allocated) || !tags) {
    NoteReadFailure(allocated, u"Fail to get the property names from MAPIAllocateBuffer");
    return names;
  }
  tags->cValues = 0;
  for (ULONG i = 0; i < count; ++i)
    if (PROP_ID(props[i].ulPropTag) >= 0x8000) tags->aulPropTag[tags->cValues++] = props[i].ulPropTag;
  LPSPropTagArray asked = tags.get();
  LPMAPINAMEID* rawNames = nullptr;
  const HRESULT hr = message->GetNamesFromIDs(&asked, nullptr, 0, &names.count, &rawNames);
  names.names.reset(rawNames);
  // Names that do not match the properties one for one would name them
  // wrongly; a property without a name (a null entry) is no failure.
  if (FAILED(hr) || !names.names || names.count != namedCount) {
    NoteReadFailure(hr, u"Fail to get the property names from GetNamesFromIDs");
    names.names.reset();
    names.count = 0;
  }
  return names;
}

void CCressingDlg::ReadNamedValues(IMAPIProp* message, ItemValues& values, StopTest stopTest) {
  // The members file of an earlier list is not this item's, nor are its
  // failures.
  m_memberFilePath.clear();
  m_readFailures.clear();
  if (!message) return;
  ULONG count = 0;
  LPSPropValue rawProps = nullptr;
  const HRESULT hr = message->GetProps(nullptr, MAPI_UNICODE, &count, &rawProps);
  const MapiBufferPtr<SPropValue> props(rawProps);
  if (FAILED(hr) || !props) {
    NoteReadFailure(hr, u"Fail to get the named properties from GetProps");
    return;
  }
  const NamesArray names = NamesOfNamedProps(message, props.get(), count);

  ULONG nextName = 0;
  for (ULONG i = 0; i < count && (stopTest == StopTest::Ignore || m_stopRequested != 1); ++i) {
    const SPropValue& prop = props.get()[i];
    if (PROP_ID(prop.ulPropTag) < 0x8000) continue;
    const MAPINAMEID* name = names.names && nextName < names.count ? names.names.get()[nextName] : nullptr;
    ++nextName;
    CString valueText, nameText;
    m_memberDumpActive = 0;
    GetPropNameAndValue(prop, name, valueText, nameText);
    m_memberDumpActive = 0;
    // Only a value the item keeps matters when it could not be read.
    if (TakeNamedValue(values, nameText, valueText) || nameText.find(kMembersName) != CString::npos)
      NoteUnreadableValue(UnreadableStatus(prop));
  }
}
