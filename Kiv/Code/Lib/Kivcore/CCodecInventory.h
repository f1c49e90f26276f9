#pragma once

#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "CList.h"
#include "CObject.h"
#include "Media/CAudioProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Filter/AudioCompressors/CAudioCompressor.h"
#include "Media/Filter/AudioDecompressors/CAudioDecompressor.h"
#include "Media/Filter/CMetadataConverter.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

// Finds the registered codecs that can handle given media properties and
// makes one. It keeps no state: every query is static and works on the
// process-wide inventories, so callers may hold a null CCodecInventory pointer.
class CCodecInventory : public CObject {
public:
    CCodecInventory() : CObject(0, nullptr) {}

    using VideoCompressorFactory = CComponentFactory<CVideoCompressor>;
    using VideoDecompressorFactory = CComponentFactory<CVideoDecompressor>;
    using AudioCompressorFactory = CComponentFactory<CAudioCompressor>;
    using AudioDecompressorFactory = CComponentFactory<CAudioDecompressor>;
    using MetadataConverterFactory = CComponentFactory<CMetadataConverter>;

    // The kind's registered factory list itself, with a reference for the caller.
    static CList<VideoCompressorFactory>* GetVideoCompressors();
    static CList<VideoDecompressorFactory>* GetVideoDecompressors();
    static CList<AudioCompressorFactory>* GetAudioCompressors();
    static CList<AudioDecompressorFactory>* GetAudioDecompressors();
    static CList<MetadataConverterFactory>* GetMetadataConverters();

    // New lists of the qualifying factories in registration order; null
    // properties give an empty list.
    static CList<VideoDecompressorFactory>*
    GetVideoDecompressorsForProperties(const CVideoProperties* properties);
    static CList<AudioDecompressorFactory>*
    GetAudioDecompressorsForProperties(const CAudioProperties* properties);
    static CList<VideoCompressorFactory>*
    GetVideoCompressorsForProperties(const CVideoProperties* properties);
    static CList<AudioCompressorFactory>*
    GetAudioCompressorsForProperties(const CAudioProperties* properties);
    static CList<MetadataConverterFactory>*
    GetMetadataConvertersForProperties(const CVideoProperties* properties);

    // Decompressor picks answer 0 also when nothing was found (handle empty).
    static int GetVideoDecompressorForProperties(const CVideoProperties* properties,
                                                 RObject<CVideoDecompressor>& decompressor);
    static int GetAudioDecompressorForProperties(const CAudioProperties* properties,
                                                 RObject<CAudioDecompressor>& decompressor);
    // Compressor and converter picks answer RESULT_NOT_SUPPORTED when none is found.
    static int GetVideoCompressorForProperties(const CVideoProperties* properties,
                                               RObject<CVideoCompressor>& compressor);
    static int GetAudioCompressorForProperties(const CAudioProperties* properties,
                                               RObject<CAudioCompressor>& compressor);
    static int GetMetadataConverter(const CVideoProperties* properties, uint32_t id,
                                    RObject<CMetadataConverter>& converter);
    // By id alone; the properties are not read. The handle ends empty for an unknown id.
    static int GetVideoDecompressorForCodecID(uint32_t id, const CVideoProperties* properties,
                                              RObject<CVideoDecompressor>& decompressor);

    // Fixed tables of which component ids take which canonical formats.
    static bool CanDecompressVideoOfFormat(uint32_t id, uint32_t format);
    static bool CanDecompressAudioOfFormat(uint32_t id, uint32_t format);
    static bool CanCompressVideoOfFormat(uint32_t id, uint32_t format);
    static bool CanCompressAudioOfFormat(uint32_t id, uint32_t format);

    // True when the factory makes an instance that judges the properties usable.
    template <typename Factory, typename Properties>
    static bool ValidateFactory(Factory* factory, const Properties* properties) {
        if (factory == nullptr) return false;
        auto* instance = factory->CreateInstance();
        if (instance == nullptr) return false;
        const bool accepted = instance->Evaluate(properties) != 0;
        instance->Release();
        return accepted;
    }
};

} // namespace Orvelle::Kiv
