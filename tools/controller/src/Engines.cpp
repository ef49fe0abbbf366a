#include "Engines.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "ListFiles.h"
#include "Records.h"

namespace controller {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
constexpr auto kStartLimit = 30s;
constexpr auto kCloseLimit = 30s;
std::mutex g_why;  // an engine's `why`, written by one thread and read by another
}  // namespace

void Engines::Start(const fs::path& run, const fs::path& work) {
  const std::u16string prefix = u"<GUID>brackenford-migrate-" + win32::Utf8ToUtf16(std::to_string(::getpid())) + u"-";
  // Without its guard the run still goes; only a killed controller would
  // then leave its engines running.
  std::string guardError;
  guard_.Start(options_.engineFolder / "brackenford-guard", run / "guard.log", &guardError);
  for (Engine* engine : {&tallowby, &cressing, &fennick}) {
    SpawnOptions spawn;
    spawn.workingFolder = engine == &cressing ? work : run;  // Cressing writes the items' files where it runs
    spawn.environment = {{"TMPDIR", run.string() + "/"}};    // the list and input files of this run
    spawn.standardError = engine->log = run / (std::string(engine->name) + ".log");
    spawn.ownProcessGroup = true;
    // The guard knows the engine before its window is up: a controller
    // killed meanwhile leaves none running.
    const std::u16string title = prefix + win32::Utf8ToUtf16(engine->name);
    std::string error;
    guard_.Engine(engine->name, 0, title);  // about to start: found by its title should the run end now
    engine->process = EngineProcess::Start(options_.engineFolder / engine->name, {U8(title)}, spawn, &error);
    if (!engine->process) {
      guard_.Engine(engine->name, -1, title);  // nothing to look for
      throw Blocked{error};
    }
    guard_.Engine(engine->name, engine->process->Pid(), title);
    engine->window = WaitForWindow(title, kStartLimit, &*engine->process);
    if (!engine->window) {
      const auto status = engine->process->WaitForExit(std::chrono::milliseconds(0));
      throw Blocked{std::string(engine->label) +
                    (status ? " ended before it showed its window (status " + std::to_string(*status) + ")"
                            : " showed no window titled " + U8(title))};
    }
    guard_.Window(engine->name, engine->window);
  }
}

SendResult Engines::Call(Engine& engine, const std::function<SendResult()>& send) {
  if (engine.gone) return {};
  watchdog_.Enter(engine.process->Pid(), engine.name);
  const SendResult result = send();
  watchdog_.Leave();
  for (const ShownBox& box : ReadMessageBoxes(engine.log, &engine.logOffset))
    ledger_.Message(engine.name, "message box", win32::Utf8ToUtf16(box.text));
  if (result.delivered) return result;
  const bool killed = watchdog_.TakeKilled(engine.name);
  std::string why;
  if (killed && StopRequests().load() >= 2) {
    stops_.Asked();
    why = std::string(engine.label) + " was stopped at once at the user's request";
    ledger_.Notice("brackenford migrate: stopped " + std::string(engine.label) + " at once");
  } else if (killed) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", static_cast<double>(options_.answerLimit.count()) / 1000);
    why = std::string(engine.label) + " did not answer within " + limit + " s and was stopped";
  } else {
    const auto status = engine.process->WaitForExit(5s);
    why = std::string(engine.label) + " ended unexpectedly" +
          (status ? " (status " + std::to_string(*status) + ")" : std::string());
  }
  ledger_.Problem(why);
  {
    std::lock_guard lock(g_why);
    engine.why = std::move(why);
  }
  engine.gone = true;
  // The exporter's thread may wait for room in the queue.
  if (onGone_) onGone_();
  return result;
}

std::string Engines::GoneReason(const Engine& engine) {
  std::lock_guard lock(g_why);
  return engine.why.empty() ? std::string(engine.label) + " is gone" : engine.why;
}

void Engines::Close() {
  for (Engine* engine : {&cressing, &fennick, &tallowby}) {
    if (!engine->process || !engine->window) continue;
    if (engine->gone) {
      engine->process->WaitForExit(5s);
      continue;
    }
    const auto status = engine->process->Close(engine->window, kCloseLimit);
    for (const ShownBox& box : ReadMessageBoxes(engine->log, &engine->logOffset))
      ledger_.Message(engine->name, "message box", win32::Utf8ToUtf16(box.text));
    // Every item has been answered by now: what costs nothing shows in the
    // profile check that follows.
    if (!status)
      ledger_.Warning(std::string(engine->label) + " did not end when closed and was stopped");
    else if (*status != 0)
      ledger_.Warning(std::string(engine->label) + " ended with status " + std::to_string(*status));
  }
}

}  // namespace controller
