/*
 * Keeps one simulated instrument model for the whole process and builds it on first use from the
 * startup scenario. That scenario is the built-in defaults, overlaid by the file named in
 * USB2SIM_SCENARIO or else by usb2sim.ini beside this module. SimModel and ReplaceModel take no
 * lock themselves; the entry points hold SimMutex around their use of the model. A gate lets tests
 * hold real-pace sleeps and count them. A relaxed atomic total gathers CPU time spent modelling.
 */
#include "sim/Simulator.h"
#include "sim/Instrument.h"

#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace usb2sim {

namespace {

// Function-local static, so the pointer exists before first use; it stays empty until SimModel or
// ReplaceModel fills it.
std::unique_ptr<Model>& Instance() {
  static std::unique_ptr<Model> model;
  return model;
}

// Folder of this module (libusb2.so), found from one of its own symbols.
std::filesystem::path ModuleFolder() {
  Dl_info info{};
  // dladdr on the address of a function in this module yields the path of the shared object that
  // contains it. On failure an empty path is returned, and StartupScenario then skips the ini
  // lookup.
  if (dladdr(reinterpret_cast<void*>(&SimMutex), &info) == 0 || !info.dli_fname) return {};
  return std::filesystem::absolute(info.dli_fname).parent_path();
}

}  // namespace

std::mutex& SimMutex() {
  static std::mutex mutex;
  return mutex;
}

Model& SimModel() {
  auto& model = Instance();
  // Built lazily, so the scenario file is read at the first call into the model, not when the
  // library loads.
  if (!model) model = std::make_unique<Model>(StartupScenario());
  return *model;
}

// Destroys the old model, so any reference obtained earlier from SimModel no longer refers to a
// live object.
void ReplaceModel(const Scenario& scenario) { Instance() = std::make_unique<Model>(scenario); }

bool ReadScenarioText(const std::string& text, const std::string& source, Scenario& out,
                      std::vector<std::string>& messages) {
  // Remembers the current size so that only the messages added by this parse are echoed to stderr,
  // not ones already in the caller's list.
  const size_t before = messages.size();
  const bool ok = ParseScenario(text, source, out, messages);
  for (size_t i = before; i < messages.size(); ++i) std::cerr << "usb2sim: " << messages[i] << '\n';
  return ok;
}

bool ReadScenarioFile(const std::string& path, Scenario& out, std::vector<std::string>& messages) {
  std::ifstream in(path, std::ios::binary);
  // An unreadable file leaves out untouched, so every setting keeps the value it had before.
  if (!in) {
    messages.push_back(path + ": cannot be read, built-in default used");
    std::cerr << "usb2sim: " << messages.back() << '\n';
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ReadScenarioText(text.str(), path, out, messages);
}

Scenario StartupScenario() {
  Scenario scenario = DefaultScenario();
  std::vector<std::string> messages;
  // A non-empty variable wins outright: even if its file cannot be read, the ini beside the module
  // is not consulted.
  if (const char* env = std::getenv("USB2SIM_SCENARIO"); env && *env) {
    ReadScenarioFile(env, scenario, messages);
    return scenario;
  }
  const std::filesystem::path folder = ModuleFolder();
  if (!folder.empty()) {
    const std::filesystem::path file = folder / "usb2sim.ini";
    std::error_code ec;
    // The error_code overload turns a filesystem error into "absent" instead of throwing. A
    // missing ini is silent and adds no message.
    if (std::filesystem::exists(file, ec)) ReadScenarioFile(file.string(), scenario, messages);
  }
  return scenario;
}

namespace {

// The hardware time calls sleep (pace=real), seen and held by tests.
struct PaceGate {
  std::mutex mutex;
  std::condition_variable changed;
  int sleepers = 0;  // calls inside their paced sleep now
  bool held = false;
};

PaceGate& Gate() {
  static PaceGate gate;
  return gate;
}

}  // namespace

// The call counts as a sleeper for its whole sleep. If the gate is held, it stays counted after
// the sleep until the hold is released, which lets a test freeze calls at a known point.
void PaceSleep(double seconds) {
  PaceGate& gate = Gate();
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    ++gate.sleepers;
  }
  gate.changed.notify_all();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  {
    std::unique_lock<std::mutex> lock(gate.mutex);
    // While held, a call whose sleep has already elapsed waits here and is still counted.
    gate.changed.wait(lock, [&] { return !gate.held; });
    --gate.sleepers;
  }
  gate.changed.notify_all();
}

void HoldPacedSleeps(bool hold) {
  PaceGate& gate = Gate();
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.held = hold;
  }
  gate.changed.notify_all();
}

// Returns true as soon as the count equals count exactly, including when it already does. Returns
// false if the bound passes first.
bool WaitForPacedSleepers(int count, double boundSeconds) {
  PaceGate& gate = Gate();
  std::unique_lock<std::mutex> lock(gate.mutex);
  return gate.changed.wait_for(lock, std::chrono::duration<double>(boundSeconds),
                               [&] { return gate.sleepers == count; });
}

int PacedSleepers() {
  PaceGate& gate = Gate();
  std::lock_guard<std::mutex> lock(gate.mutex);
  return gate.sleepers;
}

namespace {
std::atomic<int64_t> modellingCpu{0};
}  // namespace

int64_t ThreadCpuNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // Whole seconds and nanoseconds are combined into one count, e.g. 2 s and 5 ns give 2000000005.
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Relaxed ordering suffices because only the running total is read; no other data is published
// with it.
void AddModellingCpu(int64_t nanoseconds) { modellingCpu.fetch_add(nanoseconds, std::memory_order_relaxed); }

double ModellingCpuSeconds() { return double(modellingCpu.load(std::memory_order_relaxed)) * 1e-9; }

}  // namespace usb2sim
