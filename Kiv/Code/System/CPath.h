#pragma once

namespace Orvelle::Kiv {

class CString;

// Taking paths apart and joining them. '/' and '\' both separate, ':' ends a
// drive or volume prefix where a function says so. Every result is a new
// string (one reference, the caller's) or null; null input gives null.
class CPath {
public:
    // Joined or extended paths hold at most this many characters.
    static constexpr int kMaximumLength = 1023;

    // The text after the last '/', '\' or ':'.
    static CString* GetFileName(const CString* path);
    // The file name cut before its last '.'.
    static CString* GetFileNameWithoutExtension(const CString* path);
    // The extension with its '.'; null when the name has none or ends in '.'.
    static CString* GetExtension(const CString* path);
    // The directory part; null when there is none.
    static CString* GetDirectoryName(const CString* path);
    // The two parts with one '/' between them where neither brings its own.
    static CString* Combine(const CString* first, const CString* second);
    // The path with the extension appended, a '.' put before it when missing.
    static CString* AddExtension(const CString* path, const CString* extension);

    static bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }
    static bool IsSeparatorOrColon(wchar_t c) { return IsSeparator(c) || c == L':'; }
};

} // namespace Orvelle::Kiv
