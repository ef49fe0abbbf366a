// The classes this server makes, each holding its first reference, and what
// the Stream offers the Message beside IStream.
#pragma once

#include "cdo/gmime_holder.h"
#include "com/com.h"

namespace cdo {

ComPtr<IUnknown> NewStream();
ComPtr<IUnknown> NewMessage();

// The Stream's content as the bytes a read from its start to its end would
// give, without copying them: a loaded file is parsed where it lies.
struct ILoadedBytes : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIid = {0x3f0c9a52, 0x71d4, 0x4b8e, {0xa6, 0x1d, 0x58, 0x2e, 0x9c, 0x07, 0xb3, 0x4a}};
  // A new reference to the whole content, the position then at its end as
  // after such a read; null when the content is not held as loaded bytes
  // (it is then read through IStream).
  virtual GByteArray* STDMETHODCALLTYPE ReadAllBytes() = 0;

 protected:
  ~ILoadedBytes() = default;
};

}  // namespace cdo
