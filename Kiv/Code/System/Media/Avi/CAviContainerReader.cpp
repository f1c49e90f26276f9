#include "Media/Avi/CAviContainerReader.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CList.h"
#include "CStream.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/Audio/CWindowsAudioFormat.h"
#include "Media/Avi/CAviIndex.h"
#include "Media/Avi/CAviReader.h"
#include "Media/Avi/CAviStream.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "Media/PropertyKeys.h"
#include "Media/Video/CWindowsImageFormat.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool added =
    ComponentCatalogue::AddClass<CContainerReader, CAviContainerReader>(ComponentKind::ContainerReader);

constexpr uint32_t kVideoFormats[] = {FourCharCode("dvc "), FourCharCode("dvcp"), FourCharCode("dv5n"),
                                      FourCharCode("dv5p"), FourCharCode("YUYV"), FourCharCode("UYVY"),
                                      FourCharCode("I420")};
constexpr uint32_t kAudioFormats[] = {FourCharCode("sowt"), FourCharCode("in20"), FourCharCode("in24"),
                                      FourCharCode("in32"), FourCharCode("WMAL")};

template <std::size_t N> CValueList<uint32_t>* ListOf(const uint32_t (&codes)[N]) {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t code : codes)
        list->AddValue(code);
    return list;
}

struct RefusedTag {
    uint16_t tag;
    const char* name;
};

constexpr RefusedTag kRefusedTags[] = {
    {0x0000, "WAVE_FORMAT_UNKNOWN"},
    {0x0003, "WAVE_FORMAT_IEEE_FLOAT"},
    {0x0009, "WAVE_FORMAT_DRM"},
    {0x0050, "WAVE_FORMAT_MPEG"},
    {0x0092, "WAVE_FORMAT_DOLBY_AC3_SPDIF"},
    {0x00FF, "WAVE_FORMAT_RAW_AAC1"},
    {0x0240, "WAVE_FORMAT_RAW_SPORT"},
    {0x0241, "WAVE_FORMAT_ESST_AC3"},
    {0x1600, "WAVE_FORMAT_MPEG_ADTS_AAC"},
    {0x1602, "WAVE_FORMAT_MPEG_LOAS"},
    {0x1610, "WAVE_FORMAT_MPEG_HEAAC"},
    {0x2000, "WAVE_FORMAT_DVM"},
    {0x2001, "WAVE_FORMAT_DTS2"},
};

constexpr unsigned kTagMp3 = 0x0055;

// AVC by any of the codes writers give it; their frames carry the parameter sets in byte-stream form
// when the stream header has no configuration.
bool IsAvc(uint32_t compression) {
    switch (compression) {
    case FourCharCode("AVC1"):
    case FourCharCode("avc1"):
    case FourCharCode("H264"):
    case FourCharCode("h264"):
    case FourCharCode("X264"):
    case FourCharCode("x264"):
        return true;
    default:
        return false;
    }
}

// The properties' format for a BITMAPINFOHEADER compression (AVC is decided apart).
uint32_t VideoFormatOf(uint32_t compression, int height, unsigned rate) {
    switch (compression) {
    // MPEG-4 Part 2 under the names of its encoders.
    case FourCharCode("FMP4"):
    case FourCharCode("fmp4"):
    case FourCharCode("XVID"):
    case FourCharCode("xvid"):
    case FourCharCode("DIVX"):
    case FourCharCode("divx"):
    case FourCharCode("DX50"):
    case FourCharCode("MP4V"):
    case FourCharCode("mp4v"):
        return FourCharCode("mp4v");
    case FourCharCode("IYUV"):
        return FourCharCode("I420");
    case FourCharCode("UYVY"):
        return FourCharCode("UYVY");
    case FourCharCode("YUY2"):
    case FourCharCode("YVYU"):
        return FourCharCode("YUYV");
    case FourCharCode("dv25"):
    case FourCharCode("dvsd"):
        return height == 480 ? FourCharCode("dvc ") : FourCharCode("dvcp");
    case FourCharCode("dv50"):
    case FourCharCode("dvhd"):
        return height == 480 ? FourCharCode("dv5n") : FourCharCode("dv5p");
    case FourCharCode("dvh1"):
        return rate == 25 || rate == 50 ? FourCharCode("dv5p") : FourCharCode("dv5n");
    default:
        return compression;
    }
}

