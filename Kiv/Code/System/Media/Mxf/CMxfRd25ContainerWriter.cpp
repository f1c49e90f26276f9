#include "Media/Mxf/CMxfRd25ContainerWriter.h"

#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mxf/CMxfOp1aMultitrackWriter.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/PropertyKeys.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool rd25WriterAdded =
    ComponentCatalogue::AddClass<CContainerWriter, CMxfRd25ContainerWriter>(ComponentKind::ContainerWriter);

// Frame-wrapped AVC byte stream of the generic container.
const MxfUL kRd25AvcFrames(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0A, 0x0D, 0x01, 0x03, 0x01, 0x02, 0x10,
                           0x61, 0x01);

} // namespace

CMxfRd25ContainerWriter::CMxfRd25ContainerWriter() : CMxfOp1aContainerWriter(ComponentID, 504, 10) {}

CMxfRd25ContainerWriter::~CMxfRd25ContainerWriter() = default;

int CMxfRd25ContainerWriter::Register(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMxfRd25ContainerWriter>(name);
}

int ContainerWriterInventory::AddMxfRd25ContainerWriter(const char* name) {
    return CMxfRd25ContainerWriter::Register(name);
}

int CMxfRd25ContainerWriter::BeginIndexImpl() {
    CMxfOp1aMultitrackWriter* writer = GetMxfWriter();
    int result = writer->SetKeyAlignmentGrid(1);
    if (result >= 0) result = writer->SetHeaderPadding(2048);
    if (result < 0) return result;
    if (GetVideoWriter() == nullptr) {
        Console::SystemLog(1, "CMxfRd25ContainerWriter::BeginIndex: video media is required\n");
        return RESULT_NOT_SUPPORTED;
    }
    CVideoProperties* video = GetVideoWriter()->GetProperties();
    const uint32_t format = video->GetFormat();
    if (format != FourCharCode("avc1") && format != FourCharCode("h264")) {
        Console::SystemLog(1, "CMxfRd25ContainerWriter::BeginIndex: unsupported video format\n");
        return RESULT_NOT_SUPPORTED;
    }
    RObject<CMxfAvcPictureFrame> picture(new CMxfAvcPictureFrame());
    uint16_t gop = 0;
    result = picture->SetEssenceContainer(kRd25AvcFrames);
    if (result >= 0) result = SetUpPicture(picture, 0, false, true);
    if (result >= 0) result = video->GetProperty(VideoProperty::MpegMaxGopLength, gop);
    if (result >= 0) result = picture->SetMaxGopLength(gop);
    for (int i = 0; i < GetAudioWriterCount() && result >= 0; ++i) {
        const uint32_t audio = GetAudioWriter(i)->GetProperties()->GetFormat();
        if (audio != FourCharCode("ADTS") && audio != FourCharCode("mp4a")) {
            Console::SystemLog(1, "CMxfRd25ContainerWriter::BeginIndex: unsupported audio format\n");
            return RESULT_NOT_SUPPORTED;
        }
        RObject<CMxfAacSoundFrame> sound(new CMxfAacSoundFrame());
        result = AddSoundItem(i, sound, picture, false);
    }
    // A ';' in "timecode" is drop frame whatever the rate.
    return result >= 0 ? StartTimeCode(true) : result;
}

} // namespace Orvelle::Kiv
