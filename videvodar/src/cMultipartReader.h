#pragma once

#include <cstdint>

#include "cMultipartRecord.h"

class zRecord;

// Finds the parts of a received "multipart/related" body and describes them
// in a record (see cMultipartRecord): one section per part with its headers
// and the offset and size of its data inside the body.
class cMultipartReader {
public:
    explicit cMultipartReader(zRecord* record) : fRecord(record) {}

    // A body whose first delimiter line ("--" boundary) begins at `start`.
    // 0, or -1; sections found before a failure stay in the record.
    int Parse_BodyOnly(const char* body, int length, const char* boundary, int boundaryLength, int start);
    // Header lines, an empty line, then the body; the boundary comes from the
    // "Content-Type" header. Section offsets count from the body's start.
    int Parse_WithHeaders(const char* text, int length);
    // The section's data inside the body last parsed (the same length is
    // required): 0, or -1 with null and 0.
    int GetSectionData(const cMultipartRecord::Section& section, const char* body, int length,
                       const char** data, int* size) const;

    int ParsedLength() const { return fLength; }

private:
    int32_t fLength = 0;
    zRecord* fRecord;
};
