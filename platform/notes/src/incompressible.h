// Content that deflate cannot shrink, told without running deflate: the
// bytes no match can cover are coded as literals, and no prefix code puts
// literals in fewer bits than their entropy.
#pragma once

#include <cstddef>
#include <string_view>

namespace notes_internal {

// Whether deflate (zlib at any level with its default memLevel of 8) surely
// makes `part` (at most 16,384 bytes, a stream of its own) into at least
// `least` bytes. False when that cannot be shown, not that it shrinks.
bool SurelyDeflatesToAtLeast(std::string_view part, std::size_t least);

}  // namespace notes_internal
