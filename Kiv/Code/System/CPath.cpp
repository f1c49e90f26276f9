#include "CPath.h"

#include "CString.h"

#include <string>

namespace Orvelle::Kiv {

namespace {

// Index just after the last '/', '\' or ':' (0 when there is none).
int NameStart(const wchar_t* text, int length) {
    for (int i = length; i > 0; --i) {
        if (CPath::IsSeparatorOrColon(text[i - 1])) return i;
    }
    return 0;
}

CString* Make(const std::wstring& text) {
    return new CString(text.c_str(), static_cast<int>(text.size()));
}

} // namespace

CString* CPath::GetFileName(const CString* path) {
    if (path == nullptr) return nullptr;
    const wchar_t* text = path->GetWChars();
    const int start = NameStart(text, path->len);
    return new CString(text + start, path->len - start);
}

CString* CPath::GetFileNameWithoutExtension(const CString* path) {
    if (path == nullptr) return nullptr;
    const wchar_t* text = path->GetWChars();
    const int start = NameStart(text, path->len);
    int end = path->len;
    for (int i = path->len - 1; i >= start; --i) {
        if (text[i] == L'.') {
            end = i;
            break;
        }
    }
    return new CString(text + start, end - start);
}

CString* CPath::GetExtension(const CString* path) {
    if (path == nullptr) return nullptr;
    const wchar_t* text = path->GetWChars();
    for (int i = path->len - 1; i >= 0; --i) {
        if (text[i] == L'.') return i == path->len - 1 ? nullptr : new CString(text + i, path->len - i);
        if (IsSeparatorOrColon(text[i])) return nullptr;
    }
    return nullptr;
}

CString* CPath::GetDirectoryName(const CString* path) {
    if (path == nullptr) return nullptr;
    const wchar_t* text = path->GetWChars();
    const int length = path->len;
    int i = 0;
    for (int k = length; k > 0; --k) {
        if (text[k - 1] == L':') {
            i = k;
            break;
        }
    }
    while (i < length && IsSeparator(text[i]))
        ++i;
    if (i == length) return nullptr;
    for (int k = length - 1; k > i; --k) {
        if (IsSeparator(text[k])) return new CString(text, k);
    }
    return new CString(text, i);
}

CString* CPath::Combine(const CString* first, const CString* second) {
    if (first == nullptr || second == nullptr) return nullptr;
    const int a = first->len;
    const int b = second->len;
    const wchar_t* left = first->GetWChars();
    const wchar_t* right = second->GetWChars();
    const bool separator = a > 0 && b > 0 && !IsSeparatorOrColon(left[a - 1]) && !IsSeparator(right[0]);
    if (int64_t(a) + b + (separator ? 1 : 0) > kMaximumLength) return nullptr;
    std::wstring joined(left, static_cast<size_t>(a));
    if (separator) joined += L'/';
    joined.append(right, static_cast<size_t>(b));
    return Make(joined);
}

CString* CPath::AddExtension(const CString* path, const CString* extension) {
    if (path == nullptr || path->len > kMaximumLength) return nullptr;
    if (extension == nullptr) return CString::Clone(path);
    const bool dot = extension->len == 0 || extension->GetWChars()[0] != L'.';
    if (int64_t(path->len) + extension->len + (dot ? 1 : 0) > kMaximumLength) return nullptr;
    std::wstring extended(path->GetWChars(), static_cast<size_t>(path->len));
    if (dot) extended += L'.';
    extended.append(extension->GetWChars(), static_cast<size_t>(extension->len));
    return Make(extended);
}

} // namespace Orvelle::Kiv