// Frame size, pixel aspect ratio and frame rate from the AVC extension's SPS
// (the given rate where the SPS states none), the extension attached.
int FillAvcProperties(CVideoProperties* properties, CMpeg4AvcProperties* avc, uint32_t format,
                      int64_t timeScale, int64_t frameDuration) {
    RObject<CMpeg4AvcSpsNalUnit> sps(avc->GetSequenceParameterSet());
    if (sps == nullptr) return RESULT_NULL_POINTER;
    int result = 0;
    if (sps->GetWidth() > 0 && sps->GetHeight() > 0) {
        if ((result = properties->SetWidth(sps->GetWidth())) < 0) return result;
        if ((result = properties->SetHeight(sps->GetHeight())) < 0) return result;
    }
    Rational<int> aspect;
    if (sps->GetPixelAspectRatio(aspect) && aspect.numerator > 0 && aspect.denominator > 0)
        properties->SetPixelAspectRatio(aspect);
    // A frame is two clock ticks of the stated timing.
    if (sps->vui_parameters_present_flag != 0 && sps->timing_info_present_flag != 0 &&
        sps->num_units_in_tick != 0 && sps->time_scale != 0) {
        timeScale = sps->time_scale;
        frameDuration = 2 * static_cast<int64_t>(sps->num_units_in_tick);
    }
    if ((result = properties->SetTimeScale(timeScale)) < 0) return result;
    if ((result = properties->SetFrameDuration(frameDuration)) < 0) return result;
    properties->ClearExtensions();
    if ((result = properties->AddExtension(avc)) < 0) return result;
    return properties->SetFormat(format);
}

} // namespace

// --- media reader ---

CAviMediaReader::CAviMediaReader(CAviContainerReader* owner, CAviHeader* mainHeader,
                                 CAviStreamHeaderList* streamList, std::vector<AviSampleEntry> entries)
    : CObject(FourCharCode("avim")), owner(owner), mainHeader(AddReference(mainHeader)),
      streamList(AddReference(streamList)), entries(std::move(entries)) {}

CAviMediaReader::~CAviMediaReader() {
    ReleaseReference(mainHeader);
    ReleaseReference(streamList);
}

int CAviMediaReader::BeginIndex() {
    nextSample = 0;
    return 0;
}

int CAviMediaReader::GetNextEntry(long long& position, unsigned& length, bool& keyFrame, bool& end) {
    end = false;
    RObject<CAviStreamIndex> superIndex(streamList != nullptr ? streamList->GetStreamIndex() : nullptr);
    if (superIndex != nullptr) {
        if (nextSample >= superIndex->GetSampleCount()) {
            end = true;
            return 0;
        }
        return superIndex->GetIndexEntry(nextSample, position, length, keyFrame);
    }
    if (nextSample < 0) return RESULT_NULL_POINTER;
    if (static_cast<size_t>(nextSample) >= entries.size()) {
        end = true;
        return 0;
    }
    const AviSampleEntry& entry = entries[static_cast<size_t>(nextSample)];
    position = entry.position;
    length = entry.size;
    keyFrame = entry.keyFrame;
    return 0;
}

