#include "fdString.h"

#include <glib.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

struct fdString {
    mutable std::atomic<int> refs{1};
    std::u16string units;
};

namespace {

// iconv names of the byte encodings other than UTF-8.
const char* CharsetFor(unsigned encoding) {
    switch (encoding) {
    case fdEncodingISOLatin1:
        return "ISO-8859-1";
    case fdEncodingWindowsLatin1:
        return "CP1252";
    case fdEncodingMacRoman:
        return "MACINTOSH";
    case fdEncodingMacJapanese:
        return "SHIFT_JIS";
    default:
        return nullptr;
    }
}

bool KnownEncoding(unsigned encoding) {
    return encoding == fdEncodingUTF8 || CharsetFor(encoding) != nullptr;
}

fdString* NewString() {
    return new (std::nothrow) fdString;
}

void AppendCodePoint(std::u16string& out, uint32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(char16_t(c));
    }
}

// Strict UTF-8 decoding: no overlong forms, no surrogates, nothing past U+10FFFF.
bool DecodeUTF8(const unsigned char* p, size_t n, std::u16string& out) {
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        uint32_t c;
        size_t extra;
        uint32_t min;
        if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F, extra = 1, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F, extra = 2, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07, extra = 3, min = 0x10000;
        } else {
            return false;
        }
        if (n - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char t = p[i + k];
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        AppendCodePoint(out, c);
        i += extra + 1;
    }
    return true;
}

bool DecodeCharset(const char* charset, const char* bytes, size_t n, std::u16string& out) {
    gsize written = 0;
    GError* error = nullptr;
    // UTF-16LE/BE would need a byte-order decision; UTF-8 as the pivot keeps it simple.
    gchar* utf8 = g_convert(bytes, gssize(n), "UTF-8", charset, nullptr, &written, &error);
    if (!utf8) {
        g_clear_error(&error);
        return false;
    }
    bool ok = DecodeUTF8(reinterpret_cast<const unsigned char*>(utf8), written, out);
    g_free(utf8);
    return ok;
}

