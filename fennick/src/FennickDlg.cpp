/*
 * A dialog that serves requests sent to it as WM_COPYDATA. Each request code carries a fixed-size
 * record, which is checked, copied out and turned into an engine call: set the mail file folder,
 * create an NSF, create a folder or insert an item. Engine calls run under Guarded, which turns
 * any exception into a 0 result and a Notes status into the engine's error text. A failure answers
 * the sender with a CD_NOTES_ERROR message that holds that text or a fixed fallback, and a created
 * folder is answered with CD_FOLDER_NAME. Each handler clears the error text first, so an earlier
 * request's text is not reported.
 */
#include "FennickDlg.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "ItemTextRecord.h"
#include "win32/text.h"
#include "win32/window.h"

namespace {

const engine::AboutText kAbout = {u"&About Fennick...", u"About Fennick", u"Fennick Version 1.0"};

// The record's name is appended to this when a request has the wrong size or no data.
constexpr char16_t kSizeMismatch[] = u"Size of data structure didnt match, ";
// For a failure that left no error text.
constexpr char16_t kNsfFailed[] = u"The NSF file could not be created";
constexpr char16_t kFolderFailed[] = u"The folder could not be created";
constexpr char16_t kItemFailed[] = u"The item could not be inserted";

// An incoming text field: up to its terminator, else its whole capacity.
template <std::size_t N>
CString FieldText(const WCHAR (&field)[N], std::size_t limit = N) {
  // Never reads past N units, even when the caller passes a larger limit.
  return CString(win32::WideField(field, std::min(limit, N)));
}

// An outgoing text field, cut so that its terminator fits.
template <std::size_t N>
void CopyToField(WCHAR (&field)[N], std::u16string_view text) {
  // At most N-1 units are kept and the rest is zero-filled, so the field always ends in a
  // terminator and a longer text is cut.
  const std::size_t n = std::min(text.size(), N - 1);
  std::copy_n(text.data(), n, field);
  std::fill(field + n, field + N, u'\0');
}

HWND SenderOf(CWnd* pWnd) { return pWnd ? pWnd->GetSafeHwnd() : nullptr; }

}  // namespace

LRESULT SendCopyData(HWND window, DWORD code, const void* data, DWORD size) {
  // With no reply window (a null sender), nothing is sent and 0 is returned.
  if (!window) return 0;
  // SendMessageW waits for the receiver, so the data only needs to live for this call.
  COPYDATASTRUCT cds{code, size, const_cast<void*>(data)};
  return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

void SendErrorReply(HWND window, const CString& text) {
  NotesErrorReply reply;
  CopyToField(reply.text, text);
  SendCopyData(window, CD_NOTES_ERROR, &reply, sizeof reply);
}

BEGIN_MESSAGE_MAP(CFennickDlg, engine::CEngineDlg)
ON_WM_COPYDATA()
END_MESSAGE_MAP()

CFennickDlg::CFennickDlg(CWnd* pParent) : engine::CEngineDlg(kAbout, u"", pParent) {}

// The dialog has no controls.
void CFennickDlg::DoDataExchange(CDataExchange*) {}

// Each record must come whole: a request of another size is refused.
BOOL CFennickDlg::OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct) {
  if (!pCopyDataStruct) return CDialog::OnCopyData(pWnd, pCopyDataStruct);
  const COPYDATASTRUCT& cds = *pCopyDataStruct;
  const HWND requester = SenderOf(pWnd);
  const auto sizeMatches = [&](DWORD size, const char16_t* recordName) {
    if (cds.cbData == size && cds.lpData) return true;
    SendErrorReply(requester, kSizeMismatch + CString(recordName));
    return false;
  };
  switch (static_cast<DWORD>(cds.dwData)) {
    case CD_SET_MAILFILE_DIR:
      // This request bypasses sizeMatches: a wrong size is ignored without an error reply, and the
      // default handler still runs.
      if (cds.cbData == sizeof(MailFileDirRecord) && cds.lpData) {
        const auto record = win32::ReadRecord<MailFileDirRecord>(cds);
        // The folder text is cut to kMailFileDirUnits - 1 units.
        m_engine.SetMailFileDir(FieldText(record.folder, kMailFileDirUnits - 1));
      }
      return CDialog::OnCopyData(pWnd, pCopyDataStruct);
    case CD_CREATE_NSF:
      if (!sizeMatches(sizeof(CREATE_FILE_INFO), u"CREATE_FILE_INFO")) return FALSE;
      return OnCreateNsf(requester, win32::ReadRecord<CREATE_FILE_INFO>(cds));
    case CD_CREATE_FOLDER: {
      if (!sizeMatches(sizeof(CREATE_FOLDER_INFO), u"CREATE_FOLDER_INFO")) return FALSE;
      // The folder and item records are copied onto the heap before they are handled.
      const auto info = win32::ReadRecordOnHeap<CREATE_FOLDER_INFO>(cds);
      return OnCreateFolder(requester, *info);
    }
    case CD_INSERT_ITEM: {
      if (!sizeMatches(sizeof(MIME_FILE_INFO), u"MIME_FILE_INFO")) return FALSE;
      const auto info = win32::ReadRecordOnHeap<MIME_FILE_INFO>(cds);
      return OnInsertItem(requester, *info);
    }
    default:
      return CDialog::OnCopyData(pWnd, pCopyDataStruct);
  }
}