int CAviMediaReader::GetFirstEntry(long long& position, unsigned& length) {
    RObject<CAviStreamIndex> superIndex(streamList != nullptr ? streamList->GetStreamIndex() : nullptr);
    bool keyFrame = false;
    if (superIndex != nullptr) return superIndex->GetIndexEntry(0, position, length, keyFrame);
    if (entries.empty()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    position = entries.front().position;
    length = entries.front().size;
    return 0;
}

bool CAviMediaReader::IsCut() const {
    RObject<CAviReader> structure(owner != nullptr ? owner->GetAviReader() : nullptr);
    return structure != nullptr && structure->IsCut();
}

int CAviMediaReader::CountChunks(int64_t& chunks, int64_t& units, unsigned unit) {
    chunks = 0;
    units = 0;
    int result = 0;
    for (nextSample = 0;; nextSample++) {
        long long position = 0;
        unsigned length = 0;
        bool keyFrame = false;
        bool end = false;
        if ((result = GetNextEntry(position, length, keyFrame, end)) < 0 || end) break;
        chunks++;
        if (unit > 0) units += length / unit;
    }
    nextSample = 0;
    return result;
}

// --- video reader ---

CAviVideoReader::~CAviVideoReader() {
    ReleaseReference(properties);
}

CVideoProperties* CAviVideoReader::GetProperties() const {
    return AddReference(properties);
}

int CAviVideoReader::BeginIndex() {
    nextSample = 0;
    ReleaseReference(properties);
    properties = new CVideoProperties();
    RObject<CAviStreamHeader> header(streamList->GetStreamHeader());
    RObject<CAviVideoStreamFormat> chunk(streamList->GetStreamFormat<CAviVideoStreamFormat>());
    RObject<CWindowsImageFormat> image(chunk != nullptr ? chunk->GetFormat() : nullptr);
    if (header == nullptr || image == nullptr) return RESULT_NULL_POINTER;
    int result = properties->SetTimeScale(header->GetRate());
    if (result < 0) return result;
    if ((result = properties->SetFrameDuration(header->GetScale())) < 0) return result;
    uint32_t format = VideoFormatOf(image->GetCompression(), image->GetHeight(), header->GetRate());
    if (IsAvc(image->GetCompression())) {
        if ((result = SetAvcProperties()) < 0) return result;
        format = properties->GetFormat();
    }
    if ((result = properties->SetFormat(format)) < 0) return result;
    if ((result = properties->SetWidth(static_cast<int>(mainHeader->GetWidth()))) < 0) return result;
    if ((result = properties->SetHeight(static_cast<int>(mainHeader->GetHeight()))) < 0) return result;
    if ((result = properties->SetFieldOrder(0)) < 0) return result;
    // In frames of the properties' own timing, which the stream's codec data may have set.
    int64_t frames = header->GetLength();
    if (IsCut()) {
        // Every chunk is a frame, one of no bytes a frame the writer dropped.
        int64_t none = 0;
        if ((result = CountChunks(frames, none, 0)) < 0) return result;
    }
    const int64_t duration = frames * properties->GetFrameDuration();
    if ((result = properties->SetDuration(duration)) < 0) return result;
    return properties->SetBitRate(0);
}

int CAviVideoReader::SetAvcProperties() {
    const int64_t timeScale = properties->GetTimeScale();
    const int64_t frameDuration = properties->GetFrameDuration();
    RObject<CAviStreamHandlerData> handler(streamList->GetStreamHandlerData());
    RObject<CByteArray> data(handler != nullptr ? handler->GetData() : nullptr);
    RObject<CMpeg4AvcProperties> avc;
    int result = 0;
    if (handler != nullptr) {
        RObject<CMpeg4AvcDecoderConfiguration> configuration(new CMpeg4AvcDecoderConfiguration());
        if (data != nullptr) configuration->Read(data);
        if ((result = CMpeg4AvcProperties::Create(configuration, *&avc)) < 0) return result;
        return FillAvcProperties(properties, avc, FourCharCode("avc1"), timeScale, frameDuration);
    }
    // Without codec data the parameter sets are in the first frame, in byte-stream form.
    long long position = 0;
    unsigned length = 0;
    if ((result = GetFirstEntry(position, length)) < 0) return result;
    if (length > INT32_MAX) return RESULT_FORMAT_ERROR;
    RObject<CContainerDataReference> where(new CContainerDataReference(position, static_cast<int>(length)));
    RObject<CByteArray> frame;
    if ((result = owner->ReadBytes(where, *&frame)) < 0) return result;
    RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
    if ((result = unit->ReadH264(frame, frame->GetLength())) < 0) return result;
    if ((result = CMpeg4AvcProperties::Create(unit, *&avc)) < 0) return result;
    // The stream's own rate where the SPS states none.
    return FillAvcProperties(properties, avc, FourCharCode("h264"), timeScale, frameDuration);
}

int CAviVideoReader::ReadSample(CVideoSample*& sample) {
    sample = nullptr;
    long long position = 0;
    unsigned length = 0;
    bool keyFrame = false;
    bool end = false;
    int result = GetNextEntry(position, length, keyFrame, end);
    if (result < 0 || end) return result;
    if (length > INT32_MAX) {
        Console::SystemLog(1, "CAviVideoReader::ReadSample: sample %d of %u bytes\n", nextSample, length);
        return RESULT_FORMAT_ERROR;
    }
    const int64_t frameDuration = properties != nullptr ? properties->GetFrameDuration() : 0;
    nextSample++;
    // Chunks of no bytes are frames the writer dropped: the frame before stays on screen for them.
    int64_t duration = frameDuration;
    for (;;) {
        long long nextPosition = 0;
        unsigned nextLength = 0;
        bool nextKey = false;
        bool last = false;
        if (GetNextEntry(nextPosition, nextLength, nextKey, last) < 0 || last || nextLength != 0) break;
        duration += frameDuration;
        nextSample++;
    }
    if (duration > INT32_MAX) duration = INT32_MAX;
    RObject<CVideoSample> made(new CVideoSample(keyFrame ? 0 : 1, static_cast<int>(duration), 0));
    if ((result = made->SetPictureStructure(0)) < 0) return result;
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(position, static_cast<int>(length)));
    if ((result = made->SetDataReference(reference)) < 0) return result;
    sample = made.SafeAcquire();
    return 0;
}

