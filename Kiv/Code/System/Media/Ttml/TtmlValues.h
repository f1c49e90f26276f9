#pragma once

#include <cstdint>

namespace Orvelle::Kiv::TtmlValues {

// The decimal integer the text starts with (leading blanks and a sign
// allowed), 0 when none; clamped to 32 bits.
int ReadInteger(const char* text);
// The same in 64 bits; base 0 reads a leading "0x" as hexadecimal and a
// leading "0" as octal.
int64_t ReadInteger64(const char* text, int base);
// The decimal number the text starts with; 0 when none or when it is not finite.
double ReadNumber(const char* text);
// As ReadNumber, false for a number that is not finite.
bool ReadFiniteNumber(const char* text, double& value);
bool EndsWith(const char* text, const char* ending);

} // namespace Orvelle::Kiv::TtmlValues
