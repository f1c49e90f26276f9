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
    using CEsiSection::CEsiSection;

    // The payload as it stands in user data (the caller's).
    int GetPayload(CByteArray*& out);
};

// V phase ('esvp', 0x01): a signed 16-bit value.
class CEsiVPhaseSection : public CEsiValueSection {
public:
    CEsiVPhaseSection() : CEsiValueSection(FourCharCode("esvp"), 0x01) {}
    int16_t GetPhase() const { return phase; }

    int GetSectionLength() override { return 2; }
    int WriteSection(CBinaryWriter* writer) override;
    int ReadSection(CBinaryReader* reader, int count) override;

private:
    int16_t phase = 0;
};

// An 8-bit value: H phase ('eshp', 0x02) and control flags ('escf', 0x80).
class CEsiByteSection : public CEsiValueSection {
public:
    using CEsiValueSection::CEsiValueSection;
    uint8_t GetValue() const { return value; }

    int GetSectionLength() override { return 1; }
    int WriteSection(CBinaryWriter* writer) override;
    int ReadSection(CBinaryReader* reader, int count) override;

private:
    uint8_t value = 0;
};

class CEsiHPhaseSection : public CEsiByteSection {
public:
    CEsiHPhaseSection() : CEsiByteSection(FourCharCode("eshp"), 0x02) {}
};

class CEsiControlFlagsSection : public CEsiByteSection {
public:
    CEsiControlFlagsSection() : CEsiByteSection(FourCharCode("escf"), 0x80) {}
};

// Picture order ('espo', 0x05): a byte, and a second one when bit 7 of the first is set.
class CEsiPictureOrderSection : public CEsiValueSection {
public:
    CEsiPictureOrderSection() : CEsiValueSection(FourCharCode("espo"), 0x05) {}

    int GetSectionLength() override { return (values[0] & 0x80) != 0 ? 2 : 1; }
    int WriteSection(CBinaryWriter* writer) override;
    int ReadSection(CBinaryReader* reader, int count) override;

private:
    uint8_t values[2] = {};
};

// 22-bit words in marker form behind a three-byte header: the video index
// ('esvi', 0x06: a 16-bit value and the word count) and the history data
// ('eshd', 0x08: a flag and a 23-bit word count). The words are held without
// their markers.
class CEsiWordsSection : public CEsiValueSection {
public:
    using CEsiValueSection::CEsiValueSection;
    ~CEsiWordsSection() override;
    int GetWordCount() const { return words; }

    int GetSectionLength() override { return MarkedLength(words) + 3; }
    int WriteSection(CBinaryWriter* writer) override;
    int ReadSection(CBinaryReader* reader, int count) override;

protected:
    virtual int WriteHeader(CBinaryWriter* writer) = 0;
    // Reads the header and sets the word count.
    virtual int ReadHeader(CBinaryReader* reader) = 0;

    int words = 0;

private:
    CByteArray* bytes = nullptr;
};

class CEsiVideoIndexSection : public CEsiWordsSection {
public:
    CEsiVideoIndexSection() : CEsiWordsSection(FourCharCode("esvi"), 0x06) {}
    uint16_t GetIndex() const { return index; }

protected:
    int WriteHeader(CBinaryWriter* writer) override;
    int ReadHeader(CBinaryReader* reader) override;

private:
    uint16_t index = 0;
};

class CEsiHistoryDataSection : public CEsiWordsSection {
public:
    CEsiHistoryDataSection() : CEsiWordsSection(FourCharCode("eshd"), 0x08) {}

protected:
    int WriteHeader(CBinaryWriter* writer) override;
    int ReadHeader(CBinaryReader* reader) override;

private:
    uint8_t header[3] = {0x80, 0x00, 0x00};
};

// User data ('esud', 0xFF): every byte that remains in the unit.
class CEsiUserDataSection : public CEsiValueSection {
public:
    CEsiUserDataSection() : CEsiValueSection(FourCharCode("esud"), 0xFF) {}
    ~CEsiUserDataSection() override;

    int GetSectionLength() override;
    int WriteSection(CBinaryWriter* writer) override;
    int ReadSection(CBinaryReader* reader, int count) override;

private:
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
