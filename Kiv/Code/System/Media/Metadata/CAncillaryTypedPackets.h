#pragma once

#include "Media/Metadata/CAncillaryPacket.h"

namespace Orvelle::Kiv {

class CAfdBarMetadata;
class CC608Metadata;
class CCdpMetadata;
class CTimeCodeMetadata;

// An ancillary packet whose user data words are one element of another kind.
// Record body: the flags and line words, then the element as a record (type
// id, length, body); without an element the base body alone.
class CAncillaryElementPacket : public CAncillaryPacket {
public:
    ~CAncillaryElementPacket() override;

    // The element held, with a reference; null when none.
    CMetadataElement* GetElement() override;
    // RESULT_NOT_SUPPORTED for an element of a kind the packet does not carry.
    int SetElement(CMetadataElement* element) override;

    int GetLength() override;
    using CAncillaryPacket::Read;
    using CAncillaryPacket::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

protected:
    CAncillaryElementPacket(uint32_t typeId, const char* className);
    virtual bool Accepts(uint32_t elementType) const = 0;

    CMetadataElement* element = nullptr;

private:
    const char* className;
};

// A CEA-608 byte pair (DID 0x61, SDID 0x02): the line byte (field 1: bit 7
// set and line - 9 in bits 0-4; field 2: line - 9) and the two bytes.
class CAncillaryC608Packet : public CAncillaryElementPacket {
public:
    CAncillaryC608Packet();

    uint8_t GetDataIdentifier() const override { return 0x61; }
    uint8_t GetDataBlockNumber() const override { return 0x02; }
    uint8_t GetDataCount() const override { return 3; }
    int GetUserDataWords(CByteArray*& out) override;
    int SetUserDataWords(CByteArray* words) override;

protected:
    bool Accepts(uint32_t elementType) const override;
};

// A caption distribution packet (DID 0x61, SDID 0x01).
class CAncillaryCdpPacket : public CAncillaryElementPacket {
public:
    // With an empty CDP element.
    CAncillaryCdpPacket();

    uint8_t GetDataIdentifier() const override { return 0x61; }
    uint8_t GetDataBlockNumber() const override { return 0x01; }
    uint8_t GetDataCount() const override;
    int GetUserDataWords(CByteArray*& out) override;
    int SetUserDataWords(CByteArray* words) override;

protected:
    bool Accepts(uint32_t elementType) const override;
};

// AFD and bar data (DID 0x41, SDID 0x05): the eight-byte 'afdb' body.
class CAncillaryAfdBarPacket : public CAncillaryElementPacket {
public:
    // With an empty 'afdb' element.
    CAncillaryAfdBarPacket();

    uint8_t GetDataIdentifier() const override { return 0x41; }
    uint8_t GetDataBlockNumber() const override { return 0x05; }
    uint8_t GetDataCount() const override { return 8; }
    int GetUserDataWords(CByteArray*& out) override;
    int SetUserDataWords(CByteArray* words) override;

protected:
    bool Accepts(uint32_t elementType) const override;
};

// Ancillary time code (DID 0x60, SDID 0x60): sixteen words, each carrying a
// nibble of the time or user-group bytes in bits 4-7. Bit 3 of words 1-8
// holds the kind (0 'ltc ', 1 'vtc1', 2 'vtc2'), bit 3 of words 9-16 the VITC line.
class CAncillaryTimeCodePacket : public CAncillaryElementPacket {
public:
    // With an 'ltc ' element.
    CAncillaryTimeCodePacket();

    uint8_t GetDataIdentifier() const override { return 0x60; }
    uint8_t GetDataBlockNumber() const override { return 0x60; }
    uint8_t GetDataCount() const override { return 16; }
    int GetUserDataWords(CByteArray*& out) override;
    // RESULT_ARGUMENT_OUT_OF_RANGE for fewer than 16 words, nothing changed.
    int SetUserDataWords(CByteArray* words) override;

protected:
    bool Accepts(uint32_t elementType) const override;
};

} // namespace Orvelle::Kiv
