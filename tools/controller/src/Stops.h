// The user's requests to stop (Ctrl-C): counted by the signal handler, said
// at once by a thread of the run's own, whatever the road waits on.
#pragma once

#include <atomic>
#include <thread>

#include "Ledger.h"

namespace controller {

// How often the user asked to stop (RequestStop).
std::atomic<int>& StopRequests();

class StopWatch {
 public:
  explicit StopWatch(Ledger& ledger);
  ~StopWatch();
  StopWatch(const StopWatch&) = delete;
  StopWatch& operator=(const StopWatch&) = delete;

  // Whether the user asked to stop; the first time, the run is marked as
  // interrupted and says so.
  bool Asked();

 private:
  void Watch();
  Ledger& ledger_;
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

}  // namespace controller
