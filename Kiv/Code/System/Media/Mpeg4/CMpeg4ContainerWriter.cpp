#include "Media/Mpeg4/CMpeg4ContainerWriter.h"

#include "CBinaryWriter.h"
#include "CBufferedStream.h"
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CStream.h"
#include "CString.h"
#include "CThread.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CDecoderSpecificProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Container/ContainerProperties.h"
#include "Media/Jpeg2000/CJpeg2000Properties.h"
#include "Media/Jpeg2000/CJpeg2000SizeMarker.h"
#include "Media/Mpeg2/CMpeg2VideoDataReference.h"
#include "Media/Mpeg2/CMpegContainerWriter.h"
#include "Media/Mpeg4/CMpeg4Ac3Properties.h"
#include "Media/Mpeg4/CMpeg4AlacProperties.h"
#include "Media/Mpeg4/CMpeg4AlacSpecificBox.h"
#include "Media/Mpeg4/CMpeg4AppleAtoms.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4Ec3Properties.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4Box.h"
#include "Media/Mpeg4/CMpeg4DataInformation.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Media/Mpeg4/CMpeg4Jpeg2000Header.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
#include "Media/Mpeg4/CMpeg4Writer.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool added =
    ComponentCatalogue::AddClass<CContainerWriter, CMpeg4ContainerWriter>(ComponentKind::ContainerWriter);

constexpr int64_t kChunkBytes = 4194304;
constexpr int kStreamBlockBytes = 1 << 20;
constexpr int64_t kFileTypeSize = 24;

// 'btrt': buffer size and bit rates, filled in when the track ends.
class CBitRateBox : public CMpeg4Box {
public:
    CBitRateBox() : CMpeg4Box(FourCharCode("btrt")) {}
    uint32_t GetSize() override { return CMpeg4Box::GetSize() + 12; }
    int Write(CBinaryWriter* writer) override {
        int result = CMpeg4Box::Write(writer);
        if (result >= 0) result = writer->WriteInt32(bufferSize);
        if (result >= 0) result = writer->WriteInt32(maximum);
        if (result >= 0) result = writer->WriteInt32(average);
        return result;
    }
    void SetBitRates(uint32_t max, uint32_t avg) {
        maximum = max;
        average = avg;
    }

private:
    uint32_t bufferSize = 0;
    uint32_t maximum = 0;
    uint32_t average = 0;
};

// The codec configuration the properties carry, with a reference; null without one.
CByteArray* DecoderConfiguration(CMediaProperties* properties) {
    CDecoderSpecificProperties* specific = properties->GetExtension<CDecoderSpecificProperties>();
    if (specific == nullptr) return nullptr;
    CByteArray* bytes = nullptr;
    int result = specific->GetDecoderSpecificInfo(bytes);
    specific->Release();
    if (result < 0 || bytes == nullptr || bytes->length <= 0) {
        ReleaseReference(bytes);
        return nullptr;
    }
    return bytes;
}

// The sample's bytes as the track stores them when they must be rewritten;
// out stays empty otherwise.
int ConvertedAvcSample(CVideoProperties* properties, CMediaSample* sample,
                       RObject<CLockedDataReference>& out) {
    // A parsed access unit locks as start codes; the track's samples are
    // length-prefixed for the record written in its 'avcC'.
    const uint32_t format = properties->GetFormat();
    if (format != FourCharCode("avc1") && format != FourCharCode("h264")) return 0;
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    auto* unit = dynamic_cast<CMpeg4AvcDataReference*>(reference.ObjectPointer());
    if (unit == nullptr) return 0;
    RObject<CMpeg4AvcProperties> extension(properties->GetExtension<CMpeg4AvcProperties>());
    RObject<CMpeg4AvcDecoderConfiguration> configuration;
    if (extension != nullptr) {
        configuration = extension->GetDecoderConfiguration();
    } else {
        // Only the record's bytes: the same record the 'avcC' box holds.
        RObject<CByteArray> bytes(DecoderConfiguration(properties));
        if (bytes == nullptr) return RESULT_ERROR;
        configuration = new CMpeg4AvcDecoderConfiguration();
        const int result = configuration->Read(bytes);
        if (result < 0) return result;
    }
    RObject<CMemoryDataReference> converted;
    const int result = unit->ToDataReference(FourCharCode("avc1"), configuration, false, false, *&converted);
    if (result < 0) return result;
    out = new CLockedDataReference(converted);
    return 0;
}

// A D-10 track stores each picture as its D-10 frame (picture element and
// fill); a picture held parsed is framed here. Bytes that are already a
// frame, or a picture read as bytes, are stored as they come.
int ConvertedD10Sample(CVideoProperties* properties, CMediaSample* sample,
                       RObject<CLockedDataReference>& out) {
    switch (properties->GetFormat()) {
    case FourCharCode("mx3n"):
    case FourCharCode("mx3p"):
    case FourCharCode("mx4n"):
    case FourCharCode("mx4p"):
    case FourCharCode("mx5n"):
    case FourCharCode("mx5p"):
        break;
    default:
        return 0;
    }
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    auto* picture = dynamic_cast<CMpeg2VideoDataReference*>(reference.ObjectPointer());
    if (picture == nullptr || !picture->IsType(CMpeg2VideoDataReference::TypeId)) return 0;
    RObject<CMemoryDataReference> framed;
    const int result = picture->ToDataReference(properties->GetFormat(), *&framed);
    if (result < 0) return result;
    out = new CLockedDataReference(framed);
    return 0;
}

// A sample's bytes locked for a scope: what a locked view gives, without
// making one per sample.
class LockedBytes {
public:
    explicit LockedBytes(CMediaSample* sample)
        : reference(sample != nullptr ? sample->GetDataReference() : nullptr) {
        if (reference != nullptr) reference->Lock();
    }
    ~LockedBytes() {
        if (reference != nullptr) {
            reference->Unlock();
            reference->Release();
        }
    }
    LockedBytes(const LockedBytes&) = delete;
    LockedBytes& operator=(const LockedBytes&) = delete;
    int GetLength() const { return reference != nullptr ? reference->GetLength() : 0; }
    const unsigned char* GetData() const { return reference != nullptr ? reference->GetData() : nullptr; }

private:
    CMediaSampleDataReference* reference;
};

