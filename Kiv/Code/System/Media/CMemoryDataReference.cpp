#include "Media/CMemoryDataReference.h"

#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <mutex>

namespace Orvelle::Kiv {

namespace {

struct AccessUnitEntry {
    unsigned format;
    CMemoryDataReference::AccessUnitMaker maker;
    uint32_t extensionType;
    CMemoryDataReference::ConfigurationGetter getConfiguration;
};

// The coded formats whose samples become access units, filled in by the
// elementary-stream code when it is present.
struct AccessUnitMakers {
    std::mutex mutex;
    AccessUnitEntry entries[4] = {{FourCharCode("h264"), nullptr, 0, nullptr},
                                  {FourCharCode("h265"), nullptr, 0, nullptr},
                                  {FourCharCode("mp1v"), nullptr, 0, nullptr},
                                  {FourCharCode("mp2v"), nullptr, 0, nullptr}};

    AccessUnitEntry* Find(unsigned format) {
        for (AccessUnitEntry& entry : entries)
            if (entry.format == format) return &entry;
        return nullptr;
    }
};

AccessUnitMakers& Makers() {
    static AccessUnitMakers makers;
    return makers;
}

// The table's root of the H.264 and HEVC families may be either spelling.
unsigned AccessUnitKey(unsigned canonical) {
    if (canonical == FourCharCode("avc1")) return FourCharCode("h264");
    if (canonical == FourCharCode("hvc1")) return FourCharCode("h265");
    return canonical;
}

int MakeBuffer(CByteArray* array, CMemoryDataReference*& out) {
    out = new CBufferDataReference(array);
    return RESULT_OK;
}

} // namespace

CMemoryDataReference::CMemoryDataReference(uint32_t typeId) : CMediaSampleDataReference(typeId) {}

bool CMemoryDataReference::IsType(uint32_t type) {
    return type == FourCharCode("mdr ") || CMediaSampleDataReference::IsType(type);
}

int CMemoryDataReference::Create(const CVideoProperties* properties, CByteArray* array, int,
                                 CMemoryDataReference*& out) {
    return Create(properties, array, out);
}

int CMemoryDataReference::Create(const CVideoProperties* properties, CByteArray* array,
                                 CMemoryDataReference*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned format = properties->GetFormat();
    const unsigned canonical = VideoFormat::GetCanonicalFormat(format);

    if (canonical == FourCharCode("RGB ") || canonical == FourCharCode("YUV ")) {
        const int stride = properties->GetStride();
        if (stride >= 1) {
            out = new CPixelBufferDataReference(array, stride);
            return RESULT_OK;
        }
        return MakeBuffer(array, out);
    }

    AccessUnitEntry entry{};
    {
        AccessUnitMakers& makers = Makers();
        std::lock_guard<std::mutex> hold(makers.mutex);
        if (AccessUnitEntry* found = makers.Find(AccessUnitKey(canonical))) entry = *found;
    }
    // Without the elementary-stream code the bytes still travel, as one buffer.
    if (entry.maker == nullptr) return MakeBuffer(array, out);

    RObject<CObject> configuration;
    if (entry.format == FourCharCode("h264") || entry.format == FourCharCode("h265")) {
        RObject<CMediaPropertiesExtension> extension(
            entry.extensionType != 0 ? properties->GetExtension(entry.extensionType) : nullptr);
        if (extension == nullptr || entry.getConfiguration == nullptr) return MakeBuffer(array, out);
        configuration = entry.getConfiguration(extension);
    }
    CMemoryDataReference* made = nullptr;
    const int result = entry.maker(format, configuration, array, made);
    if (result >= 0) {
        out = made;
    } else {
        ReleaseReference(made);
    }
    return result;
}

void CMemoryDataReference::RegisterAccessUnitMaker(unsigned canonicalFormat, AccessUnitMaker maker,
                                                   uint32_t extensionType,
                                                   ConfigurationGetter getConfiguration) {
    AccessUnitMakers& makers = Makers();
    std::lock_guard<std::mutex> hold(makers.mutex);
    if (AccessUnitEntry* entry = makers.Find(AccessUnitKey(canonicalFormat))) {
        entry->maker = maker;
        entry->extensionType = extensionType;
        entry->getConfiguration = getConfiguration;
    }
}

} // namespace Orvelle::Kiv
