// The ANSI code page that Windows gives a system locale, for a locale named
// the POSIX way.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "win32/codepage.h"

namespace win32 {
namespace {

// Windows' ANSI code page of a language, in a territory or script where that
// matters; the first row that fits wins, so the narrower rows come first.
// Languages of no row, C and POSIX take 1252.
struct LocaleCodePage {
  std::string_view language;
  std::string_view territory;  // empty: any
  std::string_view script;     // empty: any
  UINT codePage;
};
constexpr LocaleCodePage kLocaleCodePages[] = {
    // East Asian double-byte pages, and Thai.
    {"ja", "", "", 932},
    {"zh", "TW", "", 950},
    {"zh", "HK", "", 950},
    {"zh", "MO", "", 950},
    {"zh", "", "Hant", 950},
    {"zh", "", "", 936},
    {"ko", "", "", 949},
    {"th", "", "", 874},
    // Central European (Latin 2).
    {"cs", "", "", 1250},
    {"hu", "", "", 1250},
    {"pl", "", "", 1250},
    {"ro", "", "", 1250},
    {"hr", "", "", 1250},
    {"sk", "", "", 1250},
    {"sl", "", "", 1250},
    {"sq", "", "", 1250},
    {"bs", "", "Cyrl", 1251},
    {"bs", "", "", 1250},
    {"sr", "", "Latn", 1250},
    {"tk", "", "", 1250},
    // Cyrillic.
    {"sr", "", "", 1251},
    {"ru", "", "", 1251},
    {"uk", "", "", 1251},
    {"be", "", "", 1251},
    {"bg", "", "", 1251},
    {"mk", "", "", 1251},
    {"kk", "", "", 1251},
    {"ky", "", "", 1251},
    {"tt", "", "", 1251},
    {"mn", "", "", 1251},
    {"az", "", "Cyrl", 1251},
    {"uz", "", "Cyrl", 1251},
    // Greek, Turkish, Hebrew, Arabic, Baltic, Vietnamese.
    {"el", "", "", 1253},
    {"tr", "", "", 1254},
    {"az", "", "", 1254},
    {"uz", "", "", 1254},
    {"he", "", "", 1255},
    {"iw", "", "", 1255},
    {"ar", "", "", 1256},
    {"fa", "", "", 1256},
    {"ur", "", "", 1256},
    {"lt", "", "", 1257},
    {"lv", "", "", 1257},
    {"et", "", "", 1257},
    {"vi", "", "", 1258},
};

// The parts of a locale name that choose the code page.
struct LocaleParts {
  std::string language, territory, script;
};

std::string Cased(std::string_view text, bool firstUpper, bool restUpper) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    out[i] = static_cast<char>((i == 0 ? firstUpper : restUpper) ? std::toupper(c) : std::tolower(c));
  }
  return out;
}

// language[_Script][_TERRITORY][.codeset][@modifier], with "_" or "-"
// between the parts; the modifiers "latin" and "cyrillic" name the script.
LocaleParts Split(std::string_view name) {
  LocaleParts parts;
  const std::size_t at = name.find('@');
  const std::string_view modifier = at == std::string_view::npos ? "" : name.substr(at + 1);
  name = name.substr(0, std::min(name.find('.'), at));
  for (bool first = true; !name.empty(); first = false) {
    const std::size_t end = name.find_first_of("_-");
    const std::string_view part = name.substr(0, end);
    if (first)
      parts.language = Cased(part, false, false);
    else if (part.size() == 4)
      parts.script = Cased(part, true, false);
    else if (parts.territory.empty())
      parts.territory = Cased(part, true, true);
    name = end == std::string_view::npos ? "" : name.substr(end + 1);
  }
  if (modifier == "latin") parts.script = "Latn";
  if (modifier == "cyrillic") parts.script = "Cyrl";
  return parts;
}

}  // namespace

UINT AnsiCodePageOfLocale(std::string_view locale) {
  const LocaleParts parts = Split(locale);
  for (const LocaleCodePage& row : kLocaleCodePages)
    if (row.language == parts.language && (row.territory.empty() || row.territory == parts.territory) &&
        (row.script.empty() || row.script == parts.script))
      return row.codePage;
  return CP_WINDOWS_1252;
}

std::string UserLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* value = std::getenv(variable); value && *value) return value;
  return {};
}

}  // namespace win32
