#pragma once

#include "Media/Metadata/CMetadataElement.h"

namespace Orvelle::Kiv {

class CAfdMetadata;
class CBarMetadata;

// AFD and bar data together ('afdb') in the eight-byte payload of the AFD
// and bar ancillary packet: the AFD byte, two zero bytes and the bar data
// (its flags and one pair of values; five zero bytes without a bar element).
// Holds one AFD and one bar element, either of which may be taken away.
class CAfdBarMetadata : public CMetadataElement {
public:
    // With a new empty AFD and bar element.
    CAfdBarMetadata();
    ~CAfdBarMetadata() override;

    // With a reference; null when there is none.
    CAfdMetadata* GetAfd() const;
    CBarMetadata* GetBar() const;

    // The AFD element then the bar element, as far as present (a new list, the caller's).
    CList<CMetadataElement>* GetElements() override;
    // An 'afd ' or 'bar ' element takes the place of the one held;
    // RESULT_NOT_SUPPORTED for other kinds.
    int AddElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override;
    // Lets go of the AFD or bar element (whichever kind the argument is).
    bool RemoveElement(CMetadataElement* element) override;
    // The AFD or bar element held (null when gone); out untouched for other kinds. Always 0.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    int GetLength() override { return 8; }
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    // New AFD and bar elements read from the payload.
    int Read(CBinaryReader* reader, int count) override;
    // RESULT_UNEXPECTED without an AFD element. A bar element flagging both
    // pairs writes its top and bottom pair only, the form holding one pair.
    int Write(CBinaryWriter* writer) override;

private:
    CAfdMetadata* afd;
    CBarMetadata* bar;
};

} // namespace Orvelle::Kiv
