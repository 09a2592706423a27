// The calls the device object makes into the bound module, in the order they reach it: while a
// ModuleCallLog exists it stands in the module's function table (each call is noted, then passed
// on). Calls come from the GUI thread and from measurement threads; each is noted with the thread
// it came from, numbered in the order the threads first called (0: the thread that made the log).
// Tests and benchmarks both use it (probes/ holds such watchers; the program never includes them).
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/HardwareLockGuard.h"
#include "device/InOut.h"

class ModuleCallLog {
 public:
  struct Call {
    const char* entry;          // the module's entry point ("UsbI2CWriteBytes")
    int target;                 // the I2C address, the pin or the parallel bus mode; -1: none
    std::vector<uint8_t> data;  // the bytes written (I2C, parallel bus)
    int thread;                 // 0: the log's own thread (the GUI thread)

    // What the call does, without the values that depend on the instrument's state: the entry
    // point, its address or pin, and for the parallel bus the command byte it starts with.
    std::string Kind() const {
      std::string kind = entry;
      if (target >= 0) kind += " " + Hex(target);
      if (std::string(entry) == "UsbParOut" && !data.empty()) kind += " cmd " + Hex(data[0]);
      return kind;
    }
  };

  ModuleCallLog() {
    HardwareLockGuard lock;  // no thread is inside a module call while the table changes
    saved_ = Usb2Functions;
    owner_ = std::this_thread::get_id();
    log_ = this;
    Usb2Functions.UsbInit = &Init;
    Usb2Functions.UsbDevicePresent = &Present;
    Usb2Functions.UsbSetIODir = &SetIODir;
    Usb2Functions.UsbSetIOState = &SetIOState;
    Usb2Functions.UsbSetPortDir = &SetPortDir;
    Usb2Functions.UsbI2CWriteByte = &I2CWriteByte;
    Usb2Functions.UsbI2CReadByte = &I2CReadByte;
    Usb2Functions.UsbI2CWriteBytes = &I2CWriteBytes;
    Usb2Functions.UsbParInit = &ParInit;
    Usb2Functions.UsbParOut = &ParOut;
    Usb2Functions.UsbParIn = &ParIn;
    Usb2Functions.UsbParSetTimeout = &ParSetTimeout;
  }
  ~ModuleCallLog() {
    HardwareLockGuard lock;
    const Usb2FunctionTable saved = saved_;
    Usb2Functions = saved;
    log_ = nullptr;
  }
  ModuleCallLog(const ModuleCallLog&) = delete;
  ModuleCallLog& operator=(const ModuleCallLog&) = delete;

  std::vector<Call> Calls() const {
    std::lock_guard guard(mutex_);
    return calls_;
  }
  // The kinds of the calls the given thread made, in order.
  std::vector<std::string> Kinds(int thread) const {
    std::vector<std::string> kinds;
    for (const Call& c : Calls())
      if (c.thread == thread) kinds.push_back(c.Kind());
    return kinds;
  }
  // Forgets the calls (the threads keep their numbers).
  void Clear() {
    std::lock_guard guard(mutex_);
    calls_.clear();
  }
  // Runs on the log's own thread before each of its calls reaches the module.
  std::function<void(const Call&)> OnOwnCall;

 private:
  static std::string Hex(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", unsigned(value) & 0xFFu);
    return text;
  }
  static void Note(const char* entry, int target, const uint8_t* data = nullptr, size_t count = 0) {
    ModuleCallLog* log = log_;
    if (!log) return;
    Call call{entry, target, std::vector<uint8_t>(data, data + (data ? count : 0)), 0};
    const bool own = std::this_thread::get_id() == log->owner_;
    {
      std::lock_guard guard(log->mutex_);
      if (!own) {
        auto [at, added] =
            log->threads_.try_emplace(std::this_thread::get_id(), int(log->threads_.size()) + 1);
        call.thread = at->second;
      }
      log->calls_.push_back(call);
    }
    if (own && log->OnOwnCall) log->OnOwnCall(call);
  }
  static const Usb2FunctionTable& Module() { return log_->saved_; }

  static int Init(uint8_t dev) { return Note("UsbInit", -1), Module().UsbInit(dev); }
  static int Present(uint8_t dev) { return Note("UsbDevicePresent", -1), Module().UsbDevicePresent(dev); }
  static int SetIODir(uint8_t dev, uint8_t pin, uint8_t dir) {
    return Note("UsbSetIODir", pin, &dir, 1), Module().UsbSetIODir(dev, pin, dir);
  }
  static int SetIOState(uint8_t dev, uint8_t pin, uint8_t level) {
    return Note("UsbSetIOState", pin, &level, 1), Module().UsbSetIOState(dev, pin, level);
  }
  static int SetPortDir(uint8_t dev, uint8_t port, uint8_t mask) {
    return Note("UsbSetPortDir", port, &mask, 1), Module().UsbSetPortDir(dev, port, mask);
  }
  static int I2CWriteByte(uint8_t dev, uint8_t addr, uint8_t value) {
    return Note("UsbI2CWriteByte", addr, &value, 1), Module().UsbI2CWriteByte(dev, addr, value);
  }
  static int I2CReadByte(uint8_t dev, uint8_t addr, uint8_t* out) {
    return Note("UsbI2CReadByte", addr), Module().UsbI2CReadByte(dev, addr, out);
  }
  static int I2CWriteBytes(uint8_t dev, uint8_t addr, uint16_t count, const uint8_t* data) {
    return Note("UsbI2CWriteBytes", addr, data, count), Module().UsbI2CWriteBytes(dev, addr, count, data);
  }
  static int ParInit(uint8_t dev, uint8_t mode) {
    return Note("UsbParInit", mode), Module().UsbParInit(dev, mode);
  }
  static int ParOut(uint8_t dev, const uint8_t* data, uint32_t count) {
    return Note("UsbParOut", -1, data, count), Module().UsbParOut(dev, data, count);
  }
  static int ParIn(uint8_t dev, uint8_t* data, uint32_t count) {
    return Note("UsbParIn", -1), Module().UsbParIn(dev, data, count);
  }
  static int ParSetTimeout(uint8_t dev, uint32_t ms) {
    return Note("UsbParSetTimeout", -1), Module().UsbParSetTimeout(dev, ms);
  }

  inline static ModuleCallLog* log_ = nullptr;
  Usb2FunctionTable saved_{};
  std::thread::id owner_;
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::map<std::thread::id, int> threads_;
};
