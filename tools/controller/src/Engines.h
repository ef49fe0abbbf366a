// The three engine programs of a run: started with "<GUID>" titles in the
// run's folder, each request to one made under the watchdog (with the
// message boxes it showed collected, and an engine that died or fell silent
// named), and closed at the end.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Guard.h"
#include "Ledger.h"
#include "Stops.h"
#include "Watchdog.h"
#include "controller/Migration.h"
#include "controller/Requester.h"

namespace controller {

// Why the road cannot go on.
struct Blocked {
  std::string what;
};

// One engine program of the run.
struct Engine {
  Engine(const char* engineName, const char* engineLabel) : name(engineName), label(engineLabel) {}
  const char* name;   // its program, log and process
  const char* label;  // in texts for people
  std::optional<EngineProcess> process;
  HWND window = nullptr;
  std::filesystem::path log;  // its standard error
  std::uintmax_t logOffset = 0;
  std::atomic<bool> gone = false;  // died, or killed for its silence
  std::string why;                 // what became of it, set before gone
};

class Engines {
 public:
  Engines(const MigrateOptions& options, Ledger& ledger, StopWatch& stops, Guard& guard)
      : options_(options),
        ledger_(ledger),
        stops_(stops),
        guard_(guard),
        watchdog_(options.answerLimit, &StopRequests()) {}

  Engine tallowby{"tallowby", "Tallowby"};
  Engine cressing{"cressing", "Cressing"};
  Engine fennick{"fennick", "Fennick"};

  // Starts the three with `run` as their temporary folder, Cressing working
  // in `work`; throws Blocked when one cannot start.
  void Start(const std::filesystem::path& run, const std::filesystem::path& work);
  // A request to an engine, under the watchdog; what it showed is noted.
  // An engine that died or was stopped is named, and `onGone` told.
  SendResult Call(Engine& engine, const std::function<SendResult()>& send);
  void SetOnGone(std::function<void()> onGone) { onGone_ = std::move(onGone); }
  // The engine waited on called back: it lives.
  void Touch() { watchdog_.Touch(); }
  // The calling thread waits on none of the engines (on the queue), so
  // that an engine waiting on it is not counted as silent.
  void Enter(const std::string& what) { watchdog_.Enter(0, what); }
  void Leave() { watchdog_.Leave(); }
  std::string GoneReason(const Engine& engine);
  // Closes those still running (Cressing first, Tallowby last, which
  // deletes its profile); what did not end well is a warning.
  void Close();

 private:
  const MigrateOptions& options_;
  Ledger& ledger_;
  StopWatch& stops_;
  Guard& guard_;
  Watchdog watchdog_;
  std::function<void()> onGone_;
};

}  // namespace controller
