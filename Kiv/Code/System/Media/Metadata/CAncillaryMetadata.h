#pragma once

#include "Media/Metadata/COrderedMetadataElement.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAncillaryPacket;
class CMetadata;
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

    // Appends an ancillary packet of any kind (a reference added);
    // RESULT_NOT_SUPPORTED for other elements.
    int AddElement(CMetadataElement* element) override;
    // True when that very packet was in the list and is gone from it.
    bool RemoveElement(CMetadataElement* element) override;
    // A new list holding the packets (the caller's).
    CList<CMetadataElement>* GetElements() override;

    // Appends a new packet carrying the element: 'afd ' (in an AFD and bar
    // packet), 'c618' or 'c628'. A 'c708' element needs the frame rate, which
    // is not known here: RESULT_NULL_POINTER. Others: RESULT_NOT_SUPPORTED.
    int Insert(CMetadataElement* element) override;
    // The first element of the type that a packet carries: 'c608' is the
    // field-1 pair, 'afd ' comes out of AFD and bar data and 'c708' out of
    // a caption distribution packet. Out stays null when none carries it.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    // Writes the packets into a ProRes or DNxHD frame, replacing those there;
    // RESULT_NOT_IMPLEMENTED for other formats.
    int Attach(CMediaProperties* properties, CMediaSample* sample) override;
    using CMetadataElement::Detach;
    // Adds the packets of a ProRes or DNxHD frame to the collection as one
    // element; nothing when the frame has none.
    static int Detach(CMediaProperties* properties, CMediaSample* sample, CMetadata* metadata);

    // Where the ancillary area of a ProRes frame starts (behind the
    // pictures). 1 when the frame flags say it holds no ancillary data, else
    // 0; RESULT_TYPE_MISMATCH when the bytes are not a ProRes frame.
    static int SeekToProResAncillaryDataPos(const unsigned char* frame, int length, int& position);
    // The packets of a frame in a new element (null when none).
    static int DetachProRes(const unsigned char* frame, int length, CAncillaryMetadata*& out);
    static int DetachDNxHD(const unsigned char* frame, int length, CAncillaryMetadata*& out);
    // The sample must hold a buffer reference: the frame grows to fit.
    int AttachProRes(CMediaSample* sample);
    // In place, in the area that ends at byte 355 (at most 255 bytes of
    // packets): RESULT_ARGUMENT_OUT_OF_RANGE when they do not fit, nothing written.
    int AttachDNxHD(CMediaSample* sample);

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
    // Its place, identifiers, user data words (the caller's) and checksum word.
    int GetCurrentPacket(int& line, int& code, uint8_t& did, uint8_t& sdid, uint8_t& dc,
                         CByteArray*& userData, uint16_t& checksum);
    // The same with the field flags: whether the packet belongs to one field, and whether that is field 1.
    int GetCurrentPacket(int& line, bool& field, bool& field1, int& code, uint8_t& did, uint8_t& sdid,
                         uint8_t& dc, CByteArray*& userData, uint16_t& checksum);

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
