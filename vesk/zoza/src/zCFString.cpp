#include "zCFString.h"

#include "foundation/fdString.h"

#include <cstdio>
#include <vector>

zCFString::zCFString(const char* text) : fString(fdStringCreateWithUTF8(text)) {}

zCFString::zCFString(const zCFString& other) : fString(fdRetain(other.fString)) {}

zCFString& zCFString::operator=(const zCFString& other) {
    fdStringRef s = fdRetain(other.fString);
    fdRelease(fString);
    fString = s;
    return *this;
}

zCFString::~zCFString() {
    fdRelease(fString);
}

fdStringRef zCFString::Set(const char* text) {
    return set_string(text);
}

fdStringRef zCFString::set_string(const char* text) {
    if (text) {
        // Invalid UTF-8 makes no string; hold the empty one rather than nothing.
        fdStringRef s = fdStringCreateWithUTF8(text);
        if (!s) s = fdStringCreateWithUTF8(nullptr);
        fdRelease(fString);
        fString = s;
    } else if (!fString) {
        fString = fdStringCreateWithUTF8(nullptr);
    }
    return fString;
}

fdStringRef zCFString::Ref(const char* text) {
    if (!text && fString) return fString;
    return set_string(text);
}

const char* zCFString::Convert(zString& out, const fdStringRef& src) {
    long units = fdStringGetLength(src);
    if (units <= 0) {
        out.Clear();
        return out.Str();
    }
    long max = fdStringGetMaximumSizeForEncoding(units + 1, fdEncodingUTF8);
    if (max < 0 || max > 0x7FFFFFFE) {
        out.Clear();
        return out.Str();
    }
    char* text = out.Preallocate(int(max));
    long used = 0;
    long done = fdStringGetBytes(src, 0, units, fdEncodingUTF8, 0, reinterpret_cast<unsigned char*>(text),
                                 max, &used);
    text[used] = 0;
    if (done != units) {
        // Not representable as UTF-8 (a lone surrogate): say which string it was.
        std::vector<unsigned char> shown(size_t(max) + 1);
        long shownLen = 0;
        fdStringGetBytes(src, 0, units, fdEncodingUTF8, '?', shown.data(), max, &shownLen);
        shown[size_t(shownLen)] = 0;
        fprintf(stderr, "zCFString: cannot convert \"%s\" to UTF-8\n", reinterpret_cast<char*>(shown.data()));
        out.Clear();
    }
    return out.Str();
}

const char* zCFString::Convert(zString& out, const unsigned short* utf16, int count) {
    fdStringRef s = (utf16 && count > 0) ? fdStringCreateWithCharacters(utf16, count) : nullptr;
    Convert(out, s);
    fdRelease(s);
    return out.Str();
}
