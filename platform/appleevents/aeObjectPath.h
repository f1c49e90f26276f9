#pragma once

#include <string>

#include "appleevents/aeEvents.h"

// Descriptors written as text, for tools and tests.
//
// A direct object is a path of elements from the application down, separated by "/":
//   window:N  window:first|last|middle|any|all   the N-th window (from 1)
//   view:N  view:name=TEXT                         a view in a window or view
//   prop:CODE                                      a property ('pnam', ...)
//   setting:NAME                                   a named setting of a view
//   obj:WANT:FORM:TYPE:VALUE                       any element
// A value is TYPE and text: utf8, long, type, bool, null, hex
// ("CODE:HEXBYTES", a descriptor of any type and bytes), or path (an object
// written as a path, as above).

// The first four characters (padded with spaces) as a code.
DescType aeCodeFromText(const std::string& text);
// Hex digits to bytes; false when they are not pairs of hex digits.
bool aeHexBytes(const std::string& hex, std::string& out);
bool aeValueFromText(const std::string& type, const std::string& value, AEDesc* out);
// False when the path is not one.
bool aeObjectFromPath(const std::string& path, AEDesc* out);
