#pragma once

#include "Media/CMetadata.h"

namespace Orvelle::Kiv {

// The metadata of an interlaced frame ('mint'): the frame's own collection
// plus one collection per field.
class CInterlacedMetadata : public CMetadata {
public:
    CInterlacedMetadata();
    // The field collections with references added (either may be null).
    CInterlacedMetadata(CMetadata* field1, CMetadata* field2);
    ~CInterlacedMetadata() override;

    // With a reference for the caller, or null.
    CMetadata* GetField1() const;
    CMetadata* GetField2() const;
    int SetField1(CMetadata* field);
    int SetField2(CMetadata* field);

    // The frame's elements as in the base; from another interlaced collection
    // each field is merged into this one's field too (made when missing).
    int Merge(CMetadata* other) override;
    // Replaces the frame's elements by those of field 1 and then field 2,
    // added one by one so that elements of one type merge.
    int MergeFields();

private:
    CMetadata* field1 = nullptr;
    CMetadata* field2 = nullptr;
};

} // namespace Orvelle::Kiv
