#pragma once

#include "CObject.h"

// The foundation layer's URL, declared without its header.
struct fdURL;
typedef const fdURL* fdURLRef;

namespace Orvelle::Kiv {

class CString;
struct UriComponents;

// A parsed URL. Every string an operation returns carries one reference for
// the caller. The path, last path component, path extension, query and
// fragment are handed out as written (escapes kept); the user name, password
// and host, and the file-system path of a file URL, with escapes replaced.
class CUri : public CObject {
public:
    ~CUri() override;

    CUri(const CUri&) = delete;
    CUri& operator=(const CUri&) = delete;

    // Normalises first: every escape is replaced by the byte it stands for,
    // then every byte that may not stand in a URL, and ';', is escaped again.
    // Null when an escape is broken (or encodes the zero byte) or the text
    // does not parse.
    static CUri* CreateWithUrl(const char* text);
    static CUri* CreateWithUrl(const CString* text);
    // Parses the text as it is; null when it is not a valid URL.
    static CUri* CreateWithEscapedUrl(const char* text);
    // The text, normalised as by CreateWithUrl, resolved against the base;
    // CreateWithUrl of the text when there is no base.
    static CUri* CreateWithRelativeUrl(CUri* base, const char* text);
    static CUri* CreateWithRelativeUrl(CUri* base, const CString* text);
    // A file URL for a path (a relative path is taken from the working
    // folder). The object is returned even when no URL could be made.
    static CUri* CreateWithLocalPath(const char* path);
    static CUri* CreateWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // A foundation URL as it is written (no unescaping or escaping); null
    // gives a URI without URL.
    static CUri* CreateWithCFURL(fdURLRef url);
    explicit CUri(fdURLRef url);

    // Whether the object holds a URL (one made from a refused path does not).
    bool HasUrl() const { return url != nullptr; }

    // The whole URL text; null without a URL.
    CString* GetAbsoluteUri() const;
    // Null when the URL has no scheme.
    CString* GetScheme() const;
    // Trimmed of white space; empty when none.
    CString* GetHost() const;
    // 0 when none.
    int GetPort() const;
    CString* GetUserName() const;
    CString* GetPassword() const;
    CString* GetPath() const;
    CString* GetLastPathComponent() const;
    // Null when the last path component has no extension.
    CString* GetPathExtension() const;
    // "?" and the query when there is one, then "#" and the fragment when there is one.
    CString* GetExtraInfo() const;
    CString* GetQuery() const;
    CString* GetFragment() const;
    // For a file URL the file-system path, otherwise GetPath.
    CString* GetLocalPath() const;
    CString* GetPathAndExtraInfo() const;

    bool IsScheme(const char* scheme) const;
    bool IsFile() const { return IsScheme("file"); }
    bool IsUnc() const { return false; }
    bool IsAbsoluteUri() const;

    // True when the text parses (as by CreateWithUrl) with a scheme, a host and a path.
    static bool IsAbsoluteUri(const char* text);
    // True when the text begins with the scheme (ignoring case) and ':'.
    static bool IsScheme(const char* text, const char* scheme);
    // Splits "?query#fragment"; both outputs are always new strings (empty when missing).
    static void CrackExtraInfo(const CString* extra, CString** query, CString** fragment);
    // Every escape replaced; null for a broken escape, an escape of the zero byte or no text.
    static CString* UniformResourceLabelUnEscape(const CString* text);

    static bool IsReserved(char c);
    static char ToHexDigit(int value);
    static bool IsHexDigit(char c);
    static int FromHexDigit(char c);

    // Escapes the UTF-8 bytes that IsReserved names, and '%' and '#' so that
    // the result decodes back to the same text; flag 1 keeps '/'. A text with
    // nothing to escape comes back itself; no text gives a new empty string.
    static constexpr unsigned kKeepSlash = 1;
    static CString* EscapeDataString(CString* text, unsigned flags);
    // Replaces every escape; null when one is broken or encodes the zero
    // byte. A text without escapes comes back itself; no text gives a new empty string.
    static CString* UnescapeDataString(CString* text);

private:
    explicit CUri(UriComponents* url);
    static CUri* CreateNormalised(const UriComponents* base, const char* text);

    UriComponents* url;
};

} // namespace Orvelle::Kiv
