#pragma once

class zRecord;
class zString;

// Writes the header texts of a "multipart/related" body described by a
// record (see cMultipartRecord). The body is: section 0's header and data;
// for each later section "\r\n", its header and data; then "\r\n" and the
// footer. Every operation first sets the record's "Content-Type" to
// "multipart/related".
class cMultipartWriter {
public:
    explicit cMultipartWriter(zRecord* record) : fRecord(record) {}

    // The MIME headers of the HTTP reply with the Content-Length of the body,
    // followed by the empty line when asked.
    const char* GetHttpHeader(zString& out, bool emptyLine);
    // "--" boundary, then the section's header lines, then the empty line.
    const char* GetSectionHeader(zString& out, int index);
    // "--" boundary "--".
    const char* GetMessageFooter(zString& out);
    // The exact length of the body, from the recorded data sizes.
    long ContentLength();

private:
    void mark_related();

    zRecord* fRecord;
};
