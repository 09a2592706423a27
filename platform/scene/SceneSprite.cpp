// Textures and sprites: keyed ARGB images drawn with QPainter into the back buffer.
#include "platform/imaging/Imaging.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneInternal.h"
#include "platform/scene/TextureFileCache.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace scene {

namespace {

// Takes the path by value so the caller's string is left alone, and turns every backslash into a
// forward slash, e.g. "icons\\a.png" becomes "icons/a.png".
std::string NativePath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// A null error pointer means the caller does not want the message, so nothing is written.
void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Scaled channel product: c * m / 255, rounded.
inline uint32_t Mul255(uint32_t c, uint32_t m) {
  // Adding the high byte before the final shift gives a rounded divide by 255, e.g. c = m = 255: t
  // = 65153, 65153 + 254 = 65407, >> 8 = 255; c = m = 128: t = 16512, (16512 + 64) >> 8 = 64, and
  // 128 × 128 / 255 is about 64.25.
  const uint32_t t = c * m + 128;
  return (t + (t >> 8)) >> 8;
}

// Decoded RGBA bytes as a texture image; null when decoding failed.
QImage TextureFromDecoded(const imaging::Image& rgba, int width, int height, uint32_t colorKey) {
  // Only images of 4 bytes per pixel that are not flagged wide go on; anything else gives a null
  // image, which the callers report as a read or decode failure.
  if (rgba.Empty() || rgba.depth != 4 || rgba.wide) return {};
  const QImage view(rgba.pixels.data(), rgba.width, rgba.height, rgba.stride, QImage::Format_RGBA8888);
  return MakeTextureImage(view, width, height, colorKey);
}

}  // namespace

QImage MakeTextureImage(const QImage& decoded, int width, int height, uint32_t colorKey) {
  // Converted to straight ARGB32 first, so the colour key is compared with unpremultiplied
  // 0xAARRGGBB words.
  QImage img = decoded.convertToFormat(QImage::Format_ARGB32);
  if (img.isNull()) return {};
  // A key whose alpha byte is 0 turns keying off; otherwise only an exact match, alpha included,
  // is cleared, so the key 0xFFFF00FF clears opaque magenta only.
  if ((colorKey >> 24) != 0) {
    for (int y = 0; y < img.height(); ++y) {
      auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x)
        if (row[x] == colorKey) row[x] = 0;
    }
  }
  // Premultiplied after keying, so keyed pixels stay 0.
  img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // A width or height of 0 or less keeps the decoded size on that axis, e.g. 0 × 32 asked of a 64
  // × 64 image gives 64 × 32.
  const int w = width > 0 ? width : img.width();
  const int h = height > 0 ? height : img.height();
  if (w != img.width() || h != img.height())
    img = img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return img;
}

// Keeps one tinted copy, which is rebuilt whenever another colour is asked for. The returned
// reference is the image itself or that copy, so it changes on a later call with a different
// colour. The alpha byte of rgb is ignored, and white returns the untinted image.
const QImage& Texture::Impl::ModulatedBy(uint32_t rgb) {
  rgb &= 0x00FFFFFFu;
  if (rgb == 0x00FFFFFFu) return image;
  if (rgb == modulatedRgb && !modulated.isNull()) return modulated;
  // The tint is applied to a copy so that the untinted image stays available for other colours.
  modulated = image.copy();
  const uint32_t mr = (rgb >> 16) & 0xFF, mg = (rgb >> 8) & 0xFF, mb = rgb & 0xFF;
  for (int y = 0; y < modulated.height(); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(modulated.scanLine(y));
    for (int x = 0; x < modulated.width(); ++x) {
      const uint32_t p = row[x];
      // Alpha is kept and each colour channel is scaled, so premultiplied channels stay at or
      // under alpha, e.g. green 0x40 times 0x80 gives 0x20.
      row[x] = (p & 0xFF000000u) | Mul255((p >> 16) & 0xFF, mr) << 16 | Mul255((p >> 8) & 0xFF, mg) << 8 |
               Mul255(p & 0xFF, mb);
    }
  }
  // Checked together with isNull on the next call, so the first call with any colour always builds
  // the copy.
  modulatedRgb = rgb;
  return modulated;
}

Texture::Texture() : impl_(std::make_unique<Impl>()) {}
Texture::~Texture() = default;

std::unique_ptr<Texture> Texture::FromFile(const std::string& path, int width, int height, uint32_t colorKey,
                                           std::string* error) {
  if (path.empty()) {
    SetError(error, "no file name");
    return nullptr;
  }
  std::unique_ptr<Texture> t(new Texture());
  // Every display loads the same symbol and marker files: one decode of each serves them all.
  const std::string file = NativePath(path);
  // The lambda decodes the file as 4 channels. It is handed to the shared cache together with the
  // path, size and key that it uses.
  t->impl_->image = SharedTextureImage(file, width, height, colorKey, [&] {
    return TextureFromDecoded(imaging::ReadImage(file, 4, false), width, height, colorKey);
  });
  // A file that cannot be read and data that cannot be decoded both end here. The message names
  // the path as the caller gave it, before the slashes are converted.
  if (t->impl_->image.isNull()) {
    SetError(error, "cannot read image file " + path);
    return nullptr;
  }
  return t;
}

