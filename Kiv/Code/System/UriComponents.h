#pragma once

#include <string>
#include <string_view>

namespace Orvelle::Kiv {

// The parsed parts of one URL text (generic syntax: scheme, authority, path,
// query and fragment), the library's own URL service behind CUri. Every part
// is kept as written, percent escapes included; a part that is missing is
// told apart from one that is present but empty.
struct UriComponents {
    std::string scheme;
    std::string userInfo;
    std::string host;
    std::string path;
    std::string query;
    std::string fragment;
    int port = 0;
    bool hasScheme = false;
    bool hasAuthority = false;
    bool hasUserInfo = false;
    bool hasPort = false;
    bool hasQuery = false;
    bool hasFragment = false;

    // Splits and checks a URL text. False when a character may not stand in a
    // URL, an escape is broken or encodes the zero byte, the scheme, host or
    // port is malformed, or the port is above 65535.
    static bool Parse(std::string_view text, UriComponents& out);
    // Resolves a reference against a base the standard way (dot segments removed).
    static UriComponents Resolve(const UriComponents& base, const UriComponents& reference);
    // The URL text again.
    std::string Recompose() const;

    // The bytes a text stands for: every escape replaced. False for a '%'
    // without two hexadecimal digits, or an escape of the zero byte when
    // allowZero is false.
    static bool Unescape(std::string_view text, std::string& out, bool allowZero);
    // Escapes every byte that may not stand in a URL (and ';' when asked);
    // with keepEscapes a '%' that begins a valid escape stays as it is.
    static std::string EscapeIllegal(std::string_view text, bool escapeSemicolon, bool keepEscapes);
    // Escapes a file-system path for the path part of a file URL.
    static std::string EscapePath(std::string_view path);

    static bool IsHex(char c);
    static int HexValue(char c);
};

} // namespace Orvelle::Kiv