int FixedSize(const char* key, int expected, int length) {
    (void)key;
    return length == expected ? 0 : RESULT_ERROR;
}

uint8_t DependencyByte(int pictureType) {
    switch (pictureType) {
    case 0:
        return 0x60;
    case 1:
        return 0x50;
    case 2:
        return 0x18;
    default:
        return 0;
    }
}

} // namespace

// --- track writers ---

CMpeg4MediaWriter::CMpeg4MediaWriter(CMpeg4ContainerWriter* writer, CMediaProperties* properties)
    : CContainerMediaWriter(writer), container(writer), properties(AddReference(properties)) {}

CMpeg4MediaWriter::~CMpeg4MediaWriter() {
    ReleasePass(pass);
    ReleaseReference(track);
    ReleaseReference(media);
    ReleaseReference(properties);
}

int CMpeg4MediaWriter::TakePass(int64_t timeScale, std::vector<CMediaSample*>& list, bool& more) {
    passCount++;
    const int64_t budget = timeScale * passCount - durationWritten;
    if (budget <= 0) {
        more = false;
        return 0;
    }
    const size_t before = list.size();
    // One wake-up per pass: the queue hands over the whole second at once.
    const int result = TakeSamples(budget, list);
    if (list.size() > before) more = false;
    return result;
}

void CMpeg4MediaWriter::ReleasePass(std::vector<CMediaSample*>& list) {
    for (CMediaSample* sample : list)
        sample->Release();
    list.clear();
}

int CMpeg4MediaWriter::AddEdit(CMediaSample* sample, int length, int64_t mediaTime) {
    int head = 0, tail = 0;
    sample->GetCompositionTrim(head, tail);
    int64_t time = length > 0 ? mediaTime + head : -1;
    int duration = sample->GetCompositionDuration();
    bool discontinuity = (sample->GetHint() & 2) != 0;
    return track->AddMediaSamples(time, 1, static_cast<uint32_t>(duration < 0 ? 0 : duration), discontinuity);
}

CMpeg4VideoWriter::CMpeg4VideoWriter(CMpeg4ContainerWriter* writer, CVideoProperties* properties)
    : CMpeg4MediaWriter(writer, properties) {}

CVideoProperties* CMpeg4VideoWriter::GetVideoProperties() const {
    return static_cast<CVideoProperties*>(properties);
}

int64_t CMpeg4VideoWriter::GetEstimate() const {
    CVideoProperties* video = GetVideoProperties();
    int64_t scale = video->GetTimeScale() > 0 ? video->GetTimeScale() : 1;
    int64_t frame = video->GetFrameDuration() > 0 ? video->GetFrameDuration() : 1;
    int64_t duration = video->GetDuration() > 0 ? video->GetDuration() : scale * 21600;
    return duration / scale * 16 + duration / frame * 12;
}

