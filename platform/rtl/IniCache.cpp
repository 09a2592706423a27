#include "platform/rtl/IniCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/rtl/ContentHash.h"
#include "platform/rtl/FileText.h"
#include "platform/rtl/SysUtils.h"

namespace rtl_detail {

namespace {

// Files kept parsed; the least recently used goes first.
constexpr size_t MaxCachedFiles = 8;

struct Entry {
  FileStamp stamp;
  IniDocument document;
  // The hash of the bytes the document was made from, set while the stamp has not settled: until
  // then it, not the stamp, tells whether the file still holds them.
  ContentHash hash{};
  bool tooLarge = false;
  uint64_t lastUse = 0;
};

std::map<std::string, Entry>& Cache() {
  static std::map<std::string, Entry> cache;
  return cache;
}

std::atomic<uint64_t> parseCount{0};
uint64_t useClock = 0;

void ReportTooLarge(const std::string& path, off_t size) {
  std::fprintf(stderr,
               "%s: %lld bytes is more than a settings file can hold (at most %lld): its values are not "
               "read (defaults are used) and it is not written\n",
               path.c_str(), static_cast<long long>(size), static_cast<long long>(MaxIniFileBytes));
}

// Takes the stamp that describes entry's content, text; its hash is needed only until it has settled.
// A settled stamp clears the hash, so that no hash of earlier bytes stands for this content.
void Remember(Entry& entry, const FileStamp& stamp, std::string_view text) {
  entry.stamp = stamp;
  entry.hash = stamp.settled ? ContentHash{} : HashOf(text);
}

// Reads and parses the file into entry; false when it cannot be read.
bool Fill(const std::string& path, Entry& entry) {
  // The stamp is taken first: a change while reading makes the next use read again.
  FileStamp stamp;
  const int fd = OpenStamped(path, stamp);
  if (fd < 0) return false;
  entry.tooLarge = stamp.size > MaxIniFileBytes;
  std::string text;
  const bool read = entry.tooLarge || ReadToEnd(fd, text, size_t(stamp.size));
  ::close(fd);
  if (!read) return false;
  if (entry.tooLarge) {
    // Never read, so never racy: its size alone decides, and a same-sized change is as large.
    entry.stamp = stamp;
    entry.stamp.settled = true;
    ReportTooLarge(path, stamp.size);
    return true;
  }
  entry.document.Parse(text);
  ++parseCount;
  Remember(entry, stamp, text);
  return true;
}

void EvictLeastRecentlyUsed() {
  auto& cache = Cache();
  while (cache.size() > MaxCachedFiles) {
    auto oldest = cache.begin();
    for (auto it = cache.begin(); it != cache.end(); ++it)
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    cache.erase(oldest);
  }
}

// True when the file still holds the entry's content; the entry then takes the file's stamp now.
bool StillCurrent(const std::string& path, Entry& entry) {
  FileStamp now;
  if (!FileStillHolds(path, entry.stamp, entry.hash, now)) return false;
  entry.stamp = now;  // the same bytes: the hash stays theirs
  return true;
}

// The file's parsed content, read again when the file changed; nullptr when it exists but cannot be
// read. Call with FileEditMutex held.
Entry* Current(const std::string& path) {
  auto& cache = Cache();
  auto found = cache.find(path);
  if (found == cache.end() || !StillCurrent(path, found->second)) {
    FileStamp stamp;
    Entry fresh;  // a missing file reads as empty until it appears
    if (!PeekStamp(path, stamp) || (stamp.exists && !Fill(path, fresh))) {
      UnfollowableLink(path);
      cache.erase(path);
      return nullptr;
    }
    found = cache.insert_or_assign(path, std::move(fresh)).first;
  }
  found->second.lastUse = ++useClock;
  EvictLeastRecentlyUsed();  // never this entry: it is the most recently used
  return &found->second;
}

}  // namespace

void ReadIniFile(const std::string& path, const std::function<void(const IniDocument&)>& read) {
  static const IniDocument empty;
  std::lock_guard lock(FileEditMutex());
  const Entry* entry = Current(path);
  read(entry && !entry->tooLarge ? entry->document : empty);
}

bool FindInIniFile(const std::string& path, const std::string& section, const std::string& key,
                   std::string& value) {
  bool found = false;
  ReadIniFile(path, [&](const IniDocument& document) { found = document.Find(section, key, value); });
  return found;
}

bool IniFileHasSection(const std::string& path, const std::string& section) {
  bool exists = false;
  ReadIniFile(path, [&](const IniDocument& document) { exists = document.HasSection(section); });
  return exists;
}

bool EditIniFile(const std::string& path, const std::function<bool(IniDocument&)>& edit, bool createFolder) {
  std::lock_guard lock(FileEditMutex());
  Entry* entry = Current(path);
  if (!entry || entry->tooLarge) return false;
  if (!edit(entry->document)) return true;
  const std::string text = entry->document.Serialize();
  OwnWrite write;
  const bool written =
      (!createFolder || ForceDirectories(ExtractFilePath(path))) && WriteFileAtomically(path, text, true, &write);
  FileStamp stamp;
  if (written && ReadStampAfterOwnWrite(path, write, stamp) && stamp.exists) {
    // The file now holds what was written: the edited copy stays, without parsing the file again.
    Remember(*entry, stamp, text);
  } else {
    Cache().erase(path);  // the copy no longer matches the file
  }
  return written;
}

uint64_t IniFileParseCount() { return parseCount; }

}  // namespace rtl_detail
