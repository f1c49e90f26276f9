#pragma once

class zString;

// URL text built from a base and path components with exactly one slash
// between the pieces; splits URLs and percent-encodes text for them.
class zURLString {
public:
    // The text becomes the base (null: empty), then each non-null part is appended.
    explicit zURLString(const char* base = nullptr, const char* part1 = nullptr, const char* part2 = nullptr,
                        const char* part3 = nullptr);
    zURLString(const zURLString& other);
    zURLString& operator=(const zURLString& other);
    ~zURLString();

    const char* Set(const char* base, const char* part1 = nullptr, const char* part2 = nullptr,
                    const char* part3 = nullptr);
    // The first `length` bytes of the text (below 0: all of it up to its zero).
    void assign(const char* text, int length);
    // One slash, then the part without its leading slashes (a part of only
    // slashes keeps one); trailing slashes of the result are removed. Null does nothing.
    void append(const char* part);
    // Removes every trailing "/"; answers the new length.
    int strip_slashes();

    const char* Str() const { return fText ? fText : ""; }
    operator const char*() const { return Str(); }
    int Length() const { return fLength; }

    // Splits a URL; every output may be null. The path comes without its
    // leading slash, percent escapes kept; the port is -1 when the URL names
    // none; a part the URL lacks leaves its output unchanged. 0; -22 for a
    // null URL; -1 when the text is not a URL or names no host.
    static int Get(const char* url, zString* scheme, zString* host, zString* path, int* port, zString* user,
                   zString* password);
    // Percent-encodes every byte but the unreserved characters
    // "A-Za-z0-9-_.!~*'()" into out; answers out's text.
    static const char* Encode(zString& out, const char* text);

private:
    void replace(const char* text, int length);

    char* fText = nullptr;
    int fLength = 0;
};
