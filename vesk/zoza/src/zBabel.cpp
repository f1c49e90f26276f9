#include "zBabel.h"

#include "zBuffer.h"
#include "foundation/fdCollate.h"
#include "foundation/fdString.h"

#include <cstring>
#include <vector>

namespace {

// Owns one reference of a layer string.
struct Held {
    fdStringRef s;
    explicit Held(fdStringRef r) : s(r) {}
    ~Held() { fdRelease(s); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

constexpr int kMaxCountedUnits = 409601;

} // namespace

unsigned zBabel::LayerEncoding(unsigned babelEncoding) {
    switch (babelEncoding) {
    case kBabelUTF8:
        return fdEncodingUTF8;
    case kBabelISOLatin1:
        return fdEncodingISOLatin1;
    case kBabelWindowsLatin1:
        return fdEncodingWindowsLatin1;
    case kBabelMacRoman:
        return fdEncodingMacRoman;
    case kBabelMacJapanese:
        return fdEncodingMacJapanese;
    default:
        return 0;
    }
}

int zBabel::Convert(zString* out, unsigned dstEncoding, const char* src, int len, unsigned srcEncoding,
                    const char* lossChar) {
    if (!out || !src) return -1;
    size_t n = len < 0 ? strlen(src) : size_t(len);
    if (dstEncoding == srcEncoding) {
        *out = zString(src, unsigned(n));
        return 0;
    }
    unsigned from = LayerEncoding(srcEncoding);
    if (!from) return -1;
    Held s(fdStringCreateWithBytes(src, long(n), from));
    if (!s.s) return -1;
    return Convert(*out, dstEncoding, s.s, lossChar);
}

int zBabel::Convert(zString& out, unsigned dstEncoding, fdStringRef src, const char* lossChar) {
    unsigned to = LayerEncoding(dstEncoding);
    long units = fdStringGetLength(src);
    if (!to || units <= 0) return -1;
    unsigned char loss = lossChar ? static_cast<unsigned char>(lossChar[0]) : 0;
    long needed = 0;
    fdStringGetBytes(src, 0, units, to, loss, nullptr, 0, &needed);
    if (needed <= 0 || needed > 0x7FFFFFFF) return -1;
    char* text = out.Preallocate(int(needed));
    long used = 0;
    fdStringGetBytes(src, 0, units, to, loss, reinterpret_cast<unsigned char*>(text), needed, &used);
    text[used] = 0;
    return 0;
}

int zBabel::ConvertToWide(zBuffer& out, const char* src, int len, unsigned srcEncoding) {
    unsigned from = LayerEncoding(srcEncoding);
    if (!from) return -1;
    size_t n = src ? (len < 0 ? strlen(src) : size_t(len)) : 0;
    if (!src && len > 0) return -1;
    Held s(fdStringCreateWithBytes(src ? src : "", long(n), from));
    if (!s.s) return -1;
    long units = fdStringGetLength(s.s);
    if (units > 0x7FFFFFFE / 2 - 1) return -1;
    int rc = out.ResizeTo(unsigned(units) * 2 + 2, 0);
    if (rc != 0) return rc;
    unsigned char* p = out.GetData();
    memcpy(p, fdStringGetCharactersPtr(s.s), size_t(units) * 2);
    p[units * 2] = p[units * 2 + 1] = 0;
    return rc;
}

int zBabel::ConvertWideToUTF8(zString& out, const unsigned short* utf16, int count) {
    if (utf16 && count < 0) {
        count = 0;
        while (count < kMaxCountedUnits && utf16[count])
            ++count;
    }
    if (!utf16 || count < 1) {
        out.Clear();
        return 0;
    }
    Held s(fdStringCreateWithCharacters(utf16, count));
    if (!s.s) return -1;
    return Convert(out, kBabelUTF8, s.s, nullptr);
}

int zBabel::Compare(const char* a, const char* b, unsigned flags) {
    if (a == b) return 0;
    if (!a || !b) return 1;
    if (!(flags & (kCompareIgnoreCase | kCompareIgnoreDiacritics))) {
        if (flags & kCompareFind) return strstr(a, b) ? 0 : 1;
        return strcmp(a, b);
    }
    Held sa(fdStringCreateWithUTF8(a));
    Held sb(fdStringCreateWithUTF8(b));
    if (!sa.s || !sb.s) return 1;
    unsigned options = fdCollateComposeInsensitive | fdCollateWidthInsensitive;
    if (flags & kCompareIgnoreCase) options |= fdCollateCaseInsensitive;
    if (flags & kCompareIgnoreDiacritics) options |= fdCollateDiacriticInsensitive;
    const uint16_t* ua = fdStringGetCharactersPtr(sa.s);
    const uint16_t* ub = fdStringGetCharactersPtr(sb.s);
    long na = fdStringGetLength(sa.s), nb = fdStringGetLength(sb.s);
    if ((flags & kCompareFind) && na > nb) {
        for (long off = 0; off <= na - nb; ++off)
            if (fdCollateCompare(ua + off, nb, ub, nb, options) == 0) return 0;
        return -1;
    }
    return fdCollateCompare(ua, na, ub, nb, options) == 0 ? 0 : -1;
}
