#include "Media/Mxf/CMxfOpAtomContainerWriter.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mxf/CMxfContainerWriter.h"
#include "Media/Mxf/CMxfOpAtomWriter.h"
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

[[maybe_unused]] const bool opAtomWriterAdded =
    ComponentCatalogue::AddClass<CContainerWriter, CMxfOpAtomContainerWriter>(ComponentKind::ContainerWriter);

bool AtomIsOneOf(uint32_t format, std::initializer_list<const char*> codes) {
    for (const char* code : codes)
        if (format ==
            (uint32_t{static_cast<unsigned char>(code[0])} << 24 |
             uint32_t{static_cast<unsigned char>(code[1])} << 16 |
             uint32_t{static_cast<unsigned char>(code[2])} << 8 | static_cast<unsigned char>(code[3])))
            return true;
    return false;
}

// The sample's bytes, copied; null when its data cannot be reached.
CByteArray* AtomSampleBytes(CMediaSample* sample) {
    RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
    const int length = locked != nullptr ? locked->GetLength() : 0;
    if (length <= 0) return new CByteArray(0);
    if (locked->GetData() == nullptr) return nullptr;
    return new CByteArray(locked->GetData(), length);
}

} // namespace

CMxfOpAtomMediaWriter::CMxfOpAtomMediaWriter(CMxfOpAtomContainerWriter* owner, int index)
    : CObject(0), container(owner), trackIndex(index) {}

CMxfOpAtomMediaWriter::~CMxfOpAtomMediaWriter() {
    if (stream != nullptr) {
        stream->Close();
        stream->Release();
    }
}

int CMxfOpAtomMediaWriter::InitializeWriter(CMxfOpAtomWriter* made) {
    writer.SafeAcquire(made);
    count = 0;
    int result = writer->SetStartingTimeCode(timeCode);
    if (result >= 0) result = writer->SetDuration(0);
    return result;
}

int CMxfOpAtomMediaWriter::Finalize() {
    if (writer == nullptr) return RESULT_BAD_ORDER_ERROR;
    const int result = writer->SetStartingTimeCode(timeCode);
    return result >= 0 ? writer->SetDuration(count) : result;
}

