#pragma once

#include "Media/Metadata/COrderedMetadataElement.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CC708Caption;
class CMetadataDeformatter;
template <typename T> class CList;

// The cc_data block of one picture ('c708'): a header byte (bit 7 always 1
// when written, bit 6 process_cc_data_flag, bit 5 additional_data_flag,
// always 0 when written, bits 4-0 cc_count) and its triplets, shared by
// reference. Body: the header, an em_data byte (FF), the triplets. A block
// holds at most 31 triplets.
class CC708Metadata : public COrderedMetadataElement {
public:
    static constexpr int MaxCaptions = 31;

    CC708Metadata();
    ~CC708Metadata() override;

    uint8_t GetHeader() const { return header; }
    // Appends a triplet (a reference added); the header becomes C0 | count.
    // RESULT_ARRAY_FULL when the block already holds 31, nothing added.
    int AddCaption(CC708Caption* caption);
    // Empties the list; the header stays.
    void ClearCaptions();
    int GetCaptionCount() const;
    // With a reference for the caller; null outside the list.
    CC708Caption* GetCaption(int index) const;

    // Triplets that fill one frame at the rate; 0 for a rate without a count.
    static int GetCaptionCount(double frameRate);
    // Appends padding triplets of the DTVCC data kind up to the frame's count.
    int PadToFrameRate(double frameRate);

    int GetLength() override;
    using COrderedMetadataElement::Read;
    using COrderedMetadataElement::Write;
    // The header, one skipped byte, then header & 0x1F triplets (the list
    // emptied first).
    int Read(CBinaryReader* reader, int count) override;
    // Rewrites the header as (header & 0x5F) | 0x80 and keeps it, then writes.
    int Write(CBinaryWriter* writer) override;

    // Folds another block in: the CEA-608 pairs of a side without DTVCC data
    // give way to the other side's when only that side carries DTVCC data.
    int Merge(CMetadataElement* other) override;

    static int AddDeformatterActions(CMetadataDeformatter* deformatter);

private:
    uint8_t header = 0x80;
    CList<CC708Caption>* captions;
};

} // namespace Orvelle::Kiv
