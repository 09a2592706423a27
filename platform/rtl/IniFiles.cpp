/*
 * Gives TIniFile objects that hold only a file name and reach the file through the shared parsed
 * cache on every call. Reads ask FindInIniFile or ReadIniFile for the current content. Writes pass
 * an edit to EditIniFile, which rewrites the whole file atomically, and only when the edit reports
 * a change. Because no content is kept in the object, two TIniFile objects on one path see each
 * other's writes at their next use.
 */
#include "platform/rtl/IniFiles.h"

#include <vector>

#include "platform/rtl/IniCache.h"

using rtl_detail::FindInIniFile;
using rtl_detail::IniDocument;

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) const {
  std::string value;
  // value is filled only when the key is found, so a missing key or a missing, unreadable or too
  // large file all give defaultValue.
  return FindInIniFile(fileName_, section, ident, value) ? value : defaultValue;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident, int defaultValue) const {
  std::string value;
  if (!FindInIniFile(fileName_, section, ident, value)) return defaultValue;
  // Text that is not a whole integer falls back: "12a" gives defaultValue, while "$1F" and "0x1F"
  // both give 31.
  return StrToIntDef(value, defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const {
  // Any non-zero integer is true and 0 is false; text such as "yes" is no integer and yields the
  // default, passed in as 1 or 0.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const std::string& section, const std::string& ident, double defaultValue) const {
  std::string value;
  if (!FindInIniFile(fileName_, section, ident, value)) return defaultValue;
  // Only plain decimal text parses: "1,5" or "inf" give defaultValue.
  return StrToFloatDef(value, defaultValue);
}

bool TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  // The checks come before EditIniFile, so a rejected section, key or value returns false without
  // reading or touching the file.
  if (!IniDocument::IsWritableSection(section) || !IniDocument::IsWritableKey(ident) ||
      !IniDocument::IsWritableValue(value))
    return false;
  return rtl_detail::EditIniFile(fileName_, [&](IniDocument& document) {
    // Set's result tells EditIniFile whether anything changed; when it reports none, no write
    // happens and the call returns true.
    return document.Set(section, ident, value);
  });
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
  return WriteString(section, ident, IntToStr(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  // "1" and "0" read back through ReadBool's integer parse.
  return WriteString(section, ident, value ? "1" : "0");
}

bool TIniFile::WriteFloat(const std::string& section, const std::string& ident, double value) {
  // FloatToStr keeps 15 significant digits and uses "E" notation for large or tiny values, which
  // ReadFloat accepts again.
  return WriteString(section, ident, FloatToStr(value));
}

bool TIniFile::SectionExists(const std::string& section) const {
  return rtl_detail::IniFileHasSection(fileName_, section);
}

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const {
  std::string value;
  // True even when the stored value is empty.
  return FindInIniFile(fileName_, section, ident, value);
}

void TIniFile::ReadSection(const std::string& section, TStringList& idents) const {
  std::vector<std::string> keys;
  // The keys are copied out inside the callback because the document belongs to the cache and is
  // only lent for the call.
  rtl_detail::ReadIniFile(fileName_, [&](const IniDocument& document) { keys = document.Keys(section); });
  idents.Clear();
  for (const std::string& key : keys) idents.Add(key);
}

bool TIniFile::EraseSection(const std::string& section) {
  return rtl_detail::EditIniFile(fileName_, [&](IniDocument& document) { return document.EraseSection(section); });
}

bool TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  return rtl_detail::EditIniFile(fileName_, [&](IniDocument& document) { return document.DeleteKey(section, ident); });
}