BOOL CFennickDlg::OnCreateNsf(HWND requester, const CREATE_FILE_INFO& info) {
  m_engine.ClearErrorText();
  const CString targetFolder = FieldText(info.targetFolder);
  const CString databaseName = FieldText(info.databaseName);
  // A nonzero result from CreateNsf counts as success; an exception counts as failure.
  if (Guarded([&] { return m_engine.CreateNsf(targetFolder, databaseName); })) return TRUE;
  ReplyFailure(requester, kNsfFailed);
  return FALSE;
}

BOOL CFennickDlg::OnCreateFolder(HWND requester, const CREATE_FOLDER_INFO& info) {
  m_engine.ClearErrorText();
  CString path = FieldText(info.folderPath);
  if (!Guarded([&] { return m_engine.CreateNotesFolder(path); })) {
    ReplyFailure(requester, kFolderFailed);
    return FALSE;
  }
  // The reply carries path as it stands after the CreateNotesFolder call, cut to fit folderPath.
  const auto reply = std::make_unique<FolderNameReply>();
  CopyToField(reply->folderPath, path);
  SendCopyData(requester, CD_FOLDER_NAME, reply.get(), sizeof *reply);
  return TRUE;
}

// Reads the item text, opens the folder, builds the document in it and
// closes the folder. A Notes failure of the document itself still answers
// 1, with its error text.
BOOL CFennickDlg::OnInsertItem(HWND requester, const MIME_FILE_INFO& info) {
  m_engine.ClearErrorText();
  const CString emlFile = FieldText(info.emlFile);
  const CString itemTextFile = FieldText(info.itemTextFile);
  const CString attachmentList = FieldText(info.attachmentList);
  const CString folderPath = FieldText(info.folderPath);
  // The members file path is set before the build, so the group builder finds it in
  // m_membersFilePath.
  m_engine.SetMembersFilePath(FieldText(info.membersFile));

  ItemBlock block{emlFile, ItemTextRecord{}, info.plainBody, attachmentList};
  // The item text is read before the folder opens; a file that cannot be read gives an unknown
  // type and empty texts.
  ReadItemTextFile(itemTextFile, block.record);
  if (!Guarded([&] { return m_engine.OpenNotesFolder(folderPath); })) {
    ReplyFailure(requester, kItemFailed);
    return FALSE;
  }
  // block is moved into the engine and is not used afterwards.
  const std::int32_t result = Guarded([&] { return m_engine.InsertItemDocument(std::move(block)); });
  try {
    // The folder is closed whatever the insert gave, and a failure to close is swallowed so that
    // it cannot replace the insert's result.
    m_engine.CloseNotesFolder();
  } catch (...) {
  }
  if (result == kDocumentInserted) return TRUE;
  ReplyFailure(requester, kItemFailed);
  // kDocumentNotesFailure still sends the error reply but returns TRUE; any other result that is
  // not kDocumentInserted, including Guarded's 0, returns FALSE.
  return result == kDocumentNotesFailure ? TRUE : FALSE;
}

template <class Step>
std::int32_t CFennickDlg::Guarded(Step step) {
  try {
    // Exceptions of every type are caught. Only an LNSTATUS leaves error text; the others fall
    // through to ReplyFailure's fallback.
    return step();
  } catch (LNSTATUS status) {
    m_engine.SetNotesErrorText(status);
  } catch (...) {
  }
  return 0;
}

void CFennickDlg::ReplyFailure(HWND requester, const char16_t* fallback) {
  // The fallback is used only when nothing has set error text since the handler cleared it.
  if (m_engine.GetErrorText().empty()) m_engine.SetErrorText(fallback, 0);
  SendErrorReply(requester, m_engine.GetErrorText());
}
