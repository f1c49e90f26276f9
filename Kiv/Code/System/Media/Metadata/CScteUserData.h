#pragma once

#include "Media/Metadata/CMpeg2UserData.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

template <typename T> class CList;

// Line-21 captions in MPEG-2 picture user data, SCTE 20 form ('sc20'): a
// bit-packed unit 03 81, cc_count and per entry field, line and the two
// CEA-608 bytes bit-reversed. The children are CEA-608 elements ('c618',
// 'c628') and at most one 'nrtv' dark element holding the non-real-time video
// bits that follow the entries, carried through unread.
class CScteUserData : public CMpeg2UserData {
public:
    static constexpr uint32_t Scte20Type = FourCharCode("sc20");
    static constexpr uint32_t NonRealTimeVideoType = FourCharCode("nrtv");

    explicit CScteUserData(uint32_t typeId = Scte20Type);
    ~CScteUserData() override;

    // A new list of the children (the caller's).
    CList<CMetadataElement>* GetElements() override;
    // 'c618' and 'c628' are appended; RESULT_NOT_SUPPORTED for any other kind.
    int AddElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override { return AddElement(element); }
    bool RemoveElement(CMetadataElement* element) override;
    // The first child of the type, with a reference; out untouched when none.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    // Stored form: a record (type, 32-bit length, body) per child.
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    using CMpeg2UserData::Attach;
    using CMpeg2UserData::Detach;
    int Attach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;
    int Detach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;

    // Bytes of the SCTE 20 unit the children need.
    int GetNativeLength();

protected:
    CList<CMetadataElement>* children;
};

// SCTE 21 captions ('sc21'): the same children written as a "GA94" cc_data
// unit of CEA-608 triples only. Units of that form are read as A/53 captions.
class CScte21UserData : public CScteUserData {
public:
    CScte21UserData();

    // No stored form of its own: RESULT_NOT_IMPLEMENTED.
    int GetLength() override;
    int Attach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;
    // RESULT_NOT_IMPLEMENTED.
    int Detach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) override;
};

} // namespace Orvelle::Kiv
