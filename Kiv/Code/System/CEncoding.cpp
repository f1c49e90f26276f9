#include "CEncoding.h"

#include "CByteArray.h"
#include "CString.h"

#include <langinfo.h>
#include <wchar.h>

#include <cstring>
#include <memory>
#include <string>

namespace Orvelle::Kiv {

namespace {

bool NamesUtf8(const char* name) {
    return name != nullptr && (strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0);
}

// Makes the encoding's locale the calling thread's for one scope.
class LocaleScope {
public:
    explicit LocaleScope(locale_t locale) : previous(uselocale(locale)) {}
    ~LocaleScope() { uselocale(previous); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    locale_t previous;
};

} // namespace

CEncoding* const CEncoding::UTF8 = new CEncoding("UTF-8");
CEncoding* const CEncoding::ASCII = new CEncoding();

CEncoding::CEncoding(const char* localeName) : CObject(0) {
    if (localeName != nullptr) locale = newlocale(LC_CTYPE_MASK, localeName, nullptr);
    // The bare name is not a locale here; the C locale's UTF-8 twin is always present.
    if (locale == nullptr && NamesUtf8(localeName)) locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (locale == nullptr) locale = newlocale(LC_CTYPE_MASK, "C", nullptr);
    utf8 =
        NamesUtf8(localeName) || (locale != nullptr && strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0);
}

CEncoding::~CEncoding() {
    if (locale != nullptr) freelocale(locale);
}

CByteArray* CEncoding::GetBytes(CString* text) const {
    if (text == nullptr) return nullptr;
    if (utf8) {
        const char* bytes = text->GetChars();
        return new CByteArray(reinterpret_cast<const unsigned char*>(bytes), static_cast<int>(strlen(bytes)));
    }
    return GetBytes(text->GetWChars());
}

CByteArray* CEncoding::GetBytes(const wchar_t* text) const {
    if (text == nullptr) return nullptr;
    if (utf8 || locale == nullptr) {
        const std::unique_ptr<char[]> bytes(CString::GetChars(text));
        return new CByteArray(reinterpret_cast<const unsigned char*>(bytes.get()),
                              static_cast<int>(strlen(bytes.get())));
    }
    const LocaleScope scope(locale);
    std::string bytes;
    char one[MB_LEN_MAX];
    mbstate_t state{};
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        const size_t size = wcrtomb(one, *c, &state);
        if (size == static_cast<size_t>(-1)) {
            state = mbstate_t{};
            bytes += '?';
        } else {
            bytes.append(one, size);
        }
    }
    return new CByteArray(reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
}

CString* CEncoding::GetString(const unsigned char* bytes, int count) const {
    if (bytes == nullptr || count <= 0) return new CString();
    const char* chars = reinterpret_cast<const char*>(bytes);
    if (utf8 || locale == nullptr) return new CString(chars, count);
    const size_t length = strnlen(chars, static_cast<size_t>(count));
    const LocaleScope scope(locale);
    std::wstring wide;
    mbstate_t state{};
    for (size_t i = 0; i < length;) {
        wchar_t c = 0;
        const size_t used = mbrtowc(&c, chars + i, length - i, &state);
        if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {
            // Not valid in the set, or cut short at the end: one byte becomes a replacement.
            state = mbstate_t{};
            wide += L'\uFFFD';
            ++i;
        } else {
            wide += c;
            i += used == 0 ? 1 : used;
        }
    }
    return new CString(wide.c_str(), static_cast<int>(wide.size()));
}

CString* CEncoding::GetString(CByteArray* bytes) const {
    if (bytes == nullptr) return nullptr;
    if (bytes->length == 0) return new CString();
    return GetString(bytes->GetData(), bytes->length);
}

} // namespace Orvelle::Kiv
