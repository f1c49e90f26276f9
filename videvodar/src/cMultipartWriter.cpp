#include "cMultipartWriter.h"

#include "cMultipartRecord.h"

#include "zRecord.h"
#include "zString.h"

#include <cstdio>
#include <cstring>

void cMultipartWriter::mark_related() {
    if (fRecord) fRecord->SetCString(cMultipartRecord::kContentType, cMultipartRecord::kMultipartRelated);
}

const char* cMultipartWriter::GetHttpHeader(zString& out, bool emptyLine) {
    mark_related();
    const cMultipartRecord multipart(fRecord);
    out = "MIME-Version: 1.0\r\nContent-Type: ";
    out += fRecord ? fRecord->AsCString(cMultipartRecord::kContentType, "") : "";
    out += ";boundary=";
    out += multipart.GetBoundary();
    char length[48];
    std::snprintf(length, sizeof length, "\r\nContent-Length: %ld\r\n", ContentLength());
    out += length;
    if (emptyLine) out += "\r\n";
    return out;
}

const char* cMultipartWriter::GetSectionHeader(zString& out, int index) {
    mark_related();
    const cMultipartRecord multipart(fRecord);
    out = "--";
    out += multipart.GetBoundary();
    out += "\r\n";
    cMultipartRecord::Section section;
    if (multipart.GetSection(section, index) == 0) {
        zString name, value;
        const int count = section.HeaderCount();
        for (int i = 0; i < count; ++i) {
            section.HeaderByIndex(i, name, value);
            out += name;
            out += ": ";
            out += value;
            out += "\r\n";
        }
    }
    out += "\r\n";
    return out;
}

const char* cMultipartWriter::GetMessageFooter(zString& out) {
    mark_related();
    out = "--";
    out += cMultipartRecord(fRecord).GetBoundary();
    out += "--";
    return out;
}

long cMultipartWriter::ContentLength() {
    mark_related();
    const cMultipartRecord multipart(fRecord);
    const long boundary = long(std::strlen(multipart.GetBoundary()));
    const int sections = multipart.SectionCount();
    long total = 0;
    for (int s = 0; s < sections; ++s) {
        if (s > 0) total += 2; // the CR LF before each later delimiter
        cMultipartRecord::Section section;
        multipart.GetSection(section, s);
        total += 2 + boundary + 2; // "--" boundary CR LF
        const int count = section.HeaderCount();
        for (int i = 0; i < count; ++i) {
            int nameLength = 0, valueLength = 0;
            section.HeaderSizeByIndex(i, nameLength, valueLength);
            total += nameLength + valueLength + 4;
        }
        total += 2; // the empty line
        const int size = section.GetDataSize();
        total += size > 0 ? size : 0;
    }
    total += 2 + 2 + boundary + 2; // CR LF, "--" boundary "--"
    return total;
}
