/*
 * Keeps a registry-like tree of keys in one INI file under the user's configuration folder. Each
 * key path becomes a section named with '\' separators, and each value becomes a key in that
 * section. Only the HKEY_CURRENT_USER root is served. OpenKey sets open_ and currentPath_,
 * CloseKey clears them, and every value call needs an open key. All access goes through the
 * parsed-file cache, so reads are cheap and each change is an atomic rewrite of the whole store.
 */
#include "platform/rtl/Registry.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "platform/rtl/IniCache.h"

using rtl_detail::IniDocument;

namespace {

std::string HomeFolder() {
  // HOME when set and non-empty, then the password database, and "." last, which puts the store
  // under "./.config".
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return ".";
}

// Applies edit to the store and writes it back (creating its folder) when edit reports a change.
bool EditStore(const std::function<bool(IniDocument&)>& edit) {
  // createFolder is set, so the first write also creates the store's folder chain.
  return rtl_detail::EditIniFile(TRegistry::StoreFileName(), edit, true);
}

bool StoreHasSection(const std::string& path) {
  return rtl_detail::IniFileHasSection(TRegistry::StoreFileName(), path);
}

bool StoreFind(const std::string& path, const std::string& name, std::string& value) {
  return rtl_detail::FindInIniFile(TRegistry::StoreFileName(), path, name, value);
}

// "\A\\B\" -> "A\B": no leading, trailing or doubled separators.
std::string NormaliseKeyPath(const std::string& path) {
  std::string result;
  // PlatformPath has already turned '\' into '/', so only '/' is a separator here. Tracing
  // "\A\\B\": it becomes "/A//B/"; the first '/' is skipped while result is empty, the doubled one
  // is skipped after a '\', and the trailing '\' of "A\B\" is popped below.
  for (char c : PlatformPath(path)) {
    if (c == '/') {
      if (!result.empty() && result.back() != '\\') result += '\\';
    } else {
      result += c;
    }
  }
  if (!result.empty() && result.back() == '\\') result.pop_back();
  return result;
}

}  // namespace

std::string TRegistry::StoreFileName() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME counts only when it is an absolute path; an empty or relative value falls back
  // to ~/.config.
  std::string base = xdg && xdg[0] == '/' ? xdg : HomeFolder() + "/.config";
  return IncludeTrailingPathDelimiter(base) + "RT7731IV/registry.ini";
}

std::string TRegistry::ResolvePath(const std::string& key) const {
  // Absoluteness is judged on the raw key, because normalising strips the leading separator.
  bool absolute = !key.empty() && (key[0] == '\\' || key[0] == '/');
  std::string path = NormaliseKeyPath(key);
  // With no key open, a relative key counts from the root.
  if (absolute || !open_ || currentPath_.empty()) return path;
  // An empty relative key names the open key itself.
  return path.empty() ? currentPath_ : currentPath_ + '\\' + path;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  if (RootKey != HKEY_CURRENT_USER) return false;
  std::string path = ResolvePath(key);
  if (!IniDocument::IsWritableSection(path)) return false;
  // A missing key is created as an empty section, and the edit returns true so that the store is
  // written. When that write fails, the key is not opened.
  bool exists = StoreHasSection(path);
  if (!exists) {
    if (!canCreate) return false;
    if (!EditStore([&](IniDocument& document) {
          document.AddSection(path);
          return true;
        }))
      return false;
  }
  // Reached only on success; every failure above leaves the previously open key as it was.
  currentPath_ = path;
  open_ = true;
  return true;
}

void TRegistry::CloseKey() {
  currentPath_.clear();
  open_ = false;
}

bool TRegistry::KeyExists(const std::string& key) const {
  if (RootKey != HKEY_CURRENT_USER) return false;
  std::string path = ResolvePath(key);
  // The root itself, an empty path, reports false.
  return !path.empty() && StoreHasSection(path);
}

std::string TRegistry::ReadString(const std::string& name) const {
  std::string value;
  // A missing value and an empty one both give "", and only ValueExists tells them apart.
  if (!open_ || !StoreFind(currentPath_, name, value)) return "";
  return value;
}

bool TRegistry::WriteString(const std::string& name, const std::string& value) {
  if (!open_ || !IniDocument::IsWritableKey(name) || !IniDocument::IsWritableValue(value)) return false;
  return EditStore([&](IniDocument& document) {
    return document.Set(currentPath_, name, value);
  });
}

bool TRegistry::ValueExists(const std::string& name) const {
  std::string value;
  return open_ && StoreFind(currentPath_, name, value);
}

bool TRegistry::DeleteValue(const std::string& name) {
  if (!open_) return false;
  bool found = false;
  // found is kept apart because EditIniFile returns true when the edit changed nothing. Deleting
  // an absent name therefore gives false even though that call succeeded.
  bool written = EditStore([&](IniDocument& document) {
    found = document.DeleteKey(currentPath_, name);
    return found;
  });
  return written && found;
}
