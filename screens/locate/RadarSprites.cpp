/*
 * Makes the radar's five textures on a worker thread and draws one animation pass with them. The
 * grid is drawn to a bitmap and decoded from a memory stream, or from a PNG file if that fails.
 * The other four are drawn with an alpha channel, saved as PNG into the folder and read back.
 * Between steps the worker checks, through the thread-local worker pointer, whether a stop was
 * asked for. Once done_ is set, Take on the GUI thread moves the textures into new sprites, and
 * DrawRadar then places those sprites with matrices.
 */
#include "screens/locate/RadarSprites.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <numbers>

#include "display/DirectXBase.h"
#include "display/Imagebase.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/WorkerThread.h"
#include "platform/vcl/Graphics.h"

namespace {
constexpr double pi = std::numbers::pi;
enum { GridSprite, BeamSprite, SignalSprite, MaskSprite, PointSprite };

// Angles turn about (511, 511), and angle 0 points left. Polar(511, 0) gives (0, 511) and
// Polar(511, pi/2) gives (511, 0).
TPoint Polar(double r, double a) { return {int(511 - r * std::cos(a)), int(511 - r * std::sin(a))}; }

std::unique_ptr<TBitmap> FilledBitmap(int size, int colour) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf32bit);
  bitmap->SetSize(size, size);
  bitmap->Canvas()->Brush()->SetColor(TColor(colour));
  bitmap->Canvas()->FillRect(Rect(0, 0, size, size));
  return bitmap;
}

void Line(TCanvas* c, TPoint a, TPoint b) {
  c->MoveTo(a.X, a.Y);
  c->LineTo(b.X, b.Y);
}

std::unique_ptr<TBitmap> GridBitmap(int background) {
  auto bitmap = FilledBitmap(1024, background);
  TCanvas* c = bitmap->Canvas();
  c->Pen()->SetColor(TColor(0x67BEFE));
  c->Pen()->SetWidth(3);
  // An inset n draws a ring of radius (1022 - 2n) / 2. Inset 0 gives 511 and inset 437 gives 74,
  // which is where the eight spokes start.
  for (int inset : {0, 20, 103, 188, 271, 291, 364, 437})
    c->Ellipse(inset, inset, 1022 - inset, 1022 - inset);
  for (int k = 0; k < 8; ++k) Line(c, Polar(74, k * pi / 4), Polar(511, k * pi / 4));
  // The ticks come every pi/32. The outer ticks fill the gap between the rings of radius 491
  // (inset 20) and 511. The inner ticks fill the gap between 220 (inset 291) and 240 (inset 271).
  for (int k = 0; k < 64; ++k) {
    Line(c, Polar(491, k * pi / 32), Polar(511, k * pi / 32));
    Line(c, Polar(240, k * pi / 32), Polar(220, k * pi / 32));
  }
  return bitmap;
}

// The texture worker running on this thread (none on other threads): a stop ends a texture between
// its steps, so that a program that ends waits for one step at most.
thread_local RadarTextures* worker = nullptr;
thread_local std::function<void(RadarTextures&)> stepWatch;  // test hook, taken at the worker's start
// On threads other than the worker this is always false, so the drawing helpers run to their end
// there. The step hook runs before the stop flag is read, so a test can ask for a stop at exactly
// this point.
bool Stopping() {
  if (!worker) return false;
  if (stepWatch) stepWatch(*worker);
  return worker->StopAsked();
}

// The image with alpha as its alpha channel, saved as PNG.
bool SaveWithAlpha(ZImage& image, ZImage& alpha, const std::string& file) {
  const TRect all = Rect(0, 0, image.Width(), image.Height());
  // A failed step or a stop cuts the chain short, and no file is saved.
  return image.ToRGBA(255, all) && !Stopping() && image.SetChannel(alpha, 3) && !Stopping() &&
         image.SavePNG(file);
}

bool MakeBeam(int background, const std::string& file) {
  auto bitmap = FilledBitmap(1024, background);
  bitmap->Canvas()->Brush()->SetColor(TColor(0x008000));
  bitmap->Canvas()->Pen()->SetColor(TColor(0x008000));
  bitmap->Canvas()->Ellipse(0, 0, 1023, 1023);
  ZImage image(bitmap.get(), Rect(0, 0, 1024, 1024));
  auto fade = FilledBitmap(1024, 0);
  TCanvas* c = fade->Canvas();
  c->Pen()->SetWidth(3);
  // The 640 lines make one full turn. Grey is i / 4, so the beam's alpha rises from 0 to 159
  // around the turn; at i = 320 (pointing right) it is 80.
  for (int i = 0; i < 640; ++i) {
    const int grey = std::min(255, int(i * 0.25));
    c->Pen()->SetColor(TColor(grey | grey << 8 | grey << 16));
    Line(c, Polar(511, i * pi / 320), {511, 511});
  }
  ZImage alpha(fade.get(), Rect(0, 0, 1024, 1024));
  alpha.ToGray(Rect(0, 0, 1024, 1024));
  return SaveWithAlpha(image, alpha, file);
}

