#include "testing/no_read_rights.h"

#include <unistd.h>

#include <cstdlib>

namespace testing_support {

std::optional<std::string> WithoutReadRights(const std::filesystem::path& locked) {
  if (::access(locked.c_str(), R_OK) != 0) return std::string();
  const std::string prefix = "unshare -U --map-user=65534 --map-group=65534 ";
  const std::string check = prefix + "sh -c \"test ! -r '" + locked.string() + "'\" >/dev/null 2>&1";
  if (std::system(check.c_str()) == 0) return prefix;
  return std::nullopt;
}

}  // namespace testing_support
