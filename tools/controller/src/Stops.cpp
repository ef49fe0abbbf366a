#include "Stops.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "controller/Migration.h"

namespace controller {

namespace {

// Each request to stop also writes a byte here, so that the watch says so
// at once.
int g_stopPipe[2] = {-1, -1};
[[maybe_unused]] const bool g_stopPipeMade = ::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) == 0;

void DrainPipe() {
  char drained[64];
  while (g_stopPipe[0] >= 0 && ::read(g_stopPipe[0], drained, sizeof drained) > 0) {
  }
}

}  // namespace

std::atomic<int>& StopRequests() {
  static std::atomic<int> stops{0};
  return stops;
}

void RequestStop() {
  StopRequests().fetch_add(1);
  if (g_stopPipe[1] >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(g_stopPipe[1], "s", 1);
  }
}

StopWatch::StopWatch(Ledger& ledger) : ledger_(ledger) {
  DrainPipe();  // requests before the run are counted, not said twice
  thread_ = std::thread([this] { Watch(); });
}

StopWatch::~StopWatch() {
  done_ = true;
  if (thread_.joinable()) thread_.join();
}

bool StopWatch::Asked() {
  if (StopRequests().load() == 0) return false;
  ledger_.Interrupted();
  return true;
}

void StopWatch::Watch() {
  while (!done_) {
    pollfd p{g_stopPipe[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    DrainPipe();
    Asked();
  }
}

}  // namespace controller
