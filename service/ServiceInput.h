// Reading the MHz values that a service technician types, and telling him what was refused.
// The edits are read with '.' as the decimal separator (as FloatToStr writes them), or a lone comma in
// its place (TypedNumber); a text that is not a number, or a value the synthesiser cannot make, is
// refused instead of being sent.
#pragma once
#include <string>

struct MHzLimits {
  double Min = 0.0;
  double Max = 0.0;
};

// Output of the 28-bit synthesisers at their 80 MHz clock: up to half the clock.
constexpr MHzLimits DdsLimits{0.0, 40.0};
// Main VCO: 256 times what the 400 MHz synthesiser can make, up to half its clock (200 MHz).
constexpr MHzLimits MainVcoLimits{0.0, 51200.0};

// The value of text in MHz when it is a number inside the limits; otherwise false, with message
// saying what is wrong ("<name>: ...").
bool ReadMHz(const std::string& name, const std::string& text, MHzLimits limits, double& value,
             std::string& message);

// A typed value read as far as the text is a number, as LeadingFloat reads it (a lone comma as the
// decimal point); a value that is no finite number ("nan", "inf", too large for a double) gives 0, so
// that nothing unreadable is stored.
double LeadingNumber(const std::string& text);

// Shows a refused input to the technician (caption "Service").
void ShowServiceMessage(const std::string& text);
