#include "cMultipartReader.h"

#include "cBoyerMoore.h"
#include "cUtils.h"

#include "zRecord.h"

#include <cstring>
#include <vector>

int cMultipartReader::Parse_BodyOnly(const char* body, int length, const char* boundary, int boundaryLength,
                                     int start) {
    if (!body || length <= 0 || !boundary || boundaryLength <= 0 || !fRecord) return -1;
    fRecord->SetCString(cMultipartRecord::kContentType, cMultipartRecord::kMultipartRelated);
    fLength = length;
    if (start < 0 || start >= length) return -1;
    // long long: length - start - boundaryLength cannot overflow.
    long long remaining = (long long)length - start - boundaryLength - 2;
    if (remaining <= 0) return -1;
    // The body must open with its delimiter: without it the parts cannot be
    // told apart from whatever precedes them.
    if (body[start] != '-' || body[start + 1] != '-' ||
        std::memcmp(body + start + 2, boundary, size_t(boundaryLength)) != 0)
        return -1;

    // CR LF "--" boundary: the delimiter that ends each part's data.
    std::vector<char> pattern(size_t(boundaryLength) + 4);
    pattern[0] = '\r';
    pattern[1] = '\n';
    pattern[2] = '-';
    pattern[3] = '-';
    std::memcpy(pattern.data() + 4, boundary, size_t(boundaryLength));
    const int patternLength = int(pattern.size() > 0x7fffffff ? 0 : pattern.size());
    const cBoyerMoore search(pattern.data(), patternLength);

    cMultipartRecord multipart(fRecord);
    int position = start + 2 + boundaryLength;
    for (;;) {
        remaining = length - position;
        if (remaining < 2 || body[position] == '-' || body[position + 1] == '-') return 0;
        if (remaining < 3) return -1;
        cMultipartRecord::Section section(fRecord->Child(unsigned(multipart.AddSection(0, nullptr))));
        // The headers start after the CR LF that ends the delimiter line.
        const int headerLength =
            cUtils::HeaderParse(body + position + 2, int(remaining - 2), section.Record());
        const long long dataStart = (long long)position + headerLength + 4;
        if (dataStart >= length) return -1;
        const int found = search.FindIn(body + dataStart, int(length - dataStart));
        if (found < 0) return -1;
        section.SetDataOffset(int(dataStart));
        section.SetDataSize(found);
        const long long next = dataStart + found + patternLength;
        // A body ends with the closing "--"; a body cut after a delimiter is incomplete.
        if (next >= length) return -1;
        position = int(next);
    }
}

int cMultipartReader::Parse_WithHeaders(const char* text, int length) {
    if (!fRecord) return -1;
    fRecord->MakeEmpty();
    fRecord->SetCString(cMultipartRecord::kContentType, cMultipartRecord::kMultipartRelated);
    if (!text || length <= 0) return -1;
    const int headerLength = cUtils::HeaderParse(text, length, fRecord);
    const char* contentType = fRecord->AsCString(cMultipartRecord::kContentType, "");
    const char* boundary = nullptr;
    int boundaryLength = 0;
    if (cUtils::HeaderEntry_FindByName(contentType, "boundary", &boundary, &boundaryLength) != 0 ||
        boundaryLength <= 0)
        return -1;
    // A quoted boundary is legal MIME; the quotes are not part of the delimiter.
    if (boundaryLength >= 2 && boundary[0] == '"' && boundary[boundaryLength - 1] == '"') {
        ++boundary;
        boundaryLength -= 2;
        if (boundaryLength <= 0) return -1;
    }
    // Parse_BodyOnly sets the record's "Content-Type" again, which frees the
    // text the boundary points into.
    const std::vector<char> copy(boundary, boundary + boundaryLength);
    const long long bodyLength = (long long)length - headerLength - 2;
    if (bodyLength < 3) return -1;
    return Parse_BodyOnly(text + headerLength + 2, int(bodyLength), copy.data(), boundaryLength, 0);
}

int cMultipartReader::GetSectionData(const cMultipartRecord::Section& section, const char* body, int length,
                                     const char** data, int* size) const {
    if (data) *data = nullptr;
    if (size) *size = 0;
    if (section.IsNull() || !body || length != fLength) return -1;
    const long long offset = section.GetDataOffset();
    const long long bytes = section.GetDataSize();
    if (offset <= 0 || bytes < 0 || offset + bytes >= length) return -1;
    if (data) *data = body + offset;
    if (size) *size = int(bytes);
    return 0;
}
