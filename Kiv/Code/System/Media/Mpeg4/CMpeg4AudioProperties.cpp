#include "Media/Mpeg4/CMpeg4AudioProperties.h"

#include "CByteArray.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

int CMpeg4AudioProperties::Create(CByteArray* bytes, CMpeg4AudioProperties*& out) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg4AudioSpecificConfig> read(new CMpeg4AudioSpecificConfig());
    const int result = read->Read(bytes);
    if (result < 0) return result;
    out = new CMpeg4AudioProperties(read.ObjectPointer());
    return RESULT_OK;
}

int CMpeg4AudioProperties::GetChannelCount() const {
    if (config == nullptr) return 0;
    int type = config->GetAudioObjectType();
    if (type == 1 || type == 2) type = config->GetExtensionAudioObjectType();
    if (type == 29) return 2;
    if (type == 5 && config->GetChannelCount() == 1) return 2;
    return config->GetChannelCount();
}

int CMpeg4AudioProperties::GetSamplingFrequency() const {
    if (config == nullptr) return 0;
    const int type = config->GetAudioObjectType();
    const int extension = config->GetExtensionAudioObjectType();
    if ((type == 1 || type == 2) && (extension == 5 || extension == 29))
        return config->GetExtensionSamplingFrequency();
    return config->GetSamplingFrequency();
}

int CMpeg4AudioProperties::GetDecoderSpecificInfo(CByteArray*& out) {
    if (config == nullptr) return RESULT_NULL_POINTER;
    // A configuration read from bytes gives them back as they were: its
    // written form cannot hold every configuration (explicit frequencies).
    if (auto* data = dynamic_cast<CMpeg4AudioSpecificConfigData*>(config); data != nullptr) {
        const auto& kept = data->GetBytes();
        if (!kept.empty()) {
            out = new CByteArray(kept.data(), static_cast<int>(kept.size()));
            return RESULT_OK;
        }
    }
    int length = 0;
    int result = config->GetLength(&length);
    if (result < 0) return result;
    RObject<CByteArray> bytes(new CByteArray(nullptr, length));
    if ((result = config->Write(bytes.ObjectPointer())) < 0) return result;
    out = bytes.SafeAcquire();
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
