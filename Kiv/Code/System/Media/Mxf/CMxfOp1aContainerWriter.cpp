#include "Media/Mxf/CMxfOp1aContainerWriter.h"

#include "CBufferedStream.h"
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CString.h"
#include "CStream.h"
#include "CThread.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "FourString.h"
#include "Media/Audio/AudioFormat.h"
#include "Media/Audio/CAudioReader.h"
#include "Media/Audio/CAudioWriter.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mxf/CMxfContainerWriter.h"
#include "Media/Jpeg2000/CJpeg2000SizeMarker.h"
#include "Media/Mxf/CMxfDataEssence.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfMetadata.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfOp1aMultitrackWriter.h"
#include "Media/Mxf/CMxfPackageItem.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfPictureEssence.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/CMxfSoundEssence.h"
#include "Media/Mxf/CMxfSystemItem.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mpeg2/Mpeg2AacStreams.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/PropertyKeys.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool op1aWriterAdded =
    ComponentCatalogue::AddClass<CContainerWriter, CMxfOp1aContainerWriter>(ComponentKind::ContainerWriter);

constexpr int32_t kReserveIndex = 0x01;
constexpr int32_t kFixedAncFrame = 0x02;
constexpr int32_t kEssenceAtBreak = 0x08;
constexpr int32_t kFooterMetadata = 0x80;
constexpr int32_t kRandomIndex = 0x100;
// The largest COD item: its tag and length, and 43 bytes of body (32
// decomposition levels with their precincts).
constexpr uint32_t kJpeg2000CodingStyleRoom = 64;
// Bytes this far behind what the stream's buffers may still hold are in the
// file; they are handed to the device in steps of at least kBehindStep, as
// the MP4 writer's: steps of half a megabyte cost the kernel more processor
// time (a writeback each, with its block allocation) than they save at the sync.
constexpr int64_t kBehindLag = int64_t{128} << 10;
constexpr int64_t kBehindStep = int64_t{8} << 20;

bool Op1aLayoutKnown(int32_t layout) {
    return layout == 6 || layout == 70 || layout == 25 || layout == 56 || layout == 57 || layout == 88 ||
           layout == 120;
}

// The picture element of a video format and the default strategy it brings.
CMxfPictureUnit* Op1aPictureFor(uint32_t format, int32_t& strategy) {
    strategy = 6;
    if (format == FourCharCode("AVCI")) return new CMxfAvcIntraPictureFrame();
    if (format == FourCharCode("YUV ")) return new CMxfYuvPictureFrame();
    if (format == FourCharCode("dv  ") || format == FourCharCode("dv50") || format == FourCharCode("dvh1") ||
        format == FourCharCode("dvp "))
        return new CMxfDvPictureFrame();
    if (format == FourCharCode("mx  ")) return new CMxfD10PictureFrame();
    // Its pictures vary in size: without the footer's index of every edit
    // unit the header's empty table would leave the essence unindexed.
    strategy = 70;
    if (format == FourCharCode("mjp2")) return new CMxfJpeg2000PictureFrame();
    strategy = 376;
    if (format == FourCharCode("h264")) return new CMxfAvcPictureFrame();
    if (format == FourCharCode("mp2v")) return new CMxfMpeg2PictureFrame();
    return nullptr;
}

// The bytes of a media sample, copied while it is locked here: a sample's lock
// belongs to the thread that took it, and what held the bytes in place would
// be let go on the client's thread once the file ends, leaving it locked.
CByteArray* Op1aSampleBytes(CMediaSample* sample) {
    RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
    const int length = locked != nullptr ? locked->GetLength() : 0;
    if (length <= 0) return new CByteArray(0);
    if (locked->GetData() == nullptr) return nullptr;
    return new CByteArray(locked->GetData(), length);
}

} // namespace

CMxfOp1aMediaWriter::CMxfOp1aMediaWriter(CMxfOp1aContainerWriter* owner) : CContainerMediaWriter(owner) {}

CMxfOp1aVideoWriter::CMxfOp1aVideoWriter(CMxfOp1aContainerWriter* owner, CVideoProperties* video)
    : CMxfOp1aMediaWriter(owner), properties(AddReference(video)) {}

CMxfOp1aVideoWriter::~CMxfOp1aVideoWriter() {
    ReleaseReference(properties);
}

int CMxfOp1aVideoWriter::BeginIndex() {
    frameCount = 0;
    decoderDelay = -1;
    storageOrderHeld = CMxfContainerWriter::GetStorageOrder(properties, storageOrder) >= 0;
    return CMxfOp1aMediaWriter::BeginIndex();
}

int CMxfOp1aVideoWriter::StoreStorageOrder() {
    if (!storageOrderHeld) return RESULT_OK;
    storageOrderHeld = false;
    return CMxfContainerWriter::SetStorageOrder(properties, storageOrder);
}

void CMxfOp1aVideoWriter::CountFrame() {
    ++frameCount;
    ++timeCode;
}

CMxfOp1aAudioWriter::CMxfOp1aAudioWriter(CMxfOp1aContainerWriter* owner, CAudioProperties* audio)
    : CMxfOp1aMediaWriter(owner), properties(AddReference(audio)) {}

CMxfOp1aAudioWriter::~CMxfOp1aAudioWriter() {
    ReleaseReference(properties);
}

int CMxfOp1aAudioWriter::BeginIndex() {
    delivered = 0;
    left = 0;
    reader = nullptr;
    held = nullptr;
    heldOffset = 0;
    return CMxfOp1aMediaWriter::BeginIndex();
}

int CMxfOp1aAudioWriter::TakeNextSample(CByteArray*& bytes, int& frames) {
    bytes = nullptr;
    frames = 0;
    CMediaSample* taken = nullptr;
    const int result = GetSample(taken);
    RObject<CMediaSample> next(taken);
    if (result < 0 || next == nullptr) return result;
    bytes = Op1aSampleBytes(next);
    if (bytes == nullptr) return RESULT_NULL_POINTER;
    frames = next->GetDuration();
    return RESULT_OK;
}

