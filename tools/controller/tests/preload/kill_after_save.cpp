// A test tool preloaded into the engines of a run: the importer kills
// itself right after the N-th new document of its database is committed
// (BRACKENFORD_TEST_KILL_AFTER_DOCUMENT=N), between saving a document and
// answering for it. Every other process, and every other statement, runs as
// it would.
#include <dlfcn.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

int Limit() {
  static const int limit = [] {
    const char* n = std::getenv("BRACKENFORD_TEST_KILL_AFTER_DOCUMENT");
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    return n && name == "fennick" ? std::atoi(n) : 0;
  }();
  return limit;
}

int g_documents = 0;

}  // namespace

extern "C" int sqlite3_step(sqlite3_stmt* statement) {
  using Step = int (*)(sqlite3_stmt*);
  static const Step real = reinterpret_cast<Step>(dlsym(RTLD_NEXT, "sqlite3_step"));
  const int rc = real(statement);
  if (Limit() == 0 || rc != SQLITE_DONE) return rc;
  const char* sql = sqlite3_sql(statement);
  if (sql && std::strcmp(sql, "INSERT INTO notes DEFAULT VALUES") == 0) ++g_documents;
  if (sql && std::strcmp(sql, "COMMIT") == 0 && g_documents == Limit()) ::kill(::getpid(), SIGKILL);
  return rc;
}
