#include "Media/Mxf/CMxfAs11ContainerWriter.h"

#include "CByteArray.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "FourString.h"
#include "Media/Audio/AudioFormat.h"
#include "Media/CVideoProperties.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/AS11/CAs11UkDppProgramme.h"
#include "Media/Mxf/CMxfAs11UkDppDescriptiveMetadata.h"
#include "Media/Mxf/CMxfOp1aMultitrackWriter.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/CMxfSystemItem.h"
#include "Media/PropertyKeys.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool as11WriterAdded =
    ComponentCatalogue::AddClass<CContainerWriter, CMxfAs11ContainerWriter>(ComponentKind::ContainerWriter);

bool As11AvcIntra(uint32_t f) {
    return f == FourCharCode("ai15") || f == FourCharCode("ai16") || f == FourCharCode("ai1p") ||
           f == FourCharCode("ai1q");
}

} // namespace

CMxfAs11ContainerWriter::CMxfAs11ContainerWriter() : CMxfOp1aContainerWriter(ComponentID, 313, 0) {}

CMxfAs11ContainerWriter::~CMxfAs11ContainerWriter() = default;

int CMxfAs11ContainerWriter::Register(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMxfAs11ContainerWriter>(name);
}

int ContainerWriterInventory::AddMxfAs11ContainerWriter(const char* name) {
    return CMxfAs11ContainerWriter::Register(name);
}

int CMxfAs11ContainerWriter::NewUkDppMetadata(CByteArray* programme, CMxfDescriptiveMetadata*& metadata,
                                              CString*& title, uint8_t& afd) {
    metadata = nullptr;
    title = nullptr;
    RObject<CMxfAs11UkDppDescriptiveMetadata> made(new CMxfAs11UkDppDescriptiveMetadata());
    const int result = made->Deserialize(programme);
    if (result < 0) {
        Console::SystemLog(1, "CMxfAs11ContainerWriter::BeginIndex: UK DPP programme not understood (%d)\n",
                           result);
        return result;
    }
    RObject<CAs11UkDppProgramme> document(made->GetProgramme());
    if (document == nullptr) return RESULT_NULL_POINTER;
    RObject<CAs11UkDppEditorial> editorial(document->GetEditorial());
    RObject<CAs11UkDppTechnical> technical(document->GetTechnical());
    if (editorial == nullptr || technical == nullptr) return RESULT_NULL_POINTER;
    RObject<CAs11UkDppVideo> video(technical->GetVideo());
    if (video == nullptr) return RESULT_NULL_POINTER;
    afd = video->GetAFD();
    title = editorial->GetProgrammeTitle();
    metadata = made.SafeAcquire();
    return RESULT_OK;
}

int CMxfAs11ContainerWriter::BeginIndexImpl() {
    CMxfOp1aMultitrackWriter* writer = GetMxfWriter();
    writer->SetMinorVersion(3);
    int result = writer->SetHeaderPadding(8192);
    if (result < 0) return result;
    if (GetVideoWriter() == nullptr) {
        Console::SystemLog(1, "CMxfAs11ContainerWriter::BeginIndex: video media is required\n");
        return RESULT_NOT_SUPPORTED;
    }
    const uint32_t format = GetVideoWriter()->GetProperties()->GetFormat();
    const bool d10 = format == FourCharCode("mx5n") || format == FourCharCode("mx5p");
    if (!d10 && !As11AvcIntra(format)) {
        Console::SystemLog(1, "CMxfAs11ContainerWriter::BeginIndex: unsupported video format '%s'\n",
                           FourString(format).c_str());
        return RESULT_NOT_SUPPORTED;
    }
    RObject<CMxfPictureUnit> picture;
    if (d10)
        picture = new CMxfD10PictureFrame();
    else
        picture = new CMxfAvcIntraPictureFrame();
    result = writer->SetKeyAlignmentGrid(d10 ? 512 : 1);
    if (result >= 0) result = SetUpPicture(picture, format, false, true);
    if (result >= 0) result = SetActiveFormat(picture, d10 ? 9 : 10);
    if (result < 0) return result;

    if (d10) {
        MxfRational rate;
        RObject<CMxfSdtiSystemItem> system(new CMxfSdtiSystemItem());
        result = GetVideoRate(rate);
        if (result >= 0) result = system->SetPackageRate(rate);
        if (result >= 0) result = system->SetEssenceContainer(picture->GetEssenceContainer());
        if (result < 0) return result;
        writer->SetSystemItem(system);
    }
    for (int i = 0; i < GetAudioWriterCount() && result >= 0; ++i) {
        RObject<CMxfSoundUnit> sound;
        if (d10)
            sound = new CMxfD10Aes3SoundFrame();
        else
            sound = new CMxfBwfSoundFrame();
        sound->SetEssenceTrackNumber(static_cast<uint32_t>(i + 1));
        result = AddSoundItem(i, sound, picture, true);
    }
    // A ';' in "timecode" is drop frame whatever the rate.
    if (result >= 0) result = StartTimeCode(true);
    if (result < 0) return result;

    RObject<CByteArray> programme(GetProperty(ContainerProperty::MxfAs11UkDppProgramme));
    // An empty value holds no programme either.
    if (programme == nullptr || programme->length == 0) return RESULT_OK;
    Console::SystemLog(3, "CMxfAs11ContainerWriter::BeginIndex: UK DPP metadata provided\n");
    CMxfDescriptiveMetadata* made = nullptr;
    CString* title = nullptr;
    uint8_t afd = 0;
    result = NewUkDppMetadata(programme, made, title, afd);
    RObject<CMxfDescriptiveMetadata> metadata(made);
    RObject<CString> named(title);
    if (result < 0) return result;
    writer->SetDescriptiveMetadata(metadata);
    if (named != nullptr) writer->SetMaterialName(named);
    const MxfRational aspect = picture->GetDisplayAspectRatio();
    uint8_t byte = static_cast<uint8_t>(afd << 3);
    if (aspect.numerator == 16 && aspect.denominator == 9) byte |= 0x04;
    return picture->SetActiveFormatDescriptor(byte);
}

} // namespace Orvelle::Kiv
