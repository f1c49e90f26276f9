#include "CString.h"

#include "CByteArray.h"
#include "FourString.h"
#include "ObjectReferences.h"

#include "foundation/fdString.h"

#include <locale.h>
#include <wchar.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kTypeText = FourCharCode("text");
constexpr char32_t kReplacement = 0xFFFD;

// --- UTF-8 <-> UTF-32, done here so that no process locale is involved ---

// Decodes the character at s (n > 0 bytes available) and returns the bytes it
// takes. A malformed sequence gives U+FFFD and takes its longest well-formed
// prefix (at least one byte), as Unicode recommends.
size_t DecodeOne(const unsigned char* s, size_t n, char32_t& cp) {
    const unsigned char b0 = s[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t need;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0; // no overlong forms
        else if (b0 == 0xED)
            high = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        cp = kReplacement;
        return 1;
    }
    for (size_t i = 1; i <= need; ++i) {
        if (i >= n || s[i] < low || s[i] > high) {
            cp = kReplacement;
            return i;
        }
        cp = (cp << 6) | (s[i] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return need + 1;
}

size_t CountUtf8(const char* s, size_t n) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(s);
    size_t count = 0;
    char32_t cp;
    for (size_t i = 0; i < n; ++count)
        i += DecodeOne(bytes + i, n - i, cp);
    return count;
}

// Decodes n bytes into out, which has room for CountUtf8 characters.
void DecodeUtf8(const char* s, size_t n, wchar_t* out) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(s);
    char32_t cp;
    for (size_t i = 0; i < n;) {
        i += DecodeOne(bytes + i, n - i, cp);
        *out++ = static_cast<wchar_t>(cp);
    }
}

