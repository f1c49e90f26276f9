#include "zString.h"

#include "zBabel.h"
#include "zTean.h"
#include "foundation/fdString.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kSprintfError[] = "<Internal Error: sprintf format not understood>";

// Bytes of text to take for a count where kToTerminator means "up to the
// terminator"; a text shorter than the count ends at its terminator.
size_t Span(const char* text, unsigned len) {
    return len == zString::kToTerminator ? strlen(text) : strnlen(text, len);
}

char* NewText(const char* a, size_t na, const char* b, size_t nb) {
    char* t = new char[na + nb + 1];
    if (na) memcpy(t, a, na);
    if (nb) memcpy(t + na, b, nb);
    t[na + nb] = 0;
    return t;
}

inline unsigned char AsciiLower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

inline bool InSet(const char* set, char c) {
    return c != 0 && set && strchr(set, c) != nullptr;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0; // not a hex digit: counts as zero
}

} // namespace

// Construction and assignment

zString::zString(const char* text, unsigned len) {
    if (text) {
        size_t n = Span(text, len);
        adopt(NewText(text, n, nullptr, 0), n);
        fLength = n;
    }
}

zString::zString(const zString& other) {
    if (other.fText) {
        size_t n = other.length();
        adopt(NewText(other.fText, n, nullptr, 0), n);
        fLength = n;
    }
}

zString::zString(zString&& other) noexcept
    : fText(other.fText), fCapacity(other.fCapacity), fLength(other.fLength) {
    other.fText = nullptr;
    other.fCapacity = 0;
    other.fLength = 0;
}

zString::zString(const unsigned short* utf16, int count) {
    SetWideStr(utf16, count);
}

zString::zString(fdStringRef cf) {
    SetCFString(cf);
}

zString::~zString() {
    delete[] fText;
}

void zString::adopt(char* text, size_t capacity) {
    delete[] fText;
    fText = text;
    fCapacity = text ? capacity : 0;
    fLength = text ? kLengthUnknown : 0;
}

size_t zString::length() const {
    return fLength != kLengthUnknown ? fLength : strlen(fText);
}

size_t zString::measure() {
    if (fLength == kLengthUnknown) fLength = strlen(fText);
    return fLength;
}

zString& zString::operator=(const zString& other) {
    if (this != &other) *this = other.fText;
    return *this;
}

zString& zString::operator=(zString&& other) noexcept {
    if (this != &other) {
        delete[] fText;
        fText = other.fText;
        fCapacity = other.fCapacity;
        fLength = other.fLength;
        other.fText = nullptr;
        other.fCapacity = 0;
        other.fLength = 0;
    }
    return *this;
}

zString& zString::operator=(const char* text) {
    if (text == fText) return *this;
    if (!text) {
        adopt(nullptr, 0);
        return *this;
    }
    size_t n = strlen(text);
    if (fText && n <= fCapacity) {
        // The text may lie inside our own array.
        memmove(fText, text, n + 1);
        fLength = n;
        return *this;
    }
    adopt(NewText(text, n, nullptr, 0), n);
    fLength = n;
    return *this;
}

const char* zString::SetWideStr(const unsigned short* utf16, int count) {
    Clear();
    if (utf16) zBabel::ConvertWideToUTF8(*this, utf16, count);
    return Str();
}

const char* zString::SetCFString(fdStringRef cf) {
    Clear();
    if (cf && fdStringGetLength(cf) > 0) zBabel::Convert(*this, kBabelUTF8, cf, nullptr);
    return Str();
}

char* zString::Preallocate(int n) {
    if (n < 0) n = 0;
    // An array with room enough is kept; the caller writes the text.
    if (fText && size_t(n) <= fCapacity)
        fLength = kLengthUnknown;
    else
        adopt(new char[size_t(n) + 1], size_t(n));
    fText[0] = 0;
    fText[n] = 0;
    return fText;
}