bool MakeSignal(int background, const std::string& file) {
  auto bitmap = FilledBitmap(1024, background);
  TCanvas* c = bitmap->Canvas();
  c->Pen()->SetColor(TColor(0x0000FF));
  c->Pen()->SetWidth(12);
  for (int inset : {51, 251, 411}) c->Ellipse(inset, inset, 1022 - inset, 1022 - inset);
  ZImage image(bitmap.get(), Rect(0, 0, 1024, 1024));
  std::unique_ptr<ZImage> alpha(image.ToGray_C(Rect(0, 0, 1024, 1024)));
  if (!alpha) return false;
  BYTE* p = alpha->Pixels();
  // Any grey above 32 becomes fully opaque, so the ring strokes are solid. Pixels of 32 or less
  // keep their grey as their alpha.
  for (int i = 0; i < 1024 * 1024; ++i) p[i] = p[i] > 32 ? 255 : p[i];
  return SaveWithAlpha(image, *alpha, file);
}

// With opaqueOutside, the alpha is white except for a filled transparent disc, which makes a mask
// with a hole. Otherwise only the disc is opaque, which makes the point.
bool MakeDisc(int size, int colour, int radius, bool opaqueOutside, const std::string& file) {
  ZImage image(size, size, 4, 0);
  image.FillRect(Rect(0, 0, size, size), TColor(colour));
  ZImage alpha(size, size, 1, 0);
  alpha.FillRect(Rect(0, 0, size, size), opaqueOutside ? TColor(0xFFFFFF) : TColor(0));
  alpha.DrawEllipse({size / 2 - 1, size / 2 - 1}, radius, radius,
                    opaqueOutside ? TColor(0) : TColor(0xFFFFFF), true);
  return SaveWithAlpha(image, alpha, file);
}

