/*
 * Turns a typed number's single decimal comma into a point when it has no '.'; any other text
 * comes back unchanged.
 */
#include "platform/rtl/TypedNumber.h"

std::string TypedNumber(const std::string& text) {
  const size_t comma = text.find(',');
  // Two commas or any '.' (as in "1,234.5") leave the text as typed.
  if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos ||
      text.find('.') != std::string::npos)
    return text;
  std::string number = text;
  number[comma] = '.';
  return number;
}
