#include "Media/Filter/AudioDecompressors/AacChannelLayout.h"

#include "Media/CAudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"

namespace Orvelle::Kiv {

int AacChannelLabels(int configuration, int labels[8]) {
    static const int table[8][8] = {{},
                                    {3},
                                    {1, 2},
                                    {3, 1, 2},
                                    {3, 1, 2, 9},
                                    {3, 1, 2, 5, 6},
                                    {3, 1, 2, 5, 6, 4},
                                    {3, 1, 2, 7, 8, 5, 6, 4}};
    static const int counts[8] = {0, 1, 2, 3, 4, 5, 6, 8};
    if (configuration < 1 || configuration > 7) return 0;
    for (int i = 0; i < counts[configuration]; ++i)
        labels[i] = table[configuration][i];
    return counts[configuration];
}

int AacAnnouncedConfiguration(const CMpeg4AudioSpecificConfigData* config, bool psOnly) {
    if (config == nullptr) return 0;
    const int extension = config->GetExtensionObjectType();
    const bool parametric = extension == CMpeg4AudioSpecificConfigData::ObjectTypePs ||
                            (!psOnly && extension == CMpeg4AudioSpecificConfigData::ObjectTypeSbr);
    int labels[8];
    const int channels = AacChannelLabels(config->GetChannelConfiguration(), labels);
    if (parametric && channels < 3) return 2;
    return config->GetChannelConfiguration();
}

CMpeg4AudioSpecificConfigData* AacConfigOf(const CAudioProperties* properties) {
    if (properties == nullptr) return nullptr;
    CMpeg4AudioProperties* extension = properties->GetExtension<CMpeg4AudioProperties>();
    if (extension == nullptr) return nullptr;
    CMpeg4AudioSpecificConfig* config = extension->GetAudioSpecificConfig();
    extension->Release();
    CMpeg4AudioSpecificConfigData* data = dynamic_cast<CMpeg4AudioSpecificConfigData*>(config);
    if (data == nullptr) ReleaseReference(config);
    return data;
}

int SetAacChannelLayout(CAudioProperties* properties, int configuration) {
    int labels[8];
    const int count = AacChannelLabels(configuration, labels);
    if (count == 0) return 0;
    int result = properties->SetChannels(count);
    for (int i = 0; result >= 0 && i < count; ++i)
        result = properties->SetChannelLabel(i, labels[i]);
    return result;
}

} // namespace Orvelle::Kiv
