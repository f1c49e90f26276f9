#include "KivcoreCreate.h"

#include "CByteArray.h"
#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/CreateDataReference.h"
#include "Media/Filter/AudioCompressors/CAudioCompressor.h"
#include "Media/Filter/AudioConverters/CAudioConverter.h"
#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "Media/Filter/VideoConverters/CVideoConverter.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfig.h"

namespace Orvelle::Kiv {

namespace {

// The object is made before the handle is touched, so a construction that
// throws leaves the handle as it was; no exception leaves the library.
template <typename T, typename Make> void Replace(RObject<T>& handle, Make make) noexcept {
    T* made = nullptr;
    try {
        made = make();
    } catch (...) {
        return;
    }
    handle = made;
}

template <typename T> T* MakeFromRegistry(uint32_t id) {
    return CComponentInventory<CComponentFactory<T>>::CreateInstance(id);
}

} // namespace

void CreateVideoSample(RObject<CVideoSample>& sample, int pictureType, int duration, int compositionOffset) {
    Replace(sample, [&] { return new CVideoSample(pictureType, duration, compositionOffset); });
}

void CreateAudioSample(RObject<CAudioSample>& sample, int packets, int frames) {
    Replace(sample, [&] { return new CAudioSample(packets, frames); });
}

void CreateVideoProperties(RObject<CVideoProperties>& properties) {
    CreateVideoProperties(properties, nullptr);
}

void CreateVideoProperties(RObject<CVideoProperties>& properties, const CVideoProperties* source) {
    Replace(properties, [&] { return new CVideoProperties(source); });
}

void CreateAudioProperties(RObject<CAudioProperties>& properties) {
    CreateAudioProperties(properties, nullptr);
}

void CreateAudioProperties(RObject<CAudioProperties>& properties, const CAudioProperties* source) {
    Replace(properties, [&] { return new CAudioProperties(source); });
}

void CreateMpeg4AudioSpecificConfig(RObject<CMpeg4AudioSpecificConfig>& config) {
    Replace(config, [] { return new CMpeg4AudioSpecificConfig(); });
}

void CreateVideoDataReference(RObject<CPixelBufferDataReference>& reference, const RObject<CByteArray>& array,
                              int bytesPerRow) {
    Replace(reference, [&] { return new CPixelBufferDataReference(array.ObjectPointer(), bytesPerRow); });
}

void CreateAudioDataReference(RObject<CBufferDataReference>& reference, const RObject<CByteArray>& array) {
    Replace(reference, [&] { return new CBufferDataReference(array.ObjectPointer()); });
}

void CreateLockedDataReference(RObject<CLockedDataReference>& locked, CMediaSampleDataReference* reference) {
    // The media model's own creation function fills the handle only once the
    // object is made.
    try {
        CreateLockedDataReference(reference, locked);
    } catch (...) {
    }
}

void CreateByteArray(RObject<CByteArray>& array, int length, void* data) {
    Replace(array, [&] { return new CByteArray(length, static_cast<unsigned char*>(data), nullptr); });
}

void CreateByteArrayCopyData(RObject<CByteArray>& array, int length, const void* data) {
    Replace(array, [&] { return new CByteArray(static_cast<const unsigned char*>(data), length); });
}

void CreateStringFromCString(RObject<CString>& string, const char* text) {
    Replace(string, [&] { return new CString(text); });
}

void CreateVideoConverter(RObject<CVideoConverter>& converter, uint32_t id) {
    Replace(converter, [&] { return MakeFromRegistry<CVideoConverter>(id); });
}

void CreateAudioConverter(RObject<CAudioConverter>& converter, uint32_t id) {
    Replace(converter, [&] { return MakeFromRegistry<CAudioConverter>(id); });
}

void CreateAudioCompressor(RObject<CAudioCompressor>& compressor, uint32_t id) {
    Replace(compressor, [&] { return MakeFromRegistry<CAudioCompressor>(id); });
}

void CreateVideoCompressor(RObject<CVideoCompressor>& compressor, uint32_t id) {
    Replace(compressor, [&] { return MakeFromRegistry<CVideoCompressor>(id); });
}

} // namespace Orvelle::Kiv