// A texture that cannot be made leaves its sprite without one; the radar still draws.
std::unique_ptr<scene::Texture> Attempt(const std::function<std::unique_ptr<scene::Texture>()>& make) {
  try {
    return make();
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The texture of the file that write makes, read back as a sprite loads a texture file.
std::unique_ptr<scene::Texture> ThroughFile(const std::string& file,
                                            const std::function<bool(const std::string&)>& write) {
  // When write fails or a stop was asked for, the file is not read. An exception from write or
  // from FromFile also gives no texture, through Attempt.
  return Attempt([&] { return write(file) && !Stopping() ? scene::Texture::FromFile(file) : nullptr; });
}

// The grid goes through a bitmap stream in memory; should that fail, through a PNG file.
std::unique_ptr<scene::Texture> GridTexture(int background, const std::string& file) {
  std::unique_ptr<scene::Texture> texture = Attempt([&] {
    TMemoryStream stream;
    GridBitmap(background)->SaveToStream(&stream);
    return scene::Texture::FromMemory(stream.Memory(), static_cast<size_t>(stream.Size()));
  });
  if (texture) return texture;
  return ThroughFile(file, [&](const std::string& path) {
    ZImage grid(GridBitmap(background).get(), Rect(0, 0, 1024, 1024));
    return grid.SavePNG(path);
  });
}

const char* const TextureFiles[5] = {"/gridtmp.png", "/radartmp.png", "/signaltmp.png", "/masktmp.png",
                                     "/pointtmp.png"};

std::mutex gateMutex;
std::function<void()> workerGate;                     // test hook
std::function<void(RadarTextures&)> workerStepWatch;  // test hook
}  // namespace

// The textures the worker made, by sprite.
struct RadarTextures::Made {
  // Indexed by the sprite enum, in the order of TextureFiles.
  std::array<std::unique_ptr<scene::Texture>, 5> textures;
};

RadarTextures::RadarTextures(int background, const std::string& folder)
    : background_(background), folder_(folder), made_(std::make_unique<Made>()) {
  // Started last, once made_ exists, because Make writes into it.
  worker_ = StartWorkerThread([this] { Make(); });
}

RadarTextures::~RadarTextures() {
  Stop();
  // After Stop, the join waits for at most the step under way.
  if (worker_.joinable()) worker_.join();
}

void RadarTextures::GateWorkers(std::function<void()> gate) {
  std::lock_guard lock(gateMutex);
  workerGate = std::move(gate);
}

void RadarTextures::WatchSteps(std::function<void(RadarTextures&)> step) {
  std::lock_guard lock(gateMutex);
  workerStepWatch = std::move(step);
}

// On the worker: one texture after the other, until all are made or a stop is asked for.
void RadarTextures::Make() {
  // The hooks are copied under the mutex, so later calls to GateWorkers or WatchSteps do not reach
  // a worker that is already running. stepWatch is thread_local, so it has to be set here, on the
  // worker.
  std::function<void()> gate;
  {
    std::lock_guard lock(gateMutex);
    gate = workerGate;
    stepWatch = workerStepWatch;
  }
  if (gate) gate();
  // Set after the gate. From here on, Stopping on this thread checks this object.
  worker = this;
  const int bg = background_;
  const std::function<std::unique_ptr<scene::Texture>(const std::string&)> makers[5] = {
      [bg](const std::string& file) { return GridTexture(bg, file); },
      [bg](const std::string& file) { return ThroughFile(file, [bg](auto& f) { return MakeBeam(bg, f); }); },
      [bg](const std::string& file) {
        return ThroughFile(file, [bg](auto& f) { return MakeSignal(bg, f); });
      },
      [bg](const std::string& file) {
        return ThroughFile(file, [bg](auto& f) { return MakeDisc(2048, bg, 511, true, f); });
      },
      [](const std::string& file) {
        return ThroughFile(file, [](auto& f) { return MakeDisc(128, 0x00FF00, 20, false, f); });
      }};
  // A stop found before a texture leaves it and all later textures null. done_ is still set
  // afterwards, so Ready becomes true.
  for (int s = GridSprite; s <= PointSprite && !Stopping(); ++s)
    made_->textures[s] = makers[s](folder_ + TextureFiles[s]);
  // This release pairs with the acquire in Ready. A thread that sees Ready also sees the textures
  // written into made_.
  done_.store(true, std::memory_order_release);
}

bool RadarTextures::Take(ZXBase* base, RadarSpriteSet& sprites) {
  if (loaded_) return true;
  if (!Ready()) return false;
  if (worker_.joinable()) worker_.join();  // its work is done: it ends at once
  loaded_ = true;
  scene::Device* device = base ? base->Device : nullptr;
  // Every sprite is created, even one with no texture. The texture is moved into its sprite and
  // leaves made_.
  for (size_t s = 0; s < sprites.size(); ++s) {
    sprites[s] = std::make_unique<ZSprite>(device);
    if (made_->textures[s]) sprites[s]->SetTexture(std::move(made_->textures[s]), false);
  }
  // Later calls return early through loaded_, so made_ is never read again.
  made_.reset();
  sprites[GridSprite]->SetColor(TColor(0xFFFFFF), 160);
  for (int s : {BeamSprite, SignalSprite, MaskSprite, PointSprite})
    sprites[s]->SetColor(TColor(0xFFFFFF), 255);
  // For the 1024-pixel textures the centre is at 511, and for the 128-pixel point it is at 63.
  // This makes rotation and placement act about the middle of the image.
  for (int s : {GridSprite, BeamSprite, SignalSprite, MaskSprite}) sprites[s]->Centre = {511, 511, 0};
  sprites[PointSprite]->Centre = {63, 63, 0};
  return true;
}

void RadarTextures::LoadInto(ZXBase* base, RadarSpriteSet& sprites) {
  // Blocks until the worker has finished its whole run. Take then finds Ready true and loads the
  // sprites.
  if (worker_.joinable()) worker_.join();
  Take(base, sprites);
}

void DrawRadar(const RadarSpriteSet& sprites, const RadarAnimation::Pass& pass) {
  using scene::Matrix;
  constexpr float s = float(RadarAnimation::Scale), a = float(RadarAnimation::Aspect);
  constexpr float cx = float(RadarAnimation::CentreX), cy = float(RadarAnimation::CentreY);
  // The aspect widens only x. For example, a = 1.5 and s = 0.5 draw a 1024-pixel texture 768 wide
  // and 512 high.
  const Matrix scale = Matrix::Scaling(a * s, s, 1);
  const Matrix atCentre = scale * Matrix::Translation(cx, cy, 0);
  sprites[GridSprite]->DrawTransformed(&atCentre);
  // The beam is rolled about its centre first and then placed with the same transform as the grid.
  const Matrix beam = Matrix::RotationYawPitchRoll(0, 0, float(pass.beamRoll)) * atCentre;
  sprites[BeamSprite]->DrawTransformed(&beam);
  if (pass.drawTarget) {
    const Matrix at = Matrix::Translation(float(pass.targetX), float(pass.targetY), 0);
    sprites[PointSprite]->SetColor(TColor(0xFFFFFF), uint8_t(pass.pointAlpha));
    const Matrix point = scale * at;
    sprites[PointSprite]->DrawTransformed(&point);
    const float p = float(pass.pulseScale);
    // The signal is drawn at the target like the point, scaled further by pulseScale, so it grows
    // and shrinks over the passes.
    const Matrix pulse = Matrix::Scaling(a * s * p, s * p, 1) * at;
    sprites[SignalSprite]->DrawTransformed(&pulse);
  }
  // The mask is drawn last, so it covers whatever the beam and target drew beyond the radar's
  // disc.
  const Matrix mask = scale * Matrix::Translation(cx - 512 * s * a, cy - 512 * s, 0);
  sprites[MaskSprite]->DrawTransformed(&mask);
}
