// Numbers as an operator types them into an edit.
#pragma once
#include <string>

// The typed text ready for the locale-free readers (LeadingFloat, TryStrToFloat): with one ',' and no
// '.', the comma is read as the decimal point ("433,92" gives "433.92"), as a desktop with a decimal
// comma writes it; any other text stands as it is. Only for typed input: files keep '.' as their one
// decimal point.
std::string TypedNumber(const std::string& text);
