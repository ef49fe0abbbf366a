/*
 * Helpers shared by the stream code. CopyStream moves up to cb bytes from one IStream to another
 * through a 64 KiB heap buffer and reports how much was read and written, even when it stops
 * early. TaskMemString copies a UTF-16 string, NUL included, into COM task memory so it can be
 * handed out through an interface.
 */
#include <algorithm>
#include <cstring>
#include <memory>

#include "com/com.h"
#include "com/stream.h"

namespace com {

HRESULT CopyStream(IStream* src, IStream* dst, ULONGLONG cb, ULONGLONG* read, ULONGLONG* written) {
  if (!src || !dst) return STG_E_INVALIDPOINTER;
  // Every byte is read before it is written: the buffer is not zeroed first.
  constexpr ULONG kBufferBytes = 64 * 1024;
  const std::unique_ptr<BYTE[]> buf = std::make_unique_for_overwrite<BYTE[]>(kBufferBytes);
  ULONGLONG totalRead = 0, totalWritten = 0;
  HRESULT hr = S_OK;
  // The loop ends at cb, at a failed read, or at a read of zero bytes, which is the source's end.
  // A short read just loops for more.
  while (totalRead < cb) {
    ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(kBufferBytes, cb - totalRead));
    ULONG got = 0;
    hr = src->Read(buf.get(), want, &got);
    if (FAILED(hr) || got == 0) break;
    totalRead += got;
    ULONG put = 0;
    hr = dst->Write(buf.get(), got, &put);
    totalWritten += put;
    if (FAILED(hr)) break;
    // A destination that takes fewer bytes than it was given is reported as a full medium.
    // totalRead then exceeds totalWritten by the difference.
    if (put != got) {
      hr = STG_E_MEDIUMFULL;
      break;
    }
  }
  // Both counts are filled on failure too, so a caller sees how far the copy got.
  if (read) *read = totalRead;
  if (written) *written = totalWritten;
  // Success codes such as S_FALSE from the last Read are folded into S_OK.
  return FAILED(hr) ? hr : S_OK;
}

LPOLESTR TaskMemString(const std::u16string& s) {
  // The size includes the terminating NUL, which the memcpy copies along. The caller frees the
  // result with CoTaskMemFree; nullptr means the allocation failed.
  auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(WCHAR)));
  if (!p) return nullptr;
  std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
  return p;
}

}  // namespace com