const char* zString::FromPascal(const unsigned char* p) {
    if (!p) {
        Clear();
        return Str();
    }
    adopt(NewText(reinterpret_cast<const char*>(p + 1), p[0], nullptr, 0), p[0]);
    return Str();
}

// Editing

const char* zString::AddToEnd(const char* text, unsigned len) {
    if (!text) return Str();
    append(text, Span(text, len));
    return Str();
}

void zString::append(const char* text, size_t n) {
    if (n == 0 && fText) return;
    size_t have = fText ? measure() : 0;
    if (fText && have + n <= fCapacity) {
        // The text may lie inside our own array, before our terminator.
        memmove(fText + have, text, n);
        fText[have + n] = 0;
        fLength = have + n;
        return;
    }
    // Grown geometrically, so a run of appends copies each byte a bounded
    // number of times; the array is sized to what the allocator hands out
    // anyway (blocks of 16k + 8 usable bytes), so the slack costs nothing.
    size_t capacity = have + n;
    if (capacity < 2 * fCapacity) capacity = 2 * fCapacity;
    if (capacity < 31) capacity = 31;
    const size_t bytes = ((capacity + 1 + 8 + 15) & ~size_t(15)) - 8;
    if (bytes > capacity + 1) capacity = bytes - 1;
    char* t = new char[capacity + 1];
    if (have) memcpy(t, fText, have);
    if (n) memcpy(t + have, text, n);
    t[have + n] = 0;
    adopt(t, capacity);
    fLength = have + n;
}

zString& zString::operator+=(const zString& other) {
    if (other.fText) AddToEnd(other.fText, kToTerminator);
    return *this;
}

zString& zString::operator+=(char c) {
    if (c) AddToEnd(&c, 1);
    return *this;
}

const char* zString::Prepend(const char* text, unsigned len) {
    if (!text || len == 0) return Str();
    size_t n = Span(text, len);
    if (n == 0) return Str();
    size_t have = fText ? measure() : 0;
    adopt(NewText(text, n, fText, have), n + have);
    fLength = n + have;
    return Str();
}

void zString::Clear() {
    if (fText) fText[0] = 0;
    fLength = 0;
}

void zString::Truncate(unsigned n) {
    if (fText && measure() > n) {
        fText[n] = 0;
        fLength = n;
    }
}

zString& zString::TruncateAt(const char* s) {
    if (!fText || !s || !*s) return *this;
    size_t len = strlen(fText), n = strlen(s);
    if (n > len) return *this;
    for (size_t pos = len - n + 1; pos-- > 0;) {
        if (memcmp(fText + pos, s, n) == 0) {
            fText[pos] = 0;
            fLength = pos;
            break;
        }
    }
    return *this;
}

zString& zString::SplitAtFirst(zString* rest, const char* sep) {
    const char* hit = (fText && sep && *sep) ? strstr(fText, sep) : nullptr;
    if (!hit) {
        if (rest && rest != this) rest->Clear();
        return *this;
    }
    size_t at = size_t(hit - fText);
    zString after(hit + strlen(sep));
    fText[at] = 0;
    fLength = at;
    if (rest && rest != this) *rest = static_cast<zString&&>(after);
    return *this;
}

int zString::ReplaceChar(char from, char to) {
    if (!fText || from == 0) return 0;
    int count = 0;
    for (char* p = fText; *p; ++p) {
        if (*p == from) {
            *p = to;
            ++count;
        }
    }
    if (to == 0) fLength = kLengthUnknown;
    return count;
}

