#include "CUri.h"

#include "CString.h"
#include "UriComponents.h"

#include "foundation/fdURL.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Orvelle::Kiv {

namespace {

CString* NewString(const std::string& text) {
    return new CString(text.c_str(), static_cast<int>(text.size()));
}

// Escapes were checked when the URL was parsed, so replacing them cannot fail.
std::string Unescaped(const std::string& text) {
    std::string out;
    if (!UriComponents::Unescape(text, out, false)) return text;
    return out;
}

bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string TrimmedSpace(const std::string& text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsAsciiSpace(text[start]))
        ++start;
    while (end > start && IsAsciiSpace(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

std::string LastPathComponent(const std::string& path) {
    if (path.empty()) return std::string();
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    if (end == 1 && path[0] == '/') return "/";
    const size_t slash = path.rfind('/', end - 1);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end - start);
}

} // namespace

CUri::CUri(UriComponents* url) : CObject(0), url(url) {}

namespace {

// The URL's parts from its text; the layer checked the text when it made the
// URL, so this fails only for a text our own splitter is stricter about.
UriComponents* ComponentsOf(fdURLRef url) {
    if (url == nullptr) return nullptr;
    CString* text = new CString(fdURLGetString(url));
    UriComponents* parsed = new UriComponents();
    const bool ok = UriComponents::Parse(text->GetChars(), *parsed);
    text->Release();
    if (ok) return parsed;
    delete parsed;
    return nullptr;
}

} // namespace

CUri::CUri(fdURLRef url) : CUri(ComponentsOf(url)) {}

CUri* CUri::CreateWithCFURL(fdURLRef url) {
    return new CUri(url);
}

CUri::~CUri() {
    delete url;
}

// The text with every escape replaced, then escaped again for a URL, parsed
// and resolved against the base when there is one.
CUri* CUri::CreateNormalised(const UriComponents* base, const char* text) {
    if (text == nullptr) return nullptr;
    std::string bytes;
    if (!UriComponents::Unescape(text, bytes, false)) return nullptr;
    const std::string escaped = UriComponents::EscapeIllegal(bytes, true, false);
    UriComponents* parsed = new UriComponents();
    if (!UriComponents::Parse(escaped, *parsed)) {
        delete parsed;
        return nullptr;
    }
    if (base != nullptr) *parsed = UriComponents::Resolve(*base, *parsed);
    return new CUri(parsed);
}

CUri* CUri::CreateWithUrl(const char* text) {
    return CreateNormalised(nullptr, text);
}

CUri* CUri::CreateWithUrl(const CString* text) {
    return CreateNormalised(nullptr, CString::GetChars(text));
}

CUri* CUri::CreateWithEscapedUrl(const char* text) {
    if (text == nullptr) return nullptr;
    UriComponents* parsed = new UriComponents();
    if (!UriComponents::Parse(text, *parsed)) {
        delete parsed;
        return nullptr;
    }
    return new CUri(parsed);
}

CUri* CUri::CreateWithRelativeUrl(CUri* base, const char* text) {
    if (base == nullptr) return CreateWithUrl(text);
    if (base->url == nullptr) return nullptr;
    return CreateNormalised(base->url, text);
}

CUri* CUri::CreateWithRelativeUrl(CUri* base, const CString* text) {
    return CreateWithRelativeUrl(base, CString::GetChars(text));
}

CUri* CUri::CreateWithLocalPath(const char* path) {
    if (path == nullptr || path[0] == 0) return new CUri(static_cast<UriComponents*>(nullptr));
    std::string absolute = path;
    if (path[0] != '/') {
        std::vector<char> folder(4096);
        while (getcwd(folder.data(), folder.size()) == nullptr) {
            if (errno != ERANGE || folder.size() > (1u << 20))
                return new CUri(static_cast<UriComponents*>(nullptr));
            folder.resize(folder.size() * 2);
        }
        std::string prefix = folder.data();
        if (prefix.empty() || prefix.back() != '/') prefix += '/';
        absolute = prefix + absolute;
    }
    UriComponents* parsed = new UriComponents();
    if (!UriComponents::Parse("file://" + UriComponents::EscapePath(absolute), *parsed)) {
        delete parsed;
        return new CUri(static_cast<UriComponents*>(nullptr));
    }
    return new CUri(parsed);
}

CUri* CUri::CreateWithFormat(const char* format, ...) {
    if (format == nullptr) return nullptr;
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    const int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) {
        va_end(arguments);
        return nullptr;
    }
    std::vector<char> text(static_cast<size_t>(length) + 1);
    vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    return CreateWithUrl(text.data());
}

CString* CUri::GetAbsoluteUri() const {
    return url != nullptr ? NewString(url->Recompose()) : nullptr;
}

CString* CUri::GetScheme() const {
    if (url == nullptr || !url->hasScheme) return nullptr;
    return NewString(url->scheme);
}

CString* CUri::GetHost() const {
    if (url == nullptr) return new CString("");
    return NewString(TrimmedSpace(Unescaped(url->host)));
}

int CUri::GetPort() const {
    return url != nullptr && url->hasPort ? url->port : 0;
}

CString* CUri::GetUserName() const {
    if (url == nullptr || !url->hasUserInfo) return new CString("");
    const size_t colon = url->userInfo.find(':');
    return NewString(Unescaped(url->userInfo.substr(0, colon)));
}

CString* CUri::GetPassword() const {
    if (url == nullptr || !url->hasUserInfo) return new CString("");
    const size_t colon = url->userInfo.find(':');
    if (colon == std::string::npos) return new CString("");
    return NewString(Unescaped(url->userInfo.substr(colon + 1)));
}

CString* CUri::GetPath() const {
    return NewString(url != nullptr ? url->path : std::string());
}

