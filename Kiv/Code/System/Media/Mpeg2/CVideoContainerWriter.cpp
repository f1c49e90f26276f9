#include "Media/Mpeg2/CVideoContainerWriter.h"

#include "CStream.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Video/VideoFormat.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool rawVideoWritersAdded[] = {
    ComponentCatalogue::AddClass<CContainerWriter, CMpeg1VideoContainerWriter>(
        ComponentKind::ContainerWriter),
    ComponentCatalogue::AddClass<CContainerWriter, CMpeg2VideoContainerWriter>(
        ComponentKind::ContainerWriter),
    ComponentCatalogue::AddClass<CContainerWriter, CMpeg4AvcContainerWriter>(ComponentKind::ContainerWriter),
    ComponentCatalogue::AddClass<CContainerWriter, CMpegHevcContainerWriter>(ComponentKind::ContainerWriter),
    ComponentCatalogue::AddClass<CContainerWriter, CYuvContainerWriter>(ComponentKind::ContainerWriter),
};

// What a bare file can hold: elementary streams and planar pictures.
constexpr uint32_t kRawVideoFormats[] = {
    FourCharCode("I411"), FourCharCode("I420"), FourCharCode("I422"), FourCharCode("I444"),
    FourCharCode("J420"), FourCharCode("Y41B"), FourCharCode("YUV "), FourCharCode("YV12"),
    FourCharCode("YV16"), FourCharCode("YV24"), FourCharCode("avc1"), FourCharCode("h264"),
    FourCharCode("h265"), FourCharCode("hvc1"), FourCharCode("mp1v"), FourCharCode("mp2v"),
};

} // namespace

CVideoContainerWriter::CVideoContainerWriter(uint32_t format) : CContainerWriter(format) {}

CVideoContainerWriter::~CVideoContainerWriter() {
    EndIndex();
    ReleaseReference(properties);
}

int CVideoContainerWriter::GetVideoMediaCount() {
    return properties != nullptr ? 1 : 0;
}

CVideoProperties* CVideoContainerWriter::GetVideoProperties(int index) {
    return index == 0 ? AddReference(properties) : nullptr;
}

bool CVideoContainerWriter::IsVideoReady(int index) {
    return index == 0 && properties != nullptr;
}

bool CVideoContainerWriter::WaitForMedia(int) {
    return true;
}

const char* CVideoContainerWriter::GetDefaultExtension() {
    return "raw";
}

int CVideoContainerWriter::AddVideoMedia(CVideoProperties* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    if (properties != nullptr) return RESULT_ARRAY_FULL;
    properties = AddReference(value);
    return 0;
}

int CVideoContainerWriter::BeginIndex() {
    // Without media there is no format to check.
    if (properties == nullptr) return RESULT_BAD_ORDER_ERROR;
    if (stream != nullptr) return RESULT_BAD_ORDER_ERROR;
    const int result = OpenStream(stream);
    if (result < 0) return result;
    uint32_t format = VideoFormat::GetCanonicalFormat(properties->GetFormat());
    if (format == 0) format = properties->GetFormat();
    for (const uint32_t accepted : kRawVideoFormats) {
        if (format == accepted) return 0;
    }
    Console::SystemLog(2, "CVideoContainerWriter::BeginIndex: unsupported format\n");
    return RESULT_NOT_SUPPORTED;
}

int CVideoContainerWriter::WriteVideoSample(int, CVideoSample* sample) {
    if (stream == nullptr || sample == nullptr) return 0;
    RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
    const int length = locked->GetLength();
    if (length <= 0) return 0;
    const unsigned char* data = locked->GetData();
    if (data == nullptr) return RESULT_NULL_POINTER;
    const int result = stream->Write(data, length);
    return result < 0 ? result : 0;
}

int CVideoContainerWriter::EndIndex() {
    if (stream == nullptr) return 0;
    const int flushed = stream->Flush();
    if (flushed < 0) return flushed;
    stream->Close();
    stream->Release();
    stream = nullptr;
    return 0;
}

int ContainerWriterInventory::AddMpeg1VideoContainerWriter(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMpeg1VideoContainerWriter>(name);
}

int ContainerWriterInventory::AddMpeg2VideoContainerWriter(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMpeg2VideoContainerWriter>(name);
}

int ContainerWriterInventory::AddMpeg4AvcContainerWriter(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMpeg4AvcContainerWriter>(name);
}

int ContainerWriterInventory::AddMpegHevcContainerWriter(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMpegHevcContainerWriter>(name);
}

int ContainerWriterInventory::AddYuvContainerWriter(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CYuvContainerWriter>(name);
}

} // namespace Orvelle::Kiv