int CMpeg4VideoWriter::BeginIndex() {
    CVideoProperties* video = GetVideoProperties();
    const int64_t scale = video->GetTimeScale();
    if (scale <= 0 || scale > UINT32_MAX) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CMpeg4Movie* movie = container->GetMovie();
    if (movie == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CMpeg4Movie> movieHold(movie);
    movie->SetTimeScale(static_cast<uint32_t>(scale));

    uint32_t format = video->GetFormat();
    uint32_t type = format;
    if (format == FourCharCode("dvpn"))
        type = FourCharCode("dvc ");
    else if (format == FourCharCode("h264"))
        type = FourCharCode("avc1");
    else if (format == FourCharCode("h265"))
        type = FourCharCode("hvc1");
    if (VideoFormat::GetCanonicalFormat(type) == FourCharCode("AVdn")) type = FourCharCode("AVdn");
    if (type == FourCharCode("UYVY")) type = FourCharCode("2vuy");
    descriptionType = type;

    ReleaseReference(track);
    track = movie->NewTrack();
    if (track == nullptr) return RESULT_ARRAY_FULL;
    track->SetWidth(static_cast<uint32_t>(video->GetWidth()));
    track->SetHeight(static_cast<uint32_t>(video->GetHeight()));

    RObject<CMpeg4DataReference> reference(container->NewDataReference());
    reference->SetSelfContained(true);

    RObject<CMpeg4ImageDescription> description(new CMpeg4ImageDescription(type));
    description->SetWidth(static_cast<uint16_t>(video->GetWidth()));
    description->SetHeight(static_cast<uint16_t>(video->GetHeight()));
    if (VideoFormat::GetCanonicalFormat(type) == FourCharCode("ap  "))
        description->SetVendor(FourCharCode("appl"));
    bool alpha = false;
    video->GetProperty("alpha_channel", alpha);
    if (alpha) description->SetColorDepth(32);
    CString* compressor = nullptr;
    video->GetProperty("mp4v.compressorname", compressor);
    if (compressor != nullptr) {
        description->SetCompressorName(compressor->GetChars());
        compressor->Release();
    } else {
        const char* name = VideoFormat::GetName(type);
        if (name != nullptr) description->SetCompressorName(name);
    }
    int result = AddExtensions(description.ObjectPointer());
    if (result < 0) return result;

    ReleaseReference(media);
    media = track->NewMedia(FourCharCode("vide"), static_cast<uint32_t>(scale));
    if ((result = media->AddDataReference(reference.ObjectPointer())) < 0) return result;
    if ((result = media->AddSampleDescription(description.ObjectPointer())) < 0) return result;
    if (VideoFormat::GetCanonicalFormat(format) == FourCharCode("mp2v") &&
        (result = media->AddSampleDependencyTable()) < 0)
        return result;
    media->SetLanguage(container->GetMediaLanguage(video));
    durationWritten = 0;
    passCount = 0;
    return CMpeg4MediaWriter::BeginIndex();
}

int CMpeg4VideoWriter::AddExtensions(CMpeg4ImageDescription* description) {
    CVideoProperties* video = GetVideoProperties();
    const uint32_t format = video->GetFormat();
    auto configured = [&](uint32_t box, const char* name) {
        CByteArray* bytes = DecoderConfiguration(video);
        if (bytes == nullptr) {
            Console::SystemLog(1, "CMpeg4VideoWriter::AddExtensions: missing '%s' extension info\n", name);
            return RESULT_ERROR;
        }
        RObject<CMpeg4Box> config(new CMpeg4OpaqueBox(box, bytes->GetData(), bytes->length));
        bytes->Release();
        description->AddExtension(config.ObjectPointer());
        RObject<CMpeg4Box> rates(new CBitRateBox());
        description->AddExtension(rates.ObjectPointer());
        return 0;
    };
    int result = 0;
    if (format == FourCharCode("avc1") || format == FourCharCode("h264")) {
        result = configured(FourCharCode("avcC"), "avcC");
    } else if (format == FourCharCode("h265") || format == FourCharCode("hvc1")) {
        result = configured(FourCharCode("hvcC"), "hvcC");
    } else if (format == FourCharCode("mp4v")) {
        CByteArray* bytes = DecoderConfiguration(video);
        if (bytes == nullptr) {
            Console::SystemLog(1, "CMpeg4VideoWriter::AddExtensions: missing 'esds' extension info\n");
            return RESULT_ERROR;
        }
        RObject<CMpeg4ElementaryStreamDescriptor> esds(CMpeg4ElementaryStreamDescriptor::Make(32, 4, bytes));
        bytes->Release();
        description->AddExtension(esds.ObjectPointer());
    } else if (format == FourCharCode("mjp2")) {
        // The marker the properties hold, else one read from the configuration bytes.
        RObject<CJpeg2000Properties> extension(video->GetExtension<CJpeg2000Properties>());
        RObject<CJpeg2000SizeMarker> marker(extension != nullptr ? extension->GetMarker() : nullptr);
        if (marker == nullptr) {
            RObject<CByteArray> bytes(DecoderConfiguration(video));
            if (bytes == nullptr) {
                Console::SystemLog(1, "CMpeg4VideoWriter::AddExtensions: missing 'jp2h' extension info\n");
                return RESULT_ERROR;
            }
            marker = new CJpeg2000SizeMarker();
            result = marker->SetDecoderSpecificInfo(bytes.ObjectPointer());
        }
        RObject<CMpeg4Jpeg2000Header> header(new CMpeg4Jpeg2000Header());
        if (result >= 0) result = header->SetProperties(marker.ObjectPointer());
        if (result >= 0) result = header->SetColor(video->GetSubsampling());
        if (result >= 0) description->AddExtension(header.ObjectPointer());
    } else if (format == FourCharCode("mp2v") && container->GetMajorBrand() == FourCharCode("mp42")) {
        RObject<CMpeg4ElementaryStreamDescriptor> esds(
            CMpeg4ElementaryStreamDescriptor::Make(97, 4, nullptr));
        description->AddExtension(esds.ObjectPointer());
        description->SetDataFormat(FourCharCode("mp4v"));
        descriptionType = FourCharCode("mp4v");
    }
    if (result < 0) return result;
    int height = video->GetHeight();
    switch (format) {
    case FourCharCode("mx3n"):
    case FourCharCode("mx4n"):
    case FourCharCode("mx5n"):
        height = 486;
        break;
    case FourCharCode("mx3p"):
    case FourCharCode("mx4p"):
    case FourCharCode("mx5p"):
        height = 576;
        break;
    default:
        break;
    }
    description->SetHeight(static_cast<uint16_t>(height));
    if (track != nullptr) track->SetHeight(static_cast<uint32_t>(height));
    return 0;
}

int CMpeg4VideoWriter::WriteFragment(bool& more) {
    int result = TakePass(GetVideoProperties()->GetTimeScale(), pass, more);
    int64_t byteCount = 0;
    for (CMediaSample* sample : pass) {
        LockedBytes bytes(sample);
        byteCount += static_cast<uint32_t>(bytes.GetLength());
    }
    const int64_t k = byteCount / kChunkBytes;
    const size_t count = pass.size();
    const size_t perChunk = static_cast<size_t>((static_cast<int64_t>(count) + k) / (k + 1));
    for (size_t i = 0; i < count && result >= 0; i++) {
        if (perChunk > 0 && i % perChunk == 0) result = container->AlignPosition();
        if (result >= 0) result = WriteSample(pass[i]);
    }
    ReleasePass(pass);
    return result;
}

int CMpeg4VideoWriter::WriteSample(CMediaSample* sample) {
    CVideoSample* video = static_cast<CVideoSample*>(sample);
    RObject<CLockedDataReference> converted;
    int result = ConvertedAvcSample(GetVideoProperties(), sample, converted);
    if (result >= 0 && converted == nullptr)
        result = ConvertedD10Sample(GetVideoProperties(), sample, converted);
    if (result < 0) return result;
    LockedBytes bytes(converted == nullptr ? sample : nullptr);
    const int length = converted != nullptr ? converted->GetLength() : bytes.GetLength();
    const unsigned char* data = converted != nullptr ? converted->GetData() : bytes.GetData();
    const int64_t offset = container->GetPosition();
    const int duration = sample->GetDuration();
    const int compositionOffset = video->GetCompositionOffset();
    result = media->AddSampleReferences(1, static_cast<uint64_t>(offset), static_cast<uint32_t>(length),
                                        static_cast<uint32_t>(duration), compositionOffset,
                                        DependencyByte(video->GetPictureType()), 1);
    if (result < 0) return result;
    result = AddEdit(sample, length, durationWritten + compositionOffset);
    if (result < 0) return result;
    if (length > 0) durationWritten += duration;
    if (length > 0) result = container->WriteData(data, length);
    return result < 0 ? result : 0;
}

int CMpeg4VideoWriter::EndIndex() {
    int result = CMpeg4MediaWriter::EndIndex();
    if (result < 0 || media == nullptr) return result;
    RObject<CMpeg4SampleDescription> description(media->GetSampleDescription(0));
    if (description.ObjectPointer() != nullptr) {
        for (int i = 0; i < description->GetExtensionCount(); i++) {
            CMpeg4Box* box = description->GetExtension(i);
            if (box != nullptr && box->GetBoxType() == FourCharCode("btrt"))
                static_cast<CBitRateBox*>(box)->SetBitRates(media->GetMaximumBitRate(),
                                                            media->GetAverageBitRate());
        }
    }
    if (container->GetMajorBrand() == FourCharCode("mp42")) return track->AdjustCompositionOffsets();
    return 0;
}

CMpeg4AudioWriter::CMpeg4AudioWriter(CMpeg4ContainerWriter* writer, CAudioProperties* properties)
    : CMpeg4MediaWriter(writer, properties) {}

CAudioProperties* CMpeg4AudioWriter::GetAudioProperties() const {
    return static_cast<CAudioProperties*>(properties);
}

int64_t CMpeg4AudioWriter::GetEstimate() const {
    CAudioProperties* audio = GetAudioProperties();
    int64_t scale = audio->GetSampleRate() > 0 ? audio->GetSampleRate() : 1;
    int64_t duration = audio->GetDuration() > 0 ? audio->GetDuration() : scale * 21600;
    return (duration / 1024 + duration / scale) * 8;
}

int CMpeg4AudioWriter::BeginIndex() {
    CAudioProperties* audio = GetAudioProperties();
    RObject<CMpeg4DataReference> reference(container->NewDataReference());
    reference->SetSelfContained(true);
    uint32_t type = audio->GetFormat();
    if (type == FourCharCode("in20"))
        type = FourCharCode("in24");
    else if (type == FourCharCode("02ni"))
        type = FourCharCode("42ni");
    if (audio->GetSampleRate() <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CMpeg4SoundDescription> description(new CMpeg4SoundDescription(type));
    // The 16.16 rate of versions 0 and 1 stops below 65,536 Hz; version 2
    // holds the rate as a double.
    const bool wide = audio->GetSampleRate() >= 65536;
    description->SetVersion(wide ? 2 : 0);
    const int channels = audio->GetChannels();
    description->SetChannels(static_cast<uint16_t>(channels));
    description->SetBitsPerSample(static_cast<uint16_t>(audio->GetBitsPerSample()));
    description->SetSampleRate(static_cast<uint32_t>(audio->GetSampleRate()));
    description->SetCompressionType(0);
    const int framesPerPacket = audio->GetFramesPerPacket();
    description->SetSamplesPerPacket(static_cast<uint32_t>(framesPerPacket));
    int bytesPerPacket = framesPerPacket == 1 && channels > 0 ? audio->GetBytesPerPacket() / channels : 1;
    if (bytesPerPacket == 0) bytesPerPacket = 1;
    description->SetBytesPerPacket(static_cast<uint32_t>(bytesPerPacket));
    description->SetBytesPerFrame(static_cast<uint32_t>(channels * bytesPerPacket));
    int bytesPerSample = audio->GetBitsPerSample() / 8;
    description->SetBytesPerSample(static_cast<uint32_t>(bytesPerSample > 2 ? 2 : bytesPerSample));
    // Version 2 tells a constant packet: a frame of every channel for PCM,
    // no constant size for coded sound.
    if (wide) description->SetBytesPerPacket(framesPerPacket == 1 ? description->GetBytesPerFrame() : 0);
    int result = AddExtensions(description.ObjectPointer());
    if (result < 0) return result;
    // The layout the channel labels say, unless the entry has one already.
    RObject<CMpeg4Box> present(description->GetExtensionOfType(FourCharCode("chan")));
    if (present == nullptr) {
        RObject<CMpeg4AppleAudioChannelLayout> chan;
        if ((result = CMpegContainerWriter::GetExtension(audio, chan)) < 0) return result;
        if (chan != nullptr) description->AddExtension(chan.ObjectPointer());
    }

    CMpeg4Movie* movie = container->GetMovie();
    if (movie == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CMpeg4Movie> movieHold(movie);
    ReleaseReference(track);
    track = movie->NewTrack();
    if (track == nullptr) return RESULT_ARRAY_FULL;
    track->SetVolume(256);
    ReleaseReference(media);
    media = track->NewMedia(FourCharCode("soun"), static_cast<uint32_t>(audio->GetSampleRate()));
    if ((result = media->AddDataReference(reference.ObjectPointer())) < 0) return result;
    if ((result = media->AddSampleDescription(description.ObjectPointer())) < 0) return result;
    media->SetLanguage(container->GetMediaLanguage(audio));
    durationWritten = 0;
    passCount = 0;
    return CMpeg4MediaWriter::BeginIndex();
}

int CMpeg4AudioWriter::AddExtensions(CMpeg4SoundDescription* description) {
    CAudioProperties* audio = GetAudioProperties();
    const uint32_t format = audio->GetFormat();
    int result = 0;
    if (format == FourCharCode("mp4a") && container->GetMajorBrand() == FourCharCode("mp42")) {
        if (RObject<CMpeg4AudioProperties>(audio->GetExtension<CMpeg4AudioProperties>()) != nullptr) {
            RObject<CMpeg4ElementaryStreamDescriptor> esds;
            if ((result = CMpegContainerWriter::GetExtension(audio, esds)) < 0) return result;
            description->AddExtension(esds.ObjectPointer());
            return 0;
        }
        CByteArray* bytes = DecoderConfiguration(audio);
        if (bytes == nullptr) {
            Console::SystemLog(1, "CMpeg4AudioWriter::AddExtensions: missing 'esds' extension info\n");
            return RESULT_ERROR;
        }
        RObject<CMpeg4ElementaryStreamDescriptor> esds(CMpeg4ElementaryStreamDescriptor::Make(64, 5, bytes));
        bytes->Release();
        description->AddExtension(esds.ObjectPointer());
    } else if (format == FourCharCode("ac-3") || format == FourCharCode("ec-3")) {
        // The box the properties' extension holds; else the configuration
        // bytes a reader kept as they were.
        const bool ac3 = format == FourCharCode("ac-3");
        if (ac3 && RObject<CMpeg4Ac3Properties>(audio->GetExtension<CMpeg4Ac3Properties>()) != nullptr) {
            RObject<CMpeg4Ac3SpecificBox> dac3;
            if ((result = CMpegContainerWriter::GetExtension(audio, dac3)) < 0) return result;
            description->AddExtension(dac3.ObjectPointer());
            return 0;
        }
        if (!ac3 && RObject<CMpeg4Ec3Properties>(audio->GetExtension<CMpeg4Ec3Properties>()) != nullptr) {
            RObject<CMpeg4Ec3SpecificBox> dec3;
            if ((result = CMpegContainerWriter::GetExtension(audio, dec3)) < 0) return result;
            description->AddExtension(dec3.ObjectPointer());
            return 0;
        }
        CByteArray* bytes = DecoderConfiguration(audio);
        if (bytes == nullptr) {
            Console::SystemLog(1, "CMpeg4AudioWriter::AddExtensions: missing '%s' extension info\n",
                               ac3 ? "dac3" : "dec3");
            return RESULT_ERROR;
        }
        const uint32_t box = ac3 ? FourCharCode("dac3") : FourCharCode("dec3");
        RObject<CMpeg4Box> config(new CMpeg4OpaqueBox(box, bytes->GetData(), bytes->length));
        bytes->Release();
        description->AddExtension(config.ObjectPointer());
    } else if (format == FourCharCode("alac")) {
        if (RObject<CMpeg4AlacProperties>(audio->GetExtension<CMpeg4AlacProperties>()) != nullptr) {
            RObject<CMpeg4AlacSpecificBox> alac;
            if ((result = CMpegContainerWriter::GetExtension(audio, alac)) < 0) return result;
            description->AddExtension(alac.ObjectPointer());
            return 0;
        }
        RObject<CByteArray> bytes(DecoderConfiguration(audio));
        if (bytes == nullptr) {
            Console::SystemLog(1, "CMpeg4AudioWriter::AddExtensions: missing 'alac' extension info\n");
            return RESULT_ERROR;
        }
        RObject<CByteArray> cookie(bytes);
        // A configuration taken whole from a box body still has the box's
        // version word in front; a cookie never starts with a zero frame length.
        if ((bytes->length == 28 || bytes->length == 52) && bytes->GetData()[0] == 0 &&
            bytes->GetData()[1] == 0 && bytes->GetData()[2] == 0 && bytes->GetData()[3] == 0) {
            CByteArray* rest = nullptr;
            result = bytes->GetData(4, bytes->length - 4, &rest);
            if (result < 0) return result;
            cookie = rest;
        }
        RObject<CMpeg4AlacSpecificBox> config(new CMpeg4AlacSpecificBox());
        result = config->SetDecoderSpecificInfo(cookie.ObjectPointer());
        if (result < 0) return result;
        description->AddExtension(config.ObjectPointer());
    }
    return 0;
}

int CMpeg4AudioWriter::WriteFragment(bool& more) {
    int result = TakePass(GetAudioProperties()->GetSampleRate(), pass, more);
    if (result >= 0 && !pass.empty()) result = container->AlignPosition();
    for (size_t i = 0; i < pass.size() && result >= 0; i++)
        result = WriteSample(pass[i]);
    ReleasePass(pass);
    return result;
}

int CMpeg4AudioWriter::WriteSample(CMediaSample* sample) {
    CAudioSample* audio = static_cast<CAudioSample*>(sample);
    LockedBytes bytes(sample);
    const int length = bytes.GetLength();
    const int framesPerPacket = GetAudioProperties()->GetFramesPerPacket();
    int packets = audio->GetPackets() < 1 ? 1 : audio->GetPackets();
    // A block shaped otherwise than the track (PCM as one packet of many
    // frames) is stored as the track's packets.
    if (framesPerPacket > 0 && audio->GetFrames() != framesPerPacket &&
        audio->GetDuration() >= framesPerPacket)
        packets = audio->GetDuration() / framesPerPacket;
    const int frames = framesPerPacket > 0 ? framesPerPacket : audio->GetFrames();
    int result = media->AddSampleReferences(
        static_cast<uint32_t>(packets), static_cast<uint64_t>(container->GetPosition()),
        static_cast<uint32_t>(length / packets), static_cast<uint32_t>(frames), 0, 0x20, 1);
    if (result < 0) return result;
    result = AddEdit(sample, length, durationWritten);
    if (result < 0) return result;
    if (length > 0) durationWritten += sample->GetDuration();
    if (length > 0) result = container->WriteData(bytes.GetData(), length);
    return result < 0 ? result : 0;
}

// --- container writer ---

// Syncs the file on a thread of its own, one request at a time, so that the
// index thread goes on appending media while the device takes an update in.
class CMpeg4ContainerWriter::CBackgroundSync : public CObject {
public:
    explicit CBackgroundSync(CStream* file) : CObject(0), file(AddReference(file)) {}
    ~CBackgroundSync() override {
        Stop();
        ReleaseReference(file);
    }

    int Begin() {
        CThread* newThread = new CThread(&Run);
        const int result = newThread->Start(this);
        if (result < 0) {
            newThread->Release();
            return result;
        }
        thread = newThread;
        return 0;
    }
    // The sync asked for before must have been finished.
    void Request() {
        CAutoLock lock(this);
        requested = true;
        NotifyAll();
    }
    // Waits for the sync asked for last; its result, handed out once.
    int Finish() {
        CAutoLock lock(this);
        while (requested && thread != nullptr)
            Wait();
        const int value = result;
        result = 0;
        return value;
    }
    // Lets a sync in flight end, then the thread.
    void Stop() {
        if (thread == nullptr) return;
        {
            CAutoLock lock(this);
            stopping = true;
            NotifyAll();
        }
        thread->Join();
        thread->Release();
        thread = nullptr;
    }

private:
    static void* Run(void* argument) {
        static_cast<CBackgroundSync*>(argument)->Loop();
        return CThread::ConvertResultToThreadResult(0);
    }
    void Loop() {
        CAutoLock lock(this);
        for (;;) {
            while (!requested && !stopping)
                Wait();
            if (!requested) return;
            Exit();
            const int synced = file->Flush();
            Enter();
            result = synced < 0 ? synced : 0;
            requested = false;
            NotifyAll();
        }
    }

    CStream* file;
    CThread* thread = nullptr;
    bool requested = false;
    bool stopping = false;
    int result = 0;
};

CMpeg4ContainerWriter::CMpeg4ContainerWriter() : CMpeg4ContainerWriter(ComponentID) {}

CMpeg4ContainerWriter::CMpeg4ContainerWriter(uint32_t componentId) : CContainerWriter(componentId) {
    // Media data is appended in long runs: large blocks keep the file stream's
    // write-back to a few big writes.
    SetCacheSize(kStreamBlockBytes);
}

void CMpeg4ContainerWriter::JoinIndexThread() {
    if (thread == nullptr) return;
    SetReady(false);
    thread->Join();
    thread->Release();
    thread = nullptr;
}

CMpeg4ContainerWriter::~CMpeg4ContainerWriter() {
    JoinIndexThread();
    StopSync();
    ReleaseReference(videoWriter);
    for (CMpeg4AudioWriter* writer : audioWriters)
        writer->Release();
    ReleaseReference(fileWriter);
    if (stream != nullptr) {
        stream->Close();
        stream->Release();
    }
}

int CMpeg4ContainerWriter::Register(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMpeg4ContainerWriter>(name);
}

int CMpeg4ContainerWriter::GetProperty(const char* key, int length, unsigned char* buffer) const {
    if (key == nullptr) return CContainerWriter::GetProperty(key, length, buffer);
    auto put = [&](const void* value, int size) {
        int result = FixedSize(key, size, length);
        if (result == 0 && buffer != nullptr) std::memcpy(buffer, value, static_cast<size_t>(size));
        return result;
    };
    if (std::strcmp(key, ContainerWriterProperty::Mpeg4FastStart) == 0) {
        unsigned char byte = fastStart ? 1 : 0;
        return put(&byte, 1);
    }
    if (std::strcmp(key, ContainerWriterProperty::Mpeg4MoovRate) == 0) return put(&movieRate, 4);
    if (std::strcmp(key, ContainerWriterProperty::Mpeg4FreeSize) == 0) return put(&freeSize, 8);
    if (std::strcmp(key, ContainerWriterProperty::Mpeg4MdatAlignment) == 0) return put(&alignment, 8);
    if (std::strcmp(key, ContainerWriterProperty::Mpeg4TrimAudio) == 0) {
        unsigned char byte = trimAudio ? 1 : 0;
        return put(&byte, 1);
    }
    return CContainerWriter::GetProperty(key, length, buffer);
}

int CMpeg4ContainerWriter::SetProperty(const char* key, int length, const unsigned char* bytes) {
    if (key == nullptr) return CContainerWriter::SetProperty(key, length, bytes);
    auto take = [&](void* value, int size) {
        if (length != size || bytes == nullptr) return RESULT_ERROR;
        std::memcpy(value, bytes, static_cast<size_t>(size));
        return 0;
    };
    if (std::strcmp(key, ContainerWriterProperty::Mpeg4FastStart) == 0) {
        unsigned char byte = 0;
        int result = take(&byte, 1);
        if (result == 0) fastStart = byte != 0;
        return result;
    }
    if (std::strcmp(key, ContainerWriterProperty::Mpeg4TrimAudio) == 0) {
        unsigned char byte = 0;
        int result = take(&byte, 1);
        if (result == 0) trimAudio = byte != 0;
        return result;
    }
    if (std::strcmp(key, ContainerWriterProperty::Mpeg4MoovRate) == 0) {
        int32_t value = 0;
        int result = take(&value, 4);
        if (result < 0) return result;
        if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
        movieRate = value;
        return 0;
    }
    int64_t* target = std::strcmp(key, ContainerWriterProperty::Mpeg4FreeSize) == 0        ? &freeSize
                      : std::strcmp(key, ContainerWriterProperty::Mpeg4MdatAlignment) == 0 ? &alignment
                                                                                           : nullptr;
    if (target != nullptr) {
        int64_t value = 0;
        int result = take(&value, 8);
        if (result < 0) return result;
        if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
        *target = value;
        return 0;
    }
    return CContainerWriter::SetProperty(key, length, bytes);
}

int CMpeg4ContainerWriter::GetVideoMediaCount() {
    return videoWriter != nullptr ? 1 : 0;
}

CVideoProperties* CMpeg4ContainerWriter::GetVideoProperties(int index) {
    if (index != 0 || videoWriter == nullptr) return nullptr;
    return AddReference(videoWriter->GetVideoProperties());
}

int CMpeg4ContainerWriter::GetAudioMediaCount() {
    return static_cast<int>(audioWriters.size());
}

CAudioProperties* CMpeg4ContainerWriter::GetAudioProperties(int index) {
    if (index < 0 || index >= static_cast<int>(audioWriters.size())) return nullptr;
    return AddReference(audioWriters[static_cast<size_t>(index)]->GetAudioProperties());
}

int CMpeg4ContainerWriter::AddVideoMedia(CVideoProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (videoWriter != nullptr) return RESULT_ARRAY_FULL;
    videoWriter = NewVideoWriter(properties);
    return 0;
}

CMpeg4VideoWriter* CMpeg4ContainerWriter::NewVideoWriter(CVideoProperties* properties) {
    return new CMpeg4VideoWriter(this, properties);
}

CMpeg4AudioWriter* CMpeg4ContainerWriter::NewAudioWriter(CAudioProperties* properties) {
    return new CMpeg4AudioWriter(this, properties);
}

int CMpeg4ContainerWriter::AddAudioMedia(CAudioProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    audioWriters.push_back(NewAudioWriter(properties));
    return 0;
}

int CMpeg4ContainerWriter::WriteVideoSample(int index, CVideoSample* sample) {
    if (index != 0 || videoWriter == nullptr) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return videoWriter->AddSample(sample);
}

int CMpeg4ContainerWriter::WriteAudioSample(int index, CAudioSample* sample) {
    if (index < 0 || index >= static_cast<int>(audioWriters.size())) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return audioWriters[static_cast<size_t>(index)]->AddSample(sample);
}

bool CMpeg4ContainerWriter::IsVideoReady(int index) {
    if (index != 0 || videoWriter == nullptr) return false;
    return videoWriter->IsReady();
}

bool CMpeg4ContainerWriter::IsAudioReady(int index) {
    if (index < 0 || index >= static_cast<int>(audioWriters.size())) return false;
    return audioWriters[static_cast<size_t>(index)]->IsReady();
}

uint16_t CMpeg4ContainerWriter::GetMediaLanguage(CMediaProperties* properties) {
    return properties != nullptr ? properties->GetLanguage() : 0;
}

CMpeg4DataReference* CMpeg4ContainerWriter::NewDataReference() {
    return new CMpeg4UrlDataReference();
}

CMpeg4Movie* CMpeg4ContainerWriter::GetMovie() const {
    return fileWriter != nullptr ? fileWriter->GetMovie() : nullptr;
}

uint32_t CMpeg4ContainerWriter::GetMajorBrand() const {
    if (fileWriter == nullptr) return 0;
    RObject<CMpeg4FileType> fileType(fileWriter->GetFileType());
    return fileType->GetBrand();
}

int CMpeg4ContainerWriter::BeginIndexImpl() {
    {
        RObject<CMpeg4FileType> fileType(fileWriter->GetFileType());
        fileType->SetBrand(FourCharCode("mp42"));
        fileType->SetVersion(0);
        fileType->AddCompatibleBrand(FourCharCode("mp42"));
        fileType->AddCompatibleBrand(FourCharCode("isom"));
    }
    int result = 0;
    if (videoWriter != nullptr) {
        if ((result = videoWriter->BeginIndex()) < 0) return result;
        AddReserve(videoWriter->GetEstimate());
    }
    for (CMpeg4AudioWriter* writer : audioWriters) {
        if ((result = writer->BeginIndex()) < 0) return result;
        AddReserve(writer->GetEstimate());
    }
    return 0;
}

int CMpeg4ContainerWriter::EndIndexImpl() {
    return 0;
}

int CMpeg4ContainerWriter::BeginIndex() {
    if (fileWriter != nullptr || thread != nullptr) return RESULT_BAD_ORDER_ERROR;
    fileWriter = new CMpeg4Writer(600);
    reserveEnd = 8192;
    movieAtEnd = false;
    int result = BeginIndexImpl();
    if (result < 0) return result;
    reserveEnd += freeSize;
    if (reserveEnd % 512 != 0) reserveEnd += 512 - reserveEnd % 512;
    if (stream == nullptr && (result = OpenStream(stream)) < 0) {
        stream = nullptr;
        return result;
    }
    if (auto* blocks = dynamic_cast<CBufferedStream*>(stream)) {
        // Every movie update rewrites the box in front and writes back the
        // block the media has reached: only the bytes it changed go out, not
        // the whole of each large block again.
        unsigned char on = 1;
        if ((result = blocks->Control(CBufferedStream::ControlWriteSpans, 1, &on)) < 0) return result;
    }
    if ((result = fileWriter->WriteFileType(stream)) < 0) return result;
    if (fastStart) {
        if ((result = fileWriter->WriteMovie(stream)) < 0) return result;
        if ((result = fileWriter->WriteFree(stream, freeSize)) < 0) return result;
        if ((result = fileWriter->WriteSkip(stream, reserveEnd)) < 0) return result;
    }
    if ((result = fileWriter->BeginMediaData(stream)) < 0) return result;
    // Movie updates of a file are synced beside the recording.
    auto* buffered = dynamic_cast<CBufferedStream*>(stream);
    CStream* file = buffered != nullptr ? buffered->GetInnerStream() : stream;
    if (dynamic_cast<CFileDescriptorStream*>(file) != nullptr) {
        StopSync();
        backgroundSync = new CBackgroundSync(file);
        if (backgroundSync->Begin() < 0) StopSync();
    }
    SetReady(true);
    CThread* newThread = new CThread(&IndexThread);
    if ((result = newThread->Start(this)) < 0) {
        newThread->Release();
        SetReady(false);
        return result;
    }
    thread = newThread;
    return 0;
}

void* CMpeg4ContainerWriter::IndexThread(void* argument) {
    CMpeg4ContainerWriter* writer = static_cast<CMpeg4ContainerWriter*>(argument);
    Console::SystemLog(5, "CMpeg4ContainerWriter::IndexThread: thread started\n");
    int result = writer->WriteIndex();
    Console::SystemLog(5, "CMpeg4ContainerWriter::IndexThread: thread exiting with result: %d\n", result);
    writer->SetReady(false);
    return CThread::ConvertResultToThreadResult(result);
}

int CMpeg4ContainerWriter::WriteIndex() {
    int counter = 0;
    for (;;) {
        bool more = true;
        int result = WriteMovie(counter);
        if (result < 0) return result;
        result = WriteFragment(more);
        if (result < 0) return result;
        if (more) return 0;
    }
}

int CMpeg4ContainerWriter::WriteFragment(bool& more) {
    int result = 0;
    if (videoWriter != nullptr && (result = videoWriter->WriteFragment(more)) < 0) return result;
    for (CMpeg4AudioWriter* writer : audioWriters) {
        if ((result = writer->WriteFragment(more)) < 0) return result;
    }
    return 0;
}

bool CMpeg4ContainerWriter::MovieFitsInFront() {
    if (!fastStart || movieAtEnd) return false;
    RObject<CMpeg4Movie> movie(fileWriter->GetMovie());
    RObject<CMpeg4FileType> fileType(fileWriter->GetFileType());
    const int64_t needed = static_cast<int64_t>(fileType->GetSize()) + movie->GetSize() + freeSize + 8;
    return needed <= reserveEnd;
}

int CMpeg4ContainerWriter::WriteFront() {
    int result = fileWriter->WriteMovie(stream);
    if (result >= 0) result = fileWriter->WriteFree(stream, freeSize);
    // The movie only grows, so the new 'skip' lies inside the zeros of the
    // first one: rewriting its header is enough.
    if (result >= 0) result = fileWriter->WriteSkip(stream, reserveEnd, true);
    return result < 0 ? result : 0;
}

int CMpeg4ContainerWriter::PutMovie(bool final) {
    if (MovieFitsInFront()) {
        int result = final ? fileWriter->EndMediaData(stream) : 0;
        if (result >= 0) result = WriteFront();
        return result;
    }
    int result = fileWriter->EndMediaData(stream);
    if (result < 0) return result;
    // Without fast start, the first movie box goes behind the media data.
    result = fileWriter->RewriteMovie(stream);
    if (result < 0) return result;
    movieAtEnd = fastStart;
    if (!final) result = fileWriter->BeginMediaData(stream);
    return result < 0 ? result : 0;
}

int CMpeg4ContainerWriter::WriteMovie(int& counter) {
    counter--;
    if (counter > 0) return 0;
    if (counter < 0) {
        counter = movieRate;
        return 0;
    }
    // The update before is on the device before this one touches the file.
    int result = FinishSync();
    // The media the update lists is in the file before the box that lists it,
    // so that a recording killed during the update never lists missing bytes.
    if (result >= 0) result = WriteBack();
    if (result >= 0) result = PutMovie(false);
    // The update is only worth something once it is in the file: a recording
    // cut short must find it there.
    if (result >= 0) result = SyncUpdate();
    if (result < 0) return result;
    counter = movieRate;
    return 0;
}

int CMpeg4ContainerWriter::WriteBack() {
    if (dynamic_cast<CBufferedStream*>(stream) == nullptr) return 0;
    const int result = stream->Control(CBufferedStream::ControlWriteBack, 0, nullptr);
    return result < 0 ? result : 0;
}

int CMpeg4ContainerWriter::SyncUpdate() {
    if (backgroundSync == nullptr) return stream->Flush();
    // The update reaches the file here; only the wait for the device is left
    // to the sync thread.
    const int result = WriteBack();
    if (result < 0) return result;
    backgroundSync->Request();
    return 0;
}

int CMpeg4ContainerWriter::FinishSync() {
    return backgroundSync != nullptr ? backgroundSync->Finish() : 0;
}

void CMpeg4ContainerWriter::StopSync() {
    if (backgroundSync == nullptr) return;
    backgroundSync->Stop();
    backgroundSync->Release();
    backgroundSync = nullptr;
}

int CMpeg4ContainerWriter::EndIndex() {
    SetReady(false);
    if (thread != nullptr) {
        int result = thread->Join();
        if (result < 0) return result;
        result = CThread::ConvertThreadResultToResult(thread->GetResult());
        thread->Release();
        thread = nullptr;
        if (result < 0) return result;
    }
    // The last update's sync failing ends the recording as it would have there.
    int result = FinishSync();
    StopSync();
    if (result < 0) return result;
    if (videoWriter != nullptr && (result = videoWriter->EndIndex()) < 0) return result;
    for (CMpeg4AudioWriter* writer : audioWriters) {
        if ((result = writer->EndIndex()) < 0) return result;
    }
    if ((result = EndIndexImpl()) < 0) return result;
    if (videoWriter != nullptr && trimAudio && videoWriter->GetTrack() != nullptr) {
        const uint64_t videoDuration = videoWriter->GetTrack()->GetDuration();
        for (CMpeg4AudioWriter* writer : audioWriters) {
            CMpeg4Track* audioTrack = writer->GetTrack();
            if (audioTrack != nullptr && audioTrack->GetDuration() > videoDuration)
                audioTrack->SetDuration(videoDuration);
        }
    }
    if (fileWriter != nullptr && stream != nullptr) {
        if ((result = PutMovie(true)) < 0) return result;
    }
    ReleaseReference(fileWriter);
    fileWriter = nullptr;
    if (stream != nullptr) {
        result = stream->Flush();
        const int closed = stream->Close();
        stream->Release();
        stream = nullptr;
        if (result < 0) return result;
        if (closed < 0) return closed;
    }
    return 0;
}

int64_t CMpeg4ContainerWriter::GetPosition() const {
    return fileWriter != nullptr ? fileWriter->GetPosition() : -1;
}

int CMpeg4ContainerWriter::AlignPosition() {
    if (fileWriter == nullptr) return RESULT_NULL_POINTER;
    if (alignment < 1 || alignment > 64536) return 0;
    const int64_t position = fileWriter->GetPosition();
    return fileWriter->SetPosition(position + alignment - position % alignment);
}

int CMpeg4ContainerWriter::WriteData(const unsigned char* bytes, int count) {
    if (fileWriter == nullptr || !fileWriter->IsMediaDataOpen()) return RESULT_UNEXPECTED;
    int result = fileWriter->WriteMediaData(stream, bytes, count);
    return result < 0 ? result : 0;
}

int CMpeg4ContainerWriter::WriteInt32(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                    static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return WriteData(bytes, 4);
}

} // namespace Orvelle::Kiv