// A character that has a UTF-8 form; others are written as U+FFFD.
char32_t Encodable(wchar_t c) {
    const int64_t v = c;
    if (v < 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return kReplacement;
    return static_cast<char32_t>(v);
}

size_t EncodedSize(wchar_t c) {
    const char32_t cp = Encodable(c);
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

char* EncodeOne(wchar_t c, char* out) {
    const char32_t cp = Encodable(c);
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

template <typename C> C* Allocate(size_t count) {
    void* block = malloc(count * sizeof(C));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<C*>(block);
}

// A malloc'ed, terminated UTF-8 text of count wide characters.
char* MallocUtf8(const wchar_t* w, size_t count) {
    size_t size = 0;
    for (size_t i = 0; i < count; ++i)
        size += EncodedSize(w[i]);
    char* text = Allocate<char>(size + 1);
    char* end = text;
    for (size_t i = 0; i < count; ++i)
        end = EncodeOne(w[i], end);
    *end = 0;
    return text;
}

// A malloc'ed, terminated wide text of n UTF-8 bytes.
wchar_t* MallocWide(const char* s, size_t n, size_t& count) {
    count = CountUtf8(s, n);
    wchar_t* text = Allocate<wchar_t>(count + 1);
    DecodeUtf8(s, n, text);
    text[count] = 0;
    return text;
}

size_t WideLength(const wchar_t* s, size_t limit = SIZE_MAX) {
    size_t n = 0;
    while (n < limit && s[n] != 0)
        ++n;
    return n;
}

// Texts beyond what an int can count are cut.
size_t CapLength(size_t n) {
    return n > size_t(INT_MAX) ? size_t(INT_MAX) : n;
}

// --- Character classes and case, fixed whatever the process locale ---

template <typename C> C FoldAscii(C c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<C>(c + ('a' - 'A')) : c;
}

bool IsSpaceCharacter(wchar_t c) {
    if (c <= 127) return c == ' ' || (c >= '\t' && c <= '\r');
    // White space above ASCII as a UTF-8 character table classifies it (no-break spaces are not).
    return c == 0x1680 || (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x205F || c == 0x3000;
}

// The single-byte form of a character (wctob under a UTF-8 or the C locale): ASCII only.
int SingleByte(wchar_t c) {
    return c >= 0 && c <= 127 ? static_cast<int>(c) : EOF;
}
// The wide form of a byte (btowc likewise): ASCII only.
wint_t WideOfByte(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return b <= 127 ? static_cast<wint_t>(b) : WEOF;
}

template <typename C> bool SameUnit(C a, C b, bool fold) {
    return fold ? FoldAscii(a) == FoldAscii(b) : a == b;
}

// First position at or after start where needle occurs; -1 when none.
template <typename C>
int64_t Find(const C* hay, size_t hayLength, const C* needle, size_t needleLength, size_t start, bool fold) {
    if (needleLength > hayLength) return -1;
    for (size_t i = start; i + needleLength <= hayLength; ++i) {
        size_t j = 0;
        while (j < needleLength && SameUnit(hay[i + j], needle[j], fold))
            ++j;
        if (j == needleLength) return static_cast<int64_t>(i);
    }
    return -1;
}

template <typename C> bool SameUnits(const C* a, const C* b, size_t n, bool fold) {
    for (size_t i = 0; i < n; ++i) {
        if (!SameUnit(a[i], b[i], fold)) return false;
    }
    return true;
}

locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// --- Construction ---

CString::CString(Adopted text) : CObject(kTypeText), len(text.len), utf8(text.utf8), wide(text.wide) {}

namespace {

struct Utf8Copy {
    char* text;
    int len;
};

Utf8Copy CopyUtf8(const char* a, size_t aLength, const char* b = nullptr, size_t bLength = 0) {
    aLength = CapLength(aLength);
    bLength = CapLength(aLength + bLength) - aLength;
    char* text = Allocate<char>(aLength + bLength + 1);
    if (aLength > 0) memcpy(text, a, aLength);
    if (bLength > 0) memcpy(text + aLength, b, bLength);
    text[aLength + bLength] = 0;
    return {text, static_cast<int>(CountUtf8(text, aLength + bLength))};
}

struct WideCopy {
    wchar_t* text;
    int len;
};

WideCopy CopyWide(const wchar_t* a, size_t aLength, const wchar_t* b = nullptr, size_t bLength = 0) {
    aLength = CapLength(aLength);
    bLength = CapLength(aLength + bLength) - aLength;
    wchar_t* text = Allocate<wchar_t>(aLength + bLength + 1);
    if (aLength > 0) memcpy(text, a, aLength * sizeof(wchar_t));
    if (bLength > 0) memcpy(text + aLength, b, bLength * sizeof(wchar_t));
    text[aLength + bLength] = 0;
    return {text, static_cast<int>(aLength + bLength)};
}

size_t Utf8Length(const char* s) {
    return s != nullptr ? strlen(s) : 0;
}
size_t WideLengthOf(const wchar_t* s) {
    return s != nullptr ? WideLength(s) : 0;
}

} // namespace

CString::CString() : CString(Adopted{nullptr, nullptr, 0}) {}

CString::CString(const char* s)
    : CString([&] {
          const Utf8Copy copy = CopyUtf8(s, Utf8Length(s));
          return Adopted{copy.text, nullptr, copy.len};
      }()) {}

CString::CString(const char* s, int n)
    : CString([&] {
          const size_t limit = n > 0 ? static_cast<size_t>(n) : 0;
          const Utf8Copy copy = CopyUtf8(s, s != nullptr ? strnlen(s, limit) : 0);
          return Adopted{copy.text, nullptr, copy.len};
      }()) {}

CString::CString(const char* a, const char* b)
    : CString([&] {
          const Utf8Copy copy = CopyUtf8(a, Utf8Length(a), b, Utf8Length(b));
          return Adopted{copy.text, nullptr, copy.len};
      }()) {}

CString::CString(const wchar_t* s)
    : CString([&] {
          const WideCopy copy = CopyWide(s, WideLengthOf(s));
          return Adopted{nullptr, copy.text, copy.len};
      }()) {}

CString::CString(const wchar_t* s, int n)
    : CString([&] {
          const size_t limit = n > 0 ? static_cast<size_t>(n) : 0;
          const WideCopy copy = CopyWide(s, s != nullptr ? WideLength(s, limit) : 0);
          return Adopted{nullptr, copy.text, copy.len};
      }()) {}

CString::CString(const wchar_t* a, const wchar_t* b)
    : CString([&] {
          const WideCopy copy = CopyWide(a, WideLengthOf(a), b, WideLengthOf(b));
          return Adopted{nullptr, copy.text, copy.len};
      }()) {}

namespace {

// The UTF-8 form of a foundation string: a lone surrogate, which has none,
// becomes U+FFFD as in the wide form.
Utf8Copy CopyFoundationString(fdStringRef s) {
    const long units = fdStringGetLength(s);
    if (units <= 0) return CopyUtf8(nullptr, 0);
    // Four bytes per unit (and the end's four) hold any text, U+FFFD included.
    const size_t capacity = static_cast<size_t>(units) * 4 + 4;
    char* buffer = static_cast<char*>(calloc(capacity, 1));
    if (buffer == nullptr) throw std::bad_alloc();
    size_t used = 0;
    long at = 0;
    while (at < units) {
        long written = 0;
        at += fdStringGetBytes(s, at, units - at, fdEncodingUTF8, 0,
                               reinterpret_cast<unsigned char*>(buffer + used), long(capacity - 1 - used),
                               &written);
        used += static_cast<size_t>(written);
        if (at < units) {
            memcpy(buffer + used, "\xEF\xBF\xBD", 3);
            used += 3;
            ++at;
        }
    }
    const Utf8Copy copy = CopyUtf8(buffer, strnlen(buffer, used));
    free(buffer);
    return copy;
}

} // namespace

CString::CString(fdStringRef s)
    : CString([&] {
          const Utf8Copy copy = CopyFoundationString(s);
          return Adopted{copy.text, nullptr, copy.len};
      }()) {}

fdStringRef CString::ToCFString(const char* utf8) {
    return utf8 != nullptr ? fdStringCreateWithUTF8(utf8) : nullptr;
}

fdStringRef CString::ToCFString() const {
    if (fdStringRef made = fdStringCreateWithUTF8(GetChars())) return made;
    // Bytes that are not UTF-8: the wide form, where each reads as U+FFFD.
    const wchar_t* w = GetWChars();
    std::u16string units;
    units.reserve(static_cast<size_t>(len));
    for (int i = 0; i < len; ++i) {
        const uint32_t c = static_cast<uint32_t>(w[i]);
        if (c >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return fdStringCreateWithCharacters(reinterpret_cast<const uint16_t*>(units.data()), long(units.size()));
}

CString::~CString() {
    free(utf8.load(std::memory_order_acquire));
    free(wide.load(std::memory_order_acquire));
}

CString* CString::AdoptUtf8(char* text) {
    const size_t bytes = CapLength(strlen(text));
    text[bytes] = 0;
    return new CString(Adopted{text, nullptr, static_cast<int>(CountUtf8(text, bytes))});
}

CString* CString::AdoptWide(wchar_t* text, int length) {
    return new CString(Adopted{nullptr, text, length});
}

// --- Plain texts ---

int CString::GetLength(const char* utf8) {
    return utf8 != nullptr ? static_cast<int>(CapLength(CountUtf8(utf8, strlen(utf8)))) : 0;
}

wchar_t* CString::GetWChars(const char* utf8) {
    const size_t n = Utf8Length(utf8);
    const size_t count = CountUtf8(utf8 != nullptr ? utf8 : "", n);
    wchar_t* text = new wchar_t[count + 1];
    if (n > 0) DecodeUtf8(utf8, n, text);
    text[count] = 0;
    return text;
}

int CString::GetLength(const wchar_t* wide) {
    return static_cast<int>(CapLength(WideLengthOf(wide)));
}

char* CString::GetChars(const wchar_t* wide) {
    const size_t count = WideLengthOf(wide);
    size_t size = 0;
    for (size_t i = 0; i < count; ++i)
        size += EncodedSize(wide[i]);
    char* text = new char[size + 1];
    char* end = text;
    for (size_t i = 0; i < count; ++i)
        end = EncodeOne(wide[i], end);
    *end = 0;
    return text;
}

// --- The two forms ---

const char* CString::GetChars() const {
    char* text = utf8.load(std::memory_order_acquire);
    if (text != nullptr) return text;
    const wchar_t* other = wide.load(std::memory_order_acquire);
    char* made = other != nullptr ? MallocUtf8(other, static_cast<size_t>(len)) : Allocate<char>(1);
    if (other == nullptr) made[0] = 0;
    char* expected = nullptr;
    if (utf8.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
    free(made); // another reader filled it first
    return expected;
}

const wchar_t* CString::GetWChars() const {
    wchar_t* text = wide.load(std::memory_order_acquire);
    if (text != nullptr) return text;
    const char* other = utf8.load(std::memory_order_acquire);
    wchar_t* made;
    if (other != nullptr) {
        size_t count;
        made = MallocWide(other, strlen(other), count);
    } else {
        made = Allocate<wchar_t>(1);
        made[0] = 0;
    }
    wchar_t* expected = nullptr;
    if (wide.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
    free(made);
    return expected;
}

// --- Creators ---

CString* CString::WithFormat(const char* format, ...) {
    if (format == nullptr) return new CString();
    va_list arguments;
    va_start(arguments, format);
    // Numbers are formatted the same whatever locale the program chose.
    const locale_t previous = uselocale(CLocale());
    char* text = nullptr;
    const int written = vasprintf(&text, format, arguments);
    uselocale(previous);
    va_end(arguments);
    if (written < 0 || text == nullptr) return new CString();
    return AdoptUtf8(text);
}

CString* CString::FromBytes(CByteArray* bytes) {
    if (bytes == nullptr || bytes->length == 0) return new CString();
    static const char digits[] = "0123456789abcdef";
    const size_t n = static_cast<size_t>(bytes->length);
    if (n * 2 > size_t(INT_MAX)) return new CString();
    const unsigned char* data = bytes->GetData();
    char* text = Allocate<char>(n * 2 + 1);
    for (size_t i = 0; i < n; ++i) {
        text[2 * i] = digits[data[i] >> 4];
        text[2 * i + 1] = digits[data[i] & 0x0F];
    }
    text[n * 2] = 0;
    return new CString(Adopted{text, nullptr, static_cast<int>(n * 2)});
}

CString* CString::Concat(const CString* a, const char* b) {
    if (a == nullptr && b == nullptr) return nullptr;
    return new CString(a != nullptr ? a->GetChars() : nullptr, b);
}

CString* CString::Concat(const CString* a, const wchar_t* b) {
    if (a == nullptr && b == nullptr) return nullptr;
    return new CString(a != nullptr ? a->GetWChars() : nullptr, b);
}

CString* CString::Concat(const CString* a, const CString* b) {
    if (a == nullptr && b == nullptr) return nullptr;
    return new CString(GetWChars(a), GetWChars(b));
}

CString* CString::Join(const wchar_t* separator, CArray<CString>* items) {
    if (separator == nullptr || items == nullptr || items->GetCount() == 0) return new CString();
    const size_t separatorLength = WideLength(separator);
    const int count = items->GetCount();
    // Absent items count as empty texts between their separators.
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        CString* item = items->Get(i);
        total += static_cast<size_t>(GetLength(item)) + (i > 0 ? separatorLength : 0);
        ReleaseReference(item);
    }
    total = CapLength(total);
    wchar_t* text = Allocate<wchar_t>(total + 1);
    size_t at = 0;
    auto put = [&](const wchar_t* part, size_t n) {
        n = n < total - at ? n : total - at;
        memcpy(text + at, part, n * sizeof(wchar_t));
        at += n;
    };
    for (int i = 0; i < count; ++i) {
        if (i > 0) put(separator, separatorLength);
        CString* item = items->Get(i);
        if (item != nullptr) put(item->GetWChars(), static_cast<size_t>(item->len));
        ReleaseReference(item);
    }
    text[at] = 0;
    return AdoptWide(text, static_cast<int>(at));
}

int CString::Compare(const CString* a, const CString* b) {
    if (a == nullptr) return b == nullptr ? 0 : -1;
    if (b == nullptr) return 1;
    const wchar_t* x = a->GetWChars();
    const wchar_t* y = b->GetWChars();
    for (int i = 0;; ++i) {
        const int64_t cx = i < a->len ? FoldAscii(int64_t(x[i])) : 0;
        const int64_t cy = i < b->len ? FoldAscii(int64_t(y[i])) : 0;
        if (cx != cy) {
            const int64_t difference = cx - cy;
            return difference > INT_MAX   ? INT_MAX
                   : difference < INT_MIN ? INT_MIN
                                          : static_cast<int>(difference);
        }
        if (cx == 0) return 0;
    }
}

// --- Reading ---

wchar_t CString::GetWChar(int i) const {
    return i >= 0 && i < len ? GetWChars()[i] : 0;
}

char CString::GetChar(int i) const {
    const int byte = SingleByte(GetWChar(i));
    return byte != EOF ? static_cast<char>(byte) : 0;
}

bool CString::IsDigit(int i) const {
    const wchar_t c = GetWChar(i);
    return c >= '0' && c <= '9';
}

bool CString::IsWhiteSpace(int i) const {
    return i >= 0 && i < len && IsSpaceCharacter(GetWChars()[i]);
}

bool CString::IsNullOrWhiteSpace() const {
    const wchar_t* text = GetWChars();
    for (int i = 0; i < len; ++i) {
        if (!IsSpaceCharacter(text[i])) return false;
    }
    return true;
}

// --- Comparison ---

bool CString::Equals(const CString* s, const char* other) {
    if (s == nullptr || other == nullptr) return s == nullptr && other == nullptr;
    return strcmp(s->GetChars(), other) == 0;
}

bool CString::Equals(const CString* s, const wchar_t* other) {
    if (s == nullptr || other == nullptr) return s == nullptr && other == nullptr;
    const size_t n = WideLength(other);
    return n == static_cast<size_t>(s->len) && SameUnits(s->GetWChars(), other, n, false);
}

bool CString::Equals(const CString* s, const CString* other) {
    if (s == nullptr || other == nullptr) return s == nullptr && other == nullptr;
    return s->len == other->len && SameUnits(s->GetWChars(), other->GetWChars(), size_t(s->len), false);
}

bool CString::EqualsIgnoreCase(const CString* s, const char* other) {
    if (s == nullptr || other == nullptr) return s == nullptr && other == nullptr;
    const char* text = s->GetChars();
    const size_t n = strlen(text);
    return strlen(other) == n && SameUnits(text, other, n, true);
}

bool CString::EqualsIgnoreCase(const CString* s, const CString* other) {
    return EqualsIgnoreCase(s, GetChars(other));
}

bool CString::StartsWith(const char* prefix, bool caseSensitive) const {
    if (prefix == nullptr) return false;
    const char* text = GetChars();
    const size_t n = strlen(prefix);
    return strlen(text) >= n && SameUnits(text, prefix, n, !caseSensitive);
}

bool CString::StartsWith(const wchar_t* prefix, bool caseSensitive) const {
    if (prefix == nullptr) return false;
    const size_t n = WideLength(prefix);
    return size_t(len) >= n && SameUnits(GetWChars(), prefix, n, !caseSensitive);
}

bool CString::EndsWith(const char* suffix, bool caseSensitive) const {
    if (suffix == nullptr) return false;
    const char* text = GetChars();
    const size_t length = strlen(text);
    const size_t n = strlen(suffix);
    return length >= n && SameUnits(text + (length - n), suffix, n, !caseSensitive);
}

// --- Searching ---

int CString::IndexOf(char c, int start) const {
    const wint_t w = WideOfByte(c);
    return w == WEOF ? -1 : IndexOf(static_cast<wchar_t>(w), start);
}

int CString::IndexOf(wchar_t c, int start) const {
    if (start < 0) return -1;
    const wchar_t* text = GetWChars();
    for (int i = start; i < len; ++i) {
        if (text[i] == c) return i;
    }
    return -1;
}

int CString::IndexOf(const char* text) const {
    if (text == nullptr || text[0] == 0) return -1;
    const char* own = GetChars();
    const char* found = strstr(own, text);
    return found != nullptr ? static_cast<int>(found - own) : -1;
}

int CString::IndexOf(const wchar_t* text) const {
    if (text == nullptr || text[0] == 0) return -1;
    return static_cast<int>(Find(GetWChars(), size_t(len), text, WideLength(text), 0, false));
}

int CString::IndexOf(const CString* text) const {
    return text != nullptr ? IndexOf(text->GetWChars()) : -1;
}

int CString::IndexOfIgnoreCase(const char* text) const {
    if (text == nullptr) return -1;
    const char* own = GetChars();
    return static_cast<int>(Find(own, strlen(own), text, strlen(text), 0, true));
}

int CString::IndexOfIgnoreCase(const wchar_t* text) const {
    if (text == nullptr || text[0] == 0) return -1;
    return static_cast<int>(Find(GetWChars(), size_t(len), text, WideLength(text), 0, true));
}

int CString::IndexOfAny(const char* set, int start) const {
    if (set == nullptr || start < 0) return -1;
    const wchar_t* text = GetWChars();
    for (int i = start; i < len; ++i) {
        const int byte = SingleByte(text[i]);
        if (byte != EOF && byte != 0 && strchr(set, byte) != nullptr) return i;
    }
    return -1;
}

int CString::IndexOfAny(const wchar_t* set, int start) const {
    if (set == nullptr || start < 0) return -1;
    const wchar_t* text = GetWChars();
    const size_t setLength = WideLength(set);
    for (int i = start; i < len; ++i) {
        for (size_t j = 0; j < setLength; ++j) {
            if (text[i] == set[j]) return i;
        }
    }
    return -1;
}

int CString::LastIndexOf(char c) const {
    const wint_t w = WideOfByte(c);
    return w == WEOF ? -1 : LastIndexOf(static_cast<wchar_t>(w));
}

int CString::LastIndexOf(wchar_t c) const {
    const wchar_t* text = GetWChars();
    for (int i = len - 1; i >= 0; --i) {
        if (text[i] == c) return i;
    }
    return -1;
}

bool CString::Contains(const char* text) const {
    return IndexOf(text) >= 0;
}

bool CString::Contains(const wchar_t* text) const {
    return IndexOf(text) >= 0;
}

bool CString::ContainsIgnoreCase(const char* text) const {
    return text != nullptr && text[0] != 0 && IndexOfIgnoreCase(text) >= 0;
}

bool CString::ContainsIgnoreCase(const wchar_t* text) const {
    return IndexOfIgnoreCase(text) >= 0;
}

// --- New strings ---

CString* CString::Append(const CString* s, char c) {
    const char tail[2] = {c, 0};
    return new CString(GetChars(s), tail);
}

CString* CString::Append(const CString* s, wchar_t c) {
    const wchar_t tail[2] = {c, 0};
    return new CString(GetWChars(s), tail);
}

CString* CString::Append(const CString* s, const char* text) {
    return new CString(GetChars(s), text);
}

CString* CString::Append(const CString* s, const wchar_t* text) {
    return new CString(GetWChars(s), text);
}

CString* CString::Append(const CString* s, const CString* text) {
    return new CString(GetWChars(s), GetWChars(text));
}

CString* CString::Clone(const CString* s) {
    if (s == nullptr) return new CString();
    return new CString(s->GetWChars(), s->len);
}

CString* CString::FromRange(int start, int count) const {
    return new CString(GetWChars() + start, count);
}

CString* CString::Substring(int start) const {
    if (start < 0 || start > len) return nullptr;
    return FromRange(start, len - start);
}

CString* CString::Substring(int start, int count) const {
    if (start < 0 || count < 0 || int64_t(start) + count > len) return nullptr;
    return FromRange(start, count);
}

CString* CString::TrimLeft() const {
    int start = 0;
    while (start < len && IsWhiteSpace(start))
        ++start;
    return FromRange(start, len - start);
}

CString* CString::TrimRight() const {
    int end = len;
    while (end > 0 && IsWhiteSpace(end - 1))
        --end;
    return FromRange(0, end);
}

CString* CString::Trim() const {
    int start = 0;
    while (start < len && IsWhiteSpace(start))
        ++start;
    int end = len;
    while (end > start && IsWhiteSpace(end - 1))
        --end;
    return FromRange(start, end - start);
}

CString* CString::Trim(const wchar_t* set) const {
    if (set == nullptr) return Clone();
    const wchar_t* text = GetWChars();
    auto inSet = [set](wchar_t c) { return c != 0 && wcschr(set, c) != nullptr; };
    int start = 0;
    while (start < len && inSet(text[start]))
        ++start;
    int end = len;
    while (end > start && inSet(text[end - 1]))
        --end;
    return FromRange(start, end - start);
}

CString* CString::Replace(char a, char b) const {
    const wint_t wa = WideOfByte(a);
    const wint_t wb = WideOfByte(b);
    // A byte with no character of its own matches nothing and replaces nothing.
    if (wa == WEOF || wb == WEOF) return Clone();
    return Replace(static_cast<wchar_t>(wa), static_cast<wchar_t>(wb));
}

CString* CString::Replace(wchar_t a, wchar_t b) const {
    wchar_t* text = Allocate<wchar_t>(size_t(len) + 1);
    const wchar_t* own = GetWChars();
    for (int i = 0; i < len; ++i)
        text[i] = own[i] == a ? b : own[i];
    text[len] = 0;
    // Replacing by the zero character ends the text there, as it would any C text.
    return AdoptWide(text, static_cast<int>(WideLength(text)));
}

namespace {

// Replaces every non-overlapping occurrence of oldText, left to right; the
// output is sized exactly in a first pass.
template <typename C>
C* ReplaceAll(const C* text, size_t length, const C* oldText, size_t oldLength, const C* newText,
              size_t newLength, size_t& outLength) {
    size_t occurrences = 0;
    for (int64_t at = Find(text, length, oldText, oldLength, 0, false); at >= 0;
         at = Find(text, length, oldText, oldLength, size_t(at) + oldLength, false))
        ++occurrences;
    outLength = CapLength(length - occurrences * oldLength + occurrences * newLength);
    C* out = Allocate<C>(outLength + 1);
    size_t written = 0;
    auto put = [&](const C* part, size_t n) {
        n = n < outLength - written ? n : outLength - written;
        memcpy(out + written, part, n * sizeof(C));
        written += n;
    };
    size_t from = 0;
    for (int64_t at = Find(text, length, oldText, oldLength, 0, false); at >= 0;
         at = Find(text, length, oldText, oldLength, from, false)) {
        put(text + from, size_t(at) - from);
        put(newText, newLength);
        from = size_t(at) + oldLength;
    }
    put(text + from, length - from);
    out[written] = 0;
    outLength = written;
    return out;
}

} // namespace

CString* CString::Replace(const char* oldText, const char* newText) const {
    if (oldText == nullptr || oldText[0] == 0) return Clone();
    const char* own = GetChars();
    const char* replacement = newText != nullptr ? newText : "";
    size_t outLength;
    char* text =
        ReplaceAll(own, strlen(own), oldText, strlen(oldText), replacement, strlen(replacement), outLength);
    return AdoptUtf8(text);
}

CString* CString::Replace(const wchar_t* oldText, const wchar_t* newText) const {
    if (oldText == nullptr || oldText[0] == 0) return Clone();
    const wchar_t* replacement = newText != nullptr ? newText : L"";
    size_t outLength;
    wchar_t* text = ReplaceAll(GetWChars(), size_t(len), oldText, WideLength(oldText), replacement,
                               WideLength(replacement), outLength);
    return AdoptWide(text, static_cast<int>(outLength));
}

CArray<CString>* CString::Split(wchar_t separator) const {
    int parts = 1;
    for (int at = IndexOf(separator, 0); at >= 0; at = IndexOf(separator, at + 1))
        ++parts;
    CArray<CString>* array = new CArray<CString>(parts);
    int start = 0;
    for (int at = IndexOf(separator, 0); at >= 0; at = IndexOf(separator, start)) {
        CString* part = FromRange(start, at - start);
        array->Add(part);
        part->Release();
        start = at + 1;
    }
    CString* last = FromRange(start, len - start);
    array->Add(last);
    last->Release();
    return array;
}

// --- Conversions ---

int CString::ToInt(int base) const {
    return static_cast<int>(wcstol_l(GetWChars(), nullptr, base, CLocale()));
}

int64_t CString::ToInt64(int base) const {
    return static_cast<int64_t>(wcstoll_l(GetWChars(), nullptr, base, CLocale()));
}

double CString::ToDouble() const {
    return wcstod_l(GetWChars(), nullptr, CLocale());
}

uint32_t CString::ToFour() const {
    return FourString::ToFour(GetChars());
}

CByteArray* CString::ToBytes(int n) const {
    if (n < 0) return nullptr;
    const char* text = GetChars();
    const size_t digits = strlen(text);
    const size_t wanted = size_t(n) * 2;
    if (digits > wanted) return nullptr;
    for (size_t i = 0; i < digits; ++i) {
        if (HexValue(text[i]) < 0) return nullptr;
    }
    CByteArray* bytes = new CByteArray(n);
    bytes->Clear(); // the padding digits are zeros
    unsigned char* data = bytes->GetData();
    // Digit j of the padded text is text[j - pad]; byte k holds digits 2k and 2k + 1.
    const size_t pad = wanted - digits;
    for (size_t j = pad; j < wanted; ++j) {
        const int value = HexValue(text[j - pad]);
        data[j / 2] |= static_cast<unsigned char>(j % 2 == 0 ? value << 4 : value);
    }
    return bytes;
}

} // namespace Orvelle::Kiv
