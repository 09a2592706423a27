/*
 * Gathers process-wide helpers that do not depend on the locale. It provides a nanosecond
 * performance counter that tests can stop, the program folder with an override, path splitting
 * that accepts both '/' and '\' and a drive prefix, and parsing and formatting of integers and
 * floats. It also provides ASCII-only case handling and UTF-8 checking. Float formatting first
 * reduces a value to 15 significant decimal digits with ToDecimal15, and every rounding and layout
 * step then works on that digit string. The only shared state is the stopped counter and the
 * folder override, each guarded by an atomic or a mutex.
 */
#include "platform/rtl/SysUtils.h"

#include "platform/rtl/TestClock.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

// ---- Timing ----

void Sleep(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

namespace {
// Negative while the counter runs (see TestClock.h).
std::atomic<int64_t> stoppedCounter{-1};
}  // namespace

void StopPerformanceCounterAt(std::optional<int64_t> ticks) {
  // Negative means running, so a negative stop time is clamped to 0, and nullopt lets the counter
  // run again.
  stoppedCounter = ticks ? std::max<int64_t>(0, *ticks) : -1;
}

int64_t QueryPerformanceCounter() {
  using namespace std::chrono;
  if (const int64_t stopped = stoppedCounter.load(); stopped >= 0) return stopped;
  // Ticks are steady_clock nanoseconds, matching the frequency of 1e9 below, so ticks divided by
  // frequency gives seconds.
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t QueryPerformanceFrequency() { return 1000000000; }

// ---- Program folder and paths ----

namespace {

std::mutex programFolderMutex;
// An empty string means that no override is set.
std::string programFolderOverride;

std::string ExecutableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // When /proc/self/exe cannot be read, the current folder is used.
  if (ec) return "./";
  return IncludeTrailingPathDelimiter(exe.parent_path().string());
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

size_t LastSeparator(const std::string& path) {
  size_t pos = path.find_last_of("/\\");
  // "C:name" has no separator, so the colon serves as one: ExtractFilePath gives "C:" and
  // ExtractFileName gives "name".
  if (pos == std::string::npos && path.size() >= 2 && path[1] == ':') return 1;  // "X:name"
  return pos;
}

}  // namespace

std::string GetProgramFolder() {
  {
    std::lock_guard lock(programFolderMutex);
    // The override is checked on every call, so SetProgramFolder works even after the executable's
    // folder was looked up. That folder is computed once.
    if (!programFolderOverride.empty()) return programFolderOverride;
  }
  static const std::string folder = ExecutableFolder();
  return folder;
}

void SetProgramFolder(const std::string& folder) {
  std::lock_guard lock(programFolderMutex);
  programFolderOverride = folder.empty() ? "" : IncludeTrailingPathDelimiter(PlatformPath(folder));
}

std::string PlatformPath(const std::string& path) {
  std::string result = path;
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::string ExtractFilePath(const std::string& path) {
  size_t pos = LastSeparator(path);
  // The separator is kept: "a/b.txt" gives "a/", and a bare name gives "".
  return pos == std::string::npos ? "" : path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
  size_t pos = LastSeparator(path);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string ExtractFileExt(const std::string& path) {
  std::string name = ExtractFileName(path);
  // The search runs only within the name, so "d.x/file" has no extension, while ".bashrc" is all
  // extension because its dot is at index 0.
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot);
}

std::string ExtractFileDrive(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    return path.substr(0, 2);
  return "";
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  if (!path.empty() && IsSeparator(path.back())) return path;
  return path + '/';
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // Any error from the file system counts as absent.
  return !path.empty() && fs::exists(path, ec) && !fs::is_directory(path, ec);
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

bool CreateDir(const std::string& path) {
  std::error_code ec;
  // create_directory returns false when the folder already existed, so an existing folder gives
  // false here.
  return !path.empty() && fs::create_directory(path, ec) && !ec;
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // The error is ignored and success is judged by the folder existing afterwards, so an existing
  // folder gives true.
  fs::create_directories(path, ec);
  return DirectoryExists(path);
}

// ---- Numbers ----

std::string IntToStr(long long value) { return std::to_string(value); }

std::string rtl_detail::IntToHexUnsigned(unsigned long long value, int digits) {
  static const char hex[] = "0123456789ABCDEF";
  std::string result;
  // The loop builds from the lowest nibble, and the do-while makes 0 give "0". digits only pads:
  // (255, 4) gives "00FF", and a longer result is never cut.
  do {
    result.insert(result.begin(), hex[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(result.size()) < digits) result.insert(0, digits - result.size(), '0');
  return result;
}

bool TryStrToInt(const std::string& text, int& value) {
  std::string s = Trim(text);
  if (s.empty()) return false;
  size_t pos = 0;
  bool negative = false;
  if (s[pos] == '+' || s[pos] == '-') negative = s[pos++] == '-';
  int base = 10;
  // "$" or "0x" selects hex. "0x" counts only with at least one character after it, so "0x" alone
  // fails as decimal.
  if (pos < s.size() && s[pos] == '$') {
    base = 16;
    ++pos;
  } else if (s.size() - pos > 2 && s[pos] == '0' && (s[pos + 1] == 'x' || s[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  // A second sign after the prefix, as in "-$-5", is refused here because from_chars would read it
  // as the number's own.
  if (pos >= s.size() || s[pos] == '+' || s[pos] == '-') return false;
  long long magnitude = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data() + pos, end, magnitude, base);
  // The whole remaining text must be digits, and a magnitude beyond long long fails in from_chars.
  if (ec != std::errc() || ptr != end) return false;
  long long signedValue = negative ? -magnitude : magnitude;
  // A hex 32-bit pattern reads as the int with those bits: "$FFFFFFFF" gives -1, while
  // "$100000000" and "-$FFFFFFFF" fall outside int and fail.
  if (base == 16 && !negative && magnitude > INT_MAX && magnitude <= UINT_MAX)
    signedValue = static_cast<int32_t>(static_cast<uint32_t>(magnitude));  // "$FFFFFFFF" is -1
  if (signedValue < INT_MIN || signedValue > INT_MAX) return false;
  value = static_cast<int>(signedValue);
  return true;
}

int StrToInt(const std::string& text) {
  int value = 0;
  if (!TryStrToInt(text, value)) throw EConvertError("'" + text + "' is not a valid integer value");
  return value;
}

int StrToIntDef(const std::string& text, int defaultValue) {
  int value = 0;
  return TryStrToInt(text, value) ? value : defaultValue;
}

bool TryStrToFloat(const std::string& text, double& value) {
  std::string s = Trim(text);
  if (!s.empty() && s[0] == '+') {
    // One sign only: from_chars would take the '-' of "+-5" as the number's own sign.
    s.erase(0, 1);
    if (!s.empty() && s[0] == '-') return false;
  }
  if (s.empty()) return false;
  // Only plain decimal notation: digits, one point, an optional exponent.
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' && c != 'e' &&
        c != 'E')
      return false;
  double parsed = 0.0;
  const char* end = s.data() + s.size();
  // The filter above keeps out "inf", "nan" and hex, which general from_chars would accept.
  // "1e400" fails on ec.
  auto [ptr, ec] = std::from_chars(s.data(), end, parsed, std::chars_format::general);
  if (ec != std::errc() || ptr != end || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

namespace {

// The same set as C isspace in the "C" locale: space, then tab through carriage return.
bool IsCBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// For a number that from_chars found outside the double range: whether it is too large rather than too
// small. Its order of magnitude is then above 308 or below -324 (in binary, 1024 and -1075), so the
// place of its first significant digit plus its exponent tells the two apart.
bool BeyondLargest(const char* first, const char* last, bool hex) {
  const char* mantissaEnd = std::find_if(
      first, last, [hex](char c) { return hex ? (c == 'p' || c == 'P') : (c == 'e' || c == 'E'); });
  const char* point = std::find(first, mantissaEnd, '.');
  const char* lead = std::find_if(first, mantissaEnd, [](char c) { return c != '0' && c != '.'; });
  // order is the decimal exponent of the first significant digit plus one: "123.4" gives 3, and
  // "0.001" gives -(4-1-1) = -2.
  long long order = lead < point ? point - lead : -(lead - point - 1);
  long long exponent = 0;
  if (mantissaEnd != last) {
    const char* at = mantissaEnd + 1;
    const bool negative = *at == '-';
    if (*at == '+' || *at == '-') ++at;
    // The exponent is capped so that a long run of digits cannot overflow.
    for (; at != last; ++at) exponent = std::min(exponent * 10 + (*at - '0'), 1'000'000'000LL);
    if (negative) exponent = -exponent;
  }
  // For "123.4e5": 3 + 5 = 8 > 0, too large. For "0.001e-400": -2 - 400 < 0, too small. Hex digits
  // count 4 binary places each.
  return order * (hex ? 4 : 1) + exponent > 0;
}

}  // namespace

double LeadingFloat(const std::string& text, size_t* used) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* at = begin;
  while (at != end && IsCBlank(*at)) ++at;
  bool negative = false;
  if (at != end && (*at == '+' || *at == '-')) negative = *at++ == '-';
  // used is set to 0 first, so each early return reports nothing consumed.
  if (used) *used = 0;
  // from_chars reads a '-' of its own; after a sign that is no number ("+-1").
  if (at == end || *at == '-') return 0.0;
  const auto hexDigit = [&](const char* p) {
    return p < end && std::isxdigit(static_cast<unsigned char>(*p));
  };
  // Hex needs a digit or ".digit" after "0x". Plain "0x" reads as 0, stopping at the 'x', with
  // used past the '0'.
  const bool hex = end - at > 2 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X') &&
                   (hexDigit(at + 2) || (at[2] == '.' && hexDigit(at + 3)));
  const char* first = hex ? at + 2 : at;
  double value = 0.0;
  const auto [last, error] =
      std::from_chars(first, end, value, hex ? std::chars_format::hex : std::chars_format::general);
  if (error == std::errc::invalid_argument) return 0.0;
  // from_chars still sets last past the number, so used covers it. "1e999" gives HUGE_VAL and
  // "1e-999" gives 0, with the sign applied after.
  if (error == std::errc::result_out_of_range) value = BeyondLargest(first, last, hex) ? HUGE_VAL : 0.0;
  // used counts from the text's start, blanks and sign included: "  -2.5x" gives 5.
  if (used) *used = static_cast<size_t>(last - begin);
  return negative ? -value : value;
}

double StrToFloat(const std::string& text) {
  double value = 0.0;
  if (!TryStrToFloat(text, value)) throw EConvertError("'" + text + "' is not a valid floating point value");
  return value;
}

double StrToFloatDef(const std::string& text, double defaultValue) {
  double value = 0.0;
  return TryStrToFloat(text, value) ? value : defaultValue;
}

// ---- Float formatting ----

namespace {

// |value| as its 15 significant decimal digits and the power of ten of the first one.
struct Decimal15 {
  std::string digits;  // exactly 15 digits, first one non-zero (all '0' for zero)
  int exponent = 0;
};

Decimal15 ToDecimal15(double magnitude) {
  char buffer[64];
  // Precision 14 in scientific form gives 15 significant digits, rounded by to_chars.
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14);
  std::string text(buffer, written.ptr);  // d.dddddddddddddde±xx, whatever the process locale
  Decimal15 result;
  // "1.23450000000000e+02" becomes digits "123450000000000" with exponent 2.
  result.digits = text.substr(0, 1) + text.substr(2, 14);
  result.exponent = std::atoi(text.c_str() + text.find('e') + 1);
  return result;
}

// Decimal digits of |value| × 10^decimals rounded half away from zero (no leading zeros; "" for 0).
std::string ScaledRoundedDigits(double magnitude, int decimals) {
  if (magnitude == 0.0) return "";
  Decimal15 d = ToDecimal15(magnitude);
  // For 2.5 with 0 decimals, the exponent is 0 and shift is -14. Then keep is 1, giving "2", and
  // the dropped '5' rounds it up to "3".
  int shift = d.exponent - 14 + decimals;  // value × 10^decimals = digits × 10^shift
  std::string result;
  if (shift >= 0) {
    result = d.digits + std::string(shift, '0');
  } else if (-shift <= 15) {
    int keep = 15 + shift;
    result = d.digits.substr(0, keep);
    if (d.digits[keep] >= '5') {  // round up, carrying through nines
      int i = keep - 1;
      // Nines carry: "999" becomes "000" and then "1000".
      for (; i >= 0 && result[i] == '9'; --i) result[i] = '0';
      if (i >= 0)
        ++result[i];
      else
        result.insert(result.begin(), '1');
    }
  }
  size_t first = result.find_first_not_of('0');
  return first == std::string::npos ? "" : result.substr(first);
}

std::string NonFiniteText(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

struct Picture {
  std::string prefix, suffix;  // literal text before the first and after the first placeholder
  int integerZeros = 0;        // '0' before the point: minimum integer digits
  int decimalZeros = 0;        // '0' after the point, up to the last one: fixed decimals
  int decimalPlaces = 0;       // every placeholder after the point
  bool grouping = false;
  bool hasPlaceholder = false;
};

Picture ParsePicture(const std::string& section) {
  Picture p;
  bool afterPoint = false;
  for (size_t i = 0; i < section.size(); ++i) {
    char c = section[i];
    // Literals before the first placeholder form the prefix. All later literals, even those
    // between placeholders, are appended to the suffix.
    std::string* literal = p.hasPlaceholder ? &p.suffix : &p.prefix;
    if (c == '"' || c == '\'') {
      size_t close = section.find(c, i + 1);
      // An unclosed quote runs to the end of the section.
      if (close == std::string::npos) close = section.size();
      *literal += section.substr(i + 1, close - i - 1);
      i = close;
    } else if (c == '0' || c == '#') {
      p.hasPlaceholder = true;
      if (afterPoint) {
        ++p.decimalPlaces;
        // decimalZeros marks the last '0': "0.0#0" gives 3 and "0.0##" gives 1, with 3 places in
        // both.
        if (c == '0') p.decimalZeros = p.decimalPlaces;
      } else if (c == '0') {
        ++p.integerZeros;
      }
    } else if (c == '.' && !afterPoint) {
      p.hasPlaceholder = true;
      afterPoint = true;
    } else if (c == ',' && !afterPoint) {
      // A ',' anywhere before the point turns grouping on; after the point it is literal.
      p.grouping = true;
    } else {
      *literal += c;
    }
  }
  return p;
}

std::string Group(const std::string& integerDigits) {
  std::string result;
  int n = static_cast<int>(integerDigits.size());
  for (int i = 0; i < n; ++i) {
    // A comma goes before every third digit from the right: "1234567" becomes "1,234,567".
    if (i > 0 && (n - i) % 3 == 0) result += ',';
    result += integerDigits[i];
  }
  return result;
}

std::string FormatMagnitude(const Picture& p, double magnitude) {
  if (!p.hasPlaceholder) return p.prefix;
  std::string digits = ScaledRoundedDigits(magnitude, p.decimalPlaces);
  // Padding lets a small value still split: 0.05 with 2 places gives digits "5", padded to "05",
  // so the integer part is "" and the decimals are "05".
  if (static_cast<int>(digits.size()) < p.decimalPlaces)
    digits.insert(0, p.decimalPlaces - digits.size(), '0');
  std::string integerPart = digits.substr(0, digits.size() - p.decimalPlaces);
  std::string decimalPart = digits.substr(digits.size() - p.decimalPlaces);
  // Only zeros past the fixed decimals go: "#.##" with 1.5 gives "50", trimmed to "5".
  while (static_cast<int>(decimalPart.size()) > p.decimalZeros && decimalPart.back() == '0')
    decimalPart.pop_back();
  // An empty integer part stays empty under "#", so 0.5 with "#.##" gives ".5".
  if (static_cast<int>(integerPart.size()) < p.integerZeros)
    integerPart.insert(0, p.integerZeros - integerPart.size(), '0');
  if (p.grouping) integerPart = Group(integerPart);
  std::string number = integerPart;
  if (!decimalPart.empty()) number += '.' + decimalPart;
  return p.prefix + number + p.suffix;
}

std::vector<std::string> SplitSections(const std::string& format) {
  // Sections start with one empty string. A ';' inside quotes stays part of the section, and the
  // quotes are kept for ParsePicture.
  std::vector<std::string> sections(1);
  char quote = 0;
  for (char c : format) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.emplace_back();
      continue;
    }
    sections.back() += c;
  }
  return sections;
}

}  // namespace

std::string FormatFloat(const std::string& format, double value) {
  // The format plays no part for NaN or infinity.
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (format.empty()) return FloatToStr(value);
  std::vector<std::string> sections = SplitSections(format);
  double magnitude = std::fabs(value);
  Picture positive = ParsePicture(sections[0]);
  bool negative = value < 0;
  const std::string* chosen = &sections[0];
  bool needsSign = false;
  if (negative) {
    // A non-empty negative section supplies its own sign text, so no '-' is added.
    if (sections.size() > 1 && !sections[1].empty())
      chosen = &sections[1];
    else
      needsSign = true;
  }
  Picture picture = ParsePicture(*chosen);
  // A value that rounds to zero shows no sign and takes the zero section when there is one.
  if (ScaledRoundedDigits(magnitude, picture.decimalPlaces).empty()) {
    needsSign = false;
    if (sections.size() > 2 && !sections[2].empty())
      picture = ParsePicture(sections[2]);
    else if (negative)
      picture = positive;
  }
  std::string text = FormatMagnitude(picture, magnitude);
  return needsSign ? "-" + text : text;
}

std::string FloatToStr(double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  // -0.0 compares equal to 0.0, so both give "0".
  if (value == 0.0) return "0";
  Decimal15 d = ToDecimal15(std::fabs(value));
  std::string digits = d.digits;
  // The first digit is non-zero, so the trimmed digits are never empty.
  digits.erase(digits.find_last_not_of('0') + 1);
  std::string sign = value < 0 ? "-" : "";
  // 1e15 gives "1E15" and 0.00001 gives "1E-5", but 0.0001 stays "0.0001".
  if (d.exponent >= 15 || d.exponent <= -5) {
    std::string mantissa = digits.substr(0, 1);
    if (digits.size() > 1) mantissa += '.' + digits.substr(1);
    return sign + mantissa + "E" + std::to_string(d.exponent);
  }
  // 0.0123 has exponent -2, giving "0." + "0" + "123".
  if (d.exponent < 0) return sign + "0." + std::string(-d.exponent - 1, '0') + digits;
  int integerDigits = d.exponent + 1;
  if (static_cast<int>(digits.size()) <= integerDigits)
    return sign + digits + std::string(integerDigits - digits.size(), '0');
  return sign + digits.substr(0, integerDigits) + '.' + digits.substr(integerDigits);
}

// ---- Text ----

std::string TrimLeft(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  return text.substr(i);
}

std::string TrimRight(const std::string& text) {
  size_t n = text.size();
  while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
  return text.substr(0, n);
}

std::string Trim(const std::string& text) { return TrimLeft(TrimRight(text)); }

std::string UpperCase(const std::string& text) {
  std::string result = text;
  // ASCII letters only, so UTF-8 bytes pass unchanged and the length is kept, which lets SameText
  // compare sizes first.
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

std::string LowerCase(const std::string& text) {
  std::string result = text;
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

int CompareText(const std::string& a, const std::string& b) { return LowerCase(a).compare(LowerCase(b)); }

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

// ---- UTF-8 ----

namespace {

// Length of the well-formed sequence starting at text[i], 0 when it is not well formed.
size_t Utf8SequenceLength(const std::string& text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  size_t length;
  uint32_t codePoint;
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 are left out, since any two-byte form they start is overlong.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    codePoint = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    codePoint = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    codePoint = c & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    codePoint = codePoint << 6 | (byte(i + k) & 0x3F);
  }
  // Two-byte overlong forms were already excluded by the lead-byte range.
  bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
  bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  // 0xF4 followed by 0x90 or more lands above U+10FFFF and is refused here.
  if (overlong || surrogate || codePoint > 0x10FFFF) return 0;
  return length;
}

}  // namespace

bool IsValidUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    size_t length = Utf8SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

size_t Utf8Length(const std::string& text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    size_t length = Utf8SequenceLength(text, i);
    // A malformed byte counts as one character, so "a\xFFb" has length 3.
    i += length == 0 ? 1 : length;
  }
  return count;
}
