#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CByteArray;
class CC708Metadata;
class CMetadataElement;

// One section of a caption distribution packet. Two forms: the packet's own
// bytes (section id first) and the record body kept in a metadata record.
// Record bodies always take exactly the count they are given.
class CCdpSection : public CObject {
public:
    static constexpr uint8_t TimeCodeId = 0x71;
    static constexpr uint8_t CcDataId = 0x72;
    static constexpr uint8_t ServiceInfoId = 0x73;
    static constexpr uint8_t FooterId = 0x74;
    static constexpr uint8_t FirstFutureId = 0x75;
    static constexpr uint8_t LastFutureId = 0xEF;

    explicit CCdpSection(uint32_t typeId);

    // The element the section holds (a reference added); null here.
    virtual CMetadataElement* GetElement();
    // 0 here, nothing kept.
    virtual int SetElement(CMetadataElement* element);
    // Bytes in the packet, section id included.
    virtual int GetSectionLength() = 0;
    // The section's packet bytes after its id.
    virtual int ReadSection(CBinaryReader* reader) = 0;
    // The section's packet bytes with its id.
    virtual int WriteSection(CBinaryWriter* writer) = 0;
    virtual int GetLength() = 0;
    virtual int Read(CBinaryReader* reader, int count) = 0;
    virtual int Write(CBinaryWriter* writer) = 0;

    // A new empty section of the record type ('cdpt', 'cdp7', 'cdps',
    // 'cdp_'); null for any other.
    static CCdpSection* New(uint32_t typeId);
};

// Four time-code bytes, not interpreted ('cdpt', section 0x71).
class CCdpTimeCodeSection : public CCdpSection {
public:
    CCdpTimeCodeSection();

    void GetTimeCode(uint8_t (&bytes)[4]) const;
    void SetTimeCode(const uint8_t (&bytes)[4]);

    int GetSectionLength() override { return 5; }
    int ReadSection(CBinaryReader* reader) override;
    int WriteSection(CBinaryWriter* writer) override;
    int GetLength() override { return 4; }
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    uint8_t timeCode[4] = {};
};

// The cc_data triplets of one 'c708' element ('cdp7', section 0x72): the
// count byte (marker bits 111, 5-bit cc_count) and the triplets. The record
// body is the element as a record.
class CCdpC708Section : public CCdpSection {
public:
    CCdpC708Section();
    ~CCdpC708Section() override;

    CMetadataElement* GetElement() override;
    // RESULT_NOT_SUPPORTED for anything but a 'c708' element.
    int SetElement(CMetadataElement* element) override;

    int GetSectionLength() override;
    // Empties the captions (making the element when there is none) and
    // reads the count's triplets.
    int ReadSection(CBinaryReader* reader) override;
    int WriteSection(CBinaryWriter* writer) override;
    int GetLength() override;
    // RESULT_NOT_SUPPORTED unless the record holds a 'c708' element.
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    int CaptionCount() const;

    CC708Metadata* element = nullptr;
};

// Caption service information ('cdps', section 0x73): the byte whose low
// nibble counts the services and 7 bytes per service.
class CCdpCcsdSection : public CCdpSection {
public:
    CCdpCcsdSection();
    ~CCdpCcsdSection() override;

    // The information byte and the service bytes, with a reference; null when empty.
    CByteArray* GetContent() const;
    // Keeps the array (a reference added): the information byte first.
    // RESULT_FORMAT_ERROR unless it holds (byte & 0x0F) x 7 bytes after it.
    int SetContent(CByteArray* content);

    int GetSectionLength() override;
    int ReadSection(CBinaryReader* reader) override;
    int WriteSection(CBinaryWriter* writer) override;
    int GetLength() override;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    CByteArray* content = nullptr;
};

// A section of an id this library does not interpret ('cdp_', 0x75-0xEF):
// its id and bytes, written back as they came.
class CCdpDarkSection : public CCdpSection {
public:
    explicit CCdpDarkSection(uint8_t sectionId = FirstFutureId);
    ~CCdpDarkSection() override;

    uint8_t GetSectionId() const { return sectionId; }
    // With a reference; null when empty.
    CByteArray* GetBytes() const;
    // RESULT_ARGUMENT_OUT_OF_RANGE above 255 bytes.
    int SetBytes(CByteArray* bytes);

    int GetSectionLength() override;
    int ReadSection(CBinaryReader* reader) override;
    int WriteSection(CBinaryWriter* writer) override;
    int GetLength() override;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    uint8_t sectionId;
    CByteArray* bytes = nullptr;
};

} // namespace Orvelle::Kiv
