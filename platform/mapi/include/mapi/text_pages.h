// The code page an item declares for its 8-bit text, as the PST provider
// reads it: for a program that checks an ANSI file's declarations against
// the page its undeclared text (folder names) is read in.
#pragma once

#include <cstdint>
#include <optional>

#include "win32/types.h"

namespace mapi {

// PR_MESSAGE_CODEPAGE, else the ANSI code page of PR_MESSAGE_LOCALE_ID,
// else that of PR_INTERNET_CPID; nothing when the item declares none that
// this machine converts.
std::optional<UINT> DeclaredCodePage(std::optional<std::uint32_t> messageCodePage,
                                     std::optional<std::uint32_t> localeId, std::optional<std::uint32_t> internetCpid);

}  // namespace mapi
