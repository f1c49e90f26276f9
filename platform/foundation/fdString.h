#pragma once

#include <cstdint>

// Immutable, reference-counted Unicode strings held as UTF-16, with
// conversions to and from the byte encodings the system meets.

struct fdString;
typedef const fdString* fdStringRef;

enum fdEncoding : unsigned {
    fdEncodingUTF8 = 1,
    fdEncodingISOLatin1 = 2,
    fdEncodingWindowsLatin1 = 3,
    fdEncodingMacRoman = 4,
    fdEncodingMacJapanese = 5,
};

// Creation answers a string with one reference, or null when the bytes are
// not valid in the encoding or the encoding is unknown.
fdStringRef fdStringCreateWithBytes(const void* bytes, long length, unsigned encoding);
// Null text gives the empty string; invalid UTF-8 gives null.
fdStringRef fdStringCreateWithUTF8(const char* text);
fdStringRef fdStringCreateWithCharacters(const uint16_t* units, long count);
// Full Unicode upper-case mapping, independent of the process locale.
fdStringRef fdStringCreateUppercase(fdStringRef s);

fdStringRef fdRetain(fdStringRef s);
void fdRelease(fdStringRef s); // null is ignored

// Length in UTF-16 units; 0 for null.
long fdStringGetLength(fdStringRef s);
// The units [start, start + count) into out; the range is clipped to the string.
long fdStringGetCharacters(fdStringRef s, long start, long count, uint16_t* out);
const uint16_t* fdStringGetCharactersPtr(fdStringRef s);

// Encodes the units [start, start + count) of s. A character the encoding
// lacks becomes lossByte, or stops the conversion when lossByte is 0. With a
// null buffer only measures. Answers the count of units converted and stores
// the count of bytes produced in usedBytes (when not null).
long fdStringGetBytes(fdStringRef s, long start, long count, unsigned encoding, unsigned char lossByte,
                      unsigned char* buffer, long maxBytes, long* usedBytes);

// The most bytes `length` UTF-16 units can take in the encoding; -1 for an unknown one.
long fdStringGetMaximumSizeForEncoding(long length, unsigned encoding);
