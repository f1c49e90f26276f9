#pragma once

#include "Media/Metadata/COrderedMetadataElement.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAncillaryPacket;
template <typename T> class CList;

// The ancillary data packets of one video frame ('anc '), in the order they
// were added, each with its line. Always a display-order element. The body
// is the packets as consecutive records (type id, length, packet body).
// The packet cursor is the list's own, so one walk at a time.
class CAncillaryMetadata : public COrderedMetadataElement {
public:
    CAncillaryMetadata();
    ~CAncillaryMetadata() override;

    bool IsDisplayOrder() const override { return true; }

    // Makes the packet that (DID, SDID) selects and appends it on the line
    // with the line-type code. RESULT_ARGUMENT_OUT_OF_RANGE for a line above
    // 16383 or a code above 3; nothing is added on failure.
    int AddPacket(int line, int code, uint8_t did, uint8_t sdid, uint8_t dc, CByteArray* userData,
                  uint16_t checksum);
    // The packet from its DID form.
    int AddPacket(int line, int code, CByteArray* didForm);
    // The packet from its form behind the ancillary data flag (00 FF FF):
    // RESULT_UNEXPECTED without the flag.
    int AddAdfPacket(int line, int code, CByteArray* adfForm);
    // Appends a packet (a reference added).
    int AddPacket(CAncillaryPacket* packet);

    int GetPacketCount() const;
    void ClearPackets();

    void ResetPackets();
    // False after the last packet.
    bool MoveNextPacket();
    // The packet under the cursor with a reference; RESULT_NULL_POINTER when
    // the cursor is on none.
    int GetCurrentPacket(CAncillaryPacket*& out);
    // Its line, line-type code and form behind the ancillary data flag (the caller's reference).
    int GetCurrentAdfPacket(int& line, int& code, CByteArray*& packet);

    int GetLength() override;
    using COrderedMetadataElement::Read;
    using COrderedMetadataElement::Write;
    // Empties the list, then reads count bytes of packet records; a record
    // of a kind without a packet class is RESULT_NOT_SUPPORTED. Packets read
    // before a failure stay.
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    int Append(int line, int code, CAncillaryPacket* packet);

    CList<CAncillaryPacket>* packets;
};

} // namespace Orvelle::Kiv