std::unique_ptr<Texture> Texture::FromMemory(const void* data, size_t size, int width, int height,
                                             uint32_t colorKey, std::string* error) {
  if (!data || size == 0) {
    SetError(error, "no image data");
    return nullptr;
  }
  std::unique_ptr<Texture> t(new Texture());
  // Decoded straight into this texture, with no sharing through the file cache.
  t->impl_->image = TextureFromDecoded(imaging::ReadImage(static_cast<const uint8_t*>(data), size, 4, false),
                                       width, height, colorKey);
  if (t->impl_->image.isNull()) {
    SetError(error, "cannot decode image data");
    return nullptr;
  }
  return t;
}

std::unique_ptr<Texture> Texture::FromPixels(const uint32_t* argb, int width, int height, int strideBytes,
                                             int targetWidth, int targetHeight, uint32_t colorKey) {
  // Each row must hold at least 4 bytes per pixel, e.g. a width of 100 needs a stride of 400 or
  // more. Failure returns null with no message.
  if (!argb || width <= 0 || height <= 0 || strideBytes < width * 4) return nullptr;
  // The view borrows the caller's pixels; the premultiplied conversion in MakeTextureImage gives
  // the texture pixels of its own.
  const QImage view(reinterpret_cast<const uchar*>(argb), width, height, strideBytes, QImage::Format_ARGB32);
  std::unique_ptr<Texture> t(new Texture());
  t->impl_->image = MakeTextureImage(view, targetWidth, targetHeight, colorKey);
  if (t->impl_->image.isNull()) return nullptr;
  return t;
}

int Texture::Width() const { return impl_->image.width(); }
int Texture::Height() const { return impl_->image.height(); }

uint32_t Texture::PixelAt(int x, int y) const {
  // Out-of-range coordinates give 0. The untinted image is read and unpremultiplied, so a keyed
  // pixel also reads 0.
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  return qUnpremultiply(impl_->image.pixel(x, y));
}

Sprite::Sprite(Device& device) : device_(device) {}
Sprite::~Sprite() = default;

bool Sprite::Begin() {
  // Begin and End only toggle a flag: a nested Begin or an unmatched End returns false. Draw does
  // not check the flag.
  if (begun_) return false;
  begun_ = true;
  return true;
}

bool Sprite::End() {
  if (!begun_) return false;
  begun_ = false;
  return true;
}

void Sprite::SetTransform(const Matrix& m) { transform_ = m; }
Matrix Sprite::GetTransform() const { return transform_; }

bool Sprite::Draw(const Texture* texture, const RectI* src, const Vec3* centre, const Vec3* position,
                  uint32_t modulate) {
  // Only a missing or zero-width texture is an error. Every other case that draws nothing returns
  // true.
  if (!texture || texture->Width() <= 0) return false;
  // The top byte of modulate is the opacity; the low 24 bits tint the texture through ModulatedBy.
  const uint32_t alpha = modulate >> 24;
  if (alpha == 0) return true;
  QRect source(0, 0, texture->Width(), texture->Height());
  // src is clipped to the texture, e.g. left −10, width 30 on a 16-pixel-wide texture gives 0 to
  // 16.
  if (src) source = source.intersected(QRect(src->left, src->top, src->Width(), src->Height()));
  if (source.isEmpty()) return true;
  const float cx = centre ? centre->x : 0.0f, cy = centre ? centre->y : 0.0f;
  const float px = position ? position->x : 0.0f, py = position ? position->y : 0.0f;
  // The top-left corner before the transform is position minus centre, e.g. (100, 50) − (8, 8) =
  // (92, 42).
  const double ox = static_cast<double>(px) - cx, oy = static_cast<double>(py) - cy;
  const Matrix& m = transform_;
  // Only the 2D affine part of the matrix is used: the top-left 2 × 2 block and the translation in
  // row 3.
  const QTransform qt(m.m[0][0], m.m[0][1], m.m[1][0], m.m[1][1], m.m[3][0], m.m[3][1]);
  // A non-finite offset or a singular transform silently draws nothing.
  if (!std::isfinite(ox) || !std::isfinite(oy) || !qt.isInvertible()) return true;
  // Far-away sprites are skipped rather than handed to the painter's fixed-point maths.
  const QRectF bounds = qt.mapRect(QRectF(ox, oy, source.width(), source.height()));
  if (!bounds.intersects(QRectF(0, 0, BackBufferWidth, BackBufferHeight))) return true;

  // const_cast because ModulatedBy updates the texture's cached tinted copy.
  const QImage& image = const_cast<Texture*>(texture)->impl().ModulatedBy(modulate);
  Device::Impl& d = device_.impl();
  d.drawing.AddSprite(image, source, ox, oy, qt, alpha, bounds, d.shown);
  d.DrawUnlessLogged();
  return true;
}