CString* CUri::GetLastPathComponent() const {
    return NewString(url != nullptr ? LastPathComponent(url->path) : std::string());
}

CString* CUri::GetPathExtension() const {
    if (url == nullptr) return nullptr;
    const std::string component = LastPathComponent(url->path);
    const size_t dot = component.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot == 0 || dot + 1 == component.size()) return nullptr;
    return NewString(component.substr(dot + 1));
}

CString* CUri::GetExtraInfo() const {
    std::string text;
    if (url != nullptr) {
        if (url->hasQuery) text += "?" + url->query;
        if (url->hasFragment) text += "#" + url->fragment;
    }
    return NewString(text);
}

CString* CUri::GetQuery() const {
    CString* extra = GetExtraInfo();
    CString* query = nullptr;
    CrackExtraInfo(extra, &query, nullptr);
    extra->Release();
    return query;
}

CString* CUri::GetFragment() const {
    CString* extra = GetExtraInfo();
    CString* fragment = nullptr;
    CrackExtraInfo(extra, nullptr, &fragment);
    extra->Release();
    return fragment;
}

CString* CUri::GetLocalPath() const {
    if (url == nullptr) return new CString("");
    if (IsFile()) return NewString(Unescaped(url->path));
    return GetPath();
}

CString* CUri::GetPathAndExtraInfo() const {
    if (url == nullptr) return new CString("");
    std::string text = url->path;
    if (url->hasQuery) text += "?" + url->query;
    if (url->hasFragment) text += "#" + url->fragment;
    return NewString(text);
}

bool CUri::IsScheme(const char* scheme) const {
    if (url == nullptr || !url->hasScheme || scheme == nullptr) return false;
    CString own(url->scheme.c_str());
    return own.EqualsIgnoreCase(scheme);
}

bool CUri::IsAbsoluteUri() const {
    if (url == nullptr) return false;
    return IsAbsoluteUri(url->Recompose().c_str());
}

bool CUri::IsAbsoluteUri(const char* text) {
    CUri* uri = CreateWithUrl(text);
    if (uri == nullptr) return false;
    const UriComponents& parts = *uri->url;
    const bool absolute =
        parts.hasScheme && !parts.scheme.empty() && !parts.host.empty() && !parts.path.empty();
    uri->Release();
    return absolute;
}

bool CUri::IsScheme(const char* text, const char* scheme) {
    if (text == nullptr || scheme == nullptr) return false;
    const size_t n = strlen(scheme);
    if (strlen(text) <= n || text[n] != ':') return false;
    CString prefix(text, static_cast<int>(n));
    return prefix.EqualsIgnoreCase(scheme);
}

void CUri::CrackExtraInfo(const CString* extra, CString** query, CString** fragment) {
    std::string queryText;
    std::string fragmentText;
    const char* text = CString::GetChars(extra);
    if (text != nullptr && text[0] == '#') {
        fragmentText = text + 1;
    } else if (text != nullptr && text[0] == '?') {
        const char* hash = strchr(text, '#');
        if (hash != nullptr) {
            queryText.assign(text + 1, hash);
            fragmentText = hash + 1;
        } else {
            queryText = text + 1;
        }
    }
    if (query != nullptr) *query = NewString(queryText);
    if (fragment != nullptr) *fragment = NewString(fragmentText);
}

CString* CUri::UniformResourceLabelUnEscape(const CString* text) {
    if (text == nullptr) return nullptr;
    std::string out;
    if (!UriComponents::Unescape(text->GetChars(), out, false)) return nullptr;
    return NewString(out);
}

bool CUri::IsReserved(char c) {
    if (static_cast<signed char>(c) < 0x21 || c == 0x7F) return true;
    return strchr(";/?:@&=+$,^`{}|[]\"<>\\", c) != nullptr;
}

char CUri::ToHexDigit(int value) {
    if (value < 0 || value > 15) return 0;
    return "0123456789ABCDEF"[value];
}

bool CUri::IsHexDigit(char c) {
    return UriComponents::IsHex(c);
}

int CUri::FromHexDigit(char c) {
    return UriComponents::HexValue(c);
}

namespace {

// '%' and '#' are escaped besides the reserved characters: left as they are,
// the escaped text would not decode back to the data or would be cut at '#'.
bool NeedsEscape(char c, unsigned flags) {
    if (c == '/' && (flags & CUri::kKeepSlash) != 0) return false;
    return CUri::IsReserved(c) || c == '%' || c == '#';
}

} // namespace

CString* CUri::EscapeDataString(CString* text, unsigned flags) {
    if (text == nullptr) return new CString("");
    const char* bytes = text->GetChars();
    const size_t length = strlen(bytes);
    size_t escapes = 0;
    for (size_t i = 0; i < length; ++i) {
        if (NeedsEscape(bytes[i], flags)) ++escapes;
    }
    if (escapes == 0) {
        text->AddRef();
        return text;
    }
    std::string out;
    out.reserve(length + 2 * escapes + 1);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (NeedsEscape(bytes[i], flags)) {
            out.push_back('%');
            out.push_back(ToHexDigit(c >> 4));
            out.push_back(ToHexDigit(c & 15));
        } else {
            out.push_back(bytes[i]);
        }
    }
    return NewString(out);
}

CString* CUri::UnescapeDataString(CString* text) {
    if (text == nullptr) return new CString("");
    const char* bytes = text->GetChars();
    if (strchr(bytes, '%') == nullptr) {
        text->AddRef();
        return text;
    }
    std::string out;
    if (!UriComponents::Unescape(bytes, out, false)) return nullptr;
    return NewString(out);
}

} // namespace Orvelle::Kiv
