#pragma once

#include "Media/Metadata/CSeiMetadata.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAncillaryMetadata;
class CTimeCodeMetadata;

// Unregistered user data of AVC-Intra streams: one UUID, then a four-character
// indicator that tells the kinds apart.
class CAvcIntraUserData : public CUuidUserData {
public:
    explicit CAvcIntraUserData(uint32_t typeId) : CUuidUserData(typeId) {}
};

// The 512-byte 'UMID' block ('avc1'): the frame's time code and user bits, kept
// as an 'ltc ' time code.
class CAvcIntraUmidUserData : public CAvcIntraUserData {
public:
    static constexpr int PayloadLength = 512;

    CAvcIntraUmidUserData();
    ~CAvcIntraUmidUserData() override;

    CMetadataElement* GetElement() override;
    // An 'ltc ' time code replaces the held one; others: RESULT_NOT_IMPLEMENTED.
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override;
    // The held time code for its own type id; RESULT_NOT_SUPPORTED for others.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    // Stored form: the time code's type id, its length, its body.
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    using CSeiMetadata::Attach;
    using CSeiMetadata::Detach;
    // Replaces the unit's 'UMID' messages with this one; nothing for video
    // other than AVC-Intra.
    int Attach(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit) override;
    // RESULT_UNEXPECTED when the time code or user-bit blocks lack their tags;
    // a time code read before the user bits fail stays.
    int Detach(CVideoProperties* properties, CMpeg4AvcSeiMessage* message) override;

    // The whole message payload for the held time code.
    void WritePayload(unsigned char (&payload)[PayloadLength]) const;

private:
    CTimeCodeMetadata* timeCode;
};

// The frame's vertical ancillary packets in a 'VANC' message ('avc2'), kept
// as an 'anc ' element.
class CAvcIntraVancUserData : public CAvcIntraUserData {
public:
    CAvcIntraVancUserData();
    ~CAvcIntraVancUserData() override;

    CMetadataElement* GetElement() override;
    // An 'anc ' element replaces the held one; others: RESULT_NOT_SUPPORTED.
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override;
    // The held element for its own type id, else what the packets carry.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    // Stored form: the packets' type id, length and body.
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    using CSeiMetadata::Attach;
    using CSeiMetadata::Detach;
    // Replaces the unit's 'VANC' messages with one holding every packet;
    // nothing for video other than AVC-Intra.
    int Attach(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit) override;
    // Appends the packets of the message; those read before a failure stay.
    int Detach(CVideoProperties* properties, CMpeg4AvcSeiMessage* message) override;

    // The whole message payload (the caller's reference).
    int WritePayload(CByteArray*& out);

private:
    CAncillaryMetadata* ancillary;
};

} // namespace Orvelle::Kiv
