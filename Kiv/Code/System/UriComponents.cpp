#include "UriComponents.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsUnreserved(char c) {
    return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool IsSubDelimiter(char c) {
    return c != 0 && strchr("!$&'()*+,;=", c) != nullptr;
}
bool IsGeneralDelimiter(char c) {
    return c != 0 && strchr(":/?#[]@", c) != nullptr;
}
// Characters that may stand in a URL as they are ('%' only as part of an escape).
bool IsLegal(char c) {
    return IsUnreserved(c) || IsSubDelimiter(c) || IsGeneralDelimiter(c);
}

bool IsSchemeText(std::string_view text) {
    if (text.empty() || !IsAlpha(text[0])) return false;
    for (char c : text) {
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// Characters of a host name or user info besides escapes (user info also takes ':').
bool IsNameText(std::string_view text, bool allowColon) {
    for (char c : text) {
        if (IsUnreserved(c) || IsSubDelimiter(c) || c == '%') continue;
        if (allowColon && c == ':') continue;
        return false;
    }
    return true;
}

bool ParsePort(std::string_view digits, int& port) {
    int value = 0;
    for (char c : digits) {
        if (!IsDigit(c)) return false;
        value = value * 10 + (c - '0');
        if (value > 65535) return false;
    }
    port = value;
    return true;
}

bool ParseAuthority(std::string_view authority, UriComponents& out) {
    const size_t at = authority.find('@');
    if (at != std::string_view::npos) {
        if (authority.find('@', at + 1) != std::string_view::npos) return false;
        std::string_view user = authority.substr(0, at);
        if (!IsNameText(user, true)) return false;
        out.userInfo = std::string(user);
        out.hasUserInfo = true;
        authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    bool hasPortMarker = false;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(0, close + 1);
        // An address literal: hexadecimal digits, ':' and '.', or a version form.
        for (char c : authority.substr(1, close - 1)) {
            if (!IsUnreserved(c) && !IsSubDelimiter(c) && c != ':') return false;
        }
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            hasPortMarker = true;
            port = rest.substr(1);
        }
    } else {
        const size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            hasPortMarker = true;
            port = authority.substr(colon + 1);
        }
        if (!IsNameText(host, false)) return false;
    }
    if (hasPortMarker && !port.empty()) {
        if (!ParsePort(port, out.port)) return false;
        out.hasPort = true;
    }
    out.host = std::string(host);
    return true;
}

// The standard removal of "." and ".." segments.
std::string RemoveDotSegments(std::string_view input) {
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            const size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            const size_t n = next == std::string_view::npos ? input.size() : next;
            output.append(input.substr(0, n));
            input.remove_prefix(n);
        }
    }
    return output;
}

} // namespace

bool UriComponents::IsHex(char c) {
    return HexValue(c) >= 0;
}

int UriComponents::HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool UriComponents::Parse(std::string_view text, UriComponents& out) {
    out = UriComponents();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) return false;
            if (text[i + 1] == '0' && text[i + 2] == '0') return false;
            i += 2;
        } else if (!IsLegal(c)) {
            return false;
        }
    }

    std::string_view rest = text;
    const size_t firstDelimiter = rest.find_first_of(":/?#");
    if (firstDelimiter != std::string_view::npos && rest[firstDelimiter] == ':') {
        const std::string_view scheme = rest.substr(0, firstDelimiter);
        if (!IsSchemeText(scheme)) return false;
        out.scheme = std::string(scheme);
        out.hasScheme = true;
        rest.remove_prefix(firstDelimiter + 1);
    }

    const size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        out.fragment = std::string(rest.substr(hash + 1));
        out.hasFragment = true;
        rest = rest.substr(0, hash);
    }
    const size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        out.query = std::string(rest.substr(question + 1));
        out.hasQuery = true;
        rest = rest.substr(0, question);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        const std::string_view authority = rest.substr(0, slash);
        if (!ParseAuthority(authority, out)) return false;
        out.hasAuthority = true;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    out.path = std::string(rest);
    return true;
}

UriComponents UriComponents::Resolve(const UriComponents& base, const UriComponents& reference) {
    UriComponents target;
    auto copyAuthority = [&target](const UriComponents& from) {
        target.hasAuthority = from.hasAuthority;
        target.userInfo = from.userInfo;
        target.hasUserInfo = from.hasUserInfo;
        target.host = from.host;
        target.port = from.port;
        target.hasPort = from.hasPort;
    };
    auto copyQuery = [&target](const UriComponents& from) {
        target.query = from.query;
        target.hasQuery = from.hasQuery;
    };
    if (reference.hasScheme) {
        target = reference;
        target.path = RemoveDotSegments(reference.path);
        return target;
    }
    if (reference.hasAuthority) {
        copyAuthority(reference);
        target.path = RemoveDotSegments(reference.path);
        copyQuery(reference);
    } else {
        if (reference.path.empty()) {
            target.path = base.path;
            copyQuery(reference.hasQuery ? reference : base);
        } else {
            if (reference.path[0] == '/') {
                target.path = RemoveDotSegments(reference.path);
            } else {
                std::string merged;
                if (base.hasAuthority && base.path.empty()) {
                    merged = "/" + reference.path;
                } else {
                    const size_t last = base.path.rfind('/');
                    merged = (last == std::string::npos ? std::string() : base.path.substr(0, last + 1)) +
                             reference.path;
                }
                target.path = RemoveDotSegments(merged);
            }
            copyQuery(reference);
        }
        copyAuthority(base);
    }
    target.scheme = base.scheme;
    target.hasScheme = base.hasScheme;
    target.fragment = reference.fragment;
    target.hasFragment = reference.hasFragment;
    return target;
}

std::string UriComponents::Recompose() const {
    std::string text;
    if (hasScheme) text += scheme + ":";
    if (hasAuthority) {
        text += "//";
        if (hasUserInfo) text += userInfo + "@";
        text += host;
        if (hasPort) text += ":" + std::to_string(port);
    }
    // A path that would read back as an authority or a scheme is kept a path.
    if (!hasAuthority && path.starts_with("//")) {
        text += "/.";
    } else if (!hasScheme && !hasAuthority) {
        const size_t colon = path.find(':');
        if (colon != std::string::npos && path.find('/') > colon) text += "./";
    }
    text += path;
    if (hasQuery) text += "?" + query;
    if (hasFragment) text += "#" + fragment;
    return text;
}

bool UriComponents::Unescape(std::string_view text, std::string& out, bool allowZero) {
    // Every escape is checked before anything is written.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) return false;
        if (!allowZero && text[i + 1] == '0' && text[i + 2] == '0') return false;
        i += 2;
    }
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return true;
}

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
    static const char digits[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
}

} // namespace

std::string UriComponents::EscapeIllegal(std::string_view text, bool escapeSemicolon, bool keepEscapes) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && keepEscapes && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
            out.append(text.substr(i, 3));
            i += 2;
        } else if (c != '%' && IsLegal(c) && !(escapeSemicolon && c == ';')) {
            out.push_back(c);
        } else {
            AppendEscaped(out, static_cast<unsigned char>(c));
        }
    }
    return out;
}

std::string UriComponents::EscapePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (IsUnreserved(c) || (IsSubDelimiter(c) && c != ';') || c == ':' || c == '@' || c == '/')
            out.push_back(c);
        else
            AppendEscaped(out, static_cast<unsigned char>(c));
    }
    return out;
}

} // namespace Orvelle::Kiv
