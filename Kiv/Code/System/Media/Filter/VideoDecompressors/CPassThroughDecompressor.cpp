#include "Media/Filter/VideoDecompressors/CPassThroughDecompressor.h"

#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "CValueList.h"
#include "Media/CVideoProperties.h"
#include "Media/Video/VideoFormat.h"

namespace Orvelle::Kiv {

bool CPassThroughDecompressor::addedToInventory = false;

namespace {

const uint32_t PassedFormats[] = {
    FourCharCode("r4fl"),
    FourCharCode("y416"),
    FourCharCode("L64A"),
    FourCharCode("b64a"),
    FourCharCode("A46L"),
    FourCharCode("v216"),
    FourCharCode("I444"),
    FourCharCode("YV24"),
    FourCharCode("v308"),
    FourCharCode("24BG"),
    24,
    FourCharCode("BGRA"),
    FourCharCode("RGBA"),
    FourCharCode("24BR"),
    FourCharCode("24RR"),
    FourCharCode("32BR"),
    FourCharCode("32RR"),
    32,
    FourCharCode("v210"),
    FourCharCode("UYVY"),
    FourCharCode("YUYV"),
    FourCharCode("I422"),
    FourCharCode("YV16"),
    FourCharCode("I411"),
    FourCharCode("Y41B"),
    FourCharCode("I420"),
    FourCharCode("YV12"),
    FourCharCode("NV12"),
    FourCharCode("NV21"),
};

} // namespace

CValueList<unsigned int>* CPassThroughDecompressor::GetInputFormats() const {
    auto* formats = NewFilterObject<CValueList<unsigned int>>();
    if (formats == nullptr) return nullptr;
    for (const uint32_t format : PassedFormats)
        formats->AddValue(format);
    return formats;
}

CValueList<unsigned int>* CPassThroughDecompressor::GetOutputFormats() const {
    auto* formats = NewFilterObject<CValueList<unsigned int>>();
    if (formats != nullptr && inputProperties != nullptr) formats->AddValue(inputProperties->GetFormat());
    return formats;
}

int CPassThroughDecompressor::Evaluate(const CVideoProperties* properties) const {
    if (properties == nullptr) return 0;
    const uint32_t format = properties->GetFormat();
    const uint32_t canonical = VideoFormat::GetCanonicalFormat(format);
    for (const uint32_t passed : PassedFormats)
        if (passed == format || passed == canonical) return 128;
    return 0;
}

int CPassThroughDecompressor::Decompress(CVideoSample* input, CVideoSample*& output) {
    ReleaseReference(output);
    output = AddReference(input);
    return output != nullptr ? 0 : 1;
}

namespace {

// Registered while the library loads, so it is the first video decompressor
// of every process, ahead of anything a program registers.
const bool passThroughRegistered = [] {
    using Inventory = CComponentInventory<CComponentFactory<CVideoDecompressor>>;
    const int result =
        Inventory::AddComponent<CPassThroughDecompressor>(CPassThroughDecompressor::ComponentName);
    CPassThroughDecompressor::addedToInventory = result >= 0;
    return CPassThroughDecompressor::addedToInventory;
}();

} // namespace

} // namespace Orvelle::Kiv