int CAviVideoReader::ReadData(CContainerDataReference* reference, CMemoryDataReference*& out) {
    RObject<CByteArray> bytes;
    int result = owner->ReadBytes(reference, *&bytes);
    if (result < 0) return result;
    result = CMemoryDataReference::Create(properties, bytes, out);
    return result < 0 ? result : 0;
}

// --- audio reader ---

CAviAudioReader::~CAviAudioReader() {
    ReleaseReference(properties);
}

CAudioProperties* CAviAudioReader::GetProperties() const {
    return AddReference(properties);
}

int CAviAudioReader::BeginIndex() {
    nextSample = 0;
    RObject<CAviStreamHeader> header(streamList->GetStreamHeader());
    RObject<CAviAudioStreamFormat> chunk(streamList->GetStreamFormat<CAviAudioStreamFormat>());
    RObject<CWindowsAudioFormat> wave(chunk != nullptr ? chunk->GetFormat() : nullptr);
    if (header == nullptr || wave == nullptr) return RESULT_NULL_POINTER;
    ReleaseReference(properties);
    properties = new CAudioProperties();
    samplesPerFrame = 0;
    const unsigned tag = wave->GetFormat();
    if (tag == kTagMp3) return DescribeMp3(wave);
    if (tag != 0x0001) {
        for (const RefusedTag& refused : kRefusedTags) {
            if (refused.tag != tag) continue;
            Console::SystemLog(1, "CAviAudioReader::BeginIndex: unsupported audio format 0x%04X (%s)\n", tag,
                               refused.name);
            return RESULT_NOT_SUPPORTED;
        }
        Console::SystemLog(1, "CAviAudioReader::BeginIndex: unsupported audio format 0x%04x\n", tag);
        return RESULT_NOT_SUPPORTED;
    }
    uint32_t format = 0;
    switch (wave->GetBitsPerSample()) {
    case 16:
        format = FourCharCode("sowt");
        break;
    case 20:
        format = FourCharCode("in20");
        break;
    case 24:
        format = FourCharCode("in24");
        break;
    case 32:
        format = FourCharCode("in32");
        break;
    default:
        Console::SystemLog(1, "CAviAudioReader::BeginIndex: unsupported PCM bit depth %hu\n",
                           static_cast<unsigned short>(wave->GetBitsPerSample()));
        return RESULT_NOT_SUPPORTED;
    }
    // Samples are counted in whole frames of all channels; without channels there are none to count.
    if (wave->GetChannels() == 0) {
        Console::SystemLog(1, "CAviAudioReader::BeginIndex: PCM stream without channels\n");
        return RESULT_FORMAT_ERROR;
    }
    int result = properties->SetFormat(format);
    if (result >= 0) result = properties->SetSampleRate(static_cast<int>(wave->GetSamplesPerSecond()));
    if (result >= 0) result = properties->SetChannels(wave->GetChannels());
    if (result >= 0) result = properties->SetBitsPerSample(wave->GetBitsPerSample());
    if (result >= 0) result = properties->SetBytesPerFrame(wave->GetBlockAlignment());
    if (result >= 0) result = properties->SetFramesPerPacket(1);
    if (result >= 0) result = properties->SetBytesPerPacket(wave->GetBlockAlignment());
    int64_t frames = header->GetLength();
    if (result >= 0 && IsCut()) {
        // The frames of the chunks the file holds, counted as each sample counts its own.
        int64_t chunks = 0;
        result = CountChunks(chunks, frames, static_cast<unsigned>(wave->GetBlockAlignment()));
    }
    if (result >= 0) result = properties->SetDuration(frames);
    if (result >= 0) result = properties->SetBitRate(static_cast<int64_t>(wave->GetBytesPerSecond()) * 8);
    if (result >= 0) result = properties->SetLanguage(0);
    return result < 0 ? result : 0;
}