int CMxfOpAtomMediaWriter::BeginIndex() {
    if (writer == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CString> name(container->GetFileName(trackIndex));
    if (name == nullptr) return RESULT_ARGUMENT_NULL;
    writer->SetFileSourceName(name);
    if (stream != nullptr) {
        stream->Close();
        stream->Release();
        stream = nullptr;
    }
    int result = container->OpenStream(name, stream);
    if (result < 0) return result;
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    result = writer->AddHeaderMetadata(header);
    if (result >= 0) result = writer->AddIndexTable(header);
    if (result >= 0) result = writer->WritePartition(stream, header);
    if (result < 0) return result;
    body = writer->AddBodyPartition();
    result = writer->AddEssenceContainer(body);
    if (result >= 0) result = writer->WritePartition(stream, body);
    return result;
}

int CMxfOpAtomMediaWriter::EndIndex() {
    if (stream == nullptr || writer == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    RObject<CMxfPartition> footer(writer->GetFooterPartition());
    int result = writer->WriteFill(stream, body);
    if (result >= 0) result = writer->AddIndexTable(footer);
    if (result >= 0) result = writer->WritePartition(stream, footer);
    if (result >= 0) result = writer->AddHeaderMetadata(header);
    if (result >= 0) result = stream->Seek(0, CStream::Begin) < 0 ? RESULT_ERROR : RESULT_OK;
    if (result >= 0) result = writer->WritePartition(stream, header);
    // The body pack follows the header's metadata and index directly; its
    // clip key now carries the final length.
    if (result >= 0 && stream->GetPosition() != body->GetThisPartition()) result = RESULT_ERROR;
    if (result >= 0) result = writer->WritePartition(stream, body);
    if (result < 0) return result;
    // The rewritten header and body packs may still be buffered.
    result = CMxfContainerWriter::FlushAndClose(stream);
    stream->Release();
    stream = nullptr;
    return result;
}

CMxfOpAtomVideoWriter::CMxfOpAtomVideoWriter(CMxfOpAtomContainerWriter* owner, CVideoProperties* video)
    : CMxfOpAtomMediaWriter(owner, 0), properties(AddReference(video)) {}

CMxfOpAtomVideoWriter::~CMxfOpAtomVideoWriter() {
    ReleaseReference(properties);
}

int CMxfOpAtomVideoWriter::Initialize(CMxfOpAtomWriterPackage* package) {
    const int64_t scale = properties->GetTimeScale();
    const int64_t frame = properties->GetFrameDuration();
    if (scale <= 0 || frame <= 0 || scale > INT32_MAX || frame > INT32_MAX)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    const MxfRational rate(static_cast<int32_t>(scale), static_cast<int32_t>(frame));
    const int modulus = static_cast<int>(std::ceil(static_cast<double>(scale) / static_cast<double>(frame)));
    // Drop-frame counting exists only for the 1000/1001 rates.
    timeCode = CTimeCode(scale, frame, modulus, scale % frame != 0 && (modulus == 30 || modulus == 60));
    const uint32_t format = properties->GetFormat();
    RObject<CMxfPictureClip> clip;
    if (AtomIsOneOf(format, {"dv5n", "dv5p", "dvc ", "dvcp", "dvpn", "dvpp", "dvh2", "dvh3", "dvh5", "dvh6",
                             "dvhp", "dvhq"}))
        clip = new CMxfDvPictureClip();
    else if (AtomIsOneOf(format, {"mx3n", "mx3p", "mx4n", "mx4p", "mx5n", "mx5p"}))
        clip = new CMxfD10PictureClip();
    else
        return RESULT_NOT_SUPPORTED;
    int result = clip->SetVideoFormat(format);
    if (result >= 0) result = clip->SetWidth(properties->GetWidth());
    if (result >= 0) result = clip->SetHeight(properties->GetHeight());
    if (result >= 0) result = clip->SetFrameRate(rate);
    if (result >= 0) result = clip->SetSampleRate(rate);
    if (result < 0) return result;
    RObject<CMxfOpAtomPictureWriter> made(new CMxfOpAtomPictureWriter(package, clip));
    result = package->SetPictureTrack(made);
    return result >= 0 ? InitializeWriter(made) : result;
}

int CMxfOpAtomVideoWriter::WriteSample(CVideoSample* sample) {
    if (!IsOpen()) return RESULT_BAD_ORDER_ERROR;
    if (sample == nullptr) return RESULT_OK;
    RObject<CByteArray> bytes(AtomSampleBytes(sample));
    if (bytes == nullptr) return RESULT_NULL_POINTER;
    const int offset = sample->GetCompositionOffset();
    RObject<CMxfPictureSample> picture(new CMxfPictureSample(CTimeCode(), sample->GetPictureType(),
                                                             static_cast<int8_t>(offset < -128  ? -128
                                                                                 : offset > 127 ? 127
                                                                                                : offset),
                                                             bytes->GetLength(), bytes));
    const int result =
        static_cast<CMxfOpAtomPictureWriter*>(writer.ObjectPointer())->WriteSample(stream, body, picture);
    if (result >= 0) ++count;
    return result;
}

CMxfOpAtomAudioWriter::CMxfOpAtomAudioWriter(CMxfOpAtomContainerWriter* owner, int index,
                                             CAudioProperties* audio)
    : CMxfOpAtomMediaWriter(owner, index), properties(AddReference(audio)) {}

CMxfOpAtomAudioWriter::~CMxfOpAtomAudioWriter() {
    ReleaseReference(properties);
}

int CMxfOpAtomAudioWriter::Initialize(CMxfOpAtomWriterPackage* package) {
    const int rate = properties->GetSampleRate();
    const uint32_t format = properties->GetFormat();
    if (!AtomIsOneOf(format, {"in24", "42ni", "twos", "sowt"})) return RESULT_NOT_SUPPORTED;
    if (rate <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CMxfAes3SoundClip> clip(new CMxfAes3SoundClip());
    int result = clip->SetSampleRate(MxfRational(rate, 1));
    if (result >= 0) result = clip->SetAudioFormat(format);
    if (result >= 0) result = clip->SetAudioSampleRate(rate);
    if (result >= 0) result = clip->SetChannelCount(static_cast<uint32_t>(properties->GetChannels()));
    if (result < 0) return result;
    RObject<CMxfOpAtomSoundWriter> made(new CMxfOpAtomSoundWriter(package, clip));
    result = package->AddSoundTrack(made);
    return result >= 0 ? InitializeWriter(made) : result;
}

int CMxfOpAtomAudioWriter::WriteSample(CAudioSample* sample) {
    if (!IsOpen()) return RESULT_BAD_ORDER_ERROR;
    if (sample == nullptr) return RESULT_OK;
    RObject<CByteArray> bytes(AtomSampleBytes(sample));
    if (bytes == nullptr) return RESULT_NULL_POINTER;
    const int frames = sample->GetDuration();
    RObject<CMxfSoundSample> sound(new CMxfSoundSample(properties->GetFormat(), properties->GetChannels(),
                                                       MxfRational(frames, properties->GetSampleRate()),
                                                       bytes->GetLength(), bytes));
    const int result =
        static_cast<CMxfOpAtomSoundWriter*>(writer.ObjectPointer())->WriteSample(stream, body, sound);
    if (result >= 0) count += frames;
    return result;
}

CMxfOpAtomContainerWriter::CMxfOpAtomContainerWriter() : CContainerWriter(ComponentID) {}

CMxfOpAtomContainerWriter::~CMxfOpAtomContainerWriter() = default;

int CMxfOpAtomContainerWriter::Register(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMxfOpAtomContainerWriter>(name);
}

int ContainerWriterInventory::AddMxfOpAtomContainerWriter(const char* name) {
    return CMxfOpAtomContainerWriter::Register(name);
}

CString* CMxfOpAtomContainerWriter::GetFileName(int trackIndex) {
    RObject<CString> name(GetName());
    if (name == nullptr || trackIndex < 0) return nullptr;
    if (trackIndex == 0) return CString::WithFormat("%s.mxf", name->GetChars());
    return CString::WithFormat("%sA%02d.mxf", name->GetChars(), trackIndex - 1);
}

int CMxfOpAtomContainerWriter::GetVideoMediaCount() {
    return video != nullptr ? 1 : 0;
}

CVideoProperties* CMxfOpAtomContainerWriter::GetVideoProperties(int index) {
    return index == 0 && video != nullptr ? AddReference(video->GetProperties()) : nullptr;
}

int CMxfOpAtomContainerWriter::GetAudioMediaCount() {
    return static_cast<int>(audio.size());
}

CAudioProperties* CMxfOpAtomContainerWriter::GetAudioProperties(int index) {
    if (index < 0 || index >= GetAudioMediaCount()) return nullptr;
    return AddReference(audio[static_cast<size_t>(index)]->GetProperties());
}

bool CMxfOpAtomContainerWriter::IsVideoReady(int index) {
    return index == 0 && video != nullptr;
}

bool CMxfOpAtomContainerWriter::IsAudioReady(int index) {
    return index >= 0 && index < GetAudioMediaCount();
}

int CMxfOpAtomContainerWriter::AddVideoMedia(CVideoProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (begun) return RESULT_BAD_ORDER_ERROR;
    if (video != nullptr) return RESULT_ARRAY_FULL;
    video = new CMxfOpAtomVideoWriter(this, properties);
    return RESULT_OK;
}

int CMxfOpAtomContainerWriter::AddAudioMedia(CAudioProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (begun) return RESULT_BAD_ORDER_ERROR;
    audio.emplace_back(new CMxfOpAtomAudioWriter(this, GetAudioMediaCount() + 1, properties));
    return RESULT_OK;
}

int CMxfOpAtomContainerWriter::BeginIndex() {
    begun = true;
    package = new CMxfOpAtomWriterPackage();
    RObject<CString> name(GetName());
    package->SetMaterialName(name);
    int result = video != nullptr ? video->Initialize(package) : RESULT_OK;
    for (size_t i = 0; i < audio.size() && result >= 0; ++i)
        result = audio[i]->Initialize(package);
    if (result >= 0 && video != nullptr) result = video->BeginIndex();
    for (size_t i = 0; i < audio.size() && result >= 0; ++i)
        result = audio[i]->BeginIndex();
    return result < 0 ? result : RESULT_OK;
}

int CMxfOpAtomContainerWriter::EndIndex() {
    begun = false;
    int result = video != nullptr ? video->Finalize() : RESULT_OK;
    for (size_t i = 0; i < audio.size() && result >= 0; ++i)
        result = audio[i]->Finalize();
    if (result >= 0 && video != nullptr) result = video->EndIndex();
    for (size_t i = 0; i < audio.size() && result >= 0; ++i)
        result = audio[i]->EndIndex();
    return result < 0 ? result : RESULT_OK;
}

int CMxfOpAtomContainerWriter::WriteVideoSample(int index, CVideoSample* sample) {
    if (index != 0 || video == nullptr) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return video->WriteSample(sample);
}

int CMxfOpAtomContainerWriter::WriteAudioSample(int index, CAudioSample* sample) {
    if (index < 0 || index >= GetAudioMediaCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return audio[static_cast<size_t>(index)]->WriteSample(sample);
}

} // namespace Orvelle::Kiv
