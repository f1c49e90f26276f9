#include "Media/Mxf/CMxfAs03ContainerWriter.h"

#include "ComponentCatalogue.h"
#include "Console.h"
#include "FourString.h"
#include "Media/Audio/AudioFormat.h"
#include "Media/CAudioProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Container/CContainerInventories.h"
#include "CString.h"
#include "Media/Mxf/CMxfAs03DescriptiveMetadata.h"
#include "Media/Mxf/CMxfOp1aMultitrackWriter.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/PropertyKeys.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool as03WriterAdded =
    ComponentCatalogue::AddClass<CContainerWriter, CMxfAs03ContainerWriter>(ComponentKind::ContainerWriter);

} // namespace

CMxfAs03ContainerWriter::CMxfAs03ContainerWriter() : CMxfOp1aContainerWriter(ComponentID, 312, 1800) {}

CMxfAs03ContainerWriter::CMxfAs03ContainerWriter(uint32_t componentID, int32_t interval)
    : CMxfOp1aContainerWriter(componentID, 312, interval) {}

CMxfAs03ContainerWriter::~CMxfAs03ContainerWriter() = default;

int CMxfAs03ContainerWriter::Register(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMxfAs03ContainerWriter>(name);
}

int ContainerWriterInventory::AddMxfAs03ContainerWriter(const char* name) {
    return CMxfAs03ContainerWriter::Register(name);
}

int CMxfAs03ContainerWriter::NewDescriptiveMetadata(CMxfDescriptiveMetadata*& metadata) {
    metadata = nullptr;
    // The nine texts in the framework's order; an absent property leaves its text null.
    static const char* const keys[CMxfAs03Framework::ItemCount] = {
        ContainerProperty::MxfAs03Identifier,
        ContainerProperty::MxfAs03IdentifierKind,
        ContainerProperty::MxfAs03ShimName,
        ContainerProperty::MxfAs03SignalStandard,
        ContainerProperty::MxfAs03IntendedAfd,
        ContainerProperty::MxfAs03SlateTitle,
        ContainerProperty::MxfAs03NolaCode,
        ContainerProperty::MxfAs03Rating,
        ContainerProperty::MxfAs03NielsenStreamIdentifier,
    };
    RObject<CMxfAs03DescriptiveMetadata> made(new CMxfAs03DescriptiveMetadata());
    for (int i = 0; i < CMxfAs03Framework::ItemCount; ++i) {
        CString* read = nullptr;
        int result = CContainerWriter::GetProperty(keys[i], read);
        RObject<CString> text(read);
        if (result < 0) return result;
        result = made->SetText(static_cast<CMxfAs03Framework::Item>(i), text);
        if (result < 0) return result;
    }
    metadata = made.SafeAcquire();
    return RESULT_OK;
}

int CMxfAs03ContainerWriter::BeginIndexImpl() {
    CMxfOp1aMultitrackWriter* writer = GetMxfWriter();
    int result = writer->SetKeyAlignmentGrid(1);
    if (result < 0) return result;
    if (GetVideoWriter() == nullptr) {
        Console::SystemLog(1, "%s::BeginIndex: video media is required\n", WriterName());
        return RESULT_NOT_SUPPORTED;
    }
    const uint32_t format = GetVideoWriter()->GetProperties()->GetFormat();
    RObject<CMxfPictureUnit> picture;
    for (uint32_t f = format; picture == nullptr && f != 0;) {
        if (f == FourCharCode("AVCI"))
            picture = new CMxfAvcIntraPictureFrame();
        else if (f == FourCharCode("avc1") || f == FourCharCode("h264"))
            picture = new CMxfAvcPictureFrame();
        else if (f == FourCharCode("mp2v"))
            picture = new CMxfMpeg2PictureFrame();
        else if (f == FourCharCode("mx  "))
            picture = new CMxfD10PictureFrame();
        const uint32_t up = VideoFormat::GetCategoricalFormat(f);
        f = up == f ? 0 : up;
    }
    if (picture == nullptr) {
        Console::SystemLog(1, "%s::BeginIndex: unsupported video format '%s'\n", WriterName(),
                           FourString(format).c_str());
        return RESULT_NOT_SUPPORTED;
    }
    result = SetUpPicture(picture, format, true, true);
    if (result >= 0) result = SetActiveFormat(picture, 8);
    if (result >= 0) result = SetProfileAndLevel(picture);
    for (int i = 0; i < GetAudioWriterCount() && result >= 0; ++i) {
        const uint32_t canonical =
            AudioFormat::GetCanonicalFormat(GetAudioWriter(i)->GetProperties()->GetFormat());
        if (canonical != FourCharCode("lpcm") && canonical != FourCharCode("331m")) {
            Console::SystemLog(1, "%s::BeginIndex: unsupported audio format '%s'\n", WriterName(),
                               FourString(canonical).c_str());
            return RESULT_NOT_SUPPORTED;
        }
        RObject<CMxfBwfSoundFrame> sound(new CMxfBwfSoundFrame());
        result = AddSoundItem(i, sound, picture, true);
    }
    if (result >= 0) result = StartTimeCode(DropFrameAtAnyRate());
    if (result < 0) return result;
    CMxfDescriptiveMetadata* made = nullptr;
    result = NewDescriptiveMetadata(made);
    RObject<CMxfDescriptiveMetadata> metadata(made);
    if (result < 0) return result;
    writer->SetDescriptiveMetadata(metadata);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