int CAviAudioReader::DescribeMp3(CWindowsAudioFormat* wave) {
    const uint32_t rate = wave->GetSamplesPerSecond();
    if (rate == 0 || rate > 48000 || wave->GetChannels() == 0) {
        Console::SystemLog(1, "CAviAudioReader::BeginIndex: MP3 stream of %u Hz and %d channels\n", rate,
                           wave->GetChannels());
        return RESULT_FORMAT_ERROR;
    }
    // Layer III frames: 1152 samples at the MPEG-1 rates, 576 at the lower ones.
    samplesPerFrame = rate >= 32000 ? 1152 : 576;
    // The stream's length from its chunks: headers of other tools count it in units of their own.
    int64_t frames = 0;
    for (nextSample = 0;; nextSample++) {
        long long position = 0;
        unsigned length = 0;
        bool keyFrame = false;
        bool end = false;
        const int result = GetNextEntry(position, length, keyFrame, end);
        if (result < 0) return result;
        if (end) break;
        frames += Mp3Frames(length);
    }
    nextSample = 0;
    int result = properties->SetFormat(FourCharCode(".mp3"));
    if (result >= 0) result = properties->SetProperty(AudioProperty::MpegLayer, static_cast<uint8_t>(1));
    if (result >= 0) result = properties->SetSampleRate(static_cast<int>(rate));
    if (result >= 0) result = properties->SetChannels(wave->GetChannels());
    if (result >= 0) result = properties->SetBytesPerFrame(0);
    if (result >= 0) result = properties->SetFramesPerPacket(samplesPerFrame);
    if (result >= 0) result = properties->SetBytesPerPacket(0);
    if (result >= 0) result = properties->SetDuration(frames * samplesPerFrame);
    if (result >= 0) result = properties->SetBitRate(static_cast<int64_t>(wave->GetBytesPerSecond()) * 8);
    if (result >= 0) result = properties->SetLanguage(0);
    return result < 0 ? result : 0;
}

int64_t CAviAudioReader::Mp3Frames(unsigned length) const {
    if (length == 0) return 0;
    RObject<CAviStreamHeader> header(streamList->GetStreamHeader());
    const uint32_t bytesPerSecond =
        properties != nullptr ? static_cast<uint32_t>(properties->GetBitRate() / 8) : 0;
    // A stream of variable rate keeps one frame to a chunk; one of constant rate may hold several,
    // which its byte rate counts.
    if (header == nullptr || header->GetSampleSize() == 0 || bytesPerSecond == 0 || samplesPerFrame == 0 ||
        properties == nullptr)
        return 1;
    const double frames = static_cast<double>(length) * properties->GetSampleRate() /
                          (static_cast<double>(bytesPerSecond) * samplesPerFrame);
    return std::max<int64_t>(1, std::llround(frames));
}

