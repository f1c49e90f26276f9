#pragma once

#include "Media/Mpeg4/CMpeg4RecordProperties.h"

namespace Orvelle::Kiv {

class CByteArray;
class CMpegHevcAccessUnit;
class CMpegHevcDecoderConfiguration;
class CMpegHevcPpsNalUnit;
class CMpegHevcSpsNalUnit;
class CMpegHevcVpsNalUnit;

// The H.265 extension of video properties: the hvcC record and the parsed
// parameter sets, shared with whoever else holds them.
class CMpegHevcProperties : public CMpeg4RecordProperties<CMpegHevcDecoderConfiguration> {
public:
    static constexpr uint32_t TypeId = FourCharCode("h265");

    CMpegHevcProperties();
    CMpegHevcProperties(CMpegHevcDecoderConfiguration* configuration, CMpegHevcVpsNalUnit* vps,
                        CMpegHevcSpsNalUnit* sps, CMpegHevcPpsNalUnit* pps);
    ~CMpegHevcProperties() override;

    // From hvcC bytes, from a record (its first VPS, SPS and PPS parsed), or
    // from the parameter sets an access unit carries. out is written only on success.
    static int Create(CByteArray* bytes, CMpegHevcProperties*& out);
    static int Create(CMpegHevcDecoderConfiguration* configuration, CMpegHevcProperties*& out);
    static int Create(CMpegHevcAccessUnit* unit, CMpegHevcProperties*& out);

    // Fills this object's members from the access unit's parameter sets.
    int Read(CMpegHevcAccessUnit* unit);
    // Replaces the unit's NAL units by the parameter sets written anew.
    int Write(CMpegHevcAccessUnit* unit);

    // Each with a reference for the caller, or null.
    CMpegHevcVpsNalUnit* GetVideoParameterSet() const;
    CMpegHevcSpsNalUnit* GetSequenceParameterSet() const;
    CMpegHevcPpsNalUnit* GetPictureParameterSet() const;

private:
    int Fill(CMpegHevcAccessUnit* unit, const char* operation);

    CMpegHevcVpsNalUnit* vps = nullptr;
    CMpegHevcSpsNalUnit* sps = nullptr;
    CMpegHevcPpsNalUnit* pps = nullptr;
};

} // namespace Orvelle::Kiv