int CMxfOp1aAudioWriter::HoldNextSample(int frameBytes) {
    CByteArray* next = nullptr;
    int frames = 0;
    const int result = TakeNextSample(next, frames);
    if (result < 0) return result;
    held = next;
    heldOffset = 0;
    left = held != nullptr ? std::min(frames, held->GetLength() / frameBytes) : 0;
    return RESULT_OK;
}

uint32_t CMxfOp1aAudioWriter::GetCanonicalFormat() {
    const uint32_t format = properties->GetFormat();
    if (!canonicalKnown || format != canonicalOf) {
        canonical = AudioFormat::GetCanonicalFormat(format);
        canonicalOf = format;
        canonicalKnown = true;
    }
    return canonical;
}

int CMxfOp1aAudioWriter::SetPcmAudioSample(CMxfSoundElement* element, int64_t target,
                                           CMxfSoundSample*& sample) {
    sample = nullptr;
    if (element == nullptr) return RESULT_ARGUMENT_NULL;
    const int channels = properties->GetChannels();
    const int64_t wanted = target - delivered;
    if (wanted < 0 || wanted > kMxfMaximumSampleLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int n = static_cast<int>(wanted);
    RObject<CByteArray> bytes;
    const int frameBytes = properties->GetBytesPerFrame();
    if (properties->GetFormat() == element->GetAudioFormat() && frameBytes > 0) {
        // The element takes the samples' own coding: whole frames are copied,
        // silence (zeros) where the queue has run dry.
        if (int64_t{n} * frameBytes > kMxfMaximumSampleLength) return RESULT_ARGUMENT_OUT_OF_RANGE;
        bool dry = false;
        if (left <= 0 && n > 0) {
            const int result = HoldNextSample(frameBytes);
            if (result < 0) return result;
            dry = held == nullptr;
        }
        if (n > 0 && left >= n) {
            // The whole element lies in one queued sample: it is shown where
            // it is, held by the sample's bytes (nothing writes to either).
            bytes = new CByteArray(n * frameBytes, held->GetData() + heldOffset, held);
            heldOffset += n * frameBytes;
            left -= n;
        } else {
            bytes = new CByteArray(n * frameBytes);
            int f = 0;
            while (f < n && !dry) {
                if (left <= 0) {
                    const int result = HoldNextSample(frameBytes);
                    if (result < 0) return result;
                    if (held == nullptr) break;
                    continue;
                }
                const int take = std::min(left, n - f);
                std::memcpy(bytes->GetData() + static_cast<size_t>(f) * static_cast<size_t>(frameBytes),
                            held->GetData() + heldOffset,
                            static_cast<size_t>(take) * static_cast<size_t>(frameBytes));
                heldOffset += take * frameBytes;
                left -= take;
                f += take;
            }
            std::memset(bytes->GetData() + static_cast<size_t>(f) * static_cast<size_t>(frameBytes), 0,
                        static_cast<size_t>(n - f) * static_cast<size_t>(frameBytes));
        }
    } else {
        RObject<CAudioWriter> out(CAudioWriter::GetWriter(element->GetAudioFormat(), channels, n));
        if (out == nullptr) return RESULT_NOT_SUPPORTED;
        for (int f = 0; f < n; ++f) {
            if (left <= 0) {
                reader = nullptr;
                CByteArray* next = nullptr;
                int frames = 0;
                const int result = TakeNextSample(next, frames);
                RObject<CByteArray> taken(next);
                if (result < 0) return result;
                if (taken != nullptr) {
                    reader =
                        CAudioReader::GetReader(properties->GetFormat(), channels, taken, taken->GetLength());
                    if (reader == nullptr) return RESULT_NOT_SUPPORTED;
                    // A sample shorter than its duration says gives what it holds.
                    left = std::min(frames, reader->GetSamples());
                }
            }
            for (int c = 0; c < channels; ++c) {
                int value = 0;
                if (reader != nullptr && left > 0 && reader->ReadInt32(value) < 0) value = 0;
                const int result = out->WriteInt32(value);
                if (result < 0) return result;
            }
            if (left > 0) --left;
        }
        bytes = out->GetBuffer();
    }
    delivered += n;
    sample = new CMxfSoundSample(element->GetAudioFormat(), channels,
                                 MxfRational(n, properties->GetSampleRate()), bytes->GetLength(), bytes);
    return RESULT_OK;
}

int CMxfOp1aAudioWriter::SetAacAudioSample(CMxfSoundElement* element, int64_t target,
                                           CMxfSoundSample*& sample) {
    sample = nullptr;
    if (element == nullptr) return RESULT_ARGUMENT_NULL;
    constexpr int kCapacity = 32768;
    std::vector<unsigned char> frames;
    int taken = 0;
    while (delivered < target) {
        CMediaSample* next = nullptr;
        int result = GetSample(next);
        RObject<CMediaSample> held(next);
        if (result < 0) return result;
        if (held == nullptr) break;
        const uint32_t format = properties->GetFormat();
        if (format != FourCharCode("ADTS") && format != FourCharCode("mp4a")) return RESULT_NOT_SUPPORTED;
        RObject<CByteArray> bytes(Op1aSampleBytes(held));
        if (bytes == nullptr) return RESULT_NULL_POINTER;
        if (format == FourCharCode("mp4a")) {
            // Raw AAC is framed with an ADTS header made from the stream's
            // AudioSpecificConfig: object type, sampling frequency and
            // channel configuration.
            RObject<CMpeg4AudioProperties> mpeg4(properties->GetExtension<CMpeg4AudioProperties>());
            RObject<CMpeg4AudioSpecificConfig> config(mpeg4 != nullptr ? mpeg4->GetAudioSpecificConfig()
                                                                       : nullptr);
            if (config == nullptr) {
                Console::SystemLog(1,
                                   "CMxfOp1aAudioWriter::SetAacAudioSample: no MPEG-4 audio configuration\n");
                return RESULT_NULL_POINTER;
            }
            const uint8_t objectType = config->GetAudioObjectType();
            if (objectType < 1 || objectType > 4) return RESULT_NOT_SUPPORTED;
            RObject<CMpeg2AacSample> adts(new CMpeg2AacSample());
            if ((result = adts->SetProfile(static_cast<unsigned char>(objectType - 1))) < 0 ||
                (result = adts->SetSamplingFrequency(config->GetSamplingFrequency())) < 0 ||
                (result = adts->SetChannelConfiguration(config->GetChannelConfiguration())) < 0 ||
                (result = adts->SetPayload(bytes)) < 0)
                return result;
            CByteArray* framed = nullptr;
            if ((result = adts->GetSample(framed)) < 0) return result;
            bytes = framed;
        }
        if (frames.size() + static_cast<size_t>(bytes->GetLength()) > kCapacity)
            return RESULT_ARGUMENT_OUT_OF_RANGE;
        frames.insert(frames.end(), bytes->GetData(), bytes->GetData() + bytes->GetLength());
        delivered += 1024;
        taken += 1024;
    }
    RObject<CByteArray> bytes(new CByteArray(frames.data(), static_cast<int>(frames.size())));
    sample = new CMxfSoundSample(FourCharCode("ADTS"), properties->GetChannels(),
                                 MxfRational(taken, properties->GetSampleRate()),
                                 static_cast<int>(frames.size()), bytes);
    return RESULT_OK;
}

CMxfOp1aContainerWriter::CMxfOp1aContainerWriter() : CContainerWriter(ComponentID) {
    // The write thread waits on the monitor only for samples.
    SetWakesProducersInRuns(true);
}

CMxfOp1aContainerWriter::~CMxfOp1aContainerWriter() {
    if (thread != nullptr) {
        SetReady(false);
        thread->Join();
        thread->Release();
    }
    if (video != nullptr) video->StoreStorageOrder();
    ReleaseWriter();
    CloseStream();
    ReleaseReference(video);
    for (CMxfOp1aAudioWriter* a : audio)
        ReleaseReference(a);
}

int CMxfOp1aContainerWriter::Register(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMxfOp1aContainerWriter>(name);
}

int ContainerWriterInventory::AddMxfOp1aContainerWriter(const char* name) {
    return CMxfOp1aContainerWriter::Register(name);
}

int CMxfOp1aContainerWriter::GetProperty(const char* key, int length, unsigned char* buffer) const {
    if (key != nullptr && (std::strcmp(key, ContainerWriterProperty::MxfOp1aPartitionStrategy) == 0 ||
                           std::strcmp(key, ContainerWriterProperty::MxfOp1aPartitionDuration) == 0)) {
        if (buffer == nullptr) return 4;
        if (length != 4) return RESULT_ERROR;
        const int32_t value = std::strcmp(key, ContainerWriterProperty::MxfOp1aPartitionStrategy) == 0
                                  ? partitionStrategy
                                  : partitionDuration;
        std::memcpy(buffer, &value, 4);
        return 4;
    }
    return CContainerWriter::GetProperty(key, length, buffer);
}

int CMxfOp1aContainerWriter::SetProperty(const char* key, int length, const unsigned char* bytes) {
    if (key != nullptr && std::strcmp(key, ContainerWriterProperty::MxfOp1aPartitionStrategy) == 0) {
        if (length != 4 || bytes == nullptr) return RESULT_ERROR;
        std::memcpy(&partitionStrategy, bytes, 4);
        return RESULT_OK;
    }
    if (key != nullptr && std::strcmp(key, ContainerWriterProperty::MxfOp1aPartitionDuration) == 0) {
        if (length != 4 || bytes == nullptr) return RESULT_ERROR;
        int32_t value = 0;
        std::memcpy(&value, bytes, 4);
        return SetPartitionDuration(value);
    }
    return CContainerWriter::SetProperty(key, length, bytes);
}

int CMxfOp1aContainerWriter::SetPartitionDuration(int32_t value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    partitionDuration = value;
    return RESULT_OK;
}

int64_t CMxfOp1aContainerWriter::GetPartitionDurationInFrames() const {
    if (video == nullptr) return 0;
    CVideoProperties* p = video->GetProperties();
    if (p->GetFrameDuration() <= 0) return 0;
    return int64_t{partitionDuration} * p->GetTimeScale() / p->GetFrameDuration();
}

int CMxfOp1aContainerWriter::GetVideoMediaCount() {
    return video != nullptr ? 1 : 0;
}

CVideoProperties* CMxfOp1aContainerWriter::GetVideoProperties(int index) {
    return index == 0 && video != nullptr ? AddReference(video->GetProperties()) : nullptr;
}

int CMxfOp1aContainerWriter::GetAudioMediaCount() {
    return static_cast<int>(audio.size());
}

CAudioProperties* CMxfOp1aContainerWriter::GetAudioProperties(int index) {
    if (index < 0 || index >= GetAudioMediaCount()) return nullptr;
    return AddReference(audio[static_cast<size_t>(index)]->GetProperties());
}

bool CMxfOp1aContainerWriter::IsVideoReady(int index) {
    return index == 0 && video != nullptr && video->IsReady();
}

bool CMxfOp1aContainerWriter::IsAudioReady(int index) {
    return index >= 0 && index < GetAudioMediaCount() && audio[static_cast<size_t>(index)]->IsReady();
}

int CMxfOp1aContainerWriter::AddVideoMedia(CVideoProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (begun) return RESULT_BAD_ORDER_ERROR;
    if (video != nullptr) return RESULT_ARRAY_FULL;
    video = new CMxfOp1aVideoWriter(this, properties);
    return RESULT_OK;
}

int CMxfOp1aContainerWriter::AddAudioMedia(CAudioProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (begun) return RESULT_BAD_ORDER_ERROR;
    audio.push_back(new CMxfOp1aAudioWriter(this, properties));
    return RESULT_OK;
}

int CMxfOp1aContainerWriter::WriteVideoSample(int index, CVideoSample* sample) {
    if (index != 0 || video == nullptr) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (const int failure = threadFailure.load(std::memory_order_acquire); failure < 0) return failure;
    return Refused(video->AddSample(sample));
}

int CMxfOp1aContainerWriter::WriteAudioSample(int index, CAudioSample* sample) {
    if (index < 0 || index >= GetAudioMediaCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (const int failure = threadFailure.load(std::memory_order_acquire); failure < 0) return failure;
    return Refused(audio[static_cast<size_t>(index)]->AddSample(sample));
}

int CMxfOp1aContainerWriter::Refused(int result) const {
    if (result >= 0) return result;
    // A queue that refused the sample because the write thread ended while
    // the client waited for room: the client gets the thread's own failure.
    // The queue took the monitor after the thread stored it, so it shows.
    const int failure = threadFailure.load(std::memory_order_acquire);
    return failure < 0 ? failure : result;
}

int CMxfOp1aContainerWriter::ApplyTimeCodeProperty(bool dropFrameAtAnyRate) {
    // Never the running time code: at EndIndex it has counted every frame.
    CTimeCode& start = video->GetStartTimeCode();
    RObject<CString> text;
    {
        CString* read = nullptr;
        CContainerWriter::GetProperty(ContainerProperty::TimeCode, read);
        text = read;
    }
    if (text != nullptr) {
        const int modulus = start.GetModulus();
        CVideoProperties* properties = video->GetProperties();
        // From a non-drop code: a drop flag set when the file was begun does not outlive this rule.
        CTimeCode code(properties->GetTimeScale(), properties->GetFrameDuration(), modulus, false);
        const bool keepNonDrop = !dropFrameAtAnyRate && (modulus == 25 || modulus == 50);
        if (code.FromString(text->GetChars(), keepNonDrop) >= 0) {
            start = code;
        } else {
            Console::SystemLog(2, "CMxfOp1aContainerWriter::BeginIndex: time code '%s' not understood\n",
                               text->GetChars());
        }
    }
    return writer->SetStartingTimeCode(start);
}

CMxfOp1aContainerWriter::CMxfOp1aContainerWriter(uint32_t id, int32_t strategy, int32_t duration)
    : CContainerWriter(id), partitionStrategy(strategy), partitionDuration(duration < 0 ? 0 : duration) {
    SetWakesProducersInRuns(true);
}

int CMxfOp1aContainerWriter::GetVideoRate(MxfRational& rate) const {
    if (video == nullptr) return RESULT_NULL_POINTER;
    CVideoProperties* properties = video->GetProperties();
    const int64_t scale = properties->GetTimeScale();
    const int64_t frame = properties->GetFrameDuration();
    if (scale <= 0 || frame <= 0 || scale > INT32_MAX || frame > INT32_MAX)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    rate = MxfRational(static_cast<int32_t>(scale), static_cast<int32_t>(frame));
    return RESULT_OK;
}

int CMxfOp1aContainerWriter::SetUpPicture(CMxfPictureUnit* picture, uint32_t format, bool layout,
                                          bool bitRate) {
    CVideoProperties* properties = video->GetProperties();
    MxfRational rate;
    int result = GetVideoRate(rate);
    if (result >= 0) result = writer->SetPictureItem(picture);
    if (result >= 0 && format != 0) result = picture->SetVideoFormat(format);
    if (result >= 0) result = picture->SetWidth(properties->GetWidth());
    if (result >= 0) result = picture->SetHeight(properties->GetHeight());
    if (result >= 0)
        result = picture->SetDisplayAspectRatio(properties->GetWidth(), properties->GetHeight(),
                                                properties->GetPixelAspectRatio());
    if (result >= 0) result = picture->SetFrameRate(rate);
    if (result >= 0) result = picture->SetSampleRate(rate);
    if (result < 0) return result;
    if (layout) {
        switch (properties->GetFieldOrder()) {
        case 1:
            result = picture->SetFrameLayout(0);
            if (result >= 0) result = picture->SetFieldDominance(0);
            break;
        case 2:
            result = picture->SetFrameLayout(1);
            if (result >= 0) result = picture->SetFieldDominance(1);
            break;
        case 3:
            result = picture->SetFrameLayout(1);
            if (result >= 0) result = picture->SetFieldDominance(2);
            break;
        default:
            return RESULT_NOT_SUPPORTED;
        }
        const int subsampling = properties->GetSubsampling();
        if (result >= 0) result = picture->SetHorizontalSubsampling(static_cast<uint32_t>(subsampling >> 4));
        if (result >= 0) result = picture->SetVerticalSubsampling(static_cast<uint32_t>(subsampling & 0xF));
    }
    if (result >= 0 && bitRate && properties->GetBitRate() > 0)
        result = picture->SetBitRate(properties->GetBitRate());
    return result;
}

int CMxfOp1aContainerWriter::SetActiveFormat(CMxfPictureElement* picture, uint8_t code) {
    const MxfRational aspect = picture->GetDisplayAspectRatio();
    uint8_t afd = static_cast<uint8_t>(code << 3);
    if (aspect.numerator == 16 && aspect.denominator == 9) afd |= 0x04;
    const int result = video->GetProperties()->GetProperty(VideoProperty::ActiveFormatDescriptor, afd);
    if (result < 0) return result;
    return picture->SetActiveFormatDescriptor(afd);
}

int CMxfOp1aContainerWriter::SetProfileAndLevel(CMxfPictureElement* picture) {
    uint8_t profile = 0;
    const int result = video->GetProperties()->GetProperty(VideoProperty::Mpeg2ProfileAndLevel, profile);
    if (result < 0) return result;
    return picture->SetProfileAndLevel(profile);
}

int CMxfOp1aContainerWriter::AddSoundItem(int index, CMxfSoundUnit* sound, CMxfPictureElement* picture,
                                          bool setFormat) {
    const int count = GetAudioWriterCount();
    if (count > 127 || index < 0 || index >= count) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CAudioProperties* a = audio[static_cast<size_t>(index)]->GetProperties();
    MxfRational rate;
    int result = GetVideoRate(rate);
    if (result >= 0) result = sound->SetElementCount(static_cast<uint8_t>(count));
    if (result >= 0) result = sound->SetElementIndex(static_cast<uint8_t>(index));
    if (result >= 0) result = sound->SetEssenceContainer(picture->GetEssenceContainer());
    if (result >= 0) result = sound->SetSampleRate(rate);
    if (result >= 0 && setFormat) result = sound->SetAudioFormat(a->GetFormat());
    if (result >= 0) result = sound->SetAudioSampleRate(a->GetSampleRate());
    if (result >= 0) result = sound->SetChannelCount(static_cast<uint32_t>(a->GetChannels()));
    if (result >= 0) result = sound->SetChannelIndex(0);
    if (result >= 0) result = writer->AddSoundItem(sound);
    return result;
}

int CMxfOp1aContainerWriter::StartTimeCode(bool dropFrameAtAnyRate) {
    CVideoProperties* properties = video->GetProperties();
    const int64_t scale = properties->GetTimeScale();
    const int64_t frame = properties->GetFrameDuration();
    if (scale <= 0 || frame <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int modulus = static_cast<int>(std::ceil(static_cast<double>(scale) / static_cast<double>(frame)));
    video->GetStartTimeCode() = CTimeCode(scale, frame, modulus, false);
    const int result = ApplyTimeCodeProperty(dropFrameAtAnyRate);
    video->GetTimeCode() = video->GetStartTimeCode();
    return result >= 0 ? writer->SetDuration(0) : result;
}

int CMxfOp1aContainerWriter::BeginIndexImpl() {
    if (video == nullptr) {
        Console::SystemLog(1, "CMxfOp1aContainerWriter::BeginIndex: video media is required\n");
        return RESULT_NOT_SUPPORTED;
    }
    const uint32_t format = video->GetProperties()->GetFormat();
    RObject<CMxfPictureUnit> picture;
    for (uint32_t f = format; picture == nullptr && f != 0; f = VideoFormat::GetCategoricalFormat(f)) {
        int32_t strategy = 0;
        picture = Op1aPictureFor(f, strategy);
        if (picture != nullptr && partitionStrategy == 0) partitionStrategy = strategy;
        if (VideoFormat::GetCategoricalFormat(f) == f) break;
    }
    if (picture == nullptr) {
        Console::SystemLog(1, "CMxfOp1aContainerWriter::BeginIndex: unsupported video format '%s'\n",
                           FourString(format).c_str());
        return RESULT_NOT_SUPPORTED;
    }
    int result = writer->SetKeyAlignmentGrid(512);
    if (result >= 0) result = SetUpPicture(picture, format, true, true);
    if (result >= 0) result = SetActiveFormat(picture, 0);
    if (result >= 0) result = SetProfileAndLevel(picture);
    if (result >= 0 && dynamic_cast<CMxfJpeg2000PictureFrame*>(picture.ObjectPointer()) != nullptr)
        result = SetUpJpeg2000(static_cast<CMxfJpeg2000PictureFrame*>(picture.ObjectPointer()));
    if (result < 0) return result;

    MxfRational rate;
    result = GetVideoRate(rate);
    RObject<CMxfSdtiSystemItem> system(new CMxfSdtiSystemItem());
    if (result >= 0) result = system->SetPackageRate(rate);
    if (result >= 0) result = system->SetEssenceContainer(picture->GetEssenceContainer());
    if (result < 0) return result;
    writer->SetSystemItem(system);

    for (int i = 0; i < GetAudioWriterCount(); ++i) {
        CAudioProperties* a = audio[static_cast<size_t>(i)]->GetProperties();
        const uint32_t canonical = AudioFormat::GetCanonicalFormat(a->GetFormat());
        RObject<CMxfSoundUnit> sound;
        if (canonical == FourCharCode("331m")) sound = new CMxfD10Aes3SoundFrame();
        if (canonical == FourCharCode("lpcm")) sound = new CMxfAes3SoundFrame();
        if (sound == nullptr) {
            Console::SystemLog(1, "CMxfOp1aContainerWriter::BeginIndex: unsupported audio format '%s'\n",
                               FourString(canonical).c_str());
            return RESULT_NOT_SUPPORTED;
        }
        result = AddSoundItem(i, sound, picture, true);
        if (result < 0) return result;
    }
    return StartTimeCode();
}

void CMxfOp1aContainerWriter::ReleaseWriter() {
    ReleaseReference(writer);
    writer = nullptr;
    jpeg2000 = nullptr;
}

int CMxfOp1aContainerWriter::SetUpJpeg2000(CMxfJpeg2000PictureFrame* picture) {
    CVideoProperties* properties = video->GetProperties();
    jpeg2000 = nullptr;
    CByteArray* style = nullptr;
    int result = CMxfContainerWriter::NewJpeg2000CodingStyle(properties, style);
    RObject<CByteArray> codingStyle(style);
    if (result < 0) return result;
    picture->SetCodingStyle(codingStyle);
    jpeg2000TakesCodingStyle = codingStyle == nullptr;
    // The first codestream's COD comes after this header is written: the
    // rewritten header needs room for it.
    if (jpeg2000TakesCodingStyle && (result = writer->SetHeaderPadding(kJpeg2000CodingStyleRoom)) < 0)
        return result;
    CJpeg2000SizeMarker* made = nullptr;
    result = CMxfContainerWriter::NewJpeg2000Marker(properties, made);
    RObject<CJpeg2000SizeMarker> marker(made);
    if (result < 0) return result;
    jpeg2000TakesSize = marker == nullptr;
    if (marker == nullptr) {
        marker = new CJpeg2000SizeMarker();
        // The header is written before any picture: it gets the sub-descriptor
        // the properties describe (one tile, three components of the
        // descriptor's depth and subsampling); the header rewritten at the end
        // carries the codestream's, in the room the first one took.
        const int width = properties->GetWidth(), height = properties->GetHeight();
        if (width <= 0 || height <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
        const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
        const int subsampling = properties->GetSubsampling();
        result = marker->SetXsiz(w);
        if (result >= 0) result = marker->SetYsiz(h);
        if (result >= 0) result = marker->SetXTsiz(w);
        if (result >= 0) result = marker->SetYTsiz(h);
        if (result >= 0) result = marker->SetCsiz(3);
        for (int i = 0; i < 3 && result >= 0; ++i) {
            CJpeg2000SizeMarker::_Component component;
            component.Ssiz = 9; // ten bits, as the picture descriptor says
            if (i > 0) {
                component.XRsiz = static_cast<uint8_t>(std::max(1, subsampling >> 4));
                component.YRsiz = static_cast<uint8_t>(std::max(1, subsampling & 0xF));
            }
            result = marker->SetComponent(i, component);
        }
        if (result < 0) return result;
    }
    picture->SetMarker(marker);
    if (jpeg2000TakesSize || jpeg2000TakesCodingStyle) jpeg2000.SafeAcquire(picture);
    return RESULT_OK;
}

int CMxfOp1aContainerWriter::TakeJpeg2000Size(CVideoSample* sample) {
    RObject<CMxfJpeg2000PictureFrame> picture(jpeg2000.SafeAcquire());
    jpeg2000 = nullptr;
    RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
    const int length = locked != nullptr ? locked->GetLength() : 0;
    const unsigned char* data = length > 0 ? locked->GetData() : nullptr;
    if (jpeg2000TakesCodingStyle) {
        CByteArray* style = nullptr;
        const int result = CMxfContainerWriter::NewJpeg2000CodingStyle(data, length, style);
        RObject<CByteArray> codingStyle(style);
        if (result < 0) return result;
        if (codingStyle != nullptr) picture->SetCodingStyle(codingStyle);
    }
    if (!jpeg2000TakesSize) return RESULT_OK;
    CJpeg2000SizeMarker* made = nullptr;
    const int result = CMxfContainerWriter::NewJpeg2000Marker(data, length, made);
    RObject<CJpeg2000SizeMarker> marker(made);
    if (result < 0) return result;
    if (marker == nullptr) {
        Console::SystemLog(2,
                           "CMxfOp1aContainerWriter::WriteIndex: JPEG 2000 picture without a SIZ marker\n");
        return RESULT_OK;
    }
    picture->SetMarker(marker);
    return RESULT_OK;
}

int CMxfOp1aContainerWriter::CloseStream() {
    if (stream == nullptr) return RESULT_OK;
    const int result = CMxfContainerWriter::FlushAndClose(stream);
    stream->Release();
    stream = nullptr;
    return result;
}

int CMxfOp1aContainerWriter::BeginIndex() {
    if (begun) return RESULT_BAD_ORDER_ERROR;
    ReleaseWriter();
    writer = new CMxfOp1aMultitrackWriter();
    int result = BeginIndexImpl();
    if (result < 0) return result;
    if (!Op1aLayoutKnown(partitionStrategy & 0x7F)) {
        Console::SystemLog(1, "CMxfOp1aContainerWriter::BeginPartitions: unsupported partition strategy\n");
        return RESULT_NOT_SUPPORTED;
    }

    uint32_t code = 0;
    result = GetFourProperty(ContainerProperty::MxfDataContainer, code);
    if (result < 0) return result;
    RObject<CMxfDataUnit> data;
    if (code == FourCharCode("ANC ")) {
        RObject<CMxfAncDataFrame> anc(new CMxfAncDataFrame());
        if ((partitionStrategy & kFixedAncFrame) != 0) result = anc->SetFrameSize(512);
        data = anc.SafeAcquire();
    } else if (code == FourCharCode("VBI ")) {
        data = new CMxfVbiDataFrame();
    }
    if (result >= 0 && data != nullptr) result = data->SetSampleRate(writer->GetEditRate());
    if (result >= 0) result = writer->SetDataItem(data);
    if (result < 0) return result;

    result = video->BeginIndex();
    for (size_t i = 0; i < audio.size() && result >= 0; ++i)
        result = audio[i]->BeginIndex();
    if (result >= 0) result = OpenStream(stream);
    if (result < 0) return result;
    behindLag = kBehindLag;
    if (const auto* buffered = dynamic_cast<const CBufferedStream*>(stream))
        behindLag += int64_t{buffered->GetBufferSize()} * buffered->GetBufferCount();
    behind = CWriteBehindSteps{kBehindStep};
    if ((partitionStrategy & kReserveIndex) != 0)
        result = writer->SetIndexDuration(GetPartitionDurationInFrames());
    if (result >= 0) result = BeginPartitions();
    if (result < 0) return result;

    threadFailure.store(0, std::memory_order_relaxed);
    SetReady(true);
    thread = new CThread(&CMxfOp1aContainerWriter::WriteIndex);
    begun = true;
    result = thread->Start(this);
    if (result < 0) {
        thread->Release();
        thread = nullptr;
        return result;
    }
    return RESULT_OK;
}

int CMxfOp1aContainerWriter::BeginPartitions() {
    const int32_t layout = partitionStrategy & 0x7F;
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    int result = writer->AddHeaderMetadata(header);
    if (result < 0) return result;
    RObject<CMxfPartition> essence;
    switch (layout) {
    case 6:
    case 70:
        result = writer->AddIndexTable(header);
        essence = header.SafeAcquire();
        break;
    case 25:
        result = writer->WritePartition(stream, header);
        essence = writer->AddBodyPartition();
        if (result >= 0) result = writer->AddIndexTable(essence);
        break;
    case 56:
    case 88:
    case 120:
        result = writer->WritePartition(stream, header);
        essence = writer->AddBodyPartition();
        break;
    case 57: {
        result = writer->WritePartition(stream, header);
        RObject<CMxfPartition> index(writer->AddBodyPartition());
        if (result >= 0) result = writer->AddIndexTable(index);
        if (result >= 0) result = writer->WritePartition(stream, index);
        essence = writer->AddBodyPartition();
        break;
    }
    default:
        Console::SystemLog(1, "CMxfOp1aContainerWriter::BeginPartitions: unsupported partition strategy\n");
        return RESULT_NOT_SUPPORTED;
    }
    if (result >= 0) result = writer->AddEssenceContainer(essence);
    if (result >= 0) result = writer->WritePartition(stream, essence);
    return result;
}

void* CMxfOp1aContainerWriter::WriteIndex(void* argument) {
    return CThread::ConvertResultToThreadResult(
        static_cast<CMxfOp1aContainerWriter*>(argument)->WriteIndex());
}

int CMxfOp1aContainerWriter::WriteIndex() {
    Console::SystemLog(5, "CMxfOp1aContainerWriter::WriteIndex: thread started\n");
    int64_t count = 0;
    int result = RESULT_OK;
    while (result >= 0 && count >= 0)
        result = WriteContentPackage(count);
    if (result >= 0) WriteBehindEssence();
    Console::SystemLog(5, "CMxfOp1aContainerWriter::WriteIndex: thread exiting with result: %d\n", result);
    if (result < 0) {
        // The client learns of the failure at its next sample or at EndIndex;
        // queued samples are no longer taken.
        CAutoLock lock(this);
        threadFailure.store(result, std::memory_order_release);
        SetReady(false);
    }
    return result;
}

int CMxfOp1aContainerWriter::SetVideoSample(bool& ended) {
    ended = false;
    CMediaSample* taken = nullptr;
    int result = video->GetSample(taken);
    RObject<CMediaSample> sample(taken);
    if (result < 0) return result;
    if (sample == nullptr) {
        ended = true;
        return RESULT_OK;
    }
    auto* frame = static_cast<CVideoSample*>(sample.ObjectPointer());
    if (jpeg2000 != nullptr && (result = TakeJpeg2000Size(frame)) < 0) return result;
    RObject<CMxfPictureSample> picture(new CMxfPictureSample());
    picture->SetTimeCode(video->GetTimeCode());
    result = CMxfContainerWriter::SetPictureSample(video->GetProperties(), frame, picture,
                                                   &video->GetDecoderDelay(), video->GetStorageOrder());
    if (result >= 0) result = writer->SetPictureSample(picture);
    if (result < 0) return result;
    video->CountFrame();
    lastPictureType = picture->GetPictureType();
    return SetDataSample(frame);
}

int CMxfOp1aContainerWriter::SetDataSample(CVideoSample* sample) {
    RObject<CMxfDataItem> data(writer->GetDataItem());
    if (data == nullptr) return RESULT_OK;
    const MxfUL label = data->GetEssenceContainer();
    const bool anc = MXF_GC_ANC_DATA_ESSENCE_CONTAINER.Matches(label);
    if (!anc && !MXF_GC_VBI_DATA_ESSENCE_CONTAINER.Matches(label)) return RESULT_NOT_SUPPORTED;
    // The picture's own ANC or VBI element, or an empty one: a frame without
    // packets still has its data element.
    const uint32_t kind = anc ? CMxfAncillaryMetadata::TypeId : CMxfVbiMetadata::TypeId;
    RObject<CMetadata> metadata(sample->GetMetadata());
    RObject<CMetadataElement> element(metadata != nullptr ? metadata->GetElement(kind) : nullptr);
    if (element == nullptr) {
        if (anc)
            element = new CMxfAncillaryMetadata();
        else
            element = new CMxfVbiMetadata();
    }
    CVideoProperties* p = video->GetProperties();
    int result = element->Encode(p);
    if (result < 0) return result;
    RObject<CBufferDataReference> encoded(
        element->GetDataReference<CBufferDataReference>(FourCharCode("bdr ")));
    RObject<CByteArray> payload(encoded != nullptr ? encoded->GetBuffer() : nullptr);
    if (payload == nullptr) return RESULT_NULL_POINTER;
    RObject<CMxfDataSample> frame(new CMxfDataSample(
        MxfRational(static_cast<int32_t>(p->GetFrameDuration()), static_cast<int32_t>(p->GetTimeScale())),
        payload->GetLength(), payload));
    return writer->SetDataSample(frame);
}

int CMxfOp1aContainerWriter::SetAudioSample(int index) {
    CMxfOp1aAudioWriter* a = audio[static_cast<size_t>(index)];
    CAudioProperties* properties = a->GetProperties();
    CVideoProperties* v = video->GetProperties();
    const int64_t target = int64_t{properties->GetSampleRate()} * video->GetFrameCount() *
                           v->GetFrameDuration() / v->GetTimeScale();
    RObject<CMxfSoundItem> item(writer->GetSoundItem(index));
    if (item == nullptr) return RESULT_NULL_POINTER;
    RObject<CMxfSoundElement> element(item->GetSoundElement());
    const uint32_t canonical = a->GetCanonicalFormat();
    CMxfSoundSample* made = nullptr;
    int result = RESULT_NOT_SUPPORTED;
    if (canonical == FourCharCode("331m") || canonical == FourCharCode("lpcm"))
        result = a->SetPcmAudioSample(element, target, made);
    else if (canonical == FourCharCode("ADTS") || canonical == FourCharCode("mp4a"))
        result = a->SetAacAudioSample(element, target, made);
    RObject<CMxfSoundSample> sample(made);
    if (result < 0) return result;
    return writer->SetSoundSample(index, sample);
}

int CMxfOp1aContainerWriter::WriteContentPackage(int64_t& count) {
    bool ended = false;
    int result = SetVideoSample(ended);
    if (result < 0) return result;
    if (ended) {
        count = -1;
        return RESULT_OK;
    }
    for (int i = 0; i < GetAudioWriterCount() && result >= 0; ++i)
        result = SetAudioSample(i);
    if (result < 0) return result;

    RObject<CMxfPartition> p(writer->GetLatestPartition());
    const int32_t layout = partitionStrategy & 0x7F;
    if (partitionDuration > 0 && lastPictureType == 0 && count >= GetPartitionDurationInFrames()) {
        switch (layout) {
        case 25:
            result = RebuildIndexTable(p);
            if (result >= 0) {
                p = writer->AddBodyPartition();
                result = writer->AddIndexTable(p);
            }
            break;
        case 56:
        case 120: {
            RObject<CMxfPartition> index(writer->AddBodyPartition());
            result = writer->AddIndexTable(index);
            if (result >= 0) result = writer->WritePartition(stream, index);
            p = writer->AddBodyPartition();
            break;
        }
        case 57: {
            RObject<CMxfPartition> previous(writer->GetPreviousPartition(p));
            result = RebuildIndexTable(previous);
            RObject<CMxfPartition> index(writer->AddBodyPartition());
            if (result >= 0) result = writer->AddIndexTable(index);
            if (result >= 0) result = writer->WritePartition(stream, index);
            p = writer->AddBodyPartition();
            break;
        }
        case 88:
            p = writer->AddBodyPartition();
            result = writer->AddIndexTable(p);
            break;
        default:
            break;
        }
        if (result >= 0 && (partitionStrategy & kEssenceAtBreak) != 0) {
            result = writer->AddEssenceContainer(p);
            if (result >= 0) result = writer->WritePartition(stream, p);
        }
        if (result < 0) return result;
        count = 0;
    }
    result = writer->WriteContentPackage(stream, p);
    if (result < 0) return result;
    ++count;
    WriteBehind();
    return result;
}

void CMxfOp1aContainerWriter::WriteBehind() {
    behind.Advance(stream, stream->GetPosition() - behindLag);
}

void CMxfOp1aContainerWriter::WriteBehindEssence() {
    if (!behind.on) return;
    // Only advice as well: a stream that keeps its buffers keeps the lag.
    const bool left = stream->Control(CBufferedStream::ControlWriteBack, 0, nullptr) >= 0;
    behind.Complete(stream, stream->GetPosition() - (left ? 0 : behindLag));
}

int CMxfOp1aContainerWriter::RebuildIndexTable(CMxfPartition* partition) {
    const int64_t written = partition->GetIndexByteCount();
    const int result = writer->AddIndexTable(partition);
    if (result < 0) return result;
    // The table is rewritten in place: it must take the room it took.
    if (written > 0 && partition->GetIndexByteCount() != written) {
        Console::SystemLog(
            1, "CMxfWriter::AddIndexTable: insufficient space reserved for index table (%lld bytes)\n",
            static_cast<long long>(partition->GetIndexByteCount() - written));
        return RESULT_ERROR;
    }
    return RESULT_OK;
}

int CMxfOp1aContainerWriter::EndIndex() {
    SetReady(false);
    int result = RESULT_OK;
    if (thread != nullptr) {
        thread->Join();
        result = CThread::ConvertThreadResultToResult(thread->GetResult());
        thread->Release();
        thread = nullptr;
    }
    begun = false;
    if (video != nullptr) {
        const int stored = video->StoreStorageOrder();
        if (result >= 0 && stored < 0) result = stored;
    }
    if (result < 0) {
        CloseStream();
        return result;
    }
    if (video != nullptr) result = video->EndIndex();
    for (size_t i = 0; i < audio.size() && result >= 0; ++i)
        result = audio[i]->EndIndex();
    if (result < 0) return result;
    if (writer == nullptr || stream == nullptr) {
        // Nothing was begun, or BeginIndex failed before the file was laid out.
        return CloseStream();
    }
    result = writer->SetDuration(video->GetFrameCount());
    if (result >= 0) result = ApplyTimeCodeProperty();
    if (result >= 0) result = EndPartitions();
    if (result < 0) return result;
    ReleaseWriter();
    // The footer and the rewritten partitions may still be in the stream's
    // buffers: a file that could not be completed is no recording.
    return CloseStream();
}

int CMxfOp1aContainerWriter::EndPartitions() {
    const int32_t layout = partitionStrategy & 0x7F;
    RObject<CMxfPartition> latest(writer->GetLatestPartition());
    RObject<CMxfPartition> header(writer->GetHeaderPartition());
    RObject<CMxfPartition> footer(writer->GetFooterPartition());
    int result = writer->WriteFill(stream, latest);
    if (result < 0) return result;
    switch (layout) {
    case 25:
        result = RebuildIndexTable(latest);
        break;
    case 6: {
        // The header's only index segment was built before any essence, when
        // the sound elements had no size yet: a constant edit unit byte count
        // is built again (one segment in the same room); entries never are.
        RObject<CMxfObjectList> index(header->GetIndexTable());
        RObject<CMxfIndexTableSegment> first(
            index != nullptr ? static_cast<CMxfIndexTableSegment*>(index->Get(0)) : nullptr);
        unsigned int unit = 0;
        if (first != nullptr && first->IsType(CMxfIndexTableSegment::kType))
            first->GetEditUnitByteCount(unit);
        if (unit != 0) result = RebuildIndexTable(header);
        break;
    }
    case 56: {
        RObject<CMxfPartition> index(writer->AddBodyPartition());
        result = writer->AddIndexTable(index);
        if (result >= 0) result = writer->WritePartition(stream, index);
        break;
    }
    case 57: {
        RObject<CMxfPartition> previous(writer->GetPreviousPartition(latest));
        result = RebuildIndexTable(previous);
        break;
    }
    case 70:
    case 88:
    case 120:
        result = writer->AddIndexTable(footer);
        break;
    default:
        Console::SystemLog(1, "CMxfOp1aContainerWriter::EndIndex: unsupported partition strategy\n");
        return RESULT_NOT_SUPPORTED;
    }
    if (result >= 0 && (partitionStrategy & kFooterMetadata) != 0) result = writer->AddHeaderMetadata(footer);
    if (result >= 0) result = stream->Seek(0, CStream::End) < 0 ? RESULT_ERROR : RESULT_OK;
    if (result >= 0) result = writer->WritePartition(stream, footer);
    if (result >= 0 && (partitionStrategy & kRandomIndex) != 0) result = writer->WriteRandomIndex(stream);
    // Rewritten in place: the header metadata keeps the room it took.
    if (result >= 0) result = writer->AddHeaderMetadata(header, header->GetHeaderByteCount());
    for (RObject<CMxfPartition> at(header.SafeAcquire()); at != nullptr && result >= 0;
         at = at->GetNextPartition()) {
        result = stream->Seek(at->GetThisPartition(), CStream::Begin) < 0 ? RESULT_ERROR : RESULT_OK;
        if (result >= 0) result = writer->WritePartition(stream, at);
    }
    return result;
}

} // namespace Orvelle::Kiv