int CAviAudioReader::ReadSample(CAudioSample*& sample) {
    sample = nullptr;
    long long position = 0;
    unsigned length = 0;
    bool keyFrame = false;
    bool end = false;
    int result = GetNextEntry(position, length, keyFrame, end);
    // Chunks of no bytes hold no sound (ffmpeg writes them before an MP3 encoder's first frame):
    // they take no time and make no sample.
    while (result >= 0 && !end && length == 0) {
        nextSample++;
        result = GetNextEntry(position, length, keyFrame, end);
    }
    if (result < 0 || end) return result;
    if (length > INT32_MAX) {
        Console::SystemLog(1, "CAviAudioReader::ReadSample: sample %d of %u bytes\n", nextSample, length);
        return RESULT_FORMAT_ERROR;
    }
    RObject<CAudioSample> made;
    if (samplesPerFrame > 0) {
        const int64_t frames = Mp3Frames(length);
        made = new CAudioSample(static_cast<int>(std::min<int64_t>(frames, INT32_MAX / samplesPerFrame)),
                                samplesPerFrame);
    } else {
        const int packetSize = properties != nullptr ? properties->GetBytesPerPacket() : 0;
        if (packetSize <= 0) return RESULT_FORMAT_ERROR;
        made = new CAudioSample(static_cast<int>(length / packetSize), 1);
    }
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(position, static_cast<int>(length)));
    if ((result = made->SetDataReference(reference)) < 0) return result;
    nextSample++;
    sample = made.SafeAcquire();
    return 0;
}

// --- container reader ---

CAviContainerReader::CAviContainerReader()
    : CContainerReader(ComponentID), videoReaders(new CList<CAviVideoReader>()),
      audioReaders(new CList<CAviAudioReader>()) {}

CAviContainerReader::~CAviContainerReader() {
    videoReaders->Release();
    audioReaders->Release();
    ReleaseReference(aviReader);
    ReleaseReference(stream);
}

int CAviContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CAviContainerReader>(name);
}

int CAviContainerReader::Validate(CStream* probed) {
    if (probed == nullptr) return 0;
    RObject<CBinaryReader> reader(new CBinaryReader(probed));
    uint32_t riff = 0;
    uint32_t form = 0;
    if (reader->ReadFour(&riff) < 0 || reader->Skip(4) < 0 || reader->ReadFour(&form) < 0) return 0;
    return riff == FourCharCode("RIFF") && form == FourCharCode("AVI ") ? 128 : 0;
}

CValueList<uint32_t>* CAviContainerReader::GetVideoFormats() {
    return ListOf(kVideoFormats);
}

CValueList<uint32_t>* CAviContainerReader::GetAudioFormats() {
    return ListOf(kAudioFormats);
}

int CAviContainerReader::GetVideoMediaCount() {
    return videoReaders->GetCount();
}

int CAviContainerReader::GetAudioMediaCount() {
    return audioReaders->GetCount();
}

CVideoProperties* CAviContainerReader::GetVideoProperties(int index) {
    RObject<CAviVideoReader> reader(videoReaders->Get(index));
    return reader != nullptr ? reader->GetProperties() : nullptr;
}

CAudioProperties* CAviContainerReader::GetAudioProperties(int index) {
    RObject<CAviAudioReader> reader(audioReaders->Get(index));
    return reader != nullptr ? reader->GetProperties() : nullptr;
}

CAviReader* CAviContainerReader::GetAviReader() const {
    return AddReference(aviReader);
}

