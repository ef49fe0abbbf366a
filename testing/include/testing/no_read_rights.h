// Programs run as a user whom a file of mode 000 stops, also when the tests
// run as root (who reads every file).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

// The shell prefix under which `locked`, a file of this user with mode 000,
// cannot be read: none for a user other than root; for root, a user
// namespace in which it is "nobody" yet still owns its own files, the
// machine root among them (unshare -U); nullopt where neither stops the
// read.
std::optional<std::string> WithoutReadRights(const std::filesystem::path& locked);

}  // namespace testing_support
