// Reads any bytes as a multipart message (MIME headers, empty line, body) and
// as a bare body with the standard boundary; every part found must lie
// inside the body, and the header-value entries must stay inside their text.
#include "cMultipartReader.h"
#include "cMultipartRecord.h"
#include "cUtils.h"

#include "zBoot.h"
#include "zRecord.h"
#include "zString.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void CheckParts(const cMultipartReader& reader, zRecord& record, const char* body, int length) {
    cMultipartRecord parts(&record);
    for (int i = 0; i < parts.SectionCount(); ++i) {
        cMultipartRecord::Section section;
        if (parts.GetSection(section, i) != 0) abort();
        const char* data = nullptr;
        int size = 0;
        if (reader.GetSectionData(section, body, length, &data, &size) != 0) continue;
        if (!data || size < 0 || data < body || data + size > body + length) abort();
        // Copy every byte so the sanitizer sees any stray pointer.
        const std::string part(data, size_t(size));
        if (int(part.size()) != size) abort();
        zString name, value;
        for (int h = 0; h < section.HeaderCount(); ++h)
            if (section.HeaderByIndex(h, name, value) != 0) abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zBoot::Startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    // An exact-size copy: reading one byte past the input is a finding.
    std::vector<char> bytes(data, data + size);
    const char* text = bytes.empty() ? nullptr : bytes.data();
    const int length = static_cast<int>(size);

    zRecord withHeaders;
    cMultipartReader reader(&withHeaders);
    const int parsed = reader.Parse_WithHeaders(text, length);
    zRecord headers;
    const int used = cUtils::HeaderParse(text, length, &headers);
    if (used < 0 || used > length) abort();
    // Offsets count from the body, which starts after the header lines' empty line.
    if ((parsed == 0 || withHeaders.ChildCount() > 0) && used + 2 < length)
        CheckParts(reader, withHeaders, text + used + 2, length - used - 2);

    const char* boundary = cMultipartRecord::kDefaultBoundary;
    zRecord bodyOnly;
    cMultipartReader bodyReader(&bodyOnly);
    const int start = size ? data[0] % 8 : 0;
    if (bodyReader.Parse_BodyOnly(text, length, boundary, int(std::strlen(boundary)), start) == 0 ||
        bodyOnly.ChildCount() > 0)
        CheckParts(bodyReader, bodyOnly, text, length);

    // Header-value entries over a terminated copy.
    std::string value(bytes.begin(), bytes.end());
    const char* found = nullptr;
    int foundLength = 0;
    if (cUtils::HeaderEntry_FindByName(value.c_str(), "boundary", &found, &foundLength) == 0 &&
        (found < value.c_str() || found + foundLength > value.c_str() + value.size()))
        abort();
    return 0;
}
