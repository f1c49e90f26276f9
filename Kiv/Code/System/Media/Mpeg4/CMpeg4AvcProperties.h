#pragma once

#include "Media/Mpeg4/CMpeg4RecordProperties.h"

namespace Orvelle::Kiv {

class CByteArray;
class CMpeg4AvcAccessUnit;
class CMpeg4AvcDecoderConfiguration;
class CMpeg4AvcPpsNalUnit;
class CMpeg4AvcSpsNalUnit;

// The H.264 extension of video properties: the avcC record and the parsed
// parameter sets, shared with whoever else holds them.
class CMpeg4AvcProperties : public CMpeg4RecordProperties<CMpeg4AvcDecoderConfiguration> {
public:
    static constexpr uint32_t TypeId = FourCharCode("h264");

    CMpeg4AvcProperties(CMpeg4AvcDecoderConfiguration* configuration, CMpeg4AvcSpsNalUnit* sps,
                        CMpeg4AvcPpsNalUnit* pps);
    ~CMpeg4AvcProperties() override;

    // From avcC bytes, from a record (its first SPS and PPS parsed), or from
    // the SPS and PPS an access unit carries. out is written only on success.
    static int Create(CByteArray* bytes, CMpeg4AvcProperties*& out);
    static int Create(CMpeg4AvcDecoderConfiguration* configuration, CMpeg4AvcProperties*& out);
    static int Create(CMpeg4AvcAccessUnit* unit, CMpeg4AvcProperties*& out);

    // Fills this object's members from the access unit's parameter sets.
    int Read(CMpeg4AvcAccessUnit* unit);
    // Replaces the unit's NAL units by the SPS and PPS written anew.
    int Write(CMpeg4AvcAccessUnit* unit);

    // Each with a reference for the caller, or null.
    CMpeg4AvcSpsNalUnit* GetSequenceParameterSet() const;
    CMpeg4AvcPpsNalUnit* GetPictureParameterSet() const;

private:
    int Fill(CMpeg4AvcAccessUnit* unit, const char* operation);

    CMpeg4AvcSpsNalUnit* sps;
    CMpeg4AvcPpsNalUnit* pps;
};

} // namespace Orvelle::Kiv