void PaintSprite(QImage& back, const QImage& image, const QRect& source, double ox, double oy, uint32_t alpha,
                 const RectI& area) {
  QPainter painter(&back);
  // No clip is set when the area is the whole buffer.
  if (area != WholeBuffer) painter.setClipRect(QRect(area.left, area.top, area.Width(), area.Height()));
  // Alpha 0 to 255 maps to opacity 0 to 1, e.g. 128 gives about 0.5.
  painter.setOpacity(alpha / 255.0);
  // A corner between pixels is rounded one way unclipped and another where a clip cuts the image
  // next to it; put on the pixel it rounds to unclipped, the image lands there whatever the clip.
  painter.drawImage(QPoint(qRound(ox), qRound(oy)), image, source);
}

QImage RasteriseSprite(const QImage& image, const QRect& source, double ox, double oy, const QTransform& transform,
                       uint32_t alpha, const RectI& box) {
  QImage raster(box.Width(), box.Height(), QImage::Format_ARGB32_Premultiplied);
  // Cleared to 0 so that pixels outside the sprite are skipped when it is blended over the buffer.
  raster.fill(0);
  QPainter painter(&raster);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The transform is applied first and then shifted by minus the box's corner, so the box's
  // top-left lands on raster pixel (0, 0).
  painter.setTransform(transform * QTransform::fromTranslate(-box.left, -box.top));
  painter.setOpacity(alpha / 255.0);
  painter.drawImage(QPointF(ox, oy), image, source);
  return raster;
}

namespace {

// A premultiplied pixel over an opaque one: each colour channel of the one below is multiplied by
// the transparency above (rounded), the one above added (at most 255).
inline uint32_t Over(uint32_t above, uint32_t below) {
  // Example: above 0x80400000 over 0xFF0000FF gives clear 127, red 64, blue Mul255(255, 127) =
  // 127, so the result is 0xFF40007F; the result is always opaque.
  const uint32_t clear = 255 - (above >> 24);
  uint32_t out = 0xFF000000u;
  for (int shift : {0, 8, 16})
    out |= std::min<uint32_t>(255, ((above >> shift) & 0xFF) + Mul255((below >> shift) & 0xFF, clear)) << shift;
  return out;
}

// Over() for n pixels. The vector lanes compute exactly what Over() does, so a pixel comes out
// the same whether it falls in a lane or in the tail of a row.
void BlendOver(uint32_t* dst, const uint32_t* src, size_t n) {
  // Shared by both loops, so the scalar loop finishes whatever pixels the vector loop leaves.
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // Each channel of the pixels below times the transparency above, divided by 255 and rounded.
  const auto scaled = [&](__m128i below, __m128i clear) {
    // The same formula as Mul255 in 16 bits: at most 65153 + 254, which still fits without
    // wrapping.
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(below, clear), half);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  for (; i + 4 <= n; i += 4) {
    const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    // All four pixels are 0, which the scalar loop skips one by one too.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(above, zero)) == 0xFFFF) continue;  // transparent
    const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    __m128i alpha = _mm_srli_epi32(above, 24);
    // Alpha is copied into the upper 16 bits, so the unpacks below give every channel of a pixel
    // its own transparency.
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    const __m128i clear = _mm_sub_epi16(full, alpha);  // per pixel, in both of its 16-bit halves
    const __m128i low = scaled(_mm_unpacklo_epi8(below, zero), _mm_unpacklo_epi32(clear, clear));
    const __m128i high = scaled(_mm_unpackhi_epi8(below, zero), _mm_unpackhi_epi32(clear, clear));
    // The saturating add is the min with 255 in Over.
    const __m128i sum = _mm_adds_epu8(above, _mm_packus_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(sum, opaque));
  }
#endif
  for (; i < n; ++i)
    if (src[i] != 0) dst[i] = Over(src[i], dst[i]);
}

}  // namespace

void CompositeRaster(uint32_t* pixels, const QImage& raster, const RectI& box, const RectI& area) {
  // Only the overlap of the raster's box and the area is blended. A raster row is read at y −
  // box.top from column part.left − box.left, and the buffer is addressed with BackBufferStride
  // pixels per row.
  const RectI part = Intersection(box, area);
  if (IsEmpty(part)) return;
  for (int y = part.top; y < part.bottom; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(raster.constScanLine(y - box.top));
    BlendOver(pixels + size_t(y) * BackBufferStride + size_t(part.left), row + (part.left - box.left),
              size_t(part.Width()));
  }
}

}  // namespace scene