int zString::ReplaceString(const char* pattern, const char* replacement) {
    if (!fText || !*fText || !pattern || !*pattern) return 0;
    if (!replacement) replacement = "";
    const size_t np = strlen(pattern), nr = strlen(replacement);
    int count = 0;
    if (np < nr) {
        // Growing: build the new text from the pieces between occurrences.
        const char* hit = strstr(fText, pattern);
        if (!hit) return 0;
        size_t total = strlen(fText);
        size_t hits = 0;
        for (const char* p = hit; p; p = strstr(p + np, pattern))
            ++hits;
        char* t = new char[total + hits * (nr - np) + 1];
        char* w = t;
        const char* r = fText;
        for (const char* p = hit; p; p = strstr(r, pattern)) {
            memcpy(w, r, size_t(p - r));
            w += p - r;
            memcpy(w, replacement, nr);
            w += nr;
            r = p + np;
            ++count;
        }
        size_t tail = strlen(r);
        memcpy(w, r, tail + 1);
        adopt(t, total + hits * (nr - np));
        return count;
    }
    // Same length or shorter: in place, searching on after the inserted text.
    char* p = fText;
    while ((p = strstr(p, pattern)) != nullptr) {
        memcpy(p, replacement, nr);
        if (nr < np) memmove(p + nr, p + np, strlen(p + np) + 1);
        p += nr;
        ++count;
    }
    if (nr < np) fLength = kLengthUnknown;
    return count;
}

const char* zString::LRTrim(const char* set) {
    if (!fText) return "";
    LRTrim(fText, fText, int(length()) + 1, set);
    fLength = kLengthUnknown;
    return fText;
}

char* zString::LRTrim(char* dst, const char* src, int dstSize, const char* set) {
    if (!dst || dstSize <= 0) return dst;
    if (!src) {
        dst[0] = 0;
        return dst;
    }
    while (InSet(set, *src))
        ++src;
    size_t n = strnlen(src, size_t(dstSize - 1));
    memmove(dst, src, n); // dst may be src itself (the member form trims in place)
    dst[n] = 0;
    while (n > 0 && InSet(set, dst[n - 1]))
        dst[--n] = 0;
    return dst;
}

const char* zString::ToUpper() {
    if (!fText || !*fText) return Str();
    fdStringRef s = fdStringCreateWithUTF8(fText);
    fdStringRef up = s ? fdStringCreateUppercase(s) : nullptr;
    if (up) zBabel::Convert(*this, kBabelUTF8, up, nullptr);
    fdRelease(up);
    fdRelease(s);
    return Str();
}

zString& zString::RemoveLastGlyph() {
    if (!fText || !*fText) return *this;
    for (size_t i = strlen(fText); i-- > 0;) {
        if ((static_cast<unsigned char>(fText[i]) & 0xC0) != 0x80) {
            fText[i] = 0;
            fLength = i;
            break;
        }
    }
    return *this;
}

// Reading and searching

unsigned zString::Length() const {
    return fText ? unsigned(length()) : 0;
}

zString zString::Left(unsigned n) const {
    return zString(Str(), n < Length() ? n : Length());
}

zString zString::Right(unsigned n) const {
    unsigned len = Length();
    if (n > len) n = len;
    return zString(Str() + (len - n), n);
}

char zString::operator[](unsigned i) const {
    if (!fText || strnlen(fText, size_t(i) + 1) <= i) return 0;
    return fText[i];
}

const char* zString::FindNthChar(int n, char c) const {
    if (!fText || n < 1 || c == 0) return nullptr;
    for (const char* p = fText; (p = strchr(p, c)) != nullptr; ++p)
        if (--n == 0) return p;
    return nullptr;
}

const char* zString::FindSubString(const char* pattern, unsigned start) const {
    if (!fText || !pattern || start >= Length()) return nullptr;
    return strstr(fText + start, pattern);
}

bool zString::StartsWith(const char* s) const {
    if (!s || !*s || !fText || !*fText) return false;
    return strncmp(fText, s, strlen(s)) == 0;
}

bool zString::EndsWith(const char* s) const {
    if (!s || !*s) return false;
    size_t n = strlen(s), len = Length();
    return n <= len && memcmp(fText + len - n, s, n) == 0;
}

