// The steps of reading one item that failed: kept while the item is read,
// told to the requester before the item is announced.
#include <string_view>

#include "CressingDlg.h"

namespace {

constexpr char16_t kUnreadableValue[] = u"Fail to get a property value from GetProps";

}  // namespace

void CCressingDlg::NoteReadFailure(HRESULT status, const char16_t* step) {
  for (const ReadFailure& noted : m_readFailures)
    if (std::u16string_view(noted.step) == step) return;
  m_readFailures.push_back({status, step});
}

void CCressingDlg::NoteUnreadableValue(HRESULT status) {
  if (status != S_OK) NoteReadFailure(status, kUnreadableValue);
}

void CCressingDlg::SendReadFailures(const char16_t* loop) {
  // Taken first: a text is sent through SendMessageW, which serves other
  // requests while it waits.
  const std::vector<ReadFailure> failures = std::move(m_readFailures);
  m_readFailures.clear();
  for (const ReadFailure& failure : failures)
    SendErrorText(GetMapiErrorText(failure.status, CString(failure.step) + u" in " + loop + u"."));
}