// One code point at units[i]; a lone surrogate is answered as itself with
// `lone` set, so callers can treat it as a character no encoding holds.
uint32_t NextCodePoint(const std::u16string& u, long& i, long end, bool& lone) {
    uint32_t c = u[size_t(i++)];
    lone = false;
    if (c >= 0xD800 && c <= 0xDBFF && i < end && u[size_t(i)] >= 0xDC00 && u[size_t(i)] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (u[size_t(i++)] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
        lone = true;
    }
    return c;
}

int EncodeUTF8(uint32_t c, unsigned char* out) {
    if (c < 0x80) {
        out[0] = (unsigned char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (unsigned char)(0xC0 | (c >> 6));
        out[1] = (unsigned char)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = (unsigned char)(0xE0 | (c >> 12));
        out[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        out[2] = (unsigned char)(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = (unsigned char)(0xF0 | (c >> 18));
    out[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
    out[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
    out[3] = (unsigned char)(0x80 | (c & 0x3F));
    return 4;
}

// Collects encoded bytes, counting them all but storing only what fits.
struct Sink {
    unsigned char* buffer;
    long max;
    long used = 0;
    // False when the bytes do not fit; nothing of them is stored then.
    bool Put(const unsigned char* p, long n) {
        if (buffer) {
            if (used + n > max) return false;
            memcpy(buffer + used, p, size_t(n));
        }
        used += n;
        return true;
    }
};

class Encoder {
public:
    explicit Encoder(const char* charset) : mConv(g_iconv_open(charset, "UTF-8")) {}
    ~Encoder() {
        if (mConv != (GIConv)-1) g_iconv_close(mConv);
    }
    bool ok() const { return mConv != (GIConv)-1; }
    // Encodes one code point; 0 when the charset lacks it, else the byte count.
    int Encode(uint32_t c, unsigned char* out, size_t outSize) {
        unsigned char in[4];
        int n = EncodeUTF8(c, in);
        gchar* ip = reinterpret_cast<gchar*>(in);
        gsize il = gsize(n);
        gchar* op = reinterpret_cast<gchar*>(out);
        gsize ol = outSize;
        g_iconv(mConv, nullptr, nullptr, nullptr, nullptr); // reset shift state
        if (g_iconv(mConv, &ip, &il, &op, &ol) == (gsize)-1 || il != 0) return 0;
        return int(outSize - ol);
    }

private:
    GIConv mConv;
};

} // namespace

fdStringRef fdStringCreateWithBytes(const void* bytes, long length, unsigned encoding) {
    if (length < 0 || (length > 0 && !bytes) || !KnownEncoding(encoding)) return nullptr;
    std::u16string units;
    bool ok = encoding == fdEncodingUTF8
                  ? DecodeUTF8(static_cast<const unsigned char*>(bytes), size_t(length), units)
                  : (length == 0 || DecodeCharset(CharsetFor(encoding), static_cast<const char*>(bytes),
                                                  size_t(length), units));
    if (!ok) return nullptr;
    fdString* s = NewString();
    if (s) s->units = std::move(units);
    return s;
}

fdStringRef fdStringCreateWithUTF8(const char* text) {
    return fdStringCreateWithBytes(text ? text : "", text ? long(strlen(text)) : 0, fdEncodingUTF8);
}

fdStringRef fdStringCreateWithCharacters(const uint16_t* units, long count) {
    if (count < 0 || (count > 0 && !units)) return nullptr;
    fdString* s = NewString();
    if (s) s->units.assign(reinterpret_cast<const char16_t*>(units), size_t(count));
    return s;
}

fdStringRef fdStringCreateUppercase(fdStringRef s) {
    if (!s) return nullptr;
    fdString* r = NewString();
    if (!r) return nullptr;
    const std::u16string& u = s->units;
    long end = long(u.size());
    for (long i = 0; i < end;) {
        bool lone;
        uint32_t c = NextCodePoint(u, i, end, lone);
        if (lone) {
            r->units.push_back(char16_t(c));
            continue;
        }
        if (c < 0x80) {
            r->units.push_back(char16_t(c >= 'a' && c <= 'z' ? c - 32 : c));
            continue;
        }
        // Full mappings (e.g. the sharp s to SS) come from GLib's string form;
        // one character at a time keeps the Turkish/Lithuanian locale rules out.
        unsigned char buf[4];
        int n = EncodeUTF8(c, buf);
        gchar* up = g_utf8_strup(reinterpret_cast<const gchar*>(buf), n);
        for (const gchar* p = up; *p; p = g_utf8_next_char(p))
            AppendCodePoint(r->units, g_utf8_get_char(p));
        g_free(up);
    }
    return r;
}

fdStringRef fdRetain(fdStringRef s) {
    if (s) s->refs.fetch_add(1, std::memory_order_relaxed);
    return s;
}

void fdRelease(fdStringRef s) {
    if (s && s->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete s;
}

long fdStringGetLength(fdStringRef s) {
    return s ? long(s->units.size()) : 0;
}

long fdStringGetCharacters(fdStringRef s, long start, long count, uint16_t* out) {
    long len = fdStringGetLength(s);
    if (!s || !out || start < 0 || count <= 0 || start >= len) return 0;
    if (count > len - start) count = len - start;
    memcpy(out, s->units.data() + start, size_t(count) * sizeof(uint16_t));
    return count;
}

const uint16_t* fdStringGetCharactersPtr(fdStringRef s) {
    return s ? reinterpret_cast<const uint16_t*>(s->units.c_str()) : nullptr;
}

long fdStringGetBytes(fdStringRef s, long start, long count, unsigned encoding, unsigned char lossByte,
                      unsigned char* buffer, long maxBytes, long* usedBytes) {
    if (usedBytes) *usedBytes = 0;
    long len = fdStringGetLength(s);
    if (!s || start < 0 || start >= len || count <= 0 || !KnownEncoding(encoding)) return 0;
    if (count > len - start) count = len - start;
    Sink sink{buffer, buffer ? (maxBytes < 0 ? 0 : maxBytes) : 0};
    bool utf8 = encoding == fdEncodingUTF8;
    Encoder enc(utf8 ? "UTF-8" : CharsetFor(encoding));
    if (!utf8 && !enc.ok()) return 0;

    const std::u16string& u = s->units;
    long end = start + count;
    long i = start;
    while (i < end) {
        long before = i;
        bool lone;
        uint32_t c = NextCodePoint(u, i, end, lone);
        unsigned char out[16];
        int n = 0;
        if (!lone) n = utf8 ? EncodeUTF8(c, out) : enc.Encode(c, out, sizeof out);
        if (n == 0) {
            if (lossByte == 0) {
                i = before;
                break;
            }
            out[0] = lossByte;
            n = 1;
        }
        if (!sink.Put(out, n)) {
            i = before;
            break;
        }
    }
    if (usedBytes) *usedBytes = sink.used;
    return i - start;
}

long fdStringGetMaximumSizeForEncoding(long length, unsigned encoding) {
    if (length < 0) return -1;
    switch (encoding) {
    case fdEncodingUTF8:
        return length > LONG_MAX / 3 ? -1 : length * 3;
    case fdEncodingMacJapanese:
        return length > LONG_MAX / 2 ? -1 : length * 2;
    case fdEncodingISOLatin1:
    case fdEncodingWindowsLatin1:
    case fdEncodingMacRoman:
        return length;
    default:
        return -1;
    }
}
