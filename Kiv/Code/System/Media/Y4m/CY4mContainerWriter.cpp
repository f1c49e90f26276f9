#include "Media/Y4m/CY4mContainerWriter.h"

#include "CByteArray.h"
#include "CStream.h"
#include "ComponentCatalogue.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Y4m/CY4mFrame.h"
#include "Media/Y4m/CY4mParameter.h"
#include "Media/Y4m/CY4mWriter.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool y4mWriterAdded =
    ComponentCatalogue::AddClass<CContainerWriter, CY4mContainerWriter>(ComponentKind::ContainerWriter);

} // namespace

CY4mContainerWriter::CY4mContainerWriter() : CContainerWriter(ComponentID) {
    // Frames go out whole, megabytes at a time: a write cache in front of the
    // file would only copy them in small pieces.
    SetCacheSize(0);
}

CY4mContainerWriter::~CY4mContainerWriter() {
    // Frames still in the output's buffer reach the file.
    EndIndex();
    ReleaseReference(properties);
    ReleaseReference(writer);
}

int CY4mContainerWriter::Register(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CY4mContainerWriter>(name);
}

const char* CY4mContainerWriter::GetDefaultExtension() {
    return "y4m";
}

int CY4mContainerWriter::AddVideoMedia(CVideoProperties* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    if (properties != nullptr) return RESULT_ARRAY_FULL;
    properties = AddReference(value);
    return 0;
}

int CY4mContainerWriter::GetVideoMediaCount() {
    return properties != nullptr ? 1 : 0;
}

CVideoProperties* CY4mContainerWriter::GetVideoProperties(int index) {
    return index == 0 ? AddReference(properties) : nullptr;
}

bool CY4mContainerWriter::IsVideoReady(int index) {
    return index == 0 && properties != nullptr;
}

bool CY4mContainerWriter::WaitForMedia(int) {
    return true;
}

int CY4mContainerWriter::BeginIndex() {
    if (properties == nullptr || stream != nullptr) return RESULT_BAD_ORDER_ERROR;
    int result = OpenStream(stream);
    if (result < 0) return result;
    ReleaseReference(writer);
    writer = new CY4mWriter();

    RObject<CY4mParameter> width(new CY4mFrameWidthParameter(properties->GetWidth()));
    RObject<CY4mParameter> height(new CY4mFrameHeightParameter(properties->GetHeight()));
    RObject<CY4mParameter> rate(new CY4mFrameRateParameter(Rational<int>(
        static_cast<int>(properties->GetTimeScale()), static_cast<int>(properties->GetFrameDuration()))));
    writer->AddParameter(width);
    writer->AddParameter(height);
    writer->AddParameter(rate);

    CY4mColorSpaceParameter::Y4mColorSpace space;
    switch (properties->GetFormat()) {
    case FourCharCode("I411"):
        space = CY4mColorSpaceParameter::ColorSpace411;
        break;
    case FourCharCode("I420"):
        space = CY4mColorSpaceParameter::ColorSpace420;
        break;
    case FourCharCode("I422"):
        space = CY4mColorSpaceParameter::ColorSpace422;
        break;
    case FourCharCode("I444"):
        space = CY4mColorSpaceParameter::ColorSpace444;
        break;
    default:
        return RESULT_NOT_SUPPORTED;
    }
    RObject<CY4mParameter> colorSpace(new CY4mColorSpaceParameter(space));
    writer->AddParameter(colorSpace);

    CY4mInterlacingModeParameter::Y4mInterlacingMode mode;
    switch (properties->GetFieldOrder()) {
    case 1:
        mode = CY4mInterlacingModeParameter::Progressive;
        break;
    case 2:
        mode = CY4mInterlacingModeParameter::TopFieldFirst;
        break;
    case 3:
        mode = CY4mInterlacingModeParameter::BottomFieldFirst;
        break;
    default:
        return RESULT_NOT_SUPPORTED;
    }
    RObject<CY4mParameter> interlacing(new CY4mInterlacingModeParameter(mode));
    writer->AddParameter(interlacing);
    RObject<CY4mParameter> aspect(new CY4mPixelAspectRatioParameter(properties->GetPixelAspectRatio()));
    writer->AddParameter(aspect);
    return writer->WriteHeader(stream);
}

int CY4mContainerWriter::WriteVideoSample(int, CVideoSample* sample) {
    if (sample == nullptr || stream == nullptr || writer == nullptr) return 0;
    RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
    const int length = locked->GetLength();
    if (length > 0 && locked->GetData() == nullptr) return RESULT_NULL_POINTER;
    // The frame shows the sample's bytes, kept locked while it lives, instead of a copy.
    RObject<CByteArray> bytes(new CByteArray(length, locked->GetData(), locked));
    RObject<CY4mFrame> frame(new CY4mFrame(length));
    frame->SetBuffer(bytes);
    return writer->WriteFrame(stream, frame);
}

int CY4mContainerWriter::EndIndex() {
    if (stream == nullptr) return 0;
    const int flushed = stream->Flush();
    const int closed = stream->Close();
    stream->Release();
    stream = nullptr;
    if (flushed < 0) return flushed;
    return closed < 0 ? closed : 0;
}

} // namespace Orvelle::Kiv
