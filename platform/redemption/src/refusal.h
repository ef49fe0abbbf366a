// Why a file could not be added as a PST store, in the words of the
// server's error: the file's name and the cause, as the PST reader or the
// system gives it.
#pragma once

#include <filesystem>
#include <string>

#include "win32/types.h"

namespace redemption {

// The file's name as the error texts quote it (cut short when long, so that
// the message's markers stay within its first 511 characters).
std::u16string Quoted(const std::filesystem::path& file);

// The error of a file that the PST provider would not open with hr (an
// empty path is a file that is not there).
std::u16string WhyNotOpened(const std::filesystem::path& file, HRESULT hr);

}  // namespace redemption
