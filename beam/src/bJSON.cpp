#include "bJSON.h"

#include "bJSONScan.h"

#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include <rapidjson/reader.h>

namespace {

constexpr unsigned kValu = z4CC("valu");

const char kHex[] = "0123456789ABCDEF";

char* put_u_escape(char* o, unsigned unit) {
    o[0] = '\\';
    o[1] = 'u';
    o[2] = kHex[(unit >> 12) & 15];
    o[3] = kHex[(unit >> 8) & 15];
    o[4] = kHex[(unit >> 4) & 15];
    o[5] = kHex[unit & 15];
    return o + 6;
}

// Printable ASCII that stands for itself in a JSON string.
bool plain(unsigned char c) {
    return c >= 0x20 && c <= 0x7E && c != '"' && c != '/' && c != '\\';
}

// For every byte: 1 when plain(), else the letter of its two-character escape,
// else 0 (a \u escape or the start of a sequence).
struct EscapeTable {
    char byte[256];
    EscapeTable() {
        for (int c = 0; c < 256; ++c)
            byte[c] = plain(static_cast<unsigned char>(c)) ? 1 : 0;
        byte[0x08] = 'b';
        byte[0x09] = 't';
        byte[0x0A] = 'n';
        byte[0x0C] = 'f';
        byte[0x0D] = 'r';
        byte['"'] = '"';
        byte['/'] = '/';
        byte['\\'] = '\\';
    }
};
const EscapeTable kEscape;

// A character never takes more than this many bytes of output per byte of input.
constexpr size_t kEscapedPerByte = 6;

// Encodes the characters of p[0, n) that begin before stop, from i on, into o,
// which has room for kEscapedPerByte bytes per byte before stop plus one more
// character (12 bytes). Answers the position after the last character taken.
size_t encode_some(char*& o, const unsigned char* p, size_t i, size_t n, size_t stop) {
    char* w = o;
    while (i < stop) {
        const unsigned char c = p[i];
        const char e = kEscape.byte[c];
        if (e == 1) {
            *w++ = char(c);
            ++i;
            continue;
        }
        if (e != 0) {
            w[0] = '\\';
            w[1] = e;
            w += 2;
            ++i;
            continue;
        }
        // Control bytes, 0x7F, stray continuation bytes and the lead bytes
        // that begin no sequence stand for their own value.
        size_t len = 0;
        unsigned cp = 0;
        if (c >= 0xC0 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF7) {
            len = 4;
            cp = c & 0x07;
        }
        if (len == 0) {
            w = put_u_escape(w, c);
            ++i;
            continue;
        }
        bool whole = i + len <= n;
        for (size_t k = 1; whole && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                whole = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (!whole) {
            // Cut short (or broken): a question mark, only the lead byte taken.
            w = put_u_escape(w, '?');
            ++i;
            continue;
        }
        if (cp > 0xFFFF) {
            const unsigned v = cp - 0x10000;
            w = put_u_escape(w, 0xD800 + ((v >> 10) & 0x3FF));
            w = put_u_escape(w, 0xDC00 + (v & 0x3FF));
        } else {
            w = put_u_escape(w, cp);
        }
        i += len;
    }
    o = w;
    return i;
}

// The text written: one block that grows, room made before each piece.
class Sink {
public:
    Sink() = default;
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    ~Sink() { std::free(fData); }

    // Room for n more bytes at the end, answered.
    char* room(size_t n) {
        if (fCapacity - fSize < n) grow(n);
        return fData + fSize;
    }
    // The end moved to p (inside the room).
    void end_at(char* p) { fSize = size_t(p - fData); }
    void put(char c) {
        *room(1) = c;
        ++fSize;
    }
    void put(const char* text, size_t n) {
        std::memcpy(room(n), text, n);
        fSize += n;
    }
    // The text escaped, in quotes.
    void quoted(const char* text, size_t n) {
        constexpr size_t kWindow = 4096;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        char* o = room(kEscapedPerByte * (n < kWindow ? n : kWindow) + 14);
        *o++ = '"';
        size_t i = 0;
        while (n - i > kWindow) {
            i = encode_some(o, p, i, n, i + kWindow);
            end_at(o);
            o = room(kEscapedPerByte * kWindow + 13);
        }
        i = encode_some(o, p, i, n, n);
        *o++ = '"';
        end_at(o);
    }
    void quoted(const char* text) { quoted(text, std::strlen(text)); }

    const char* data() const { return fData; }
    size_t size() const { return fSize; }
    size_t capacity() const { return fCapacity; }
    void clear() { fSize = 0; }
    // Gives the block back to the system.
    void release() {
        std::free(fData);
        fData = nullptr;
        fSize = fCapacity = 0;
    }

private:
    void grow(size_t n) {
        size_t capacity = fCapacity ? fCapacity * 2 : 4096;
        while (capacity - fSize < n)
            capacity *= 2;
        char* data = static_cast<char*>(std::realloc(fData, capacity));
        if (!data) throw std::bad_alloc();
        fData = data;
        fCapacity = capacity;
    }

    char* fData = nullptr;
    size_t fSize = 0;
    size_t fCapacity = 0;
};

void encode_into(std::string& out, const char* text, size_t n) {
    Sink sink;
    sink.quoted(text, n);
    out.append(sink.data() + 1, sink.size() - 2);
}

void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code point of "\uXXXX" at p (p at the backslash; 6 bytes available):
// the leading hexadecimal digits of the four, '?' when there is none.
unsigned u_escape_value(const char* p) {
    unsigned v = 0;
    int digits = 0;
    for (int k = 2; k < 6; ++k) {
        const int h = hex_value(p[k]);
        if (h < 0) break;
        v = (v << 4) | unsigned(h);
        ++digits;
    }
    return digits ? v : unsigned('?');
}

void decode_into(std::string& out, const char* text, size_t n) {
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= n) { // a lone backslash at the end
            out += '?';
            ++i;
            continue;
        }
        const char e = text[i + 1];
        switch (e) {
        case '"':
        case '/':
        case '\\':
            out += e;
            i += 2;
            continue;
        case 'b':
            out += '\b';
            i += 2;
            continue;
        case 'f':
            out += '\f';
            i += 2;
            continue;
        case 'n':
            out += '\n';
            i += 2;
            continue;
        case 'r':
            out += '\r';
            i += 2;
            continue;
        case 't':
            out += '\t';
            i += 2;
            continue;
        case 'u':
            break;
        default:
            out += '?';
            i += 2;
            continue;
        }
        if (i + 6 > n) { // an escape cut short by the end
            out += '?';
            i = n;
            continue;
        }
        unsigned cp = u_escape_value(text + i);
        i += 6;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 <= n && text[i] == '\\' && text[i + 1] == 'u') {
            const unsigned low = u_escape_value(text + i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
        }
        put_utf8(out, cp);
    }
}

