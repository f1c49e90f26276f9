#pragma once

#include "CBinary.h"
#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CByteArray;
class CMediaProperties;
class CMediaSample;
class CStream;

// One item of ancillary metadata carried beside a sample (a time code, a
// caption pair, VANC packets ...). The CObject type id names the kind. The
// body is read and written big-endian unless a kind says otherwise; its
// record form is the type id, the 32-bit body length and the body.
class CMetadataElement : public CObject {
public:
    explicit CMetadataElement(uint32_t typeId);
    ~CMetadataElement() override;

    // A new element of the class that serves the type (one reference, the
    // caller's); a type without a class gives a dark element that keeps its
    // body as bytes. Never null.
    static CMetadataElement* New(uint32_t typeId);

    // Whether the element belongs to the sample in display rather than decode order.
    virtual bool IsDisplayOrder() const;
    // RESULT_NOT_SUPPORTED here: only ordered elements keep the flag.
    virtual int SetDisplayOrder(bool displayOrder);
    // Folds another element of the same kind into this one. The base keeps
    // its own content: 0 for the same type, RESULT_TYPE_MISMATCH otherwise.
    virtual int Merge(CMetadataElement* other);

    virtual CBinary::ByteOrder GetByteOrder() const;
    // Bytes in the body.
    virtual int GetLength() = 0;

    // The body from the whole array.
    virtual int Read(CByteArray* bytes);
    // count bytes of body from the stream, in the element's byte order.
    virtual int Read(CStream* stream, int count);
    // Each kind parses its body; RESULT_NOT_IMPLEMENTED here.
    virtual int Read(CBinaryReader* reader, int count);
    // A new array of GetLength() bytes holding the body (the caller's
    // reference); out is set only on success.
    virtual int Write(CByteArray*& out);
    virtual int Write(CStream* stream);
    // Each kind writes its body; RESULT_NOT_IMPLEMENTED here.
    virtual int Write(CBinaryWriter* writer);

    // Writes the element into the sample's payload where the format allows;
    // 1 (nothing attached) here.
    virtual int Attach(CMediaProperties* properties, CMediaSample* sample);
};

} // namespace Orvelle::Kiv
