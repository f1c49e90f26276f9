#pragma once

#include "Media/Metadata/CMpeg2UserData.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

template <typename T> class CList;
class CAncillaryPacket;
class CByteArray;
class CTimeCodeMetadata;

// One section of SMPTE ST 328 editing information: its ID byte and payload.
// The stored body of a section is its payload, but for the time-code and
// ancillary kinds, which store their element.
class CEsiSection : public CMetadataElement {
public:
    CEsiSection(uint32_t typeId, uint8_t sectionId);

    uint8_t GetSectionId() const { return sectionId; }
    // A new section of the ID or of the type id (the caller's), null for others.
    static CEsiSection* Create(uint8_t sectionId);
    static CEsiSection* CreateOfType(uint32_t typeId);

    virtual int GetSectionLength() = 0;
    virtual int WriteSection(CBinaryWriter* writer) = 0;
    // count: the bytes left in the unit.
    virtual int ReadSection(CBinaryReader* reader, int count) = 0;

    CMetadataElement* GetElement() override { return nullptr; }
    int SetElement(CMetadataElement*) override { return 0; }
    int GetLength() override { return GetSectionLength(); }
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override { return ReadSection(reader, count); }
    int Write(CBinaryWriter* writer) override { return WriteSection(writer); }

    // 22-bit words behind a start bit, each followed by a marker bit, and back.
    static int RemoveMarkers(CByteArray* marked, CByteArray*& payload);
    static int InsertMarkers(CByteArray* payload, int words, CByteArray*& marked);
    static int MarkedLength(int words) { return (words * 23 + 8) >> 3; }

private:
    uint8_t sectionId;
};

// Time code 1 ('est1', 0x03) or 2 ('est2', 0x04): 72 bits of time and user
// group bytes with marker bits.
class CEsiTimeCodeSection : public CEsiSection {
public:
    CEsiTimeCodeSection(uint32_t typeId, uint8_t sectionId);
    CEsiTimeCodeSection(uint32_t typeId, uint8_t sectionId, CTimeCodeMetadata* element);
    ~CEsiTimeCodeSection() override;

    CMetadataElement* GetElement() override;
    // 'ltc ' only; RESULT_NOT_SUPPORTED for others.
    int SetElement(CMetadataElement* element) override;
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    int GetSectionLength() override { return 9; }
    int WriteSection(CBinaryWriter* writer) override;
    int ReadSection(CBinaryReader* reader, int count) override;

private:
    CTimeCodeMetadata* timeCode = nullptr;
};

// One ancillary packet ('esad', 0x07): its line, word count and ADF bytes in marker form.
class CEsiAncillaryDataSection : public CEsiSection {
public:
    CEsiAncillaryDataSection();
    ~CEsiAncillaryDataSection() override;

    CMetadataElement* GetElement() override;
    // 'anc6', 'anc_', 'anca' and 'ancc' packets; RESULT_NOT_SUPPORTED for others.
    int SetElement(CMetadataElement* element) override;
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    int GetSectionLength() override;
    int WriteSection(CBinaryWriter* writer) override;
    int ReadSection(CBinaryReader* reader, int count) override;

private:
    int GetWordCount() const;
    CAncillaryPacket* packet = nullptr;
};

// The kinds kept as their values or bytes: V and H phase, picture order,
// video index, history data, control flags and user data.
class CEsiValueSection : public CEsiSection {
public:
    CEsiValueSection(uint32_t typeId, uint8_t sectionId);
    ~CEsiValueSection() override;

    // The payload as it stands in user data (the caller's).
    int GetPayload(CByteArray*& out);

    int GetSectionLength() override;
    int WriteSection(CBinaryWriter* writer) override;
    int ReadSection(CBinaryReader* reader, int count) override;

private:
    // Phase, control flags, picture order: up to two bytes.
    uint8_t values[2] = {};
    // Video index value and history header.
    uint16_t index = 0;
    uint8_t header[3] = {0x80, 0x00, 0x00};
    int words = 0;
    // Unmarked word bits, or the user-data bytes.
    CByteArray* bytes = nullptr;
};

// Elementary-stream editing information in MPEG-2 user data (00 01): the
// sections in order; the time codes and packets go out through Extract.
class CEsiUserData : public CMpeg2UserData {
public:
    static constexpr uint32_t TypeId = FourCharCode("esi ");

    CEsiUserData();
    ~CEsiUserData() override;

    // With a reference; null outside the list.
    CEsiSection* GetSection(int index) const;
    int GetSectionCount() const;

    CList<CMetadataElement>* GetElements() override;
    int AddElement(CMetadataElement* element) override;
    bool RemoveElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override;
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
    CList<CEsiSection>* sections;
};

} // namespace Orvelle::Kiv
