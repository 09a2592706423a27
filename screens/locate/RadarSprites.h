// The fast-detect radar: five sprites (grid, beam, signal, mask, point) with textures made at start,
// and the drawing of one animation pass.
#pragma once
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "screens/locate/FastDetectLogic.h"

class TMemoryStream;
class ZSprite;
class ZXBase;

using RadarSpriteSet = std::array<std::unique_ptr<ZSprite>, 5>;

// The radar's textures. Drawing them, writing the beam, signal, mask and point textures as PNG
// files into the folder and decoding them again takes about a second on a busy machine, most of it
// compressing and reading the 2048 x 2048 mask. A worker thread does all of it from construction on,
// while the window comes up; the sprites take the finished textures on the GUI thread when they are
// there, and nothing on the GUI thread waits for them. The files are still written at every start.
class RadarTextures {
 public:
  RadarTextures(int background, const std::string& folder);  // starts the worker
  // Stops the worker (Stop) and waits for it.
  ~RadarTextures();
  RadarTextures(const RadarTextures&) = delete;
  RadarTextures& operator=(const RadarTextures&) = delete;

  // Once the worker is done: makes the sprites on base's device with its textures (a texture that
  // could not be made leaves its sprite without one) and returns true. While the worker still works
  // it returns false at once. Once taken, later calls return true and change nothing.
  bool Take(ZXBase* base, RadarSpriteSet& sprites);
  // Waits for the worker, then takes the textures.
  void LoadInto(ZXBase* base, RadarSpriteSet& sprites);
  bool Ready() const { return done_.load(std::memory_order_acquire); }
  // Asks the worker to stop at its next step: the texture it is making is left unmade, and so are those
  // after it. Returns at once; the worker is Ready once it has stopped.
  void Stop() { stop_ = true; }
  bool StopAsked() const { return stop_; }
  bool Loaded() const { return loaded_; }

  // Test hook: every worker started from now on runs gate() before it makes anything (empty: none).
  static void GateWorkers(std::function<void()> gate);
  // Test hook: every worker started from now on calls step(textures) at each point between two of its
  // steps, just before it looks there for a stop (empty: none).
  static void WatchSteps(std::function<void(RadarTextures&)> step);

 private:
  struct Made;
  void Make();
  int background_;
  std::string folder_;
  std::unique_ptr<Made> made_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread worker_;
  bool loaded_ = false;
};

// Draws grid, beam, target (when the pass has one) and mask.
void DrawRadar(const RadarSpriteSet& sprites, const RadarAnimation::Pass& pass);
