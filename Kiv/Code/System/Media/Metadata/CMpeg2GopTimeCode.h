#pragma once

#include "Media/Metadata/CMetadataElement.h"

namespace Orvelle::Kiv {

class CMetadata;
class CMpeg2VideoAccessUnit;
class CTimeCodeMetadata;

// The time code of an MPEG-1 or MPEG-2 group-of-pictures header ('gopt'),
// held as a time-code element. Body: the time code as a record (type id,
// length, body); nothing without one.
class CMpeg2GopTimeCode : public CMetadataElement {
public:
    CMpeg2GopTimeCode();
    ~CMpeg2GopTimeCode() override;

    bool IsDisplayOrder() const override { return true; }

    // With a reference; null when none.
    CMetadataElement* GetElement() override;
    // 'vtc1', 'vtc2' or 'ltc '; RESULT_NOT_IMPLEMENTED, nothing changed, for others.
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override { return SetElement(element); }
    // The time code when it is of the type asked; out untouched otherwise.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    // Rewrites the sample's bytes with the time code in its GOP header:
    // nothing for formats other than MPEG-2 video, RESULT_NOT_IMPLEMENTED
    // unless the sample's bytes are in a buffer.
    int Attach(CMediaProperties* properties, CMediaSample* sample) override;
    // Sets the time code in the access unit's first GOP header; nothing without one.
    int Attach(CMediaProperties* properties, CMpeg2VideoAccessUnit* unit);
    using CMetadataElement::Detach;
    // Adds the time code of the first GOP header of the sample's access unit.
    static int Detach(CMediaProperties* properties, CMediaSample* sample, CMetadata* metadata);

private:
    CTimeCodeMetadata* timeCode = nullptr;
};

} // namespace Orvelle::Kiv