unsigned short zString::Checksum() const {
    unsigned short sum = 0;
    size_t len = Length() & ~size_t(1);
    for (size_t i = 0; i < len; i += 2)
        sum ^= (unsigned short)(static_cast<unsigned char>(fText[i]) |
                                (static_cast<unsigned char>(fText[i + 1]) << 8));
    return sum;
}

// Comparisons

bool zString::operator==(const zString& other) const {
    return strcmp(Str(), other.Str()) == 0;
}
bool zString::operator!=(const zString& other) const {
    return strcmp(Str(), other.Str()) != 0;
}
bool zString::operator<(const zString& other) const {
    return strcmp(Str(), other.Str()) < 0;
}
bool zString::operator>(const zString& other) const {
    return strcmp(Str(), other.Str()) > 0;
}
bool zString::operator==(const char* other) const {
    return strcmp(Str(), other ? other : "") == 0;
}
bool zString::operator!=(const char* other) const {
    return strcmp(Str(), other ? other : "") != 0;
}
bool zString::operator<(const char* other) const {
    return strcmp(Str(), other ? other : "") < 0;
}
bool zString::operator>(const char* other) const {
    return strcmp(Str(), other ? other : "") > 0;
}

int zString::strcasecmp(const char* a, const char* b) {
    return ::strcasecmp(a ? a : "", b ? b : "");
}

int zString::strncasecmp(const char* a, const char* b, unsigned n) {
    return ::strncasecmp(a ? a : "", b ? b : "", n);
}

bool zString::string_equal(const char* a, const char* b) {
    if (!a || !b || !*a || !*b) return false;
    for (; *a && *b; ++a, ++b)
        if (AsciiLower(*a) != AsciiLower(*b)) return false;
    return *a == 0 && *b == 0;
}

bool zString::string_equal(const char* a, const char* b, int n) {
    if (!a || !b || n <= 0) return false;
    for (int i = 0; i < n; ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

// Numbers and codes

int zString::AsInt32() const {
    if (!fText) return 0;
    // As "%d" reads it, but out-of-range values saturate instead of wrapping.
    const char* p = fText;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (!((*p >= '0' && *p <= '9') || ((*p == '-' || *p == '+') && p[1] >= '0' && p[1] <= '9'))) return 0;
    long long v = strtoll(p, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

float zString::AsFloat() const {
    if (!fText) return 0;
    float f = 0;
    if (sscanf(fText, "%f", &f) != 1) return 0;
    return f;
}

const char* zString::SetUInt32(unsigned value, int base) {
    if (base == 16)
        sprintf("%x", value);
    else if (base == 10)
        sprintf("%u", value);
    else
        Clear();
    return Str();
}

int zString::Get4CCCC(unsigned* code, const char* text) {
    if (!code) return -22;
    unsigned c = 0;
    bool ended = !text;
    for (int i = 0; i < 4; ++i) {
        unsigned char b = ended ? 0 : static_cast<unsigned char>(text[i]);
        if (b == 0) ended = true;
        c = (c << 8) | b;
    }
    *code = c;
    return 0;
}

int zString::Get4CCCC(unsigned* code) const {
    return Get4CCCC(code, fText);
}

int zString::Set4CCCC(char* out, unsigned code) {
    if (!out) return -22;
    int rc = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned char b = (unsigned char)(code >> (24 - 8 * i));
        out[i] = char(b);
        if (b < 0x20 || b > 0x7E) rc = -1;
    }
    out[4] = 0;
    return rc;
}

int zString::Set4CCCC(unsigned code) {
    char text[5];
    if (Set4CCCC(text, code) != 0) {
        Clear();
        return -1;
    }
    *this = text;
    return 0;
}

// Escapes and length-prefixed strings

int zString::ToCEscapes(const char* text, unsigned len) {
    if (!text) {
        Clear();
        return 0;
    }
    size_t n = Span(text, len), extra = 0;
    for (size_t i = 0; i < n; ++i)
        extra += (text[i] == '\t' || text[i] == '\n');
    char* t = new char[n + extra + 1];
    char* w = t;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '\t') {
            *w++ = '\\', *w++ = 't';
        } else if (text[i] == '\n') {
            *w++ = '\\', *w++ = 'n';
        } else {
            *w++ = text[i];
        }
    }
    *w = 0;
    adopt(t, n + extra);
    return 0;
}

int zString::FromCEscapes(const char* text, unsigned len) {
    if (!text) {
        Clear();
        return 0;
    }
    size_t n = Span(text, len);
    char* t = new char[n + 1];
    char* w = t;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < n) {
            char e = text[i + 1];
            if (e == 'n' || e == 'N') {
                *w++ = '\n', ++i;
                continue;
            }
            if (e == 't' || e == 'T') {
                *w++ = '\t', ++i;
                continue;
            }
        }
        *w++ = c;
    }
    *w = 0;
    adopt(t, n);
    return 0;
}

