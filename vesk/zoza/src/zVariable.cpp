#include "zVariable.h"

#include "zAutoCritical.h"
#include "zCritical.h"
#include "zString.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <new>
#include <type_traits>

namespace {

// Guards filling the text cache of AsCString without a buffer. Made on first
// use, before the core module starts if need be, and never freed.
zCritical* cache_lock() {
    static zCritical* const lock = zCritical::Factory(1);
    return lock;
}

// Number text is a file format: it never follows the process locale.
locale_t c_locale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal integer as scanf reads it: white space, an optional sign, digits.
// False when no digit follows or the magnitude does not fit 64 bits.
bool scan_magnitude(const char*& p, bool& negative, unsigned long long& magnitude) {
    const char* s = p;
    while (is_space(*s))
        ++s;
    negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (!is_digit(*s)) return false;
    bool overflow = false;
    magnitude = 0;
    for (; is_digit(*s); ++s) {
        const unsigned d = unsigned(*s - '0');
        if (magnitude > (std::numeric_limits<unsigned long long>::max() - d) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + d;
    }
    p = s;
    return !overflow;
}

// An integer of T's width. A number outside T's range is refused instead of
// wrapping into an unrelated value; unsigned types take "-n" modulo their
// range, as the C conversions do ("-1" is the all-ones value).
template <class T> bool scan_int(const char*& p, T& out) {
    bool negative = false;
    unsigned long long magnitude = 0;
    const char* s = p;
    if (!scan_magnitude(s, negative, magnitude)) return false;
    unsigned long long limit = static_cast<unsigned long long>(std::numeric_limits<T>::max());
    if (std::is_signed_v<T> && negative) ++limit;
    if (magnitude > limit) return false;
    out = negative ? static_cast<T>(0ULL - magnitude) : static_cast<T>(magnitude);
    p = s;
    return true;
}

template <class T> bool scan_real(const char*& p, T& out) {
    char* end = nullptr;
    if constexpr (std::is_same_v<T, float>)
        out = strtof_l(p, &end, c_locale());
    else
        out = strtod_l(p, &end, c_locale());
    if (end == p) return false;
    p = end;
    return true;
}

// Comma-separated values as "%d,%d,..." reads them: answers how many were read.
template <class T> int scan_list(const char* text, T* out, int count) {
    const char* p = text;
    int n = 0;
    for (; n < count; ++n) {
        if (n > 0) {
            if (*p != ',') break;
            ++p;
        }
        bool ok;
        if constexpr (std::is_floating_point_v<T>)
            ok = scan_real(p, out[n]);
        else
            ok = scan_int(p, out[n]);
        if (!ok) break;
    }
    return n;
}

// "%g" in the C locale.
int format_real(char* out, size_t size, double v) {
    const auto r = std::to_chars(out, out + size - 1, v, std::chars_format::general, 6);
    *r.ptr = 0;
    return int(r.ptr - out);
}

bool trunc_int32(double v, int& out) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return false;
    out = static_cast<int>(v);
    return true;
}

bool trunc_int64(double v, long long& out) {
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return false;
    out = static_cast<long long>(v);
    return true;
}

template <class T> int sign_of(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

zVariable::zVariable(const zVariable& other) : fId(other.fId), fType(other.Type()), fValue(other.fValue) {
    fText.local[0] = 0;
    if (other.Type() == kText) {
        const char* t = other.text();
        store_text(t, unsigned(std::strlen(t)));
    }
}

zVariable& zVariable::operator=(const zVariable& other) {
    if (this == &other) return *this;
    if (Type() == kText || other.Type() == kText) {
        full_copy(other.Type(), other);
    } else {
        // Also drops a cached text form, which belongs to the old value.
        free_text();
        fCached = 0;
        fType = (fType & kRegisteredMark) | other.Type();
        fId = other.fId;
        fValue = other.fValue;
    }
    return *this;
}

void zVariable::SetRegistered(bool registered) {
    fType = registered ? (fType | kRegisteredMark) : (fType & ~kRegisteredMark);
}

void zVariable::Clear() {
    free_text();
    fType &= kRegisteredMark;
    fCached = 0;
    std::memset(&fValue, 0, sizeof fValue);
}

namespace {

// How a text off the variable is held (the fOnHeap byte): 0 inline, this
// mark for the C heap, else the number of granules of its small block.
constexpr unsigned char kCHeapText = 0xFF;

char* new_text_block(size_t bytes, unsigned char& held) {
    if (bytes <= zSmallBlocks::kLargest) {
        const size_t granules = (bytes + zSmallBlocks::kGranule - 1) / zSmallBlocks::kGranule;
        try {
            char* p = static_cast<char*>(
                zSmallBlocks::thread_lists::fast_allocate(granules * zSmallBlocks::kGranule));
            held = static_cast<unsigned char>(granules);
            return p;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    held = kCHeapText;
    return static_cast<char*>(std::malloc(bytes));
}

void free_text_block(char* p, unsigned char held) {
    if (held == kCHeapText)
        std::free(p);
    else
        zSmallBlocks::thread_lists::fast_free(p, size_t(held) * zSmallBlocks::kGranule);
}

} // namespace

void zVariable::free_text() const {
    if (fOnHeap) {
        free_text_block(fText.heap, fOnHeap);
        fOnHeap = 0;
    }
    fText.local[0] = 0;
}

void zVariable::store_text(const char* t, unsigned int n) const {
    if (n <= kInlineText) {
        if (!fOnHeap) {
            // The source may be this storage itself.
            std::memmove(fText.local, t, n);
            fText.local[n] = 0;
            return;
        }
        // The source may be the heap text that is about to be freed.
        char tmp[kInlineText + 1];
        std::memcpy(tmp, t, n);
        tmp[n] = 0;
        if (fOnHeap) {
            free_text_block(fText.heap, fOnHeap);
            fOnHeap = 0;
        }
        std::memcpy(fText.local, tmp, n + 1);
        return;
    }
    if (fOnHeap && n < std::strlen(fText.heap)) {
        std::memmove(fText.heap, t, n);
        fText.heap[n] = 0;
        return;
    }
    unsigned char held = 0;
    char* p = new_text_block(size_t(n) + 1, held);
    if (!p) {
        // Out of memory: an empty text rather than a crash.
        free_text();
        return;
    }
    std::memcpy(p, t, n);
    p[n] = 0;
    if (fOnHeap) free_text_block(fText.heap, fOnHeap);
    fText.heap = p;
    fOnHeap = held;
}

void zVariable::begin_set(unsigned int id, zVariableType type) {
    free_text();
    fType = (fType & kRegisteredMark) | type;
    fId = id;
    fCached = 0;
    std::memset(&fValue, 0, sizeof fValue);
}

bool zVariable::SetBool(unsigned int id, bool v) {
    const bool changed = Type() != kBool || fId != id || fValue.b != v;
    begin_set(id, kBool);
    fValue.b = v;
    return changed;
}

bool zVariable::SetInt8(unsigned int id, char v) {
    const bool changed = Type() != kInt8 || fId != id || fValue.i8 != static_cast<signed char>(v);
    begin_set(id, kInt8);
    fValue.i8 = static_cast<signed char>(v);
    return changed;
}

bool zVariable::SetUInt8(unsigned int id, unsigned char v) {
    const bool changed = Type() != kUInt8 || fId != id || fValue.u8 != v;
    begin_set(id, kUInt8);
    fValue.u8 = v;
    return changed;
}

bool zVariable::SetInt16(unsigned int id, short v) {
    const bool changed = Type() != kInt16 || fId != id || fValue.i16 != v;
    begin_set(id, kInt16);
    fValue.i16 = v;
    return changed;
}

bool zVariable::SetUInt16(unsigned int id, unsigned short v) {
    const bool changed = Type() != kUInt16 || fId != id || fValue.u16 != v;
    begin_set(id, kUInt16);
    fValue.u16 = v;
    return changed;
}

bool zVariable::SetInt32(unsigned int id, int v) {
    const bool changed = Type() != kInt32 || fId != id || fValue.i32 != v;
    begin_set(id, kInt32);
    fValue.i32 = v;
    return changed;
}

bool zVariable::SetUInt32(unsigned int id, unsigned int v) {
    const bool changed = Type() != kUInt32 || fId != id || fValue.u32 != v;
    begin_set(id, kUInt32);
    fValue.u32 = v;
    return changed;
}

bool zVariable::SetInt64(unsigned int id, long long v) {
    const bool changed = Type() != kInt64 || fId != id || fValue.i64 != v;
    begin_set(id, kInt64);
    fValue.i64 = v;
    return changed;
}

bool zVariable::SetUInt64(unsigned int id, unsigned long long v) {
    const bool changed = Type() != kUInt64 || fId != id || fValue.u64 != v;
    begin_set(id, kUInt64);
    fValue.u64 = v;
    return changed;
}

bool zVariable::SetFloat(unsigned int id, float v) {
    // By !=, so a NaN always counts as a change.
    const bool changed = Type() != kFloat || fId != id || fValue.f != v;
    begin_set(id, kFloat);
    fValue.f = v;
    return changed;
}

bool zVariable::SetDouble(unsigned int id, double v) {
    const bool changed = Type() != kDouble || fId != id || fValue.d != v;
    begin_set(id, kDouble);
    fValue.d = v;
    return changed;
}

bool zVariable::SetRect(unsigned int id, const zRect& v) {
    const int* r = fValue.rect;
    const bool changed = Type() != kRect || fId != id || r[0] != v.left || r[1] != v.top || r[2] != v.right ||
                         r[3] != v.bottom;
    begin_set(id, kRect);
    fValue.rect[0] = v.left;
    fValue.rect[1] = v.top;
    fValue.rect[2] = v.right;
    fValue.rect[3] = v.bottom;
    return changed;
}

bool zVariable::SetPoint(unsigned int id, const zPoint& v) {
    const bool changed = Type() != kPoint || fId != id || fValue.point[0] != v.x || fValue.point[1] != v.y;
    begin_set(id, kPoint);
    fValue.point[0] = v.x;
    fValue.point[1] = v.y;
    return changed;
}

bool zVariable::SetColor(unsigned int id, const zColor& v) {
    const unsigned char* c = fValue.color;
    const bool changed = Type() != kColor || fId != id || c[0] != v.red || c[1] != v.green ||
                         c[2] != v.blue || c[3] != v.alpha;
    begin_set(id, kColor);
    fValue.color[0] = v.red;
    fValue.color[1] = v.green;
    fValue.color[2] = v.blue;
    fValue.color[3] = v.alpha;
    return changed;
}

bool zVariable::SetFloatPoint(unsigned int id, const zFloatPoint& v) {
    const bool changed =
        Type() != kFloatPoint || fId != id || fValue.fpoint[0] != v.x || fValue.fpoint[1] != v.y;
    begin_set(id, kFloatPoint);
    fValue.fpoint[0] = v.x;
    fValue.fpoint[1] = v.y;
    return changed;
}

bool zVariable::set_text(unsigned int id, const char* t, unsigned int n) {
    if (Type() == kText) {
        const char* cur = text();
        if (std::strlen(cur) == n && std::memcmp(cur, t, n) == 0) {
            const bool idChanged = fId != id;
            fId = id;
            return idChanged;
        }
    }
    // Stored before the type changes: the text may be this variable's own.
    store_text(t, n);
    fType = (fType & kRegisteredMark) | kText;
    fId = id;
    fCached = 0;
    std::memset(&fValue, 0, sizeof fValue);
    return true;
}

bool zVariable::SetCString(unsigned int id, const char* t) {
    if (!t) t = "";
    return set_text(id, t, unsigned(std::strlen(t)));
}

bool zVariable::SetText(unsigned int id, const char* t, unsigned int n) {
    if (!t) t = "";
    // Never read past the text's end, whatever length the caller claims.
    return set_text(id, t, unsigned(strnlen(t, n)));
}

void zVariable::SetStringPtr(const char* t, unsigned int n) {
    if (!t) t = "";
    const size_t len = n == kToTerminator ? std::strlen(t) : strnlen(t, n);
    store_text(t, unsigned(len));
    fCached = 0;
}

bool zVariable::Set4CCCC(unsigned int id, unsigned int code) {
    char chars[5];
    if (zString::Set4CCCC(chars, code) != 0) chars[0] = 0;
    return SetCString(id, chars);
}

bool zVariable::SetAuto(unsigned int id, const char* t) {
    if (!t) t = "";
    const char* s = t;
    const bool hash = *s == '#';
    if (hash) ++s;
    int commas = 0;
    int dots = 0;
    bool numeric = true;
    for (const char* p = s; *p; ++p) {
        const char c = *p;
        if (is_digit(c)) continue;
        if (c == ',') {
            ++commas;
            continue;
        }
        if (c == '.') {
            ++dots;
            continue;
        }
        if (c == '-' && (p == s || p[-1] == ',')) continue;
        numeric = false;
        break;
    }

    if (hash && commas == 0 && dots == 0) {
        // Only a run of exactly 6 or 8 hex digits is a colour; "#12zz34" stays text.
        const size_t len = std::strlen(s);
        unsigned v = 0;
        bool hex = len == 6 || len == 8;
        for (size_t i = 0; hex && i < len; ++i) {
            const char c = s[i];
            unsigned d;
            if (is_digit(c))
                d = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = unsigned(c - 'A' + 10);
            else {
                hex = false;
                break;
            }
            v = (v << 4) | d;
        }
        if (hex) return SetColor(id, zColor(len == 8 ? v : ((v << 8) | 0xFF)));
    }

    if (numeric) {
        const char* p = t;
        if (commas == 0 && dots == 0) {
            if (std::strlen(t) < 9) {
                int v;
                if (scan_int(p, v)) return SetInt32(id, v);
            } else {
                long long v;
                if (scan_int(p, v)) return SetInt64(id, v);
            }
        } else if (dots == 1 && commas == 0) {
            float v;
            if (scan_real(p, v) && std::isfinite(v)) return SetFloat(id, v);
        } else if (dots == 0 && commas == 1) {
            int v[2];
            if (scan_list(t, v, 2) == 2) return SetPoint(id, zPoint(v[0], v[1]));
        } else if ((dots == 1 || dots == 2) && commas == 1) {
            float v[2];
            if (scan_list(t, v, 2) == 2 && std::isfinite(v[0]) && std::isfinite(v[1]))
                return SetFloatPoint(id, zFloatPoint(v[0], v[1]));
        } else if (dots == 0 && commas == 2) {
            // Components outside a byte are not a colour; the text is kept as it is.
            int v[3];
            if (scan_list(t, v, 3) == 3 && v[0] >= 0 && v[0] <= 255 && v[1] >= 0 && v[1] <= 255 &&
                v[2] >= 0 && v[2] <= 255)
                return SetColor(id, zColor(static_cast<unsigned char>(v[0]), static_cast<unsigned char>(v[1]),
                                           static_cast<unsigned char>(v[2]), 255));
        } else if (dots == 0 && commas == 3) {
            int v[4];
            if (scan_list(t, v, 4) == 4) return SetRect(id, zRect(v[0], v[1], v[2], v[3]));
        }
    }
    return SetCString(id, t);
}

long long zVariable::integer_value() const {
    switch (Type()) {
    case kInt8:
        return fValue.i8;
    case kUInt8:
        return fValue.u8;
    case kInt16:
        return fValue.i16;
    case kUInt16:
        return fValue.u16;
    case kInt32:
        return fValue.i32;
    case kUInt32:
        return fValue.u32;
    case kInt64:
        return fValue.i64;
    case kUInt64:
        return static_cast<long long>(fValue.u64);
    default:
        return 0;
    }
}

namespace {

// The 8- and 16-bit getters read text as a 16-bit number, then cut it to their width.
template <class T> T small_from_text(const char* t, T def) {
    const char* p = t;
    if constexpr (std::is_same_v<T, unsigned short>) {
        unsigned short v;
        return scan_int(p, v) ? v : def;
    } else {
        short v;
        return scan_int(p, v) ? static_cast<T>(v) : def;
    }
}

} // namespace

bool zVariable::AsBool(bool def) const {
    const zVariableType t = Type();
    if (t == kBool) return fValue.b;
    if (is_integer()) return integer_value() != 0;
    if (t == kFloat) return fValue.f != 0.0f;
    if (t == kDouble) return fValue.d != 0.0;
    if (t != kText) return def;
    const char* s = text();
    switch (s[0]) {
    case 0:
        return def;
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return true;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        return false;
    default: {
        short v;
        return scan_int(s, v) ? v != 0 : def;
    }
    }
}

#define Z_SMALL_GETTER(Name, T)                                                                              \
    T zVariable::Name(T def) const {                                                                         \
        const zVariableType t = Type();                                                                      \
        if (t == kBool) return static_cast<T>(fValue.b ? 1 : 0);                                             \
        if (is_integer()) return static_cast<T>(integer_value());                                            \
        if (t == kFloat || t == kDouble) {                                                                   \
            int v;                                                                                           \
            return trunc_int32(t == kFloat ? double(fValue.f) : fValue.d, v) ? static_cast<T>(v) : def;      \
        }                                                                                                    \
        if (t == kText) return small_from_text<T>(text(), def);                                              \
        return def;                                                                                          \
    }

Z_SMALL_GETTER(AsInt8, char)
Z_SMALL_GETTER(AsUInt8, unsigned char)
Z_SMALL_GETTER(AsInt16, short)
Z_SMALL_GETTER(AsUInt16, unsigned short)
#undef Z_SMALL_GETTER

int zVariable::AsInt32_full(int def) const {
    const zVariableType t = Type();
    if (t == kBool) return fValue.b ? 1 : 0;
    if (is_integer()) return static_cast<int>(integer_value());
    if (t == kFloat || t == kDouble) {
        int v;
        return trunc_int32(t == kFloat ? double(fValue.f) : fValue.d, v) ? v : def;
    }
    if (t == kText) {
        const char* p = text();
        int v;
        return scan_int(p, v) ? v : def;
    }
    if (t == kColor) return static_cast<int>(AsColor(zColor()).RGBA());
    return def;
}

unsigned int zVariable::AsUInt32_full(unsigned int def) const {
    const zVariableType t = Type();
    if (t == kBool) return fValue.b ? 1 : 0;
    if (is_integer()) return static_cast<unsigned int>(integer_value());
    if (t == kFloat || t == kDouble) {
        int v;
        return trunc_int32(t == kFloat ? double(fValue.f) : fValue.d, v) ? static_cast<unsigned int>(v) : def;
    }
    if (t == kText) {
        const char* p = text();
        unsigned int v;
        return scan_int(p, v) ? v : def;
    }
    if (t == kColor) return AsColor(zColor()).RGBA();
    return def;
}

long long zVariable::AsInt64_full(long long def) const {
    const zVariableType t = Type();
    if (t == kBool) return fValue.b ? 1 : 0;
    if (is_integer()) return integer_value();
    if (t == kFloat || t == kDouble) {
        long long v;
        return trunc_int64(t == kFloat ? double(fValue.f) : fValue.d, v) ? v : def;
    }
    if (t == kText) {
        const char* p = text();
        long long v;
        return scan_int(p, v) ? v : def;
    }
    if (t == kColor) return static_cast<long long>(AsColor(zColor()).RGBA());
    return def;
}

unsigned long long zVariable::AsUInt64_full(unsigned long long def) const {
    const zVariableType t = Type();
    if (t == kBool) return fValue.b ? 1 : 0;
    if (t == kUInt64) return fValue.u64;
    if (is_integer()) return static_cast<unsigned long long>(integer_value());
    if (t == kFloat || t == kDouble) {
        long long v;
        return trunc_int64(t == kFloat ? double(fValue.f) : fValue.d, v) ? static_cast<unsigned long long>(v)
                                                                         : def;
    }
    if (t == kText) {
        const char* p = text();
        unsigned long long v;
        return scan_int(p, v) ? v : def;
    }
    if (t == kColor) return AsColor(zColor()).RGBA();
    return def;
}

float zVariable::AsFloat_full(float def) const {
    const zVariableType t = Type();
    if (t == kBool) return fValue.b ? 1.0f : 0.0f;
    // Unsigned 64-bit values convert as unsigned: reading them as signed would turn
    // the upper half of the range negative.
    if (t == kUInt64) return static_cast<float>(fValue.u64);
    if (is_integer()) return static_cast<float>(integer_value());
    if (t == kFloat) return fValue.f;
    if (t == kDouble) return static_cast<float>(fValue.d);
    if (t == kText) {
        const char* p = text();
        float v;
        return scan_real(p, v) ? v : def;
    }
    return def;
}

double zVariable::AsDouble(double def) const {
    const zVariableType t = Type();
    if (t == kBool) return fValue.b ? 1.0 : 0.0;
    if (t == kUInt64) return static_cast<double>(fValue.u64);
    if (is_integer()) return static_cast<double>(integer_value());
    if (t == kFloat) return fValue.f;
    if (t == kDouble) return fValue.d;
    if (t == kText) {
        const char* p = text();
        double v;
        return scan_real(p, v) ? v : def;
    }
    if (t == kColor) return AsColor(zColor()).RGBA();
    return def;
}

zRect zVariable::AsRect(const zRect& def) const {
    switch (Type()) {
    case kRect:
        return zRect(fValue.rect[0], fValue.rect[1], fValue.rect[2], fValue.rect[3]);
    case kColor:
        return zRect(fValue.color[0], fValue.color[1], fValue.color[2], fValue.color[3]);
    case kText: {
        int v[4];
        return scan_list(text(), v, 4) == 4 ? zRect(v[0], v[1], v[2], v[3]) : def;
    }
    default:
        return def;
    }
}

zPoint zVariable::AsPoint(const zPoint& def) const {
    switch (Type()) {
    case kPoint:
        return zPoint(fValue.point[0], fValue.point[1]);
    case kFloatPoint: {
        int x, y;
        return trunc_int32(fValue.fpoint[0], x) && trunc_int32(fValue.fpoint[1], y) ? zPoint(x, y) : def;
    }
    case kText: {
        int v[2];
        return scan_list(text(), v, 2) == 2 ? zPoint(v[0], v[1]) : def;
    }
    default:
        return def;
    }
}

zFloatPoint zVariable::AsFloatPoint(const zFloatPoint& def) const {
    switch (Type()) {
    case kFloatPoint:
        return zFloatPoint(fValue.fpoint[0], fValue.fpoint[1]);
    case kPoint:
        return zFloatPoint(float(fValue.point[0]), float(fValue.point[1]));
    case kText: {
        float v[2];
        return scan_list(text(), v, 2) == 2 ? zFloatPoint(v[0], v[1]) : def;
    }
    default:
        return def;
    }
}

zColor zVariable::AsColor(const zColor& def) const {
    switch (Type()) {
    case kColor:
        return zColor(fValue.color[0], fValue.color[1], fValue.color[2], fValue.color[3]);
    case kInt32:
    case kUInt32:
    case kInt64:
    case kUInt64:
        return zColor(static_cast<unsigned>(integer_value()));
    case kDouble: {
        long long v;
        return trunc_int64(fValue.d, v) ? zColor(static_cast<unsigned>(v)) : def;
    }
    case kRect:
        return zColor(static_cast<unsigned char>(fValue.rect[0]), static_cast<unsigned char>(fValue.rect[1]),
                      static_cast<unsigned char>(fValue.rect[2]), static_cast<unsigned char>(fValue.rect[3]));
    case kText: {
        int v[4];
        const int n = scan_list(text(), v, 4);
        if (n != 3 && n != 4) return def;
        return zColor(static_cast<unsigned char>(v[0]), static_cast<unsigned char>(v[1]),
                      static_cast<unsigned char>(v[2]), n == 4 ? static_cast<unsigned char>(v[3]) : 255);
    }
    default:
        return def;
    }
}

unsigned int zVariable::As4CCCC(unsigned int def) const {
    char buffer[64];
    const char* t = AsCString(nullptr, &buffer);
    if (!t) return def;
    unsigned code = 0;
    zString::Get4CCCC(&code, t);
    return code;
}

int zVariable::format(char* out) const {
    constexpr size_t kSize = 64;
    switch (Type()) {
    case kBool:
        return std::snprintf(out, kSize, "%s", fValue.b ? "1" : "0");
    case kInt8:
        return std::snprintf(out, kSize, "%hd", short(fValue.i8));
    case kUInt8:
        return std::snprintf(out, kSize, "%hu", (unsigned short)(fValue.u8));
    case kInt16:
        return std::snprintf(out, kSize, "%hd", fValue.i16);
    case kUInt16:
        return std::snprintf(out, kSize, "%hu", fValue.u16);
    case kInt32:
        return std::snprintf(out, kSize, "%d", fValue.i32);
    case kUInt32:
        return std::snprintf(out, kSize, "%u", fValue.u32);
    case kInt64:
        return std::snprintf(out, kSize, "%lld", fValue.i64);
    case kUInt64:
        return std::snprintf(out, kSize, "%llu", fValue.u64);
    case kFloat:
        return format_real(out, kSize, fValue.f);
    case kDouble:
        return format_real(out, kSize, fValue.d);
    case kRect:
        return std::snprintf(out, kSize, "%d,%d,%d,%d", fValue.rect[0], fValue.rect[1], fValue.rect[2],
                             fValue.rect[3]);
    case kPoint:
        return std::snprintf(out, kSize, "%d,%d", fValue.point[0], fValue.point[1]);
    case kColor: {
        const unsigned char* c = fValue.color;
        if (c[3] == 255) return std::snprintf(out, kSize, "%d,%d,%d", c[0], c[1], c[2]);
        return std::snprintf(out, kSize, "%d,%d,%d,%d", c[0], c[1], c[2], c[3]);
    }
    case kFloatPoint: {
        int n = format_real(out, kSize, fValue.fpoint[0]);
        out[n++] = ',';
        return n + format_real(out + n, kSize - size_t(n), fValue.fpoint[1]);
    }
    default:
        out[0] = 0;
        return 0;
    }
}

const char* zVariable::AsCString(const char* def, char (*buffer)[64]) const {
    switch (Type()) {
    case kUntyped:
        return def;
    case kText:
        return text();
    default:
        break;
    }
    if (buffer) {
        format(*buffer);
        return *buffer;
    }
    char form[64];
    const int n = format(form);
    zAutoCritical lock(cache_lock());
    if (n <= int(kInlineText)) {
        // Short forms are written each time; skipping an identical write keeps
        // a second reader of the same storage from racing with the first.
        if (fOnHeap || std::strcmp(fText.local, form) != 0) store_text(form, unsigned(n));
    } else if (!fCached) {
        store_text(form, unsigned(n));
        fCached = 1;
    }
    return text();
}

void zVariable::full_copy(zVariableType type, const zVariable& source) {
    if (&source == this) {
        const zVariable copy(source);
        full_copy(type, copy);
        return;
    }
    const unsigned int id = source.fId;
    switch (type) {
    case kBool:
        SetBool(id, source.AsBool(false));
        break;
    case kInt8:
        SetInt8(id, source.AsInt8(0));
        break;
    case kUInt8:
        SetUInt8(id, source.AsUInt8(0));
        break;
    case kInt16:
        SetInt16(id, source.AsInt16(0));
        break;
    case kUInt16:
        SetUInt16(id, source.AsUInt16(0));
        break;
    case kInt32:
        SetInt32(id, source.AsInt32(0));
        break;
    case kUInt32:
        SetUInt32(id, source.AsUInt32(0));
        break;
    case kInt64:
        SetInt64(id, source.AsInt64(0));
        break;
    case kUInt64:
        SetUInt64(id, source.AsUInt64(0));
        break;
    case kFloat:
        SetFloat(id, source.AsFloat(0.0f));
        break;
    case kDouble:
        SetDouble(id, source.AsDouble(0.0));
        break;
    case kText: {
        char buffer[64];
        SetCString(id, source.AsCString("", &buffer));
        break;
    }
    case kRect:
        SetRect(id, source.AsRect(zRect()));
        break;
    case kPoint:
        SetPoint(id, source.AsPoint(zPoint()));
        break;
    case kColor:
        SetColor(id, source.AsColor(zColor()));
        break;
    case kFloatPoint:
        SetFloatPoint(id, source.AsFloatPoint(zFloatPoint()));
        break;
    default:
        // Untyped or a code we do not know: the variable is cleared, id included.
        Clear();
        fId = 0;
        break;
    }
}

void zVariable::Convert(zVariableType type) {
    if (Type() == type) return;
    const zVariable copy(*this);
    full_copy(type, copy);
}

int zVariable::Compare(const zVariable& other) const {
    switch (Type()) {
    case kUntyped:
        return other.Type() == kUntyped ? 0 : 1;
    case kBool:
        return sign_of(int(fValue.b), int(other.AsBool(false)));
    case kInt8:
        return sign_of(int(fValue.i8), int(static_cast<signed char>(other.AsInt8(0))));
    case kUInt8:
        return sign_of(fValue.u8, other.AsUInt8(0));
    case kInt16:
        return sign_of(fValue.i16, other.AsInt16(0));
    case kUInt16:
        return sign_of(fValue.u16, other.AsUInt16(0));
    case kInt32:
        return sign_of(fValue.i32, other.AsInt32(0));
    case kUInt32:
        return sign_of(fValue.u32, other.AsUInt32(0));
    case kInt64:
        return sign_of(fValue.i64, other.AsInt64(0));
    case kUInt64:
        return sign_of(fValue.u64, other.AsUInt64(0));
    case kFloat:
        return sign_of(fValue.f, other.AsFloat(0.0f));
    case kDouble:
        return sign_of(fValue.d, other.AsDouble(0.0));
    case kText: {
        char buffer[64];
        const char* theirs = other.AsCString(nullptr, &buffer);
        if (!theirs) return 1;
        return std::strcmp(text(), theirs);
    }
    case kRect: {
        const zRect o = other.AsRect(zRect());
        if (int c = sign_of(fValue.rect[0], o.left)) return c;
        if (int c = sign_of(fValue.rect[2], o.right)) return c;
        if (int c = sign_of(fValue.rect[1], o.top)) return c;
        return sign_of(fValue.rect[3], o.bottom);
    }
    case kPoint: {
        const zPoint o = other.AsPoint(zPoint());
        if (int c = sign_of(fValue.point[0], o.x)) return c;
        return sign_of(fValue.point[1], o.y);
    }
    case kColor: {
        const zColor o = other.AsColor(zColor());
        const unsigned char theirs[4] = {o.red, o.green, o.blue, o.alpha};
        for (int i = 0; i < 4; ++i)
            if (fValue.color[i] != theirs[i]) return int(fValue.color[i]) - int(theirs[i]);
        return 0;
    }
    case kFloatPoint: {
        const zFloatPoint o = other.AsFloatPoint(zFloatPoint());
        if (int c = sign_of(fValue.fpoint[0], o.x)) return c;
        return sign_of(fValue.fpoint[1], o.y);
    }
    default:
        return 0;
    }
}

void zVariable::Startup() {
    cache_lock();
}

// The cache lock stays: a thread may still read a variable's text.
void zVariable::Shutdown() {}
