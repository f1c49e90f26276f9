#pragma once

#include <optional>
#include <string>

// URL text split into its parts (RFC 3986). A part the text does not have is
// empty (std::nullopt); the port is -1 when the text names none.
struct fdURLParts {
    std::optional<std::string> scheme;
    std::optional<std::string> user;     // percent escapes decoded
    std::optional<std::string> password; // percent escapes decoded
    std::optional<std::string> host;     // percent escapes decoded; IPv6 without brackets
    int port = -1;
    std::string path; // as written, percent escapes kept; "" when none
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Splits a URL or a relative reference given as UTF-8. 0; -1 when the text is
// null or not a URL: a blank, a control character, a bad percent escape, an
// escape that decodes to a zero byte, or a port out of range.
int fdURLSplit(const char* text, fdURLParts* out);

struct fdString;
typedef const fdString* fdStringRef;

// An immutable, reference-counted URL holding its text as given.
struct fdURL;
typedef const fdURL* fdURLRef;

// One reference for the caller; null when the text is null or not a URL (as
// fdURLSplit judges its UTF-8 form; a lone surrogate or a zero character
// makes none).
fdURLRef fdURLCreateWithString(fdStringRef text);
// The URL's text; it belongs to the URL. Null for null.
fdStringRef fdURLGetString(fdURLRef url);

fdURLRef fdURLRetain(fdURLRef url);
void fdURLRelease(fdURLRef url); // null is ignored