char* zString::p2cstr(unsigned char* p) {
    if (!p) return nullptr;
    unsigned n = p[0];
    memmove(p, p + 1, n);
    p[n] = 0;
    return reinterpret_cast<char*>(p);
}

unsigned char* zString::c2pstr(char* c) {
    if (!c) return nullptr;
    size_t n = strnlen(c, 255);
    memmove(c + 1, c, n);
    c[0] = char(n);
    return reinterpret_cast<unsigned char*>(c);
}

char* zString::p2cstrcpy(char* dst, const unsigned char* src) {
    if (!dst) return nullptr;
    unsigned n = src ? src[0] : 0;
    if (n) memmove(dst, src + 1, n);
    dst[n] = 0;
    return dst;
}

unsigned char* zString::c2pstrcpy(unsigned char* dst, const char* src) {
    if (!dst) return nullptr;
    size_t n = src ? strlen(src) % 256 : 0;
    if (n) memmove(dst + 1, src, n);
    dst[0] = (unsigned char)n;
    return dst;
}

// Formatting

const char* zString::sprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsprintf(format, args);
    va_end(args);
    return Str();
}

const char* zString::vsprintf(const char* format, va_list args) {
    if (!format) {
        *this = kSprintfError;
        return Str();
    }
    va_list measure;
    va_copy(measure, args);
    int len = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (len < 0) {
        *this = kSprintfError;
        return Str();
    }
    char* t = Preallocate(len + 1);
    vsnprintf(t, size_t(len) + 1, format, args);
    return Str();
}

// Enciphered hex form

const char* zString::TeanEncode(const char* keyText) {
    unsigned n = Length();
    if (n == 0) return Str();
    zTean::Encode(fText, n, zTeanKey(keyText));
    static const char kHex[] = "0123456789ABCDEF";
    char* t = new char[size_t(n) * 2 + 1];
    for (unsigned i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(fText[i]);
        t[2 * i] = kHex[b >> 4];
        t[2 * i + 1] = kHex[b & 15];
    }
    t[size_t(n) * 2] = 0;
    adopt(t, size_t(n) * 2);
    return Str();
}

const char* zString::TeanDecode(const char* keyText) {
    unsigned n = Length() / 2;
    if (n == 0) {
        Clear();
        return Str();
    }
    // Decode into our own array: n bytes never outgrow 2n hex digits.
    for (unsigned i = 0; i < n; ++i)
        fText[i] = char(HexDigit(fText[2 * i]) << 4 | HexDigit(fText[2 * i + 1]));
    zTean::Decode(fText, n, zTeanKey(keyText));
    fText[n] = 0; // the text ends at the first zero byte of the deciphered bytes
    fLength = kLengthUnknown;
    return Str();
}

int zStringCmp::compare(const zString& a, const zString& b) {
    return strcmp(a.Str(), b.Str());
}
