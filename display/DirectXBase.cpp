// The scene object and its resources over the scene device.
#include "display/DirectXBase.h"

#include <cmath>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int SceneLights = 8;
constexpr size_t MaxFaceNameChars = 31;

void NoDevice(const char* caption) { MessageBox("no DXDevice", caption, MB_OK); }

// Result of an operation as kept in LastResult.
int ResultOf(bool ok) { return ok ? SceneOk : SceneFailed; }

// Texture entry of a ZTextureList (the list's objects are TObjects).
class TextureEntry : public TObject {
 public:
  explicit TextureEntry(std::unique_ptr<scene::Texture> t) : texture(std::move(t)) {}
  std::unique_ptr<scene::Texture> texture;
};

}  // namespace

// Swaps the red and blue bytes while keeping green and the top byte. For example, TColor
// 0x00FF0000 gives 0x000000FF. A value with the top bit set is first resolved through ColorToRGB,
// using only its low byte as the system-colour index.
uint32_t ColorToD3D(TColor colour) {
  uint32_t c = static_cast<uint32_t>(colour);
  if (c & 0x80000000u) c = static_cast<uint32_t>(ColorToRGB(static_cast<TColor>(0x80000000u | (c & 0xFF))));
  return (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
}

// For example, 90 degrees gives 90 × (1/180) × pi, about 1.5708 radians. Every angle setter in
// this file goes through here.
float DegreesToRadians(double degrees) { return static_cast<float>(degrees * (1.0 / 180.0) * Pi); }

// ---- ZXBase ----

ZXBase::ZXBase() { Created = 1; }

// Releases the font and both lists before the device, so that none of them outlives the device
// they were made on. Each public alias is set to null with its owner.
ZXBase::~ZXBase() {
  font_.reset();
  Font = nullptr;
  delete LightList;
  LightList = nullptr;
  delete TextureList;
  TextureList = nullptr;
  device_.reset();
  Device = nullptr;
}

// Only the Created flag is checked, not whether a device exists, so this succeeds even before
// CreateDevice.
bool ZXBase::CheckDevice() {
  LastResult = ResultOf(Created == 1);
  return LastResult == SceneOk;
}

// Window is stored even when the call fails. A second call fails once Device is set, so the device
// is made at most once.
bool ZXBase::CreateDevice(TControl* window, int width, int height) {
  Window = window;
  if (!Created || width <= 0 || height <= 0 || Device) {
    LastResult = SceneFailed;
    return false;
  }
  // For example, 800 × 600 gives Aspect 1.333. Aspect and Device must both be set before
  // SetPerspective and SetCamera, because those return false without a device.
  BackBufferWidth = width;
  BackBufferHeight = height;
  device_ = std::make_unique<scene::Device>(window);
  Device = device_.get();
  LastResult = SceneOk;
  Aspect = static_cast<float>(width) / static_cast<float>(height);
  SetClearColor(0xC0DCC0);
  if (!SetPerspective(45, 0.1f, 10000)) return false;
  if (!SetCamera(-500)) return false;
  Device->SetSamplerState(0, scene::SamplerState::MinFilter, scene::FilterLinear);
  Device->SetSamplerState(0, scene::SamplerState::MipFilter, scene::FilterLinear);
  Device->SetSamplerState(0, scene::SamplerState::MagFilter, scene::FilterLinear);
  Device->SetRenderState(scene::RenderState::NormalizeNormals, 1);
  Device->SetTextureStageState(0, scene::TextureStageState::TextureTransformFlags,
                               scene::TextureTransformCount2);
  // Starts with identity rotation, unit scaling and zero translation, so scene matrices built from
  // these members are neutral until a caller changes them.
  ResetRotation();
  ResetScaling();
  ResetTranslation();
  // The texture list, the light list and the font are made only after every device state above is
  // set. An earlier false return leaves the device without them.
  TextureList = new ZTextureList(Device);
  LightList = new ZLightList(Device, SceneLights);
  font_ = std::make_unique<scene::Font>(*Device, scene::FontDesc{-22, 12, 0, 1, false, 1, 0, 0, 0, "Arial"});
  Font = font_.get();
  return true;
}

// Records the result in LastResult before the null check, so callers can read why Clear refused.
bool ZXBase::Clear() {
  LastResult = ResultOf(Device != nullptr);
  if (!Device) return false;
  Device->Clear(ClearColor);
  return true;
}

// Clears first, so each frame begins on ClearColor. A missing device fails at Clear, before
// BeginScene is reached.
bool ZXBase::BeginScene() {
  if (!Clear()) return false;
  LastResult = ResultOf(Device->BeginScene());
  return LastResult == SceneOk;
}

// Present runs only after a successful EndScene. LastResult holds the first step that failed.
bool ZXBase::EndScene() {
  LastResult = ResultOf(Device && Device->EndScene());
  if (LastResult != SceneOk) return false;
  LastResult = ResultOf(Device->Present());
  return LastResult == SceneOk;
}

void ZXBase::SetClearColor(TColor colour) { ClearColor = ToD3DColor(colour); }

// The height check guards the aspect division. Returning there leaves LastResult and Projection
// unchanged. Unlike SetPerspective, this uses the given size instead of Aspect.
bool ZXBase::SetProjection(int width, int height, float fovDegrees, float zNear, float zFar) {
  if (height == 0) return false;
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  Projection = scene::Matrix::PerspectiveFovLH(DegreesToRadians(fovDegrees), aspect, zNear, zFar);
  LastResult = ResultOf(Device != nullptr);
  if (Device) Device->SetTransform(scene::TransformKind::Projection, Projection);
  return LastResult == SceneOk;
}

bool ZXBase::SetPerspective(float fovDegrees, float zNear, float zFar) {
  Projection = scene::Matrix::PerspectiveFovLH(DegreesToRadians(fovDegrees), Aspect, zNear, zFar);
  LastResult = ResultOf(Device != nullptr);
  if (Device) Device->SetTransform(scene::TransformKind::Projection, Projection);
  return LastResult == SceneOk;
}

bool ZXBase::SetCamera(float z) {
  // The camera sits on the z axis looking at the origin with y up. CreateDevice passes -500, which
  // puts the eye 500 units in front of the origin.
  View = scene::Matrix::LookAtLH({0, 0, z}, {0, 0, 0}, {0, 1, 0});
  LastResult = ResultOf(Device != nullptr);
  if (Device) Device->SetTransform(scene::TransformKind::View, View);
  return LastResult == SceneOk;
}

// Uses standard source-alpha blending: the result is src × alpha + dest × (1 − alpha).
bool ZXBase::EnableAlphaBlend() {
  if (!Device) return false;
  Device->SetRenderState(scene::RenderState::AlphaBlendEnable, 1);
  Device->SetRenderState(scene::RenderState::SrcBlend, scene::BlendSrcAlpha);
  Device->SetRenderState(scene::RenderState::DestBlend, scene::BlendInvSrcAlpha);
  return true;
}

void ZXBase::SetRotationY(double degrees) { RotationY = scene::Matrix::RotationY(DegreesToRadians(degrees)); }
void ZXBase::SetRotationX(double degrees) { RotationX = scene::Matrix::RotationX(DegreesToRadians(degrees)); }
void ZXBase::SetRotationZ(double degrees) { RotationZ = scene::Matrix::RotationZ(DegreesToRadians(degrees)); }
// Only stores the three matrices, in Y, X, Z order. Nothing is sent to the device here.
void ZXBase::SetRotation(double x, double y, double z) {
  SetRotationY(y);
  SetRotationX(x);
  SetRotationZ(z);
}
void ZXBase::ResetRotation() { SetRotation(0, 0, 0); }
void ZXBase::SetScaling(double factor) {
  const float f = static_cast<float>(factor);
  Scaling = scene::Matrix::Scaling(f, f, f);
}
void ZXBase::ResetScaling() { SetScaling(1); }
void ZXBase::SetTranslation(double x, double y, double z) {
  Translation =
      scene::Matrix::Translation(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
void ZXBase::ResetTranslation() { SetTranslation(0, 0, 0); }

// Read-modify-write on a device slot. A missing device or an unreadable slot fails before the
// change runs, so a failed call never writes a slot.
bool ZXBase::ChangeLight(int index, const std::function<void(scene::Light&)>& change) {
  scene::Light light;
  if (!Device || !Device->GetLight(index, light)) {
    LastResult = SceneFailed;
    return false;
  }
  change(light);
  LastResult = ResultOf(Device->SetLight(index, light));
  return LastResult == SceneOk;
}

bool ZXBase::SetLight(int index, int type) {
  LastResult = ResultOf(Device && Device->SetLight(index, DefaultLight(type)));
  return LastResult == SceneOk;
}

bool ZXBase::SetLightDiffuse(int index, uint8_t level) {
  // The level becomes grey level × 0x010101. For example, 128 gives 0x808080, which ToColorValue
  // turns into about 0.502 per channel with alpha 1.
  return ChangeLight(index, [&](scene::Light& l) { SetDiffuseOf(&l, GreyColor(level)); });
}

bool ZXBase::SetLightSpecular(int index, uint8_t level) {
  return ChangeLight(index, [&](scene::Light& l) { SetSpecularOf(&l, GreyColor(level)); });
}

bool ZXBase::SetLightPosition(int index, float x, float y, float z) {
  return ChangeLight(index, [&](scene::Light& l) { SetPositionOf(&l, x, y, z); });
}

bool ZXBase::SetLightRange(int index, float range) {
  return ChangeLight(index, [&](scene::Light& l) { SetRangeOf(&l, range); });
}

// Only Type is set explicitly here. Any other field keeps whatever scene::Light construction gives
// it.
scene::Light ZXBase::EmptyLight() {
  scene::Light light;
  light.Type = static_cast<scene::LightType>(0);
  return light;
}

// The type is cast straight through. Callers pass the device's numbers, such as LightPoint or
// LightSpot from the header.
scene::Light ZXBase::DefaultLight(int type) {
  scene::Light light = EmptyLight();
  light.Type = static_cast<scene::LightType>(type);
  light.Falloff = 1.0f;
  light.Attenuation0 = 1.0f;
  return light;
}

void ZXBase::SetDiffuseOf(scene::Light* light, TColor colour) {
  if (light) light->Diffuse = ToColorValue(colour, 255);
}

void ZXBase::SetSpecularOf(scene::Light* light, TColor colour) {
  if (light) light->Specular = ToColorValue(colour, 255);
}

void ZXBase::SetPositionOf(scene::Light* light, float x, float y, float z) {
  if (light) light->Position = {x, y, z};
}

void ZXBase::SetRangeOf(scene::Light* light, float range) {
  if (light) light->Range = range;
}

uint32_t ZXBase::ToD3DColor(TColor colour) { return ColorToD3D(colour); }

// For example, TColor 0x0000FF becomes c = 0xFF0000, so red is 1, green 0, blue 0, and alpha 255
// gives 1.
scene::ColorValue ZXBase::ToColorValue(TColor colour, uint8_t alpha) {
  const uint32_t c = ColorToD3D(colour);  // 0x..RRGGBB
  return {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
          static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(alpha) / 255.0f};
}

bool ZXBase::SetFont(const std::string& face, int height, int width, int weight) {
  // The old font is dropped before the device check, so a failed call leaves the scene with no
  // font.
  font_.reset();
  Font = nullptr;
  if (!Device) {
    LastResult = SceneFailed;
    return false;
  }
  // The face name holds at most 31 characters; a multi-byte character is never split.
  size_t chars = 0, end = 0;
  // Each pass takes one lead byte plus its continuation bytes (10xxxxxx) as one character. A
  // 40-character ASCII name keeps its first 31 bytes, and a two-byte character keeps both bytes.
  while (end < face.size() && chars < MaxFaceNameChars) {
    ++end;
    while (end < face.size() && (static_cast<unsigned char>(face[end]) & 0xC0) == 0x80) ++end;
    ++chars;
  }
  font_ = std::make_unique<scene::Font>(
      *Device, scene::FontDesc{height, width, weight, 0, false, 1, 4, 2, 0, face.substr(0, end)});
  Font = font_.get();
  LastResult = SceneOk;
  return true;
}

// ---- ZLight ----

ZLight::ZLight(scene::Device* device, int index, bool enabled)
    : Device(device), Enabled(enabled), Index(index) {
  // The message box only informs the user; construction goes on, and Apply later does nothing for
  // this light.
  if (!device) NoDevice("Error in ZLight");
  Light = ZXBase::EmptyLight();
  Light.Type = scene::LightType::Point;
  SetDefaults();
}

ZLight::~ZLight() {
  // Turns off only this slot's enable flag; the light record stays in the device slot.
  if (Device) Device->LightEnable(Index, false);
}

// Writes the whole record and then the enable flag, so every setter below ends by calling Apply to
// bring the slot up to date.
void ZLight::Apply() {
  if (!Device) return;
  Device->SetLight(Index, Light);
  Device->LightEnable(Index, Enabled);
}

// A kind above 2 changes nothing but still calls Apply.
void ZLight::SetType(uint8_t kind) {
  if (kind == 0) Light.Type = scene::LightType::Point;
  if (kind == 1) Light.Type = scene::LightType::Directional;
  if (kind == 2) Light.Type = scene::LightType::Spot;
  Apply();
}

scene::ColorValue ZLight::GreyValue(uint8_t level) {
  const float v = static_cast<float>(level) / 255.0f;
  return {v, v, v, 0.0f};
}

// Theta and phi are stored in radians: 45 degrees gives about 0.785 and 22.5 gives about 0.393.
void ZLight::SetSpotAngles(float thetaDegrees, float phiDegrees) {
  Light.Theta = DegreesToRadians(thetaDegrees);
  Light.Phi = DegreesToRadians(phiDegrees);
  Apply();
}

// Each partial step is pushed to the slot as it is set. The final record is a point light at (0,
// 0, -300) with range 5000, full diffuse, specular 80/255 and no ambient.
void ZLight::SetDefaults() {
  Light.Direction = {0, 0, 1};
  Apply();
  Light.Diffuse = GreyValue(255);
  Light.Specular = GreyValue(80);
  Light.Ambient = GreyValue(0);
  Apply();
  SetType(0);
  Light.Range = 5000.0f;
  Light.Falloff = 1.0f;
  Light.Attenuation0 = 0.2f;
  Light.Attenuation1 = 0.0f;
  Light.Attenuation2 = 0.0f;
  Apply();
  SetSpotAngles(45, 22.5f);
  Light.Position = {0, 0, -300};
  Apply();
  Apply();
}

// ---- ZLightList ----

ZLightList::ZLightList(scene::Device* device, int maximum) : Device(device), Maximum(maximum) {
  if (!device) NoDevice("Error in ZLightList");
  // Makes one light per slot, 0 to maximum-1. Only slot 0 stays enabled; every other slot is
  // written and then disabled.
  for (int i = 0; i < maximum; ++i) {
    auto* light = new ZLight(device, i, true);
    // A refused light is deleted, and its destructor disables slot i.
    if (AddLight(light, "") < 0) {
      delete light;
      continue;
    }
    if (i != 0) {
      light->Enabled = false;
      light->Apply();
    }
  }
}

ZLightList::~ZLightList() { DeleteAll(); }

int ZLightList::AddLight(ZLight* light, const std::string& name) {
  // The list never holds more than Maximum entries; for a fresh list of 8, a ninth AddLight
  // returns -1.
  if (Count() >= Maximum) return -1;
  return AddObject(name, light);
}

ZLight* ZLightList::GetLight(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return static_cast<ZLight*>(Objects(index));
}

// The entry stays with a null object and an empty name, so later indices do not shift. GetLight
// then returns null for it, and a second Delete does nothing.
void ZLightList::Delete(int index) {
  ZLight* light = GetLight(index);
  if (!light) return;
  light->Enabled = false;
  light->Apply();
  delete light;
  Objects(index) = nullptr;
  Strings(index) = "";
}

// Delete first disables and frees each light, then Clear removes the emptied entries.
void ZLightList::DeleteAll() {
  for (int i = 0; i < Count(); ++i) Delete(i);
  Clear();
}

// ---- ZTextureList ----

ZTextureList::ZTextureList(scene::Device* device) : Device(device) {
  if (!device) NoDevice("Error in ZTextureList");
}

ZTextureList::~ZTextureList() { DeleteAll(); }

// The list stores TObjects, so the texture is wrapped in a TextureEntry that takes ownership. The
// index AddObject gives back is what ZMesh keeps per material.
int ZTextureList::AddTexture(const std::string& name, std::unique_ptr<scene::Texture> texture) {
  return AddObject(name, new TextureEntry(std::move(texture)));
}

int ZTextureList::IndexOfName(const std::string& name) const { return IndexOf(name); }

// A mesh material without a texture stores -1, which lands here and gives null, so ZMesh::Render
// unbinds stage 0 for it.
scene::Texture* ZTextureList::GetTexture(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  auto* entry = static_cast<TextureEntry*>(Objects(index));
  return entry ? entry->texture.get() : nullptr;
}

void ZTextureList::Delete(int index) {
  if (index < 0 || index >= Count() || !Objects(index)) return;
  // The cast back to TextureEntry makes delete free the wrapped texture with it.
  delete static_cast<TextureEntry*>(Objects(index));
  Objects(index) = nullptr;
  Strings(index) = "";
}

void ZTextureList::DeleteAll() {
  for (int i = 0; i < Count(); ++i) Delete(i);
  Clear();
}

// ---- ZSprite ----

ZSprite::ZSprite(scene::Device* device) : Device(device) {
  // Without a device no sprite object is made, and DrawTransformed then returns false.
  if (device) Sprite = std::make_unique<scene::Sprite>(*device);
}

ZSprite::~ZSprite() = default;

bool ZSprite::TakeTexture(std::unique_ptr<scene::Texture> texture, bool centre) {
  Texture = std::move(texture);
  if (!Texture) return false;
  // For example, a 64 × 32 texture gives Centre (32, 16, 0). With centre false, the previous
  // Centre is kept.
  if (centre)
    Centre = {static_cast<float>(Texture->Width()) * 0.5f, static_cast<float>(Texture->Height()) * 0.5f,
              0.0f};
  return true;
}

bool ZSprite::LoadTexture(const std::string& file, bool centre, int width, int height) {
  if (!Device) return false;
  // The old texture is released before loading, so a failed load leaves the sprite with no texture
  // instead of the old one.
  Texture.reset();
  return TakeTexture(scene::Texture::FromFile(file, width, height), centre);
}

bool ZSprite::LoadTextureFromStream(TMemoryStream* stream, bool centre, int width, int height) {
  if (!Device) return false;
  Texture.reset();
  if (!stream) return false;
  return TakeTexture(
      scene::Texture::FromMemory(stream->Memory(), static_cast<size_t>(stream->Size()), width, height),
      centre);
}

bool ZSprite::SetTexture(std::unique_ptr<scene::Texture> texture, bool centre) {
  if (!Device) return false;
  Texture.reset();
  return TakeTexture(std::move(texture), centre);
}

void ZSprite::SetColor(TColor colour, uint8_t alpha) {
  // Keeps the colour's RGB and puts alpha in the top byte. For example, TColor 0xFFFF00 with alpha
  // 160 gives 0xA000FFFF.
  Color = (ColorToD3D(colour) & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24;
}

bool ZSprite::Draw() { return DrawTransformed(nullptr); }

bool ZSprite::DrawTransformed(const scene::Matrix* m) {
  if (!Device || !Sprite) return false;
  // Identity times m equals m, so a given matrix is used as it stands. Null draws untransformed.
  Transform = m ? scene::Matrix::Identity() * *m : scene::Matrix::Identity();
  Sprite->SetTransform(Transform);
  Sprite->Begin();
  Sprite->Draw(Texture.get(), nullptr, &Centre, &Position, Color);
  Sprite->End();
  return true;
}

// ---- ZMesh ----

ZMesh::ZMesh(scene::Device* device) : Device(device) {
  if (!device) NoDevice("Error in ZMesh");
}

ZMesh::~ZMesh() { Free(); }

// Also resets all four matrices, so a reopened mesh loses its earlier rotation, scale and
// position.
void ZMesh::Free() {
  Mesh.reset();
  MaterialCount = 0;
  Materials.clear();
  TextureIndices.clear();
  World = Rotation = Scaling = Translation = scene::Matrix::Identity();
}

bool ZMesh::Open(const std::string& file, ZTextureList* textures) {
  const std::string path = PlatformPath(file);
  // These checks run before Free, so a missing file or list keeps the current mesh. A failed load
  // below leaves none.
  if (!textures || !FileExists(path)) return false;
  Free();
  Mesh = scene::Mesh::LoadFromX(path);
  if (!Mesh) {
    LastResult = SceneFailed;
    return false;
  }
  LastResult = SceneOk;
  for (const scene::MeshMaterial& m : Mesh->Materials()) {
    scene::Material material = m.Mat;
    // Ambient is copied from diffuse, so each material takes ambient light in its own diffuse
    // colour.
    material.Ambient = material.Diffuse;
    Materials.push_back(material);
    int index = -1;
    const std::string& name = m.TextureFilename;
    // Texture names are shared through the list. A name already present reuses its index, and a
    // new name is loaded once and added.
    if (!name.empty() && textures->IndexOfName(name) < 0) {
      auto texture = scene::Texture::FromFile(PlatformPath(name), -1, -1, 0);
      // A texture that fails to load leaves index -1 and marks LastResult failed, but Open still
      // returns true with the mesh loaded.
      if (texture)
        index = textures->AddTexture(name, std::move(texture));
      else
        LastResult = SceneFailed;
    } else if (!name.empty()) {
      index = textures->IndexOfName(name);
    }
    // TextureIndices stays parallel to Materials, one entry per material, which Render relies on
    // when indexing both by i.
    TextureIndices.push_back(index);
  }
  MaterialCount = static_cast<uint32_t>(Materials.size());
  return true;
}

void ZMesh::SetRotation(float yaw, float pitch, float roll) {
  Rotation = scene::Matrix::RotationYawPitchRoll(yaw, pitch, roll);
}

void ZMesh::SetScale(float x, float y, float z) { Scaling = scene::Matrix::Scaling(x, y, z); }

void ZMesh::SetPosition(float x, float y, float z) { Translation = scene::Matrix::Translation(x, y, z); }

// Matrix products do not commute, so changing this order changes where scaling and rotation take
// effect relative to the translation.
void ZMesh::UpdateWorld() { World = Scaling * Rotation * Translation; }

bool ZMesh::Render(ZTextureList* textures) {
  if (!Mesh) return false;
  // A hidden mesh counts as success and keeps its old World, because UpdateWorld runs only for a
  // visible one.
  if (!Visible) return true;
  UpdateWorld();
  if (!Device) return false;
  Device->SetTransform(scene::TransformKind::World, World);
  for (uint32_t i = 0; i < MaterialCount; ++i) {
    Device->SetMaterial(Materials[i]);
    // With no list given, the texture bound on the device stays as it was for every subset.
    if (textures) Device->SetTexture(0, textures->GetTexture(TextureIndices[i]));
    Mesh->DrawSubset(static_cast<int>(i));
  }
  return true;
}

// ---- ZMeshList ----

ZMeshList::ZMeshList(scene::Device* device) : Device(device) {
  if (!device) NoDevice("Error in ZMesh");
}

ZMeshList::~ZMeshList() { DeleteAll(); }

ZMesh* ZMeshList::GetMesh(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return static_cast<ZMesh*>(Objects(index));
}

// As in the other lists, the entry stays with a null object and an empty name, and DeleteAll then
// clears them all.
void ZMeshList::Delete(int index) {
  ZMesh* mesh = GetMesh(index);
  if (!mesh) return;
  delete mesh;
  Objects(index) = nullptr;
  Strings(index) = "";
}

void ZMeshList::DeleteAll() {
  for (int i = 0; i < Count(); ++i) Delete(i);
  Clear();
}
