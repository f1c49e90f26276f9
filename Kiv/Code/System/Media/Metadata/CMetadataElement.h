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
class CMediaSampleDataReference;
class CStream;
template <typename T> class CList;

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
    // The one inner element of a wrapping kind, with a reference; null here.
    virtual CMetadataElement* GetElement();
    // A new list of the inner elements (the caller's) of a list-like kind; null here.
    virtual CList<CMetadataElement>* GetElements();
    // RESULT_NOT_IMPLEMENTED here.
    virtual int SetElement(CMetadataElement* element);
    virtual int AddElement(CMetadataElement* element);
    // False here.
    virtual bool RemoveElement(CMetadataElement* element);
    // Puts another element into this kind's own carriage; RESULT_NOT_SUPPORTED here.
    virtual int Insert(CMetadataElement* element);
    // A new element of the type taken out of this one (the caller's
    // reference); out stays untouched when there is none. RESULT_NOT_SUPPORTED here.
    virtual int Extract(uint32_t typeId, CMetadataElement*& out);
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
    // Takes the element out of the sample's payload; RESULT_NOT_IMPLEMENTED here.
    virtual int Detach(CMediaProperties* properties, CMediaSample* sample);
    // Builds the data reference from the fields (container kinds); 0 here.
    virtual int Encode(CMediaProperties* properties);
    // Parses the data reference into the fields (container kinds); 0 here.
    virtual int Decode(CMediaProperties* properties);

    // The type id of the element this one was extracted from; 0 when made directly.
    uint32_t GetSourceType() const { return sourceType; }
    int SetSourceType(uint32_t type);

    // Holds the payload as it lies in a container or buffer (a reference
    // added, null allowed; the one held before is released).
    int SetDataReference(CMediaSampleDataReference* reference);
    // The reference with a reference added when it answers IsType for the
    // kind asked ('cdr ' container, 'bdr ' buffer reference), else null.
    template <typename T> T* GetDataReference(uint32_t kind) const {
        return static_cast<T*>(GetDataReferenceOfKind(kind));
    }
    CMediaSampleDataReference* GetDataReferenceOfKind(uint32_t kind) const;

private:
    uint32_t sourceType = 0;
    CMediaSampleDataReference* dataReference = nullptr;
};

} // namespace Orvelle::Kiv
