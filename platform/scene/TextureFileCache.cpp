#include "platform/scene/TextureFileCache.h"

#include "platform/rtl/FileStamp.h"
#include "platform/scene/Scene.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace scene {

namespace {

using Key = std::tuple<std::string, int, int, uint32_t>;  // path, width, height, colour key

struct Entry {
  rtl_detail::FileStamp stamp;
  // The hash of the bytes the image was decoded from, when the stamp had not settled: until it
  // has, the bytes tell whether the file still holds them.
  rtl_detail::ContentHash content{};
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

void Keep(const Key& key, const Entry& entry) {
  const qsizetype bytes = entry.image.sizeInBytes();
  std::lock_guard lock(mutex);
  auto it = kept.find(key);
  if (it != kept.end()) {
    keptBytes -= it->second.image.sizeInBytes();
    kept.erase(it);
  }
  if (bytes > MaxKeptImageBytes || keptBytes + bytes > MaxKeptBytes) return;
  kept.emplace(key, entry);
  keptBytes += bytes;
}

// The image kept for key when the file still holds the bytes it was decoded from: told by the stamp
// once it has settled, else by the bytes' hash (read outside the lock: other files' images are not
// held up by it).
std::optional<QImage> KeptImage(const Key& key, const std::string& path) {
  Entry entry;
  {
    std::lock_guard lock(mutex);
    auto it = kept.find(key);
    if (it == kept.end()) return std::nullopt;
    entry = it->second;
  }
  rtl_detail::FileStamp now;
  if (!rtl_detail::FileStillHolds(path, entry.stamp, entry.content, now)) return std::nullopt;
  if (!now.SameVersion(entry.stamp) || now.settled != entry.stamp.settled) {
    // The same bytes under a stamp taken now, which may have settled: the next use may need no read.
    std::lock_guard lock(mutex);
    auto it = kept.find(key);
    if (it != kept.end() && it->second.stamp.SameVersion(entry.stamp) && it->second.content == entry.content)
      it->second.stamp = now;
  }
  return entry.image;
}

}  // namespace

QImage SharedTextureImage(const std::string& path, int width, int height, uint32_t colorKey,
                          const std::function<QImage()>& make) {
  const Key key{path, width, height, colorKey};
  if (std::optional<QImage> image = KeptImage(key, path)) return *image;
  // The stamp, and the bytes' hash while it has not settled, are taken before the decode reads the
  // file, and checked again after it: a picture made from bytes the file held only for a while is
  // not kept under that hash, where it would answer once the file holds the earlier bytes again.
  // A failed decode is not kept either (the next call tries again).
  Entry entry;
  const bool read = rtl_detail::ReadStampAndContent(path, entry.stamp, entry.content);
  entry.image = make();
  ++decodes;
  rtl_detail::FileStamp after;
  if (read && !entry.image.isNull() && rtl_detail::FileStillHolds(path, entry.stamp, entry.content, after)) {
    entry.stamp = after;
    Keep(key, entry);
  }
  return entry.image;
}

int Texture::FileDecodes() { return decodes.load(); }

}  // namespace scene
