#pragma once

#include "CObject.h"
#include "Media/Mkv/CMkvEbmlVariable.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CStream;
struct CMkvGetSampleInfo;

// What a parse hands down the element tree; the element model passes it on
// untouched.
struct CMkvReadData {};

// Base of every EBML element: its ID (the header), its data size (the length)
// and the stream offset of its first data byte (the position).
class CMkvObject : public CObject {
public:
    // The form the factory uses for an element read from a file.
    CMkvObject(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    // An element to write: no size field until a size is set, position 0.
    explicit CMkvObject(uint64_t codedId);

    // A new element of the class the ID calls for (one reference, the
    // caller's); null for an ID the model does not know.
    static CMkvObject* Create(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    static CMkvObject* Create(uint64_t codedId);

    // The data size (-1: unknown).
    virtual int64_t GetLength();
    // Data size plus the widths of the size field and the ID.
    virtual int64_t GetFullLength();
    // Hands out the next sample of a walk over a parsed file; nothing here.
    virtual void GetNextSample(CMkvGetSampleInfo* info);
    virtual int Write(CStream* stream) = 0;
    virtual int Read(CStream* stream, CMkvReadData* data) = 0;
    virtual void Print();

    int WriteHeader(CStream* stream);
    int WriteLength(CStream* stream);
    // The ID's coded form: how elements are compared.
    uint64_t GetObjectType() const { return header.GetVariable(); }
    const CMkvEbmlVariable& GetHeader() const { return header; }
    const CMkvEbmlVariable& GetLengthVariable() const { return length; }
    // Replaces the size by one of that value in its minimal width.
    void SetLength(int64_t size);
    void SetPosition(int64_t value) { position = value; }
    int64_t GetPosition() const { return position; }
    // Offset of the element's first ID byte.
    int64_t GetHeaderPosition() const;
    // Offset of its size field.
    int64_t GetLengthPosition() const;

protected:
    int64_t position = 0;
    CMkvEbmlVariable header;
    CMkvEbmlVariable length;
};

} // namespace Orvelle::Kiv
