#include "Media/Mxf/CMxfAs02ContainerWriter.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mxf/CMxfContainerWriter.h"
#include "Media/Jpeg2000/CJpeg2000SizeMarker.h"
#include "Media/Mxf/CMxfOp1aWriter.h"
#include "Media/Mxf/CMxfOp1bWriter.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfPictureEssence.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/CMxfSoundEssence.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cmath>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool as02WriterAdded =
    ComponentCatalogue::AddClass<CContainerWriter, CMxfAs02ContainerWriter>(ComponentKind::ContainerWriter);

constexpr uint32_t kAs02HeaderPadding = 8196;
constexpr int64_t kAs02IndexReserve = 108000;

bool As02IsOneOf(uint32_t format, std::initializer_list<const char*> codes) {
    for (const char* code : codes)
        if (format ==
            (uint32_t{static_cast<unsigned char>(code[0])} << 24 |
             uint32_t{static_cast<unsigned char>(code[1])} << 16 |
             uint32_t{static_cast<unsigned char>(code[2])} << 8 | static_cast<unsigned char>(code[3])))
            return true;
    return false;
}

} // namespace

CMxfAs02MediaWriter::CMxfAs02MediaWriter(CMxfAs02ContainerWriter* owner, int number)
    : CObject(0), container(owner), track(number) {}

CMxfAs02MediaWriter::~CMxfAs02MediaWriter() {
    if (stream != nullptr) {
        stream->Close();
        stream->Release();
    }
}

int CMxfAs02MediaWriter::StartFile(CMxfOp1aWriter* made) {
    writer.SafeAcquire(made);
    RObject<CString> name(container->GetFileName(track));
    if (name == nullptr) return RESULT_ARGUMENT_NULL;
    writer->SetFileSourceName(name);
    int result = writer->SetHeaderPadding(kAs02HeaderPadding);
    if (result >= 0) result = writer->SetStartingTimeCode(timeCode);
    if (result >= 0) result = writer->SetDuration(0);
    if (result >= 0 && stream != nullptr) {
        stream->Close();
        stream->Release();
        stream = nullptr;
    }
    if (result >= 0) result = container->OpenStream(name, stream);
    if (result < 0) return result;
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    result = writer->AddHeaderMetadata(header);
    if (result >= 0) result = writer->WritePartition(stream, header);
    if (result < 0) return result;
    index = writer->AddBodyPartition();
    result = writer->AddIndexTable(index);
    if (result >= 0) result = writer->WritePartition(stream, index);
    if (result < 0) return result;
    essence = writer->AddBodyPartition();
    result = writer->AddEssenceContainer(essence);
    if (result >= 0) result = writer->WritePartition(stream, essence);
    return result < 0 ? result : RESULT_OK;
}

