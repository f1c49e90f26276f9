#pragma once

#include "Media/Filter/AudioConverters/CAudioConverter.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CIppsResamplingApi;

// Changes the sample rate of interleaved 16-bit or float PCM by polyphase
// resampling at the fixed ratio of the two rates. The target rate is the
// component's "sample_rate" property, set before the output format.
class CSampleRateConverter : public CAudioConverter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("asrc");
    static constexpr const char* ComponentName = "Audio Sample Rate Converter";

    CSampleRateConverter();
    ~CSampleRateConverter() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    void Flush() override;
    int CoreBegin() override;
    int CoreEnd() override;
    int CoreWriteSample(CAudioSample* sample) override;
    void Drain() override;
    int CreateOutputProperties(unsigned int format, CAudioProperties*& out) const override;

    int64_t GetInputFramesConsumed() const { return inputFramesConsumed; }
    int64_t GetOutputFramesProduced() const { return outputFramesProduced; }

private:
    int QueueResampled();

    CIppsResamplingApi* resampler = nullptr;
    int64_t inputFramesConsumed = 0;
    int64_t outputFramesProduced = 0;
};

} // namespace Orvelle::Kiv
