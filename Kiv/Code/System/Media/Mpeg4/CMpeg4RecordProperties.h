#pragma once

#include "Media/CDecoderSpecificProperties.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

class CByteArray;

// Decoder-specific properties built around one decoder configuration record
// ('avcC', 'hvcC'): the record, shared with whoever else holds it, and the
// picture order. The codec classes add their parsed parameter sets.
// Instantiated in the .cpp for the records there are.
template <typename Record> class CMpeg4RecordProperties : public CDecoderSpecificProperties {
public:
    ~CMpeg4RecordProperties() override;

    // With a reference for the caller, or null.
    Record* GetDecoderConfiguration() const;
    int GetPictureOrder() const { return pictureOrder; }
    void SetPictureOrder(int value) { pictureOrder = value; }

    // The record's bytes.
    int GetDecoderSpecificInfo(CByteArray*& out) override;

protected:
    CMpeg4RecordProperties(uint32_t typeId, Record* configuration);

    // Holds value (a reference added) in place of what member held.
    template <typename T> static void Replace(T*& member, T* value) {
        T* previous = member;
        member = AddReference(value);
        ReleaseReference(previous);
    }

    Record* configuration;

private:
    int pictureOrder = 0;
};

} // namespace Orvelle::Kiv