int CAviContainerReader::BeginIndex() {
    videoReaders->Clear();
    audioReaders->Clear();
    ReleaseReference(stream);
    stream = nullptr;
    int result = OpenStream(stream);
    if (result < 0) return result;
    ReleaseReference(aviReader);
    aviReader = new CAviReader();
    if ((result = aviReader->ReadIndex(stream)) < 0) return result;
    RObject<CAviHeader> mainHeader(aviReader->GetMainHeader());
    if (mainHeader == nullptr) {
        Console::SystemLog(1, "CAviContainerReader::BeginIndex: no main header\n");
        return RESULT_FORMAT_ERROR;
    }
    for (unsigned n = 0; n < mainHeader->GetStreamCount(); n++) {
        RObject<CAviStreamHeaderList> streamList(aviReader->GetStreamHeaderList(static_cast<int>(n)));
        // Stream lists are numbered from 0 without gaps: none for this number, none for any later.
        if (streamList == nullptr) break;
        std::vector<AviSampleEntry> entries = aviReader->GetStreamSampleEntries(static_cast<int>(n));
        const unsigned type = streamList->GetStreamType();
        if (type == FourCharCode("vids")) {
            RObject<CAviVideoReader> reader(
                new CAviVideoReader(this, mainHeader, streamList, std::move(entries)));
            if ((result = reader->BeginIndex()) < 0) return result;
            if (videoReaders->Add(reader) < 0) return RESULT_ERROR;
        } else if (type == FourCharCode("auds")) {
            RObject<CAviAudioReader> reader(
                new CAviAudioReader(this, mainHeader, streamList, std::move(entries)));
            if ((result = reader->BeginIndex()) < 0) return result;
            if (audioReaders->Add(reader) < 0) return RESULT_ERROR;
        }
    }
    return 0;
}

int CAviContainerReader::EndIndex() {
    return 0;
}

bool CAviContainerReader::IsVideoReady(int index) {
    return index >= 0 && index < videoReaders->GetCount();
}

bool CAviContainerReader::IsAudioReady(int index) {
    return index >= 0 && index < audioReaders->GetCount();
}

bool CAviContainerReader::WaitForMedia(int) {
    return true;
}

int CAviContainerReader::ReadVideoSample(int media, CVideoSample*& sample) {
    sample = nullptr;
    RObject<CAviVideoReader> reader(videoReaders->Get(media));
    if (reader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return reader->ReadSample(sample);
}

int CAviContainerReader::ReadVideoData(int media, CContainerDataReference* reference,
                                       CMemoryDataReference*& out) {
    RObject<CAviVideoReader> reader(videoReaders->Get(media));
    if (reader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return reader->ReadData(reference, out);
}

int CAviContainerReader::ReadAudioSample(int media, CAudioSample*& sample) {
    sample = nullptr;
    RObject<CAviAudioReader> reader(audioReaders->Get(media));
    if (reader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return reader->ReadSample(sample);
}

int CAviContainerReader::ReadAudioData(int media, CContainerDataReference* reference,
                                       CMemoryDataReference*& out) {
    if (media < 0 || media >= audioReaders->GetCount()) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CByteArray> bytes;
    const int result = ReadBytes(reference, *&bytes);
    if (result < 0) return result;
    out = new CBufferDataReference(bytes);
    return 0;
}

int CAviContainerReader::ReadBytes(long long position, CByteArray* bytes) {
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    return CContainerReader::ReadData(stream, position, bytes);
}

int CAviContainerReader::ReadBytes(CContainerDataReference* reference, CByteArray*& bytes) {
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    const long long position = reference->GetPosition();
    const int length = reference->GetLength();
    if (position < 0 || length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    // An index entry that names more than the file holds is not allocated for.
    CAutoLock lock(stream);
    const long long fileLength = stream->GetLength();
    if (fileLength >= 0 && position + length > fileLength) {
        Console::SystemLog(1,
                           "CAviContainerReader::ReadBytes: %d bytes at %lld run past the end of the file\n",
                           length, position);
        return RESULT_END_OF_STREAM;
    }
    RObject<CByteArray> read(new CByteArray(length));
    const int result = ReadBytes(position, read);
    if (result < 0) return result;
    bytes = read.SafeAcquire();
    return 0;
}

} // namespace Orvelle::Kiv
