#pragma once

#include "Media/Metadata/CMetadataElement.h"

#include <cstdint>

namespace Orvelle::Kiv {

// One SMPTE ST 291 ancillary data packet with the video line it belongs to.
// The line word holds the line number in bits 0-13 and the line-type code
// in bits 14-15 (bit 0 of the code: luma samples; bit 1: horizontal space).
// Record body: the flags word and the line word, then the kind's own fields.
class CAncillaryPacket : public CMetadataElement {
public:
    static constexpr int MaxLineNumber = 16383;
    static constexpr int MaxLineType = 3;

    explicit CAncillaryPacket(uint32_t typeId);

    virtual uint8_t GetDataIdentifier() const = 0;
    virtual uint8_t GetDataBlockNumber() const = 0;
    virtual uint8_t GetDataCount() const = 0;
    // The user data words (the caller's reference).
    virtual int GetUserDataWords(CByteArray*& out) = 0;
    // Parses the user data words into the packet's content.
    virtual int SetUserDataWords(CByteArray* words) = 0;

    // The packet that (DID, SDID) selects, holding the user data words (the
    // caller's reference). The checksum given is not trusted: output forms
    // compute their own. DC is not compared with the array.
    static int Create(uint8_t did, uint8_t sdid, uint8_t dc, CByteArray* userData, uint16_t checksum,
                      CAncillaryPacket*& out);
    // From DID, SDID, DC, DC words and the checksum byte.
    static int CreateFromDid(CByteArray* bytes, CAncillaryPacket*& out);
    // From the ancillary data flag 00 FF FF and then the DID form;
    // RESULT_UNEXPECTED without the flag.
    static int CreateFromAdf(CByteArray* bytes, CAncillaryPacket*& out);

    int GetLineNumber() const { return line & 0x3FFF; }
    // RESULT_ARGUMENT_OUT_OF_RANGE above MaxLineNumber; the line type stays.
    int SetLineNumber(int number);
    int GetLineType() const { return line >> 14; }
    uint16_t GetLineWord() const { return line; }
    void SetLineWord(uint16_t value) { line = value; }
    uint16_t GetFlags() const { return flags; }
    void SetFlags(uint16_t value) { flags = value; }
    // RESULT_ARGUMENT_OUT_OF_RANGE above MaxLineType; the line number stays.
    int SetLineType(int code);

    // The identifiers, the user data words (the caller's reference) and the
    // 10-bit checksum word.
    int GetPacket(uint8_t& did, uint8_t& sdid, uint8_t& dc, CByteArray*& userData, uint16_t& checksum);
    // The packet as bytes: DID, SDID, DC, words, checksum (low 8 bits).
    int GetPacketFromDid(CByteArray*& out);
    // The same behind the ancillary data flag 00 FF FF.
    int GetPacketFromAdf(CByteArray*& out);

    // The 10-bit word of a byte: bit 8 makes bits 0-8 even, bit 9 is its inverse.
    static uint16_t AddParity(uint8_t byte);

    using CMetadataElement::Read;
    using CMetadataElement::Write;
    // The flags word and the line word.
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

protected:
    static constexpr int BaseLength = 4;

private:
    int GetPacketForm(bool withFlag, CByteArray*& out);

    uint16_t flags = 0;
    uint16_t line = 0x4009;
};

// A packet whose content is kept as received: its DID, its SDID and its
// user data words (at most 255, as the data count allows).
class CAncillaryDarkPacket : public CAncillaryPacket {
public:
    CAncillaryDarkPacket();
    CAncillaryDarkPacket(uint8_t did, uint8_t sdid);
    ~CAncillaryDarkPacket() override;

    uint8_t GetDataIdentifier() const override { return did; }
    uint8_t GetDataBlockNumber() const override { return sdid; }
    uint8_t GetDataCount() const override;
    int GetUserDataWords(CByteArray*& out) override;
    // Keeps the array itself; RESULT_ARGUMENT_OUT_OF_RANGE above 255 words.
    int SetUserDataWords(CByteArray* words) override;
    // A dark packet holds no element: RESULT_NOT_SUPPORTED.
    int SetElement(CMetadataElement* element) override;

    // The base body, DID, SDID, the 32-bit word count and the words.
    int GetLength() override;
    using CAncillaryPacket::Read;
    using CAncillaryPacket::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    uint8_t did = 0;
    uint8_t sdid = 0;
    CByteArray* userData = nullptr;
};

} // namespace Orvelle::Kiv
