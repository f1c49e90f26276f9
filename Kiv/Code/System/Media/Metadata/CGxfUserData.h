#pragma once

#include "Media/Metadata/CMetadataElementList.h"
#include "Media/Metadata/CMpeg2UserData.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstdint>

namespace Orvelle::Kiv {

template <typename T> class CList;
class CC608Metadata;
class CVbiLine;

// One VBI line in the picture user data of GXF MPEG-2 video (identifier
// 73 52 21 06): signature 85 53, the line within its field, the line format
// and 720 samples in which 0x00 and 0xFF never stand.
class CGxfVbiLineUserData : public CMpeg2UserData {
public:
    static constexpr uint32_t TypeId = 0x73522106;
    static constexpr int SampleCount = 720;
    static constexpr int UnitLength = 4 + 2 + 2 + 1 + SampleCount;

    CGxfVbiLineUserData();
    ~CGxfVbiLineUserData() override;

    bool IsDisplayOrder() const override { return true; }
    // The held line, with a reference added.
    CMetadataElement* GetElement() override;
    int SetElement(CMetadataElement*) override { return RESULT_NOT_IMPLEMENTED; }
    int Insert(CMetadataElement*) override { return RESULT_NOT_IMPLEMENTED; }
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    using CMpeg2UserData::Attach;
    using CMpeg2UserData::Detach;
    // RESULT_NULL_POINTER, the unit untouched, without a line.
    int Attach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;
    int Detach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;

private:
    CVbiLine* line = nullptr;
};

// The CEA-608 pairs of both fields in GXF picture user data (identifier
// 73 52 21 07), each byte's nibbles under a set top bit; an absent or
// invalid field is 40 40 40 40.
class CGxfC608UserData : public CMpeg2UserData {
public:
    static constexpr uint32_t TypeId = 0x73522107;
    static constexpr int UnitLength = 12;

    CGxfC608UserData();
    ~CGxfC608UserData() override;

    bool IsDisplayOrder() const override { return true; }
    // Field 1 then field 2, those present.
    CList<CMetadataElement>* GetElements() override;
    // 'c618' replaces field 1 and 'c628' field 2; RESULT_NOT_SUPPORTED for others.
    int AddElement(CMetadataElement* element) override;
    bool RemoveElement(CMetadataElement*) override { return false; }
    int Insert(CMetadataElement* element) override;
    // The field asked for (null when absent); 1 and nothing for other kinds.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    using CMpeg2UserData::Attach;
    using CMpeg2UserData::Detach;
    int Attach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;
    int Detach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;

private:
    CC608Metadata* field1 = nullptr;
    CC608Metadata* field2 = nullptr;
};

// 'gxfv': the GXF VBI lines of one picture, in unit order.
class CGxfVbiMetadata : public CMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("gxfv");

    CGxfVbiMetadata();
    ~CGxfVbiMetadata() override;

    bool IsDisplayOrder() const override { return true; }
    CList<CMetadataElement>* GetElements() override;
    // GXF VBI line user data only; RESULT_NOT_SUPPORTED for others.
    int AddElement(CMetadataElement* element) override;
    bool RemoveElement(CMetadataElement* element) override;
    int Insert(CMetadataElement*) override { return RESULT_NOT_IMPLEMENTED; }
    // CEA-608 kinds out of the first caption line; nothing for others.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;
    int Attach(CMediaProperties*, CMediaSample*) override { return RESULT_OK; }

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    using CMetadataElement::Detach;
    // The GXF VBI lines of the sample's MPEG-2 picture; RESULT_TYPE_MISMATCH
    // for properties that are not video.
    int Detach(CMediaProperties* properties, CMediaSample* sample) override;
    int Detach(CVideoProperties* properties, CMpeg2VideoAccessUnit* unit);

private:
    CMetadataElementList lines;
};

} // namespace Orvelle::Kiv
