#include "Media/Mpeg2/CMpegContainerWriter.h"

#include "CByteArray.h"
#include "Console.h"
#include "FourString.h"
#include "Media/CAudioProperties.h"
#include "Media/Mpeg4/CMpeg4Ac3Properties.h"
#include "Media/Mpeg4/CMpeg4AlacProperties.h"
#include "Media/Mpeg4/CMpeg4AppleAtoms.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4Ec3Properties.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Result.h"

#include <cstddef>
#include <cstdlib>

namespace Orvelle::Kiv {

namespace {

// The writer's message when the track's format is not the box's.
int IncorrectFormat(const char* box, uint32_t format) {
    char text[13];
    FourString::ToString(format, text);
    Console::SystemLog(1, "CMpegContainerWriter::GetExtension('%s'): incorrect format '%s'\n", box, text);
    return RESULT_ERROR;
}

int MissingExtension(const char* box, const char* extension) {
    Console::SystemLog(1, "CMpegContainerWriter::GetExtension('%s'): missing '%s' extension info\n", box,
                       extension);
    return RESULT_ERROR;
}

// The box a codec extension holds, shared: 'dac3', 'dec3' and 'alac' alike.
template <typename Extension, typename Box, typename Getter>
int SharedBox(CAudioProperties* properties, RObject<Box>& out, const char* box, uint32_t format,
              const char* extensionName, Getter get) {
    out = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (properties->GetFormat() != format) return IncorrectFormat(box, properties->GetFormat());
    RObject<Extension> extension(properties->template GetExtension<Extension>());
    RObject<Box> held(extension != nullptr ? get(extension.ObjectPointer()) : nullptr);
    if (held == nullptr) return MissingExtension(box, extensionName);
    out = held;
    return RESULT_OK;
}

} // namespace

int CMpegContainerWriter::GetExtension(CAudioProperties* properties,
                                       RObject<CMpeg4ElementaryStreamDescriptor>& out) {
    out = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (properties->GetFormat() != FourCharCode("mp4a"))
        return IncorrectFormat("esds", properties->GetFormat());
    RObject<CMpeg4AudioProperties> extension(properties->GetExtension<CMpeg4AudioProperties>());
    if (extension == nullptr) return MissingExtension("esds", "esds");
    out = new CMpeg4ElementaryStreamDescriptor();
    RObject<CMpeg4EsDescriptor> es(out->GetEsDescriptor());
    RObject<CMpeg4DecoderConfigDescriptor> decoder(es->GetDecoderConfigDescriptor());
    decoder->SetObjectType(0x40);
    decoder->SetStreamType(5);
    RObject<CByteArray> info;
    int result = extension->GetDecoderSpecificInfo(*&info);
    if (result < 0) return result;
    result = decoder->SetDecoderSpecificInfo(info);
    return result < 0 ? result : RESULT_OK;
}

int CMpegContainerWriter::GetExtension(CAudioProperties* properties, RObject<CMpeg4Ac3SpecificBox>& out) {
    return SharedBox<CMpeg4Ac3Properties>(properties, out, "dac3", FourCharCode("ac-3"), "ac-3",
                                          [](CMpeg4Ac3Properties* e) { return e->GetAc3SpecificBox(); });
}

int CMpegContainerWriter::GetExtension(CAudioProperties* properties, RObject<CMpeg4Ec3SpecificBox>& out) {
    return SharedBox<CMpeg4Ec3Properties>(properties, out, "dec3", FourCharCode("ec-3"), "ec-3",
                                          [](CMpeg4Ec3Properties* e) { return e->GetEc3SpecificBox(); });
}

int CMpegContainerWriter::GetExtension(CAudioProperties* properties, RObject<CMpeg4AlacSpecificBox>& out) {
    return SharedBox<CMpeg4AlacProperties>(properties, out, "alac", FourCharCode("alac"), "alac",
                                           [](CMpeg4AlacProperties* e) { return e->GetAlacSpecificBox(); });
}

unsigned CMpegContainerWriter::GetAppleChannelLabel(int label) {
    if (label >= 1 && label <= 18) return static_cast<unsigned>(label);
    if (label == 33) return 38; // left total
    if (label == 34) return 39; // right total
    return 0;
}

int CMpegContainerWriter::GetExtension(CAudioProperties* properties,
                                       RObject<CMpeg4AppleAudioChannelLayout>& out) {
    out = nullptr;
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    const int count = properties->GetChannels();
    if (count <= 0) return RESULT_OK;
    const size_t bytes = offsetof(AudioChannelLayout, mChannelDescriptions) +
                         sizeof(AudioChannelDescription) * static_cast<size_t>(count);
    auto* layout = static_cast<AudioChannelLayout*>(calloc(1, bytes));
    if (layout == nullptr) return RESULT_OUT_OF_MEMORY;
    layout->mChannelLayoutTag = 0; // the descriptions say it
    layout->mChannelBitmap = 0;
    layout->mNumberChannelDescriptions = static_cast<uint32_t>(count);
    RObject<CMpeg4AppleAudioChannelLayout> box;
    for (int i = 0; i < count; i++) {
        int label = 0;
        const int result = properties->GetChannelLabel(i, label);
        if (result < 0) {
            free(layout);
            return result;
        }
        if (label == 0) continue;
        if (box == nullptr) box = new CMpeg4AppleAudioChannelLayout();
        layout->mChannelDescriptions[i].mChannelLabel = GetAppleChannelLabel(label);
    }
    int result = RESULT_OK;
    if (box != nullptr) {
        result = box->SetAudioChannelLayout(layout);
        out = box;
    }
    free(layout);
    return result;
}

} // namespace Orvelle::Kiv