bool fits_int32(const char* s, int& out) {
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s, &end, 10);
    if (errno || !end || *end || v < INT_MIN || v > INT_MAX) return false;
    out = int(v);
    return true;
}

// Whether the text is the n bytes at s; keys are short, so compared here
// eight bytes at a time rather than through a call.
bool same_bytes(const std::string& text, const char* s, size_t n) {
    if (text.size() != n) return false;
    const char* t = text.data();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, t + i, 8);
        std::memcpy(&b, s + i, 8);
        if (a != b) return false;
    }
    for (; i < n; ++i)
        if (t[i] != s[i]) return false;
    return true;
}

// Whether the library's reader takes the number text (a probe for the rare
// numbers that may lie beyond what it reads: it refuses a positive exponent
// that takes a double past its range, and an integer near the largest
// double, which takes some 300 digits).
bool library_reads_number(const char* s, size_t n) {
    std::string probe(n + 2, ']');
    probe[0] = '[';
    std::memcpy(&probe[1], s, n);
    rapidjson::BaseReaderHandler<> ignore;
    rapidjson::Reader reader;
    rapidjson::StringStream stream(probe.c_str());
    return !reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, ignore).IsError();
}

// The UTF-8 form of a code point (up to U+10FFFF) at o; answers the end.
char* put_utf8(char* o, unsigned cp) {
    if (cp < 0x80) {
        *o++ = char(cp);
    } else if (cp < 0x800) {
        *o++ = char(0xC0 | (cp >> 6));
        *o++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = char(0xE0 | (cp >> 12));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
    } else {
        *o++ = char(0xF0 | (cp >> 18));
        *o++ = char(0x80 | ((cp >> 12) & 0x3F));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
    }
    return o;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The four hexadecimal digits at p, each looked at only after the one before
// it was a digit (so nothing past the text's end is read).
bool hex4(const char* p, unsigned& out) {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
        const int h = hex_value(p[k]);
        if (h < 0) return false;
        v = (v << 4) | unsigned(h);
    }
    out = v;
    return true;
}

