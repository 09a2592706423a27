#include "platform/scene/TextureFileCache.h"

#include "platform/rtl/FileStamp.h"
#include "platform/scene/Scene.h"

#include <atomic>
#include <map>
#include <mutex>
#include <tuple>

namespace scene {

namespace {

using Key = std::tuple<std::string, int, int, uint32_t>;  // path, width, height, colour key

struct Entry {
  rtl_detail::FileStamp stamp;
  QImage image;
};

// Images larger than this are made anew each time (the radar's big textures are loaded once and
// would only hold memory), and the kept images together stay within the total.
constexpr qsizetype MaxKeptImageBytes = 1 << 20;
constexpr qsizetype MaxKeptBytes = 16 << 20;

std::mutex mutex;
std::map<Key, Entry> kept;
qsizetype keptBytes = 0;
std::atomic<int> decodes{0};

void Keep(const Key& key, const rtl_detail::FileStamp& stamp, const QImage& image) {
  const qsizetype bytes = image.sizeInBytes();
  std::lock_guard lock(mutex);
  auto it = kept.find(key);
  if (it != kept.end()) {
    keptBytes -= it->second.image.sizeInBytes();
    kept.erase(it);
  }
  if (bytes > MaxKeptImageBytes || keptBytes + bytes > MaxKeptBytes) return;
  kept.emplace(key, Entry{stamp, image});
  keptBytes += bytes;
}

}  // namespace

QImage SharedTextureImage(const std::string& path, int width, int height, uint32_t colorKey,
                          const std::function<QImage()>& make) {
  const Key key{path, width, height, colorKey};
  rtl_detail::FileStamp now;
  if (rtl_detail::PeekStamp(path, now)) {
    std::lock_guard lock(mutex);
    // Only settled stamps are kept: the same stamp now means the same file (a missing file's never
    // matches one).
    auto it = kept.find(key);
    if (it != kept.end() && it->second.stamp.SameVersion(now)) return it->second.image;
  }
  // The stamp is taken before reading: a file that changes while it is read is read again next
  // time. A stamp that has not settled could stay the same through a change: its image is not kept,
  // nor is a failed decode (the next call tries again).
  rtl_detail::FileStamp stamp;
  const bool judged = rtl_detail::ReadStamp(path, stamp);
  QImage image = make();
  ++decodes;
  if (judged && stamp.exists && stamp.settled && !image.isNull()) Keep(key, stamp, image);
  return image;
}

int Texture::FileDecodes() { return decodes.load(); }

}  // namespace scene
