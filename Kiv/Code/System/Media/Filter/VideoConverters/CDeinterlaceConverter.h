#pragma once

#include "Media/Filter/VideoConverters/CVideoConverter.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

// Turns interlaced planar 4:2:2 ('I422') frames into progressive ones, by a
// median-threshold filter on the frame alone (mode 0) or by motion-adaptive
// filtering over the last four frames (mode 1, the first three frames of a run
// median-filtered). One output per input, carrying the input's metadata.
class CDeinterlaceConverter : public CVideoConverter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("vdic");
    static constexpr const char* ComponentName = "Video Deinterlace Converter";

    CDeinterlaceConverter();
    ~CDeinterlaceConverter() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int CoreBegin() override;
    int CoreEnd() override;
    int CreateOutputProperties(unsigned int format, CVideoProperties*& out) const override;
    using CVideoConverter::Convert;
    int Convert(CVideoSample* input, int flags, CVideoSample*& output, int& unused1, int& unused2) override;

private:
    int NewOutput(CVideoSample* input, CVideoSample*& out);
    int Median(CVideoSample* input, CVideoSample*& out);
    int MotionAdaptive(CVideoSample*& out);

    RObject<CVideoSample> ring[4];
    int32_t mode = 0;
    int32_t counter = 0;
};

} // namespace Orvelle::Kiv
