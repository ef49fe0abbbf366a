// nsfdump: prints a Notes database's folders, documents, items and attachments.
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "notes/lnerror.h"
#include "nsfdump/dump.h"
#include "win32/machine.h"

namespace fs = std::filesystem;

namespace {

// Printed for --help and -h. The exit statuses it lists are the values of kFailed and kUsageStatus
// below, so a change to one must be matched in the other.
constexpr const char* kUsage =
    "usage: nsfdump [--json] [--machine DIR] FILE\n"
    "       nsfdump -V | --version\n"
    "\n"
    "Prints a Notes database (.nsf) or template (.ntf): its title, its folders with\n"
    "their documents, its views, and every document with its items in order (type,\n"
    "flags, values) and its attachments (name, size, SHA-256).\n"
    "\n"
    "  --json         print JSON for scripts instead of text\n"
    "  --machine DIR  the machine root (else $BRACKENFORD_MACHINE, else\n"
    "                 ~/.local/share/brackenford/machine)\n"
    "  -h, --help     show this help\n"
    "  -V, --version  print the version\n"
    "\n"
    "A FILE that does not exist as given and names no folder is looked up in the\n"
    "machine's Notes data folder (notes/). \"--\" ends the options.\n"
    "\n"
    "Exit status: 0 printed; 1 FILE cannot be read as a Notes database (it does not\n"
    "exist, is not one or is damaged) or the output cannot be written; 2 bad\n"
    "arguments.\n";

// Returned for a FILE that cannot be opened or dumped and for output that cannot be written. main
// also returns it for any exception that escapes Run.
constexpr int kFailed = 1;
constexpr int kUsageStatus = 2;

// Writes the message to stderr after the program's name and hands back the status, so callers can
// write `return Fail(...)` in one step.
int Fail(const std::string& message) {
  std::cerr << "nsfdump: " << message << "\n";
  return kFailed;
}

// Adds a pointer to --help and returns 2, the status the help text gives for bad arguments. Stdout
// stays empty.
int UsageError(const std::string& message) {
  std::cerr << "nsfdump: " << message << "\n"
            << "Run 'nsfdump --help' for the options.\n";
  return kUsageStatus;
}

// Filled in by Parse. files gathers every non-option argument, so zero names or several names are
// both caught by one size check at the end of Parse.
struct Options {
  nsfdump::Format format = nsfdump::Format::kText;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
};

// The options that take no value.
struct Switch {
  const char* name;
  const char* letter;  // its one-letter form, or nullptr
  // Each table entry is a captureless lambda, which converts to this plain function pointer. That
  // is what lets kSwitches be constexpr.
  void (*set)(Options&);
};
// Found by long or one-letter name. --machine is absent because it takes a value and has its own
// branch in Parse.
constexpr Switch kSwitches[] = {
    {"--json", nullptr, [](Options& o) { o.format = nsfdump::Format::kJson; }},
    {"--help", "-h", [](Options& o) { o.help = true; }},
    {"--version", "-V", [](Options& o) { o.version = true; }},
};

// An error text, or nothing when the arguments are sound. The first
// --help or --version ends the reading.
std::optional<std::string> Parse(const std::vector<std::string>& args, Options& o) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and anything not starting with "-" is a file name, and after "--" every argument
    // is one. For example, `-- -mail.ntf` yields the FILE "-mail.ntf".
    if (optionsEnded || a == "-" || a.rfind("-", 0) != 0) {
      o.files.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" stands for "--name value".
    const std::size_t eq = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    // With no '=', eq is npos and substr keeps the whole argument. Only arguments starting with
    // "--" are split, so "-V=1" stays whole and is reported as an unknown option.
    const std::string name = a.substr(0, eq);
    if (name == "--machine") {
      // The folder comes from after '=' or from the next argument, which ++i consumes.
      // "--machine=", "--machine ''" and a trailing "--machine" all leave dir empty.
      const std::string dir = eq != std::string::npos ? a.substr(eq + 1) : i + 1 < args.size() ? args[++i] : "";
      if (dir.empty()) return "--machine needs a folder";
      // Applied at once while parsing, so the root is in place before Locate looks in the Notes
      // data folder.
      win32::SetMachineRoot(dir);
      continue;
    }
    const Switch* known = nullptr;
    // The last matching entry wins. For example, "-V" matches the --version entry through its
    // letter.
    for (const Switch& s : kSwitches)
      if (name == s.name || (s.letter && name == s.letter)) known = &s;
    if (!known) return "unknown option '" + a + "'";
    // Checked only after the lookup, so "--bogus=1" is reported as unknown rather than as taking
    // no value.
    if (eq != std::string::npos) return name + " takes no value";
    known->set(o);
    // Stops reading at the first help or version switch. That is why "-V --bogus" prints the
    // version and "--json -h x.nsf" shows help without FILE being checked.
    if (o.help || o.version) return std::nullopt;
  }
  // Counts names given after "--" as well, so "x.nsf -- --json" gives two and is refused.
  if (o.files.size() != 1) return "give one FILE";
  // An empty argument such as '' arrives here as a file name and is refused before Locate sees it.
  if (o.files[0].empty()) return "FILE is an empty name";
  return std::nullopt;
}

// A name that exists as given, or that contains '/', is used as is. Only a bare name that does not
// exist here is tried in NotesFolder(). If that also fails, the original name is returned, so the
// open error shows what the user typed. The error_code overloads keep exists from throwing.
fs::path Locate(const std::string& name) {
  std::error_code ec;
  if (fs::exists(name, ec) || name.find('/') != std::string::npos) return name;
  const fs::path inData = win32::NotesFolder() / name;
  return fs::exists(inData, ec) ? inData : fs::path(name);
}

int Run(const std::vector<std::string>& args) {
  Options o;
  if (auto error = Parse(args, o)) return UsageError(*error);
  if (o.help) {
    std::cout << kUsage;
    return 0;
  }
  if (o.version) {
    std::cout << "nsfdump " BRACKENFORD_VERSION "\n";
    return 0;
  }

  const fs::path file = Locate(o.files[0]);
  notes::NsfReader reader;
  // A nonzero LNSTATUS means failure. Its message text, such as "does not exist", follows the path
  // in the error line.
  if (LNSTATUS s = reader.Open(file)) {
    char text[512];
    LNGetErrorMessageText(s, text, sizeof text);
    return Fail(file.string() + ": " + text);
  }
  std::string error;
  // A write that fails stops the dump at once, while errno still tells why.
  std::cout.exceptions(std::ios::badbit);
  try {
    // Dump reports problems with the database through error and returns false. Failed writes
    // instead arrive as the exception caught below.
    if (!nsfdump::Dump(reader, o.format, std::cout, &error)) return Fail(file.string() + ": " + error);
    // Flushing inside the try makes a failing final buffered write throw here rather than be lost
    // at exit. Writing to /dev/full takes this path in both formats.
    std::cout.flush();
  } catch (const std::ios_base::failure&) {
    // errno is copied before anything else runs. If it is zero, the generic text is used instead
    // of strerror(0).
    const int why = errno;
    std::cout.clear();
    return Fail(std::string("cannot write the output: ") + (why ? std::strerror(why) : "write error"));
  }
  return 0;
}

}  // namespace

// Any std::exception that escapes Run becomes exit status 1, with its message printed the same way
// as other failures.
int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
