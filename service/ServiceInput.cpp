/*
 * Reads the MHz values a technician types. ReadMHz is strict: the text must be a finite number
 * inside the limits, or a message says what was wrong. LeadingNumber is lenient: it reads only the
 * leading number and maps non-finite values to 0. ShowServiceMessage shows the refusals.
 */
#include "service/ServiceInput.h"

#include <cmath>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypedNumber.h"
#include "platform/vcl/Forms.h"

bool ReadMHz(const std::string& name, const std::string& text, MHzLimits limits, double& value,
             std::string& message) {
  double v = 0.0;
  // TypedNumber is applied first, so a lone comma is read as the decimal point.
  if (!TryStrToFloat(TypedNumber(text), v) || !std::isfinite(v)) {
    message = name + ": \"" + text + "\" is not a number of MHz (use '.' as the decimal point)";
    return false;
  }
  // Both limits are inclusive: with DdsLimits, 40.0 passes and 40.01 is refused.
  if (v < limits.Min || v > limits.Max) {
    message = name + ": " + FloatToStr(v) + " MHz is outside " + FloatToStr(limits.Min) + " to " +
              FloatToStr(limits.Max) + " MHz";
    return false;
  }
  value = v;
  return true;
}

double LeadingNumber(const std::string& text) {
  const double value = LeadingFloat(TypedNumber(text));
  return std::isfinite(value) ? value : 0.0;
}

void ShowServiceMessage(const std::string& text) { MessageBox(text, "Service", MB_OK | MB_ICONWARNING); }