void skip_space(const char*& p) {
    while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')
        ++p;
}

// A variable made here that no one has seen yet: its text is set without
// the checks a variable others may hold needs.
struct NewVariable {
    zVariable& v;
    void SetText(unsigned id, const char* text, unsigned n) { v.assign_text(id, text, n); }
    void SetFloat(unsigned id, float value) { v.SetFloat(id, value); }
    void SetInt32(unsigned id, int value) { v.SetInt32(id, value); }
    void SetInt64(unsigned id, long long value) { v.SetInt64(id, value); }
    void SetDouble(unsigned id, double value) { v.SetDouble(id, value); }
};

// Reads JSON text and builds the record from what it meets.
class RecordBuilder {
public:
    // Records made here are filled before anyone sees them, unless the root
    // lies in a table, which then sees each of them enter and change.
    explicit RecordBuilder(zRecord& root) : fRoot(root), fFresh(root.Table() == nullptr) {}
    RecordBuilder(const RecordBuilder&) = delete;
    RecordBuilder& operator=(const RecordBuilder&) = delete;
    ~RecordBuilder() {
        for (zVariable* v : fPending)
            delete v;
    }
    // Gives the containers still open the variables read for them.
    void finish() {
        while (!fStack.empty())
            close();
    }

    // Reads the container whose '{' or '[' is at p, end being the text's
    // terminating NUL; text after the container's end is not looked at.
    // False at the first byte that is not JSON, or at nesting deeper than
    // kMaxDepth; what was read before it stays (finish hands it over).
    // Containers are followed through fStack rather than by descending a
    // call per level, so the deepest nesting needs no more stack than the flattest.
    bool read(const char* p, const char* end) {
        Text t;
        for (;;) {
            // A value starts at p.
            switch (*p) {
            case '{':
                ++p;
                if (!open(true)) return false;
                skip_space(p);
                if (*p == '}') {
                    ++p;
                    close();
                    goto after_value;
                }
                goto member;
            case '[':
                ++p;
                if (!open(false)) return false;
                skip_space(p);
                if (*p == ']') {
                    ++p;
                    close();
                    goto after_value;
                }
                continue;
            case '"':
                if (!read_string(p, end, t) || !String(t)) return false;
                break;
            case 't':
                if (p[1] != 'r' || p[2] != 'u' || p[3] != 'e') return false;
                p += 4;
                scalar_token("true", 4);
                break;
            case 'f':
                if (p[1] != 'a' || p[2] != 'l' || p[3] != 's' || p[4] != 'e') return false;
                p += 5;
                scalar_token("false", 5);
                break;
            case 'n':
                if (p[1] != 'u' || p[2] != 'l' || p[3] != 'l') return false;
                p += 4;
                scalar_token("null", 4);
                break;
            default:
                if (!read_number(p)) return false;
                break;
            }
        after_value:
            if (fStack.empty()) return true;
            skip_space(p);
            if (*p == ',') {
                ++p;
                skip_space(p);
                if (!fStack.back().object) continue;
            } else if (*p == (fStack.back().object ? '}' : ']')) {
                ++p;
                close();
                goto after_value;
            } else {
                return false;
            }
        member:
            // A member's key, its colon, then its value.
            if (*p != '"' || !read_string(p, end, t)) return false;
            Key(t);
            skip_space(p);
            if (*p != ':') return false;
            ++p;
            skip_space(p);
        }
    }

private:
    // A string's contents, escapes resolved: in the text itself, or gathered
    // in fScratch when it holds escapes. wide: eight bytes can be read at s.
    // A string may be longer than a variable's length can say (a text of
    // gigabytes): n is the whole length, checked where the string is kept.
    struct Text {
        const char* s;
        size_t n;
        bool wide;
    };

