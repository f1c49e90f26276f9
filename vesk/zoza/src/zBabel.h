#pragma once

#include "zString.h"

class zBuffer;

// Text-encoding identifiers: four-character codes, first character high.
enum : unsigned {
    kBabelUTF8 = 0x75746638,          // 'utf8'
    kBabelISOLatin1 = 0x69736F31,     // 'iso1'
    kBabelWindowsLatin1 = 0x776E4C31, // 'wnL1'
    kBabelMacRoman = 0x6D616372,      // 'macr'
    kBabelMacJapanese = 0x6D61634A,   // 'macJ'
};

// Static text-encoding operations. Results: 0 success, -1 failure (unknown
// encoding, undecodable text, empty or wholly unconvertible result); on
// failure the output is left unchanged.
class zBabel {
public:
    enum : unsigned { kCompareFind = 1, kCompareIgnoreCase = 2, kCompareIgnoreDiacritics = 4 };

    // len -1: up to the terminator. lossChar's first byte replaces characters
    // the target lacks; without one the conversion stops at the first of them.
    static int Convert(zString* out, unsigned dstEncoding, const char* src, int len, unsigned srcEncoding,
                       const char* lossChar);
    static int Convert(zString& out, unsigned dstEncoding, fdStringRef src, const char* lossChar);
    // UTF-16 in machine byte order plus one zero unit; len < 0: up to the terminator.
    static int ConvertToWide(zBuffer& out, const char* src, int len, unsigned srcEncoding);
    // count < 0: up to the first zero unit (at most 409,601 units); count 0: empty.
    static int ConvertWideToUTF8(zString& out, const unsigned short* utf16, int count);
    // 0 means "matches"; only the plain mode without the find bit orders.
    static int Compare(const char* a, const char* b, unsigned flags);

    // The foundation layer's encoding for an identifier; 0 when unknown.
    static unsigned LayerEncoding(unsigned babelEncoding);
};
