#include "cUtils.h"

#include "zRecord.h"
#include "zString.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr int kMaxHeaderName = 254;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

int cUtils::HeaderParse_ToNextLine(const char* text, int length, int* lineLength, const char** colon) {
    if (colon) *colon = nullptr;
    if (!text || length <= 0) {
        if (lineLength) *lineLength = 0;
        return 0;
    }
    for (int i = 0; i < length; ++i) {
        if (text[i] == ':' && colon && !*colon) *colon = text + i;
        if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') {
            if (lineLength) *lineLength = i;
            return i + 2;
        }
    }
    if (lineLength) *lineLength = length;
    return length;
}

int cUtils::HeaderParse(const char* text, int length, zRecord* record) {
    if (!text || length <= 0) return 0;
    int pos = 0;
    while (pos < length) {
        int lineLength = 0;
        const char* colon = nullptr;
        const int next = HeaderParse_ToNextLine(text + pos, length - pos, &lineLength, &colon);
        if (lineLength == 0) break; // the empty line ends the headers
        const int start = pos;
        int end = pos + lineLength;
        pos += next;
        // Lines that begin with a blank or a tab continue this header.
        while (pos < length && IsBlank(text[pos])) {
            int more = 0;
            const int step = HeaderParse_ToNextLine(text + pos, length - pos, &more, nullptr);
            end = pos + more;
            pos += step;
        }
        if (!colon || !record) continue;
        const int nameLength = int(colon - (text + start));
        if (nameLength <= 0 || nameLength > kMaxHeaderName) continue;
        char name[kMaxHeaderName + 1];
        std::memcpy(name, text + start, size_t(nameLength));
        name[nameLength] = 0;
        // A colon and one blank stand before the value.
        const int valueStart = int(colon - text) + 2;
        const int valueLength = end - valueStart;
        if (valueLength > 0)
            record->SetText(name, text + valueStart, unsigned(valueLength));
        else
            record->SetCString(name, "");
    }
    return pos;
}

int cUtils::HeaderEntry_ParseToNextEntry(const char* text, const char** name, int* nameLength,
                                         const char** value, int* valueLength) {
    const char* dummyName;
    const char* dummyValue;
    int dummyLength;
    if (!name) name = &dummyName;
    if (!value) value = &dummyValue;
    if (!nameLength) nameLength = &dummyLength;
    if (!valueLength) valueLength = &dummyLength;
    *name = *value = nullptr;
    *nameLength = *valueLength = 0;
    if (!text) return 0;

    int p = 0;
    while (text[p] && IsSpace(text[p]))
        ++p;
    const int start = p;
    int equals = -1;
    while (text[p] && text[p] != ';') {
        if (text[p] == '=' && equals < 0) equals = p;
        ++p;
    }
    const int end = p;

    int valueStart = start;
    if (equals >= 0) {
        int nameEnd = equals;
        while (nameEnd > start && IsSpace(text[nameEnd - 1]))
            --nameEnd;
        *name = text + start;
        *nameLength = nameEnd - start;
        valueStart = equals + 1;
        while (valueStart < end && IsSpace(text[valueStart]))
            ++valueStart;
    }
    int valueEnd = end;
    while (valueEnd > valueStart && IsSpace(text[valueEnd - 1]))
        --valueEnd;
    *value = text + valueStart;
    *valueLength = valueEnd - valueStart;
    return text[end] == ';' ? end + 1 : end;
}

int cUtils::HeaderEntry_FindByName(const char* text, const char* name, const char** value, int* valueLength) {
    if (value) *value = nullptr;
    if (valueLength) *valueLength = 0;
    if (!text || !name) return -1;
    const size_t wanted = std::strlen(name);
    int p = 0;
    while (text[p]) {
        const char* entryName = nullptr;
        const char* entryValue = nullptr;
        int entryNameLength = 0, entryValueLength = 0;
        const int step = HeaderEntry_ParseToNextEntry(text + p, &entryName, &entryNameLength, &entryValue,
                                                      &entryValueLength);
        // The whole name must match: "b=1" is no answer to a question about "boundary".
        if (entryNameLength > 0 && size_t(entryNameLength) == wanted &&
            strncasecmp(entryName, name, wanted) == 0) {
            if (value) *value = entryValue;
            if (valueLength) *valueLength = entryValueLength;
            return 0;
        }
        if (step <= 0) break;
        p += step;
    }
    return -1;
}

const char* cUtils::XOP_MakeReference(zString& out, const char* id) {
    out = "cid:";
    out += id ? id : "";
    return out;
}

const char* cUtils::XOP_MakeContentIDHeaderString(zString& out, const char* id) {
    out = "<";
    out += id ? id : "";
    out += '>';
    return out;
}