    // The string whose opening quote is at p; p moves past its closing quote.
    // False for a string the text ends inside, one that holds a control
    // byte, or a bad escape.
    bool read_string(const char*& p, const char* end, Text& t) {
        const char* const start = p + 1;
        const char* const q = bJSONScan::PlainRunEnd(start, end);
        if (*q == '"') [[likely]] {
            t = {start, size_t(q - start), end + 1 - start >= 8};
            p = q + 1;
            return true;
        }
        return read_escaped(p, start, q, end, t);
    }
    // The rest of read_string from q, the first byte after start that is not
    // plain: the contents are gathered in fScratch, escapes resolved (a high
    // surrogate must be followed by a low one).
    __attribute__((noinline)) bool read_escaped(const char*& p, const char* start, const char* q,
                                                const char* end, Text& t) {
        size_t n = 0;
        for (;;) {
            // Room for the run, the one character an escape makes (four bytes
            // at most) and a word's reading past the contents.
            const size_t run = size_t(q - start);
            if (fScratch.size() < n + run + 12) fScratch.resize(std::max(2 * fScratch.size(), n + run + 12));
            char* o = fScratch.data() + n;
            std::memcpy(o, start, run);
            o += run;
            if (*q == '"') {
                n = size_t(o - fScratch.data());
                break;
            }
            if (*q != '\\') return false;
            switch (q[1]) {
            case '"':
            case '\\':
            case '/':
                *o++ = q[1];
                break;
            case 'b':
                *o++ = '\b';
                break;
            case 'f':
                *o++ = '\f';
                break;
            case 'n':
                *o++ = '\n';
                break;
            case 'r':
                *o++ = '\r';
                break;
            case 't':
                *o++ = '\t';
                break;
            case 'u': {
                unsigned cp = 0;
                if (!hex4(q + 2, cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    unsigned low = 0;
                    if (q[6] != '\\' || q[7] != 'u' || !hex4(q + 8, low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    q += 6;
                }
                o = put_utf8(o, cp);
                q += 4;
                break;
            }
            default:
                return false;
            }
            n = size_t(o - fScratch.data());
            start = q + 2;
            q = bJSONScan::PlainRunEnd(start, end);
        }
        p = q + 1;
        t = {fScratch.data(), n, true};
        return true;
    }

    // The number at p, checked as the library's reader checks it; p moves past it.
    bool read_number(const char*& p) {
        const char* const s = p;
        const char* q = p;
        if (*q == '-') ++q;
        if (*q == '0') {
            ++q;
        } else if (is_digit(*q)) {
            ++q;
            while (is_digit(*q))
                ++q;
        } else {
            return false;
        }
        bool real = false, exponent = false;
        if (*q == '.') {
            ++q;
            if (!is_digit(*q)) return false;
            ++q;
            while (is_digit(*q))
                ++q;
            real = true;
        }
        if (*q == 'e' || *q == 'E') {
            ++q;
            if (*q == '+' || *q == '-') ++q;
            if (!is_digit(*q)) return false;
            ++q;
            while (is_digit(*q))
                ++q;
            real = exponent = true;
        }
        const size_t n = size_t(q - s);
        // A member keeps the number's text, which must fit a variable.
        if (fStack.back().object && n > bJSON::kMaxTextBytes) return false;
        if ((exponent || n >= 300) && !library_reads_number(s, n)) return false;
        p = q;
        Number(s, n, real);
        return true;
    }

    // A number of n bytes at s; real when it has a fraction or an exponent.
    void Number(const char* s, size_t n, bool real) {
        Frame& f = fStack.back();
        if (f.object) {
            set_variable(f, fKeyID, [&](auto& target) { target.SetText(fKeyID, s, unsigned(n)); });
            return;
        }
        // The number's text lies in the document, followed by what comes
        // after it: the conversions read a terminated copy.
        char local[64];
        std::string copy;
        const char* text = local;
        if (n < sizeof local) {
            std::memcpy(local, s, n);
            local[n] = '\0';
        } else {
            copy.assign(s, n);
            text = copy.c_str();
        }
        if (real) {
            const float v = std::strtof(text, nullptr);
            add_value_child(f, [&](auto& target) { target.SetFloat(kValu, v); });
        } else {
            int v32 = 0;
            if (fits_int32(text, v32)) {
                add_value_child(f, [&](auto& target) { target.SetInt32(kValu, v32); });
            } else {
                // Too big for 32 bits: a wider type, never a wrapped value.
                errno = 0;
                const long long v64 = std::strtoll(text, nullptr, 10);
                if (errno == 0) {
                    add_value_child(f, [&](auto& target) { target.SetInt64(kValu, v64); });
                } else {
                    const double d = std::strtod(text, nullptr);
                    add_value_child(f, [&](auto& target) { target.SetDouble(kValu, d); });
                }
            }
        }
    }
    // False for a string too long for a variable: it is never kept cut short.
    bool String(const Text& t) {
        if (t.n > bJSON::kMaxTextBytes) return false;
        const unsigned n = unsigned(t.n);
        Frame& f = fStack.back();
        if (f.object)
            set_variable(f, fKeyID, [&](auto& target) { target.SetText(fKeyID, t.s, n); });
        else
            add_value_child(f, [&](auto& target) { target.SetText(kValu, t.s, n); });
        return true;
    }
    void Key(const Text& t) {
        const char* const s = t.s;
        size_t take = t.n;
        if (take > bJSON::kMaxKeyBytes) {
            take = bJSON::kMaxKeyBytes;
            while (take > 0 && (static_cast<unsigned char>(s[take]) & 0xC0) == 0x80)
                --take;
        }
        // Objects of one kind give their keys in the same order: the key that
        // followed the previous one last time is tried before the registry.
        Frame& f = fStack.back();
        int& guess = f.last >= 0    ? fKnown[size_t(f.last)].after
                     : f.owner >= 0 ? fKnown[size_t(f.owner)].first
                                    : fRootFirst;
        int index = guess;
        if (index < 0 || !same_key(fKnown[size_t(index)], s, take, t.wide)) {
            index = key_index(s, take);
            // fKnown may have grown: the guess is found again.
            (f.last >= 0    ? fKnown[size_t(f.last)].after
             : f.owner >= 0 ? fKnown[size_t(f.owner)].first
                            : fRootFirst) = index;
        }
        f.last = index;
        fKeyIndex = index;
        fKeyID = fKnown[size_t(index)].id;
    }

    struct Frame {
        zRecord* record;
        bool object;
        // The key that opened this container (for an array's elements, the
        // array's), and the last key met in this object: indexes into fKnown, -1 for none.
        int owner;
        int last;
        // The record's variables wait in fPending from this index on, to be
        // handed over in one piece when it closes; or they are set at once.
        size_t start;
        bool pending;
        // A bit for each id (by a hash) waiting from start on: an id whose bit
        // is clear is new to the record without a look at the others.
        uint64_t seen;
    };
    // A key met in this document, with the keys seen after it.
    struct Known {
        std::string text;
        unsigned id;
        // The text's length up to a NUL an escape may have put in it.
        unsigned length;
        // A key of up to eight bytes as the word that starts with it, and the
        // word's bytes that are the key's.
        uint64_t head = 0;
        uint64_t mask = 0;
        // The next key of the same object, and the first key of a container opened under it.
        int after = -1;
        int first = -1;
    };

    // Whether the n bytes at s are the known key: a short one read as the
    // word that starts with it where eight bytes can be read (wide).
    static bool same_key(const Known& known, const char* s, size_t n, bool wide) {
        if (wide && n <= 8 && known.text.size() == n) {
            uint64_t word;
            std::memcpy(&word, s, 8);
            return (word & known.mask) == known.head;
        }
        return same_bytes(known.text, s, n);
    }

    void scalar_token(const char* token, unsigned n) {
        Frame& f = fStack.back();
        if (f.object)
            set_variable(f, fKeyID, [&](auto& target) { target.SetText(fKeyID, token, n); });
        else
            add_value_child(f, [&](auto& target) { target.SetText(kValu, token, n); });
    }
    // Sets the record's variable of the id through set, which is given the
    // record or the waiting variable. A key met again in an object changes
    // the variable it made, in its place.
    template <class Set> void set_variable(Frame& f, unsigned id, const Set& set) {
        if (!f.pending) {
            set(*f.record);
            return;
        }
        const uint64_t bit = uint64_t(1) << ((id * 0x9E3779B1u) >> 26);
        if (f.seen & bit) {
            for (size_t i = f.start; i < fPending.size(); ++i) {
                if (fPending[i]->ID() == id) {
                    set(*fPending[i]);
                    return;
                }
            }
        }
        f.seen |= bit;
        fPending.push_back(new zVariable(id));
        NewVariable made{*fPending.back()};
        set(made);
    }
    // An array element: a child whose one variable 'valu' set gives.
    template <class Set> void add_value_child(Frame& f, const Set& set) {
        zRecord* child = new zRecord();
        if (fFresh) {
            zVariable* value = new zVariable(kValu);
            NewVariable made{*value};
            set(made);
            child->AdoptVariables(&value, 1);
        } else {
            set(*child);
        }
        f.record->AddChild(child);
    }
    bool open(bool object) {
        if (fStack.empty()) {
            fStack.push_back({&fRoot, object, -1, -1, fPending.size(), false, 0});
            return true;
        }
        if (int(fStack.size()) >= bJSON::kMaxDepth) return false;
        zRecord* child = new zRecord();
        const Frame& parent = fStack.back();
        const bool tagged = parent.object;
        const int owner = tagged ? fKeyIndex : parent.owner;
        const char* tag = tagged ? fKnown[size_t(fKeyIndex)].text.c_str() : nullptr;
        const unsigned tagLength = tagged ? fKnown[size_t(fKeyIndex)].length : 0;
        // A child that goes into a table already holds its tag.
        if (tag && !fFresh) child->SetText(zRecord::kXMLTagID, tag, tagLength);
        parent.record->AddChild(child);
        fStack.push_back({child, object, owner, -1, fPending.size(), fFresh, 0});
        if (tag && fFresh)
            set_variable(fStack.back(), zRecord::kXMLTagID,
                         [&](auto& target) { target.SetText(zRecord::kXMLTagID, tag, tagLength); });
        return true;
    }
    bool close() {
        const Frame& f = fStack.back();
        if (f.pending && fPending.size() > f.start) {
            f.record->AdoptVariables(fPending.data() + f.start, int(fPending.size() - f.start));
            fPending.resize(f.start);
        }
        fStack.pop_back();
        return true;
    }

    // The index in fKnown of a key. A document repeats its few keys many
    // times: each name is asked of the registry once per document.
    int key_index(const char* s, size_t n) {
        fKey.assign(s, n);
        const auto known = fKeyIndexes.find(fKey);
        if (known != fKeyIndexes.end()) return known->second;
        const int index = int(fKnown.size());
        Known added{fKey, static_cast<unsigned>(zStringID::ID(fKey.c_str())),
                    unsigned(std::strlen(fKey.c_str()))};
        if (n <= 8) {
            unsigned char bytes[8] = {};
            std::memcpy(bytes, s, n);
            std::memcpy(&added.head, bytes, 8);
            std::memset(bytes, 0xFF, n);
            std::memcpy(&added.mask, bytes, 8);
        }
        fKnown.push_back(std::move(added));
        fKeyIndexes.emplace(fKey, index);
        return index;
    }

    zRecord& fRoot;
    std::vector<Frame> fStack;
    std::string fKey;
    unsigned fKeyID = 0;
    int fKeyIndex = -1;
    std::vector<Known> fKnown;
    std::unordered_map<std::string, int> fKeyIndexes;
    int fRootFirst = -1;
    const bool fFresh;
    std::vector<zVariable*> fPending;
    // The contents of a string with escapes, kept for the next one.
    std::vector<char> fScratch;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF,
// no sequence cut short. The library's own check can read past the end of a
// text that stops inside a sequence, so it never sees such a text.
bool valid_utf8(const unsigned char* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        // Sixteen, then eight bytes of ASCII at a time.
        if (i + 16 <= n) {
            uint64_t words[2];
            std::memcpy(words, p + i, sizeof words);
            if (((words[0] | words[1]) & 0x8080808080808080ULL) == 0) {
                i += 16;
                continue;
            }
        }
        if (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned cp, min;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        if (i + len > n) return false; // cut short by the end
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x07;
}

// A JSON integer: digits, no leading zero.
bool all_digits(const char* s) {
    if (!*s || (s[0] == '0' && s[1])) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// Whether the n digits, written bare, are read back: the reader refuses an
// integer that comes near the largest double, which takes some 300 digits,
// so only texts that long are tried on it.
bool reads_back_as_number(const char* digits, size_t n) {
    return n < 300 || library_reads_number(digits, n);
}

// What the writer needs of a record's variables, read in one pass: its
// tag and how many others it has.
struct Shape {
    // The typed tag, if any.
    const zVariable* tag = nullptr;
    int own = 0;
};

Shape shape_of(const zRecord& r) {
    Shape shape;
    const int count = r.VariableCount();
    for (int i = 0; i < count; ++i) {
        const zVariable* v = r.registered_var_by_idx(unsigned(i));
        if (!v || v->ID() != zRecord::kXMLTagID)
            ++shape.own;
        else if (v->Type() != zVariable::kUntyped)
            shape.tag = v;
    }
    return shape;
}

// The names of variable ids met while one document is written, each kept
// as the quoted key and colon that is written: a document repeats its few
// names many times, so each is asked of the registry and escaped once.
class NameCache {
public:
    const std::string& key(unsigned id) {
        Slot& slot = fSlots[(id * 0x9E3779B1u) >> 24];
        if (slot.key && slot.id == id) return *slot.key;
        auto known = fKeys.find(id);
        if (known == fKeys.end()) {
            const char* registered = zStringID::Default()->StringForID(static_cast<int>(id), nullptr);
            Sink quoted;
            quoted.quoted(registered ? registered : "");
            quoted.put(':');
            known = fKeys.emplace(id, std::string(quoted.data(), quoted.size())).first;
        }
        slot.id = id;
        slot.key = &known->second;
        return known->second;
    }

private:
    struct Slot {
        unsigned id = 0;
        const std::string* key = nullptr;
    };
    Slot fSlots[256];
    std::unordered_map<unsigned, std::string> fKeys;
};

void write_record(Sink& out, const zRecord& r, const Shape& shape, NameCache& names);

// An array element held as the child's only variable 'valu'.
bool write_value_child(Sink& out, const zRecord& child) {
    if (child.VariableCount() != 1 || child.HasChildren()) return false;
    // The one variable, looked up once for its id, type and value.
    const zVariable* variable = child.registered_var_by_idx(0);
    if (!variable || variable->ID() != kValu) return false;
    char buffer[64];
    const char* text = variable->AsCString("", &buffer);
    switch (variable->Type()) {
    case zVariable::kBool:
        if (variable->AsBool(false))
            out.put("true", 4);
        else
            out.put("false", 5);
        break;
    case zVariable::kText:
    case zVariable::kUntyped:
    case zVariable::kRect:
    case zVariable::kPoint:
    case zVariable::kColor:
    case zVariable::kFloatPoint:
        out.quoted(text);
        break;
    default: {
        // Integers and floating-point values stand bare unless they are not finite.
        const bool number = *text && std::strpbrk(text, "naifNAIF") == nullptr;
        if (number)
            out.put(text, std::strlen(text));
        else
            out.quoted(text);
    }
    }
    return true;
}

void write_record(Sink& out, const zRecord& r, const Shape& shape, NameCache& names) {
    char tagBuffer[64];
    const char* tag = shape.tag ? shape.tag->AsCString(nullptr, &tagBuffer) : nullptr;
    const zList<zRecord*>::Entry* head = r.ChildList().Head();
    // The first child's shape also tells an array from an object.
    Shape headShape;
    if (head) headShape = shape_of(*head->Value());
    const bool array = shape.own == 0 && (!head || !headShape.tag);
    if (tag) {
        out.quoted(tag);
        out.put(':');
    }
    out.put(array ? '[' : '{');
    bool first = true;
    const int count = r.VariableCount();
    for (int i = 0; i < count; ++i) {
        // The n-th variable itself, looked up once for its id, name and value.
        const zVariable* variable = r.registered_var_by_idx(unsigned(i));
        if (!variable) continue;
        const unsigned id = variable->ID();
        if (id == zRecord::kXMLTagID) continue;
        if (!first) out.put(',');
        first = false;
        const std::string& key = names.key(id);
        out.put(key.data(), key.size());
        char buffer[64];
        const char* value = variable->AsCString("", &buffer);
        // Only a text that starts with t or f can spell a flag.
        const char lead = static_cast<char>(*value | 0x20);
        size_t digits = 0;
        if (all_digits(value) && reads_back_as_number(value, digits = std::strlen(value)))
            out.put(value, digits);
        else if (lead == 't' && zString::strcasecmp(value, "true") == 0)
            out.put("true", 4);
        else if (lead == 'f' && zString::strcasecmp(value, "false") == 0)
            out.put("false", 5);
        else
            out.quoted(value);
    }
    for (const zList<zRecord*>::Entry* e = head; e; e = e->Next()) {
        // The records of a tree lie apart in memory: the next one is asked for
        // while this one is written.
        if (const zList<zRecord*>::Entry* next = e->Next()) {
            __builtin_prefetch(next->Value());
            __builtin_prefetch(next->Next());
        }
        const zRecord* child = e->Value();
        const Shape childShape = e == head ? headShape : shape_of(*child);
        if (!child->HasChildren() && childShape.own == 0) continue;
        if (!first) out.put(',');
        first = false;
        if (!array || !write_value_child(out, *child)) write_record(out, *child, childShape, names);
    }
    out.put(array ? ']' : '}');
}

} // namespace

bool bJSON::RecordFromUTF8(zRecord& record, const char* text) {
    if (!text) return false;
    record.MakeEmpty();
    const char* p = text;
    while (is_json_space(*p))
        ++p;
    if (*p != '{' && *p != '[') return false;
    const size_t n = std::strlen(p);
    if (!valid_utf8(reinterpret_cast<const unsigned char*>(p), n)) return false;
    // The whole text was checked as strict UTF-8 above: strings are read as
    // bytes. Their contents are taken where they stand in the text unless
    // they hold escapes.
    RecordBuilder builder(record);
    const bool ok = builder.read(p, p + n);
    builder.finish();
    return ok;
}

bool bJSON::RecordToJSON(zString& out, const zRecord& record) {
    // The thread's text keeps its room from one document to the next, up to a bound: a
    // document of megabytes is not grown again, page by new page, every time.
    constexpr size_t kKeptRoom = size_t(8) << 20;
    thread_local Sink text;
    text.clear();
    NameCache names;
    write_record(text, record, shape_of(record), names);
    out.AddToEnd(text.data(), unsigned(text.size()));
    if (text.capacity() > kKeptRoom) text.release();
    return true;
}

const char* bJSON::Encode(zString& out, const char* text) {
    std::string result;
    if (text) encode_into(result, text, std::strlen(text));
    out = zString(result.data(), unsigned(result.size()));
    return out.Str();
}

const char* bJSON::Decode(zString& out, const char* text) {
    std::string result;
    if (text) decode_into(result, text, std::strlen(text));
    out = zString(result.data(), unsigned(result.size()));
    return out.Str();
}
