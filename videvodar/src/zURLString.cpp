#include "zURLString.h"

#include "zString.h"

#include "foundation/fdURL.h"

#include <cstring>
#include <string>

zURLString::zURLString(const char* base, const char* part1, const char* part2, const char* part3) {
    Set(base, part1, part2, part3);
}

zURLString::zURLString(const zURLString& other) {
    replace(other.fText, other.fLength);
}

zURLString& zURLString::operator=(const zURLString& other) {
    if (this != &other) replace(other.fText, other.fLength);
    return *this;
}

zURLString::~zURLString() {
    delete[] fText;
}

void zURLString::replace(const char* text, int length) {
    char* copy = new char[size_t(length) + 1];
    if (length) std::memcpy(copy, text, size_t(length));
    copy[length] = 0;
    delete[] fText;
    fText = copy;
    fLength = length;
}

const char* zURLString::Set(const char* base, const char* part1, const char* part2, const char* part3) {
    assign(base ? base : "", -1);
    append(part1);
    append(part2);
    append(part3);
    return Str();
}

void zURLString::assign(const char* text, int length) {
    if (!text) text = "";
    if (length < 0) length = int(std::strlen(text));
    replace(text, int(strnlen(text, size_t(length))));
}

void zURLString::append(const char* part) {
    if (!part) return;
    while (part[0] == '/' && part[1] != 0)
        ++part;
    std::string joined(Str(), size_t(fLength));
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += part;
    replace(joined.data(), int(joined.size()));
    strip_slashes();
}

int zURLString::strip_slashes() {
    while (fLength > 0 && fText[fLength - 1] == '/')
        fText[--fLength] = 0;
    return fLength;
}

int zURLString::Get(const char* url, zString* scheme, zString* host, zString* path, int* port, zString* user,
                    zString* password) {
    if (!url) return -22;
    fdURLParts parts;
    if (fdURLSplit(url, &parts) != 0 || !parts.host || parts.host->empty()) return -1;
    if (scheme && parts.scheme) *scheme = parts.scheme->c_str();
    if (host) *host = parts.host->c_str();
    if (path && !parts.path.empty()) *path = parts.path.c_str() + (parts.path[0] == '/' ? 1 : 0);
    if (port) *port = parts.port;
    if (user && parts.user) *user = parts.user->c_str();
    if (password && parts.password) *password = parts.password->c_str();
    return 0;
}

const char* zURLString::Encode(zString& out, const char* text) {
    static const char kUnreserved[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_.!~*'()";
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
        if (std::strchr(kUnreserved, *p)) {
            encoded += char(*p);
        } else {
            encoded += '%';
            encoded += kHex[*p >> 4];
            encoded += kHex[*p & 15];
        }
    }
    out = encoded.c_str();
    return out.Str();
}