int CMxfAs02MediaWriter::EndIndex() {
    if (stream == nullptr || writer == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    RObject<CMxfPartition> footer(writer->GetFooterPartition());
    const int64_t indexBytes = index->GetIndexByteCount();
    int result = writer->SetStartingTimeCode(timeCode);
    if (result >= 0) result = writer->SetDuration(count);
    if (result >= 0) result = writer->WritePartition(stream, footer);
    if (result >= 0) result = writer->WriteRandomIndex(stream);
    // Rewritten in place: the header metadata keeps the room it took.
    if (result >= 0) result = writer->AddHeaderMetadata(header, header->GetHeaderByteCount());
    if (result >= 0) result = writer->AddIndexTable(index);
    if (result < 0) return result;
    // The index partition is rewritten in place: it must keep its room.
    if (index->GetIndexByteCount() != indexBytes) {
        Console::SystemLog(1,
                           "CMxfAs02MediaWriter::EndIndex: the index table no longer fits its partition\n");
        return RESULT_ERROR;
    }
    result = stream->Seek(0, CStream::Begin) < 0 ? RESULT_ERROR : RESULT_OK;
    if (result >= 0) result = writer->WritePartition(stream, header);
    if (result >= 0 && stream->GetPosition() != index->GetThisPartition()) result = RESULT_ERROR;
    if (result >= 0) result = writer->WritePartition(stream, index);
    if (result >= 0 && stream->GetPosition() != essence->GetThisPartition()) result = RESULT_ERROR;
    if (result >= 0) result = writer->WritePartition(stream, essence);
    if (result < 0) return result;
    // The rewritten header, index and essence packs may still be buffered.
    result = CMxfContainerWriter::FlushAndClose(stream);
    stream->Release();
    stream = nullptr;
    return result;
}

CMxfAs02VideoWriter::CMxfAs02VideoWriter(CMxfAs02ContainerWriter* owner, CVideoProperties* video)
    : CMxfAs02MediaWriter(owner, 1), properties(AddReference(video)) {}

CMxfAs02VideoWriter::~CMxfAs02VideoWriter() {
    ReleaseReference(properties);
}

int CMxfAs02VideoWriter::BeginIndex(CMxfOp1bWriter* version) {
    const int64_t scale = properties->GetTimeScale();
    const int64_t frame = properties->GetFrameDuration();
    if (scale <= 0 || frame <= 0 || scale > INT32_MAX || frame > INT32_MAX)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    const MxfRational rate(static_cast<int32_t>(scale), static_cast<int32_t>(frame));
    timeCode =
        CTimeCode(scale, frame, static_cast<int>(std::ceil(static_cast<double>(scale) / frame)), false);
    count = 0;
    const uint32_t format = properties->GetFormat();
    RObject<CMxfPictureUnit> element;
    jpeg2000 = nullptr;
    if (As02IsOneOf(format, {"ai13", "ai15", "ai16", "ai1p", "ai1q", "ai53", "ai55", "ai56", "ai5p", "ai5q"}))
        element = new CMxfAvcIntraPictureFrame();
    else if (As02IsOneOf(format, {"dvc ", "dvcp", "dvpn", "dvpp", "dv5n", "dv5p", "dvh2", "dvh3", "dvh5",
                                  "dvh6", "dvhp", "dvhq"}))
        element = new CMxfDvPictureFrame();
    else if (format == FourCharCode("mjp2")) {
        RObject<CMxfJpeg2000PictureFrame> jpeg2000(new CMxfJpeg2000PictureFrame());
        CJpeg2000SizeMarker* made = nullptr;
        const int found = CMxfContainerWriter::NewJpeg2000Marker(properties, made);
        RObject<CJpeg2000SizeMarker> marker(made);
        if (found < 0) return found;
        CByteArray* style = nullptr;
        const int styled = CMxfContainerWriter::NewJpeg2000CodingStyle(properties, style);
        RObject<CByteArray> codingStyle(style);
        if (styled < 0) return styled;
        jpeg2000->SetMarker(marker);
        jpeg2000->SetCodingStyle(codingStyle);
        element = jpeg2000;
        takesSize = marker == nullptr;
        takesCodingStyle = codingStyle == nullptr;
        if (takesSize || takesCodingStyle) this->jpeg2000 = jpeg2000;
    } else if (format == FourCharCode("mp2v"))
        element = new CMxfMpeg2PictureFrame();
    else if (As02IsOneOf(format, {"mx3n", "mx3p", "mx4n", "mx4p", "mx5n", "mx5p"}))
        element = new CMxfD10PictureFrame();
    else
        return RESULT_NOT_SUPPORTED;
    int result = element->SetVideoFormat(format);
    if (result >= 0) result = element->SetWidth(properties->GetWidth());
    if (result >= 0) result = element->SetHeight(properties->GetHeight());
    if (result >= 0) result = element->SetFrameRate(rate);
    if (result >= 0) result = element->SetSampleRate(rate);
    if (result < 0) return result;
    picture = new CMxfOp1aPictureWriter(element);
    result = version->SetPictureTrack(picture);
    if (result >= 0) result = picture->SetIndexDuration(kAs02IndexReserve);
    return result >= 0 ? StartFile(picture) : result;
}

int CMxfAs02VideoWriter::WriteSample(CVideoSample* sample) {
    if (!IsOpen()) return RESULT_BAD_ORDER_ERROR;
    if (sample == nullptr || !sample->HasDataReference()) return RESULT_OK;
    if (jpeg2000 != nullptr) {
        RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
        const unsigned char* data = locked != nullptr ? locked->GetData() : nullptr;
        const int length = locked != nullptr ? locked->GetLength() : 0;
        if (takesCodingStyle) {
            CByteArray* style = nullptr;
            const int found = CMxfContainerWriter::NewJpeg2000CodingStyle(data, length, style);
            RObject<CByteArray> codingStyle(style);
            if (found < 0) return found;
            jpeg2000->SetCodingStyle(codingStyle);
        }
        if (takesSize) {
            CJpeg2000SizeMarker* made = nullptr;
            const int found = CMxfContainerWriter::NewJpeg2000Marker(data, length, made);
            RObject<CJpeg2000SizeMarker> marker(made);
            if (found < 0) return found;
            jpeg2000->SetMarker(marker);
        }
        jpeg2000 = nullptr;
    }
    RObject<CMxfPictureSample> frame(new CMxfPictureSample());
    int result = CMxfContainerWriter::SetPictureSample(properties, sample, frame);
    if (result >= 0) result = picture->WriteSample(stream, essence, frame);
    if (result >= 0) ++count;
    return result < 0 ? result : RESULT_OK;
}

CMxfAs02AudioWriter::CMxfAs02AudioWriter(CMxfAs02ContainerWriter* owner, int number, CAudioProperties* audio)
    : CMxfAs02MediaWriter(owner, number), properties(AddReference(audio)) {}

CMxfAs02AudioWriter::~CMxfAs02AudioWriter() {
    ReleaseReference(properties);
}

int CMxfAs02AudioWriter::BeginIndex(CMxfOp1bWriter* version) {
    count = 0;
    const int rate = properties->GetSampleRate();
    const uint32_t format = properties->GetFormat();
    if (!As02IsOneOf(format, {"twos", "sowt", "42ni"})) return RESULT_NOT_SUPPORTED;
    if (rate <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CMxfAes3SoundClip> element(new CMxfAes3SoundClip());
    int result = element->SetSampleRate(MxfRational(rate, 1));
    if (result >= 0) result = element->SetAudioFormat(format);
    if (result >= 0) result = element->SetAudioSampleRate(rate);
    if (result >= 0) result = element->SetChannelCount(static_cast<uint32_t>(properties->GetChannels()));
    if (result < 0) return result;
    sound = new CMxfOp1aSoundWriter(element);
    result = version->AddSoundTrack(sound);
    return result >= 0 ? StartFile(sound) : result;
}

int CMxfAs02AudioWriter::WriteSample(CAudioSample* sample) {
    if (!IsOpen()) return RESULT_BAD_ORDER_ERROR;
    if (sample == nullptr) return RESULT_OK;
    RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
    const int length = locked != nullptr ? locked->GetLength() : 0;
    if (length < 0 || (length > 0 && locked->GetData() == nullptr)) return RESULT_NULL_POINTER;
    RObject<CByteArray> bytes(length > 0 ? new CByteArray(locked->GetData(), length) : new CByteArray(0));
    const int frames = sample->GetDuration();
    RObject<CMxfSoundSample> pcm(new CMxfSoundSample(properties->GetFormat(), properties->GetChannels(),
                                                     MxfRational(frames, properties->GetSampleRate()), length,
                                                     bytes));
    const int result = sound->WriteSample(stream, essence, pcm);
    if (result >= 0) count += frames;
    return result < 0 ? result : RESULT_OK;
}

CMxfAs02ContainerWriter::CMxfAs02ContainerWriter() : CContainerWriter(ComponentID) {}

CMxfAs02ContainerWriter::~CMxfAs02ContainerWriter() = default;

int CMxfAs02ContainerWriter::Register(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMxfAs02ContainerWriter>(name);
}

int ContainerWriterInventory::AddMxfAs02ContainerWriter(const char* name) {
    return CMxfAs02ContainerWriter::Register(name);
}

CString* CMxfAs02ContainerWriter::GetFileName(int track) {
    RObject<CString> name(GetName());
    if (name == nullptr || track < 0) return nullptr;
    if (track == 0) return CString::WithFormat("%s.mxf", name->GetChars());
    return CString::WithFormat("media.dir/%s_%d.mxf", name->GetChars(), track);
}

int CMxfAs02ContainerWriter::GetVideoMediaCount() {
    return video != nullptr ? 1 : 0;
}

CVideoProperties* CMxfAs02ContainerWriter::GetVideoProperties(int index) {
    return index == 0 && video != nullptr ? AddReference(video->GetProperties()) : nullptr;
}

int CMxfAs02ContainerWriter::GetAudioMediaCount() {
    return static_cast<int>(audio.size());
}

CAudioProperties* CMxfAs02ContainerWriter::GetAudioProperties(int index) {
    if (index < 0 || index >= GetAudioMediaCount()) return nullptr;
    return AddReference(audio[static_cast<size_t>(index)]->GetProperties());
}

bool CMxfAs02ContainerWriter::IsVideoReady(int index) {
    return index == 0 && video != nullptr;
}

bool CMxfAs02ContainerWriter::IsAudioReady(int index) {
    return index >= 0 && index < GetAudioMediaCount();
}

int CMxfAs02ContainerWriter::AddVideoMedia(CVideoProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (begun) return RESULT_BAD_ORDER_ERROR;
    if (video != nullptr) return RESULT_ARRAY_FULL;
    video = new CMxfAs02VideoWriter(this, properties);
    return RESULT_OK;
}

int CMxfAs02ContainerWriter::AddAudioMedia(CAudioProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (begun) return RESULT_BAD_ORDER_ERROR;
    if (GetAudioMediaCount() >= MaximumAudioMedia) return RESULT_ARRAY_FULL;
    audio.emplace_back(new CMxfAs02AudioWriter(this, GetAudioMediaCount() + 2, properties));
    return RESULT_OK;
}

int CMxfAs02ContainerWriter::BeginIndex() {
    begun = true;
    version = new CMxfOp1bWriter();
    RObject<CString> name(GetName());
    version->SetMaterialName(name);
    int result = video != nullptr ? video->BeginIndex(version) : RESULT_OK;
    for (size_t i = 0; i < audio.size() && result >= 0; ++i)
        result = audio[i]->BeginIndex(version);
    return result < 0 ? result : RESULT_OK;
}

int CMxfAs02ContainerWriter::EndIndex() {
    begun = false;
    if (version == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CString> name(GetFileName(0));
    CStream* opened = nullptr;
    int result = OpenStream(name, opened);
    if (result < 0) return result;
    RObject<CStream> out(opened);
    result = video != nullptr ? video->EndIndex() : RESULT_OK;
    for (size_t i = 0; i < audio.size() && result >= 0; ++i)
        result = audio[i]->EndIndex();
    RObject<CMxfPartition> header(version->GetHeaderPartition());
    RObject<CMxfPartition> footer(version->GetFooterPartition());
    if (result >= 0) result = version->AddHeaderMetadata(header);
    if (result >= 0) result = version->WritePartition(out, header);
    if (result >= 0) result = version->WritePartition(out, footer);
    const int closed = CMxfContainerWriter::FlushAndClose(out);
    if (result < 0) return result;
    return closed < 0 ? closed : RESULT_OK;
}

int CMxfAs02ContainerWriter::WriteVideoSample(int index, CVideoSample* sample) {
    if (index != 0 || video == nullptr) return RESULT_ERROR;
    return video->WriteSample(sample);
}

int CMxfAs02ContainerWriter::WriteAudioSample(int index, CAudioSample* sample) {
    if (index < 0 || index >= GetAudioMediaCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return audio[static_cast<size_t>(index)]->WriteSample(sample);
}

} // namespace Orvelle::Kiv
