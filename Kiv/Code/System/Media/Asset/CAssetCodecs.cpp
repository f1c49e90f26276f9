#include "Media/Asset/CAssetCodecs.h"

#include "CComponentInventory.h"
#include "CList.h"
#include "CValueList.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/Filter/AudioCompressors/CAudioCompressor.h"
#include "Media/Filter/AudioDecompressors/CAudioDecompressor.h"
#include "Media/CVideoProperties.h"
#include "Media/Filter/CComponentInventories.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

int CAssetCodecs::GetAudioDecompressorForProperties(const CAudioProperties* properties,
                                                    CAudioDecompressor*& decompressor) {
    ReleaseReference(decompressor);
    decompressor = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CList<CAudioDecompressor>> valid(CAudioDecompressorInventory::GetValidComponents(properties));
    if (valid == nullptr || valid->GetCount() == 0) return 0;
    decompressor = valid->Get(0);
    return 0;
}

int CAssetCodecs::GetAudioCompressorForProperties(const CAudioProperties* properties,
                                                  CAudioCompressor*& compressor) {
    ReleaseReference(compressor);
    compressor = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    // The first registered compressor that makes the format.
    const uint32_t f = properties->GetFormat();
    RObject<CList<CComponentFactory<CAudioCompressor>>> factories(
        CComponentInventory<CComponentFactory<CAudioCompressor>>::CopyFactories());
    for (int i = 0; factories != nullptr && i < factories->GetCount() && compressor == nullptr; i++) {
        RObject<CComponentFactory<CAudioCompressor>> factory(factories->Get(i));
        CAudioCompressor* instance = factory != nullptr ? factory->CreateInstance() : nullptr;
        if (instance == nullptr) continue;
        RObject<CValueList<unsigned int>> formats(instance->GetOutputFormats());
        if (formats != nullptr && formats->ContainsValue(f))
            compressor = instance;
        else
            instance->Release();
    }
    if (compressor != nullptr) return 0;
    const char code[5] = {static_cast<char>(f >> 24), static_cast<char>(f >> 16), static_cast<char>(f >> 8),
                          static_cast<char>(f), 0};
    Console::SystemLog(
        3, "CAssetCodecs::GetAudioCompressorForProperties: unable to find compressor for format '%s'\n",
        code);
    return RESULT_NOT_SUPPORTED;
}

int CAssetCodecs::GetVideoDecompressorForProperties(const CVideoProperties* properties,
                                                    CVideoDecompressor*& decompressor) {
    ReleaseReference(decompressor);
    decompressor = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CList<CVideoDecompressor>> valid(CVideoDecompressorInventory::GetValidComponents(properties));
    for (int i = 0; valid != nullptr && i < valid->GetCount() && decompressor == nullptr; i++) {
        CVideoDecompressor* candidate = valid->Get(i);
        if (candidate == nullptr) continue;
        if (candidate->SetInputProperties(properties) >= 0)
            decompressor = candidate;
        else
            candidate->Release();
    }
    return 0;
}

int CAssetCodecs::GetVideoCompressorForProperties(const CVideoProperties* properties,
                                                  CVideoCompressor*& compressor,
                                                  const CVideoProperties* source) {
    ReleaseReference(compressor);
    compressor = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    const uint32_t f = properties->GetFormat();
    RObject<CList<CComponentFactory<CVideoCompressor>>> factories(
        CComponentInventory<CComponentFactory<CVideoCompressor>>::CopyFactories());
    for (int i = 0; factories != nullptr && i < factories->GetCount() && compressor == nullptr; i++) {
        RObject<CComponentFactory<CVideoCompressor>> factory(factories->Get(i));
        CVideoCompressor* instance = factory != nullptr ? factory->CreateInstance() : nullptr;
        if (instance == nullptr) continue;
        if (source != nullptr) instance->SetInputProperties(source);
        RObject<CValueList<unsigned int>> formats(instance->GetOutputFormats());
        if (formats != nullptr && formats->ContainsValue(f))
            compressor = instance;
        else
            instance->Release();
    }
    if (compressor != nullptr) return 0;
    const char code[5] = {static_cast<char>(f >> 24), static_cast<char>(f >> 16), static_cast<char>(f >> 8),
                          static_cast<char>(f), 0};
    Console::SystemLog(
        3, "CAssetCodecs::GetVideoCompressorForProperties: unable to find compressor for format '%s'\n",
        code);
    return RESULT_NOT_SUPPORTED;
}

} // namespace Orvelle::Kiv
