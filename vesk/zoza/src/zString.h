#pragma once

#include <cstdarg>
#include <concepts>
#include <cstddef>
#include <utility>

// The string object of our foundation layer (platform/foundation). Declared
// here without its header so that users of zString need not see the layer.
struct fdString;
typedef const fdString* fdStringRef;

// The heap string every interface passes: one pointer to an exactly sized,
// terminated byte array of UTF-8 text. Null is the empty string; the length
// is counted on each call. Operations count bytes.
class zString {
public:
    static constexpr unsigned kToTerminator = 0xFFFFFFFF;

    zString() = default;
    zString(const char* text, unsigned len = kToTerminator);
    zString(const zString& other);
    zString(zString&& other) noexcept;
    zString(const unsigned short* utf16, int count);
    explicit zString(fdStringRef cf);
    ~zString();

    zString& operator=(const zString& other);
    zString& operator=(zString&& other) noexcept;
    zString& operator=(const char* text);

    // The text; never null (the empty string reads as "").
    operator const char*() const { return fText ? fText : ""; }
    const char* Str() const { return fText ? fText : ""; }

    const char* SetWideStr(const unsigned short* utf16, int count);
    const char* SetCFString(fdStringRef cf);
    // Drops the text and hands out n + 1 bytes to fill in place (byte 0 and byte n
    // are zero); the array is kept when it has room.
    char* Preallocate(int n);
    const char* FromPascal(const unsigned char* p);

    // Editing
    const char* AddToEnd(const char* text, unsigned len = kToTerminator);
    // The common case (room left, length known) is inlined into the caller.
    zString& operator+=(const char* text) {
        if (!text) return *this;
        const size_t n = __builtin_strlen(text);
        // The members are read once: the copy writes through char, which the
        // compiler must otherwise assume rewrote them.
        char* const t = fText;
        const size_t have = fLength;
        if (t && have != kLengthUnknown && n <= fCapacity - have) {
            __builtin_memmove(t + have, text, n);
            t[have + n] = 0;
            fLength = have + n;
            return *this;
        }
        append(text, n);
        return *this;
    }
    zString& operator+=(const zString& other);
    zString& operator+=(char c);
    const char* Prepend(const char* text, unsigned len = kToTerminator);
    void Clear();
    void Truncate(unsigned n);
    zString& TruncateAt(const char* s);
    zString& SplitAtFirst(zString* rest, const char* sep);
    int ReplaceChar(char from, char to);
    int ReplaceString(const char* pattern, const char* replacement);
    const char* LRTrim(const char* set);
    static char* LRTrim(char* dst, const char* src, int dstSize, const char* set);
    const char* ToUpper();
    zString& RemoveLastGlyph();

    // Reading and searching
    unsigned Length() const;
    zString Left(unsigned n) const;
    zString Right(unsigned n) const;
    char operator[](unsigned i) const;
    // Any other integer index: keeps s[i] from competing with the built-in
    // subscript through the conversion to const char*.
    template <std::integral I> char operator[](I i) const {
        if (std::cmp_less(i, 0) || std::cmp_greater(i, 0xFFFFFFFFu)) return 0;
        return (*this)[static_cast<unsigned>(i)];
    }
    const char* FindNthChar(int n, char c) const;
    const char* FindSubString(const char* pattern, unsigned start = 0) const;
    bool StartsWith(const char* s) const;
    bool EndsWith(const char* s) const;
    unsigned short Checksum() const;

    // Comparisons (byte-wise, null read as the empty text)
    bool operator==(const zString& other) const;
    bool operator!=(const zString& other) const;
    bool operator<(const zString& other) const;
    bool operator>(const zString& other) const;
    bool operator==(const char* other) const;
    bool operator!=(const char* other) const;
    bool operator<(const char* other) const;
    bool operator>(const char* other) const;
    static int strcasecmp(const char* a, const char* b);
    static int strncasecmp(const char* a, const char* b, unsigned n);
    static bool string_equal(const char* a, const char* b);
    static bool string_equal(const char* a, const char* b, int n);

    // Numbers and codes
    int AsInt32() const;
    float AsFloat() const;
    const char* SetUInt32(unsigned value, int base);
    static int Get4CCCC(unsigned* code, const char* text);
    int Get4CCCC(unsigned* code) const;
    static int Set4CCCC(char* out, unsigned code);
    int Set4CCCC(unsigned code);

    // Escapes and length-prefixed strings
    int ToCEscapes(const char* text, unsigned len = kToTerminator);
    int FromCEscapes(const char* text, unsigned len = kToTerminator);
    static char* p2cstr(unsigned char* p);
    static unsigned char* c2pstr(char* c);
    static char* p2cstrcpy(char* dst, const unsigned char* src);
    static unsigned char* c2pstrcpy(unsigned char* dst, const char* src);

    // Formatting; the string's own text must not be one of the arguments.
    const char* sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* vsprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    // Enciphered hex form
    const char* TeanEncode(const char* keyText);
    const char* TeanDecode(const char* keyText);

private:
    // Takes `text`, an array of capacity + 1 bytes, in place of the current
    // one; its length is measured when next needed.
    void adopt(char* text, size_t capacity);
    // Appends n bytes (already counted) of text, growing the array as needed.
    void append(const char* text, size_t n);
    // The length: the remembered one, or measured. Const readers only measure,
    // so that a string shared between threads is never written by reading it;
    // measure() remembers what it measured.
    size_t length() const;
    size_t measure();

    static constexpr size_t kLengthUnknown = ~size_t(0);

    char* fText = nullptr;
    // Characters the array holds besides the terminator; appends fill it
    // before a new array (twice as large) is made.
    size_t fCapacity = 0;
    // The text's length, or kLengthUnknown (after Preallocate the caller writes).
    size_t fLength = 0;
};

// Orders zString keys byte-wise (null read as the empty text).
struct zStringCmp {
    static int compare(const zString& a, const zString& b);
    bool operator()(const zString& a, const zString& b) const { return compare(a, b) < 0; }
};
