#include "zFSPath.h"

#include "zString.h"

#include <cstring>

const char* const zFSPath::fDirString = "/";

namespace {
// The position just after the last separator of text[0..length), or 0.
unsigned LeafStart(const char* text, unsigned length) {
    while (length > 0 && text[length - 1] != '/')
        --length;
    return length;
}
} // namespace

zFSPath::zFSPath() : fText(new char[1]{0}), fLength(0) {}

zFSPath::zFSPath(const char* text) : zFSPath() {
    Assign(text, -1);
}

zFSPath::zFSPath(const zString& text) : zFSPath() {
    Set(text.Str(), text.Length());
}

zFSPath::zFSPath(const zFSPath& other) : zFSPath() {
    Set(other.fText, other.fLength);
}

zFSPath::~zFSPath() {
    delete[] fText;
}

zFSPath& zFSPath::operator=(const char* text) {
    Assign(text, -1);
    return *this;
}

zFSPath& zFSPath::operator=(const zString& text) {
    Set(text.Str(), text.Length());
    return *this;
}

zFSPath& zFSPath::operator=(const zFSPath& other) {
    if (&other != this) Set(other.fText, other.fLength);
    return *this;
}

void zFSPath::Assign(const char* text, int length) {
    if (!text)
        Set("", 0);
    else if (length < 0)
        Set(text, static_cast<unsigned>(std::strlen(text)));
    else
        Set(text, static_cast<unsigned>(length));
}

void zFSPath::Set(const char* text, unsigned length) {
    // Copy first: the text may point into our own array.
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = 0;
    delete[] fText;
    fText = copy;
    fLength = length;
    StripTrailingDirectory();
}

void zFSPath::StripTrailingDirectory() {
    if (fLength > 0 && fText[fLength - 1] == '/') fText[--fLength] = 0;
}

const char* zFSPath::GoParent() {
    unsigned leaf = LeafStart(fText, fLength);
    fLength = leaf > 0 ? leaf - 1 : 0;
    fText[fLength] = 0;
    return fText;
}

const char* zFSPath::GoChild(const char* name) {
    if (!name) return fText;
    size_t nameLength = std::strlen(name);
    if (nameLength >= 2 && name[0] == '/') {
        ++name;
        --nameLength;
    }
    char* joined = new char[fLength + 1 + nameLength + 1];
    std::memcpy(joined, fText, fLength);
    joined[fLength] = '/';
    std::memcpy(joined + fLength + 1, name, nameLength);
    joined[fLength + 1 + nameLength] = 0;
    delete[] fText;
    fText = joined;
    fLength += 1 + static_cast<unsigned>(nameLength);
    StripTrailingDirectory();
    return fText;
}

const char* zFSPath::GetLeaf() const {
    return fText + LeafStart(fText, fLength);
}

const char* zFSPath::GetExtension() const {
    return GetExtension(fText, static_cast<int>(fLength));
}

const char* zFSPath::GetExtension(const char* text, int length) {
    if (!text) return "";
    unsigned end = length < 0 ? static_cast<unsigned>(std::strlen(text)) : static_cast<unsigned>(length);
    for (unsigned i = end; i > 0; --i) {
        char c = text[i - 1];
        if (c == '/') break;
        if (c == '.') return text + i;
    }
    return "";
}

const char* zFSPath::StripFileExtension() {
    for (unsigned i = fLength; i > 0; --i) {
        char c = fText[i - 1];
        if (c == '/') break;
        if (c == '.') {
            fLength = i - 1;
            fText[fLength] = 0;
            break;
        }
    }
    return fText;
}

bool zFSPath::HasExtension(const char* path, const char* extension) {
    if (!path || !extension) return false;
    return std::strcmp(GetExtension(path, -1), extension) == 0;
}

char* zFSPath::ConvertStringToLocalPathStyle(char* text, int length) {
    if (!text) return text;
    size_t end = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    for (size_t i = 0; i < end; ++i)
        if (text[i] == '\\') text[i] = '/';
    return text;
}

char* zFSPath::ConvertStringToLocalPathStyle() {
    return ConvertStringToLocalPathStyle(fText, static_cast<int>(fLength));
}

const char* zFSPath::DirectoryString() {
    return fDirString;
}
