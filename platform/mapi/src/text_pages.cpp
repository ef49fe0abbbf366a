#include "mapi/text_pages.h"

#include "pst/pst_codepage.h"

namespace mapi {

std::optional<UINT> DeclaredCodePage(std::optional<std::uint32_t> messageCodePage,
                                     std::optional<std::uint32_t> localeId, std::optional<std::uint32_t> internetCpid) {
  // 0 is no code page: what the item declares, if anything, comes back.
  const UINT page = pst::ItemCodePage({messageCodePage, localeId, internetCpid}, 0);
  return page ? std::optional<UINT>(page) : std::nullopt;
}

}  // namespace mapi
