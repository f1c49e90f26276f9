#include "Media/Pavo/CPavoContainerReader.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "CString.h"
#include "CThread.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/Audio/AudioFormat.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "Media/Mpeg4/CMpegHevcProperties.h"
#include "Media/Pavo/CPavoFrame.h"
#include "Media/Pavo/CPavoParameter.h"
#include "Media/Pavo/CPavoReader.h"
#include "Media/Pavo/CPavoTrack.h"
#include "Media/PropertyKeys.h"
#include "Media/Video/VideoFormat.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool pavoReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CPavoContainerReader>(ComponentKind::ContainerReader);

// The read-ahead block of the index: many records a read, and a read large
// enough to go past the stream's own buffers.
constexpr int kPavoBlockSize = 256 * 1024;
// Samples handed to the media under one hold of the monitor, for a file read
// ahead; one that may still grow hands each on at once, as a read may wait
// for the writer.
constexpr size_t kPavoBatch = 64;

// A sample the reader should pass over (frames outside mark-in/mark-out).
constexpr int kPavoExcludeHint = static_cast<int>(0x80000000u);

constexpr uint32_t kPavoVideoFormats[] = {FourCharCode("dv  "), FourCharCode("dvp "), FourCharCode("dv50"),
                                          FourCharCode("dvh1"), FourCharCode("mx3 "), FourCharCode("mx4 "),
                                          FourCharCode("mx5 "), FourCharCode("mp2v"), FourCharCode("ai5 "),
                                          FourCharCode("ai1 ")};

struct PavoFormatName {
    uint32_t file;
    uint32_t medium;
};

// File format codes whose media library name differs.
constexpr PavoFormatName kPavoVideoNames[] = {
    {FourCharCode("IYUV"), FourCharCode("I420")}, {FourCharCode("YUV9"), FourCharCode("I444")},
    {FourCharCode("YVU9"), FourCharCode("YV16")}, {FourCharCode("bg32"), FourCharCode("BGRA")},
    {FourCharCode("rg24"), FourCharCode("24BG")}, {FourCharCode("yuvs"), FourCharCode("YUYV")},
    {FourCharCode("mv42"), FourCharCode("mp2v")}, {FourCharCode("jp2k"), FourCharCode("mjp2")},
    {FourCharCode("dvcn"), FourCharCode("dvpn")}, {FourCharCode("dvcp"), FourCharCode("dvpp")},
    {FourCharCode("dvn_"), FourCharCode("dvc ")}, {FourCharCode("dvp_"), FourCharCode("dvcp")},
};

constexpr PavoFormatName kPavoAudioNames[] = {
    {FourCharCode("pC8S"), FourCharCode("int8")}, {FourCharCode("pC8U"), FourCharCode("raw ")},
    {FourCharCode("p16S"), FourCharCode("twos")}, {FourCharCode("p16s"), FourCharCode("sowt")},
    {FourCharCode("p24S"), FourCharCode("in24")}, {FourCharCode("p24s"), FourCharCode("42ni")},
    {FourCharCode("p32S"), FourCharCode("in32")}, {FourCharCode("p32s"), FourCharCode("23ni")},
    {FourCharCode("f32b"), FourCharCode("fl32")}, {FourCharCode("f32l"), FourCharCode("23lf")},
    {FourCharCode("mp1a"), FourCharCode("mpga")}, {FourCharCode("mp2a"), FourCharCode("mpga")},
};

// The read-ahead block as a stream: the bytes read out of it are copies,
// never views of memory that the next refill overwrites (a parameter's value
// outlives the block).
class CPavoBlockStream : public CMemoryStream {
public:
    using CMemoryStream::CMemoryStream;
    using CMemoryStream::Read;
    int Read(CByteArray* array) override {
        if (array == nullptr) return RESULT_ARGUMENT_NULL;
        return Read(array->GetData(), array->length);
    }
};

template <size_t N> uint32_t PavoMediumFormat(uint32_t code, const PavoFormatName (&names)[N]) {
    for (const PavoFormatName& name : names)
        if (name.file == code) return name.medium;
    return code;
}

// trunc(seconds x scale + 0.5), held to the range of T: a damaged file's
// times must not overflow the conversion.
template <typename T> T PavoUnits(double seconds, int64_t scale) {
    const double units = std::trunc(seconds * static_cast<double>(scale) + 0.5);
    if (std::isnan(units)) return 0;
    if (units >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (units <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    return static_cast<T>(units);
}

// The pixel aspect ratio nearest the quotient of the two terms with a
// denominator up to 127, walking the fractions upwards (10:11, 40:33, 16:15
// and 4:3 come back as they are). 1:1 when no numerator is found.
Rational<int> PavoAspectRatio(float horizontal, float vertical) {
    const float r = horizontal / vertical;
    int numerator = 1;
    int denominator = 1;
    float approximation = 1.0f;
    Rational<int> best(1, 1);
    float bestError = std::numeric_limits<float>::infinity();
    // A quotient that is not a number never equals an approximation; the
    // denominator bound ends the walk all the same.
    while (approximation != r && denominator <= 127) {
        if (r > approximation) {
            // Straight to this denominator's last fraction below the quotient: those before it
            // are further from it, and a huge quotient would climb one numerator at a time.
            const double below =
                std::min(std::trunc(static_cast<double>(denominator) * r), double(INT_MAX / 2));
            numerator = below > numerator ? static_cast<int>(below) : numerator + 1;
        } else {
            denominator++;
            const double scaled = std::trunc(static_cast<double>(denominator) * r);
            numerator = scaled > 0 && scaled < INT_MAX ? static_cast<int>(scaled) : 0;
        }
        approximation = static_cast<float>(numerator) / static_cast<float>(denominator);
        const float error = std::fabs(r - approximation);
        if (error < bestError) {
            bestError = error;
            best = Rational<int>(numerator, denominator);
        }
        // A huge quotient would climb one numerator at a time for ever.
        if (numerator >= INT_MAX / 2) break;
    }
    return best.numerator == 0 ? Rational<int>(1, 1) : best;
}

// The key of the decode time every sample's metadata carries, made once for
// all of them (keys are never changed once stored).
CString* DecodeTimeKey() {
    static CString* const key = new CString("decode_time");
    return key;
}

// A parameter's value as a new array (the caller's reference), or null.
CByteArray* PavoParameterValue(CPavoTrack* track, const char* name) {
    RObject<CPavoParameter> parameter(track->GetParameter(name));
    return parameter != nullptr ? parameter->GetValue() : nullptr;
}

} // namespace

// --- media readers ---

CPavoMediaReader::CPavoMediaReader(CPavoContainerReader* owner, CPavoTrack* track)
    : CContainerMediaReader(owner), container(owner), track(AddReference(track)) {}

CPavoMediaReader::~CPavoMediaReader() {
    ReleaseReference(track);
}

unsigned char CPavoMediaReader::GetTrackNumber() const {
    return track->GetTrackNumber();
}

int CPavoMediaReader::AddDecoderSpecificProperties(CMediaProperties* properties) {
    RObject<CByteArray> bytes(PavoParameterValue(track, "decoderSpecific"));
    if (bytes == nullptr) return 0;
    const uint32_t format = properties->GetFormat();
    // The configurations the library parses are made so; every other one
    // travels as its bytes, which a writer hands on unchanged.
    if (AudioFormat::GetCanonicalFormat(format) == FourCharCode("mp4a") && bytes->length > 0) {
        RObject<CMpeg4AudioSpecificConfigData> config(new CMpeg4AudioSpecificConfigData());
        if (config->Read(bytes->GetData(), bytes->length) >= 0) {
            RObject<CDecoderBufferProperties> carried(new CDecoderBufferProperties(bytes));
            int result = properties->AddExtension(carried);
            if (result < 0) return result;
            RObject<CMpeg4AudioProperties> audio(new CMpeg4AudioProperties(config.ObjectPointer()));
            return properties->AddExtension(audio);
        }
    }
    if (format == FourCharCode("hvc1") || format == FourCharCode("hev1")) {
        CMpegHevcProperties* made = nullptr;
        if (CMpegHevcProperties::Create(bytes, made) >= 0 && made != nullptr) {
            RObject<CMpegHevcProperties> hevc(made);
            return properties->AddExtension(hevc);
        }
    }
    RObject<CDecoderBufferProperties> opaque(new CDecoderBufferProperties(bytes));
    return properties->AddExtension(opaque);
}

int CPavoMediaReader::AddTrackParameters(CMediaProperties* properties) {
    const int count = track->GetParameterCount();
    for (int i = 0; i < count; i++) {
        RObject<CPavoParameter> parameter(track->GetParameter(i));
        RObject<CString> name(parameter->GetName());
        if (name == nullptr) continue;
        RObject<CByteArray> value(parameter->GetValue());
        const int result = properties->SetProperty(name, value);
        if (result < 0) return result;
    }
    return 0;
}

int CPavoMediaReader::MakeMetadata(CPavoFrame* frame, CMediaSample* sample, int64_t scale, bool atoms,
                                   CMetadata*& out) {
    RObject<CMetadata> metadata(new CMetadata());
    int result = 0;
    const int count = frame->GetParameterCount();
    for (int i = 0; i < count; i++) {
        RObject<CPavoParameter> parameter(frame->GetParameter(i));
        RObject<CString> name(parameter->GetName());
        if (name == nullptr) continue;
        RObject<CByteArray> value(parameter->GetValue());
        if (atoms && (name->Equals("atom") || name->Equals("mota") || name->Equals("meta_atom"))) {
            RObject<CMetadata> parsed(CMetadata::FromAtom(value));
            // An atom that does not parse is passed over.
            if (parsed == nullptr) continue;
            if ((result = parsed->SetProperties(metadata)) < 0) return result;
            metadata = parsed.SafeAcquire();
            continue;
        }
        if (name->Equals("out") && !container->IgnoresMarkInMarkOut()) {
            sample->SetHint(sample->GetHint() | kPavoExcludeHint);
            continue;
        }
        if ((result = metadata->SetProperty(name, value)) < 0) return result;
    }
    const int64_t decodeTime = PavoUnits<int64_t>(frame->GetDecodeTime(), scale);
    RObject<CByteArray> decodeBytes(
        new CByteArray(reinterpret_cast<const unsigned char*>(&decodeTime), static_cast<int>(sizeof decodeTime)));
    if ((result = metadata->SetProperty(DecodeTimeKey(), decodeBytes)) < 0) return result;
    out = metadata.SafeAcquire();
    return 0;
}

CPavoVideoReader::CPavoVideoReader(CPavoContainerReader* owner, CPavoVideoTrack* track)
    : CPavoMediaReader(owner, track) {}

CPavoVideoReader::~CPavoVideoReader() {
    ReleaseReference(properties);
}

CPavoTrack* CPavoVideoReader::GetTrack() const {
    return AddReference(track);
}

CVideoProperties* CPavoVideoReader::GetProperties() const {
    return AddReference(properties);
}

int CPavoVideoReader::BeginIndex() {
    const int result = CPavoMediaReader::BeginIndex();
    return result < 0 ? result : SetUp();
}

int CPavoVideoReader::SetUp() {
    auto* video = static_cast<CPavoVideoTrack*>(track);
    ReleaseReference(properties);
    properties = new CVideoProperties();
    const uint32_t equivalent = VideoFormat::GetEquivalentFormat(video->GetFormat());
    const uint32_t format =
        PavoMediumFormat(equivalent != 0 ? equivalent : video->GetFormat(), kPavoVideoNames);
    int result = properties->SetFormat(format);
    if (result < 0) return result;

    // Intra-only AVC formats carry their parameter sets in the library: the
    // picture is theirs, not the track's.
    CMpeg4AvcDecoderConfiguration* builtIn = nullptr;
    if ((result = CMpeg4AvcDecoderConfiguration::Create(format, builtIn)) < 0) return result;
    RObject<CMpeg4AvcDecoderConfiguration> configuration(builtIn);
    if (configuration != nullptr) {
        CMpeg4AvcProperties* made = nullptr;
        if ((result = CMpeg4AvcProperties::Create(configuration, made)) < 0) return result;
        RObject<CMpeg4AvcProperties> avc(made);
        RObject<CMpeg4AvcSpsNalUnit> sps(avc->GetSequenceParameterSet());
        if (sps != nullptr) {
            if ((result = properties->SetWidth(sps->GetWidth())) < 0) return result;
            if ((result = properties->SetHeight(sps->GetHeight())) < 0) return result;
            Rational<int> aspect;
            if (sps->GetPixelAspectRatio(aspect) && aspect.numerator > 0 && aspect.denominator > 0 &&
                (result = properties->SetPixelAspectRatio(aspect)) < 0)
                return result;
        }
        if ((result = properties->SetFrameRate(Rational<int>(24000, 1001))) < 0) return result;
        return properties->AddExtension(avc);
    }

    // A frame rate of 0 (or one a damaged file makes up) gives no time scale
    // and frame duration to count samples in: the medium cannot be read.
    const double rate = video->GetRate();
    const double scale = std::ceil(rate) * 1000;
    const double quotient = rate > 0 ? std::trunc(scale / rate + 0.5) : 0;
    if (!(rate > 0 && rate <= 1.0e6 && quotient >= 1 && quotient <= INT_MAX)) {
        Console::SystemLog(1, "CPavoVideoReader::BeginIndex: track %d has no usable frame rate\n",
                           static_cast<int>(video->GetTrackNumber()));
        return RESULT_FORMAT_ERROR;
    }
    const int64_t timeScale = static_cast<int64_t>(scale);
    const int64_t frameDuration = static_cast<int64_t>(quotient);
    if ((result = properties->SetTimeScale(timeScale)) < 0) return result;
    if ((result = properties->SetFrameDuration(frameDuration)) < 0) return result;
    if ((result = properties->SetWidth(video->GetWidth())) < 0) return result;
    if ((result = properties->SetHeight(video->GetHeight())) < 0) return result;
    if ((result = properties->SetPixelAspectRatio(
             PavoAspectRatio(video->GetHorizontal(), video->GetVertical()))) < 0)
        return result;
    int fieldOrder = 0;
    switch (video->GetFieldOrder()) {
    case CPavoVideoTrack::UpperFieldFirst:
        fieldOrder = 2;
        break;
    case CPavoVideoTrack::LowerFieldFirst:
        fieldOrder = 3;
        break;
    case CPavoVideoTrack::Progressive:
        fieldOrder = 1;
        break;
    default:
        break;
    }
    if ((result = properties->SetFieldOrder(fieldOrder)) < 0) return result;
    const double duration = video->GetDuration() != 0 ? video->GetDuration() : container->GetFileDuration();
    if ((result = properties->SetDuration(PavoUnits<int64_t>(duration, timeScale))) < 0) return result;
    if ((result = AddDecoderSpecificProperties(properties)) < 0) return result;
    return AddTrackParameters(properties);
}

int CPavoVideoReader::AddDecoderSpecificProperties(CMediaProperties* target) {
    if (target->GetFormat() != FourCharCode("avc1"))
        return CPavoMediaReader::AddDecoderSpecificProperties(target);
    RObject<CMpeg4AvcDecoderConfiguration> configuration(new CMpeg4AvcDecoderConfiguration());
    int result = 0;
    RObject<CByteArray> lengthSize(PavoParameterValue(track, "b264Size"));
    if (lengthSize != nullptr && lengthSize->length > 0 &&
        (result = configuration->SetNalUnitLengthSize(lengthSize->GetData()[0])) < 0)
        return result;
    // Each set parameter holds a count (not checked) and one parameter set.
    RObject<CByteArray> stored(PavoParameterValue(track, "h264SequenceParameterSet"));
    RObject<CByteArray> set;
    if (stored != nullptr && stored->length > 4) {
        if ((result = stored->GetData(4, stored->length - 4, &set)) < 0 ||
            (result = configuration->AddSequenceParameterSet(set)) < 0)
            return result;
    }
    stored = PavoParameterValue(track, "h264PictureParameterSet");
    if (stored != nullptr && stored->length > 4) {
        if ((result = stored->GetData(4, stored->length - 4, &set)) < 0 ||
            (result = configuration->AddPictureParameterSet(set)) < 0)
            return result;
    }
    CMpeg4AvcProperties* made = nullptr;
    RObject<CMpeg4AvcProperties> avc;
    if (CMpeg4AvcProperties::Create(configuration, made) >= 0 && made != nullptr) {
        avc = made;
        RObject<CMpeg4AvcSpsNalUnit> sps(avc->GetSequenceParameterSet());
        // The record names the stream's profile and level, as the set does.
        if (sps != nullptr) {
            configuration->SetProfile(sps->GetProfile());
            configuration->SetCompatibility(sps->GetConstraints());
            configuration->SetLevel(sps->GetLevel());
        }
    } else {
        // Sets missing or not parsed: the record still tells how samples are framed.
        Console::SystemLog(2, "CPavoVideoReader::AddDecoderSpecificProperties: no usable parameter sets\n");
        avc = new CMpeg4AvcProperties(configuration, nullptr, nullptr);
    }
    return target->AddExtension(avc);
}

int CPavoVideoReader::AddFrame(CPavoVideoFrame* frame) {
    CMediaSample* made = nullptr;
    const int result = MakeSample(frame, made);
    RObject<CMediaSample> sample(made);
    return result < 0 ? result : AddSample(sample);
}

int CPavoVideoReader::MakeSample(CPavoVideoFrame* frame, CMediaSample*& out) {
    out = nullptr;
    if (frame == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t scale = properties->GetTimeScale();
    int pictureType = 0;
    if (frame->GetPictureType() == CPavoVideoFrame::Bidirectional)
        pictureType = 2;
    else if (frame->GetPictureType() == CPavoVideoFrame::Predicted)
        pictureType = 1;
    RObject<CVideoSample> sample(
        new CVideoSample(pictureType, PavoUnits<int>(frame->GetDuration(), scale),
                         PavoUnits<int>(frame->GetDisplayTime() - frame->GetDecodeTime(), scale)));
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(frame->GetPosition(), frame->GetLength()));
    int result = sample->SetDataReference(reference);
    if (result < 0) return result;
    CMetadata* made = nullptr;
    if ((result = MakeMetadata(frame, sample, scale, true, made)) < 0) return result;
    RObject<CMetadata> metadata(made);
    RObject<CTimeCodeMetadata> timeCode(new CTimeCodeMetadata(FourCharCode("ltc ")));
    if ((result = timeCode->SetTimeCode(frame->GetTimeCode())) < 0) return result;
    if ((result = metadata->AddElement(timeCode)) < 0) return result;
    if ((result = sample->SetMetadata(metadata)) < 0) return result;
    out = sample.SafeAcquire();
    return 0;
}

CPavoAudioReader::CPavoAudioReader(CPavoContainerReader* owner, CPavoAudioTrack* track)
    : CPavoMediaReader(owner, track) {}

CPavoAudioReader::~CPavoAudioReader() {
    ReleaseReference(properties);
}

CPavoTrack* CPavoAudioReader::GetTrack() const {
    return AddReference(track);
}

CAudioProperties* CPavoAudioReader::GetProperties() const {
    return AddReference(properties);
}

int CPavoAudioReader::BeginIndex() {
    const int result = CPavoMediaReader::BeginIndex();
    return result < 0 ? result : SetUp();
}

int CPavoAudioReader::SetUp() {
    auto* audio = static_cast<CPavoAudioTrack*>(track);
    ReleaseReference(properties);
    properties = new CAudioProperties();
    const uint32_t equivalent = AudioFormat::GetEquivalentFormat(audio->GetFormat());
    const uint32_t format =
        PavoMediumFormat(equivalent != 0 ? equivalent : audio->GetFormat(), kPavoAudioNames);
    int result = properties->SetFormat(format);
    if (result < 0) return result;
    const double rate = audio->GetRate();
    const int sampleRate = rate > 0 && rate < static_cast<double>(INT_MAX) ? static_cast<int>(rate) : 0;
    const int64_t bytesPerFrame = int64_t{audio->GetBytesPerSample()} * audio->GetChannels();
    if (bytesPerFrame < 0 || bytesPerFrame > INT_MAX) return RESULT_FORMAT_ERROR;
    if ((result = properties->SetSampleRate(sampleRate)) < 0 ||
        (result = properties->SetChannels(audio->GetChannels())) < 0 ||
        (result = properties->SetBitsPerSample(audio->GetBitsPerSample())) < 0 ||
        (result = properties->SetBytesPerFrame(static_cast<int>(bytesPerFrame))) < 0 ||
        (result = properties->SetFramesPerPacket(0)) < 0 || (result = properties->SetBytesPerPacket(0)) < 0)
        return result;
    const double duration = audio->GetDuration() != 0 ? audio->GetDuration() : container->GetFileDuration();
    if ((result = properties->SetDuration(PavoUnits<int64_t>(duration, sampleRate))) < 0) return result;
    if ((result = AddDecoderSpecificProperties(properties)) < 0) return result;
    return AddTrackParameters(properties);
}

int CPavoAudioReader::AddFrame(CPavoAudioFrame* frame) {
    CMediaSample* made = nullptr;
    const int result = MakeSample(frame, made);
    RObject<CMediaSample> sample(made);
    return result < 0 ? result : AddSample(sample);
}

int CPavoAudioReader::MakeSample(CPavoAudioFrame* frame, CMediaSample*& out) {
    out = nullptr;
    if (frame == nullptr) return RESULT_ARGUMENT_NULL;
    const int bytesPerFrame = properties->GetBytesPerFrame();
    const int packets = frame->GetPackets() != 0 ? frame->GetPackets() : 1;
    // Without a count and without a frame size no duration can be told: 0.
    const int frames = frame->GetSamples() != 0 ? frame->GetSamples()
                       : bytesPerFrame > 0      ? frame->GetLength() / bytesPerFrame
                                                : 0;
    RObject<CAudioSample> sample(new CAudioSample(packets, frames));
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(frame->GetPosition(), frame->GetLength()));
    int result = sample->SetDataReference(reference);
    if (result < 0) return result;
    CMetadata* made = nullptr;
    if ((result = MakeMetadata(frame, sample, properties->GetTimeScale(), false, made)) < 0) return result;
    RObject<CMetadata> metadata(made);
    if ((result = sample->SetMetadata(metadata)) < 0) return result;
    out = sample.SafeAcquire();
    return 0;
}

// --- container reader ---

CPavoContainerReader::CPavoContainerReader()
    : CContainerReader(ComponentID), audioReaders(new CList<CPavoAudioReader>()) {}

CPavoContainerReader::~CPavoContainerReader() {
    StopIndex();
    DropReaders();
    audioReaders->Release();
    ReleaseReference(blockStream);
    ReleaseReference(fileReader);
    ReleaseReference(stream);
}

int CPavoContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CPavoContainerReader>(name);
}

int ContainerReaderInventory::AddPavoContainerReader(const char* name) {
    return CPavoContainerReader::Register(name);
}

int CPavoContainerReader::SetProperty(const char* key, int length, const unsigned char* bytes) {
    if (IsKey(key, ContainerReaderProperty::PavoIngnoreMarkinMarkout)) {
        if (length != 1 || bytes == nullptr) return RESULT_ERROR;
        ignoreMarkInMarkOut = bytes[0] != 0;
        return 0;
    }
    return CContainerReader::SetProperty(key, length, bytes);
}

CValueList<uint32_t>* CPavoContainerReader::GetVideoFormats() {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t format : kPavoVideoFormats)
        list->AddValue(format);
    return list;
}

CValueList<uint32_t>* CPavoContainerReader::GetAudioFormats() {
    auto* list = new CValueList<uint32_t>();
    list->AddValue(FourCharCode("lpcm"));
    return list;
}

int CPavoContainerReader::GetVideoMediaCount() {
    return videoReader != nullptr ? 1 : 0;
}

CVideoProperties* CPavoContainerReader::GetVideoProperties(int index) {
    return index == 0 && videoReader != nullptr ? videoReader->GetProperties() : nullptr;
}

int CPavoContainerReader::GetAudioMediaCount() {
    return audioReaders->GetCount();
}

CAudioProperties* CPavoContainerReader::GetAudioProperties(int index) {
    RObject<CPavoAudioReader> audio(audioReaders->Get(index));
    return audio != nullptr ? audio->GetProperties() : nullptr;
}

double CPavoContainerReader::GetFileDuration() const {
    return fileReader != nullptr ? fileReader->GetDuration() : 0;
}

int CPavoContainerReader::Validate(CStream* probed) {
    RObject<CBinaryReader> probe(new CBinaryReader(probed));
    unsigned char magic[4];
    if (probe->ReadBytes(magic, 4) < 0) return 0;
    return std::memcmp(magic, "PAVO", 4) == 0 ? 128 : 0;
}

void CPavoContainerReader::DropReaders() {
    ReleaseReference(videoReader);
    videoReader = nullptr;
    audioReaders->Clear();
}

void CPavoContainerReader::StopIndex() {
    if (indexThread == nullptr) return;
    SetReady(false);
    indexThread->Join();
    indexThread->Release();
    indexThread = nullptr;
}

int CPavoContainerReader::BeginIndex() {
    // Indexing again starts over.
    StopIndex();
    DropReaders();
    ReleaseReference(stream);
    stream = nullptr;
    ReleaseReference(fileReader);
    fileReader = nullptr;
    nextFramePosition = -1;
    ReleaseReference(blockStream);
    blockStream = nullptr;
    blockStart = -1;
    indexResult = 0;

    int result = OpenStream(stream);
    if (result < 0) return result;
    // A file that grows while it is read must not have a block read ahead
    // of what is written: each read would wait for the bytes.
    readsAhead = GetReadTimeout() <= 0;
    fileReader = new CPavoReader();
    {
        CAutoLock lock(stream);
        if ((result = stream->Seek(0, CStream::Begin)) < 0) return result;
        if ((result = fileReader->ReadHeader(stream)) < 0) return result;
    }

    const int count = fileReader->GetTrackCount();
    for (int i = 0; i < count && videoReader == nullptr; i++) {
        RObject<CPavoTrack> track(fileReader->GetTrack(i));
        if (track->GetKind() != CPavoTrack::VideoKind) continue;
        videoReader = new CPavoVideoReader(this, static_cast<CPavoVideoTrack*>(track.ObjectPointer()));
        if ((result = videoReader->BeginIndex()) < 0) return result;
    }
    for (int i = 0; i < count; i++) {
        RObject<CPavoTrack> track(fileReader->GetTrack(i));
        if (track->GetKind() != CPavoTrack::AudioKind) continue;
        RObject<CPavoAudioReader> audio(
            new CPavoAudioReader(this, static_cast<CPavoAudioTrack*>(track.ObjectPointer())));
        if ((result = audio->BeginIndex()) < 0) return result;
        audioReaders->Add(audio);
    }

    if ((result = CContainerReader::SetProperty(ContainerProperty::PavoVersion,
                                                static_cast<int32_t>(fileReader->GetVersion()))) < 0)
        return result;
    if ((result = SetReady(true)) < 0) return result;
    {
        CAutoLock lock(stream);
        nextFramePosition = stream->GetPosition();
    }
    if (nextFramePosition < 0) return static_cast<int>(nextFramePosition);
    auto* started = new CThread(&CPavoContainerReader::ReadIndex);
    if ((result = started->Start(this)) < 0) {
        started->Release();
        return result;
    }
    indexThread = started;
    return 0;
}

int CPavoContainerReader::FillBlock(int64_t position) {
    ReleaseReference(blockStream);
    blockStream = nullptr;
    blockStart = -1;
    if (block == nullptr) block.reset(new unsigned char[kPavoBlockSize]);
    int filled = 0;
    {
        CAutoLock lock(stream);
        int result = stream->Seek(position, CStream::Begin);
        if (result < 0) return result;
        while (filled < kPavoBlockSize) {
            result = stream->Read(block.get() + filled, kPavoBlockSize - filled);
            if (result < 0) return result;
            if (result == 0) break;
            filled += result;
        }
    }
    if (filled == 0) return RESULT_END_OF_STREAM;
    blockStream = new CPavoBlockStream(filled, block.get());
    blockStart = position;
    return 0;
}

bool CPavoContainerReader::ReadBlockFrame(CPavoFrame*& frame) {
    frame = nullptr;
    for (;;) {
        const int64_t offset = nextFramePosition - blockStart;
        if (blockStream == nullptr || blockStart < 0 || offset < 0 || offset >= blockStream->GetLength()) {
            if (FillBlock(nextFramePosition) < 0) return false;
            continue;
        }
        if (blockStream->Seek(offset, CStream::Begin) < 0) return false;
        CPavoFrame* read = nullptr;
        const int result = fileReader->ReadFrame(blockStream, read);
        RObject<CPavoFrame> held(read);
        if (result >= 0) {
            held->SetPosition(blockStart + held->GetPosition());
            nextFramePosition = held->GetPosition() + held->GetLength();
            frame = held.SafeAcquire();
            return true;
        }
        // A record the block cuts is read again from a block that starts
        // with it; one that fails there is the stream's to answer.
        if (offset == 0) return false;
        if (FillBlock(nextFramePosition) < 0) return false;
    }
}

int CPavoContainerReader::ReadFrame(CPavoFrame*& frame) {
    frame = nullptr;
    if (stream == nullptr || fileReader == nullptr) return RESULT_BAD_ORDER_ERROR;
    if (readsAhead && nextFramePosition >= 0 && ReadBlockFrame(frame)) return 0;
    CAutoLock lock(stream);
    int result = stream->Seek(nextFramePosition, CStream::Begin);
    if (result < 0) return result;
    CPavoFrame* read = nullptr;
    result = fileReader->ReadFrame(stream, read);
    RObject<CPavoFrame> held(read);
    if (result < 0) return result;
    nextFramePosition = held->GetPosition() + held->GetLength();
    frame = held.SafeAcquire();
    return 0;
}

void* CPavoContainerReader::ReadIndex(void* argument) {
    return CThread::ConvertResultToThreadResult(static_cast<CPavoContainerReader*>(argument)->ReadIndex());
}

int CPavoContainerReader::ReadIndex() {
    Console::SystemLog(5, "CPavoContainerReader::ReadIndex: thread started\n");
    int result = 0;
    const unsigned char videoTrack = videoReader != nullptr ? videoReader->GetTrackNumber() : 0;
    const size_t batchSize = readsAhead ? kPavoBatch : 1;
    while (IsReady()) {
        CPavoFrame* read = nullptr;
        result = ReadFrame(read);
        RObject<CPavoFrame> frame(read);
        // The end of the file ends indexing too.
        if (result < 0) break;
        // The record's kind made the frame; a damaged file may give a track
        // frames of the other kind, which no medium of that track takes.
        if (auto* video = dynamic_cast<CPavoVideoFrame*>(read)) {
            if (videoReader != nullptr && video->GetTrackNumber() == videoTrack) {
                CMediaSample* made = nullptr;
                if ((result = videoReader->MakeSample(video, made)) < 0) break;
                batch.emplace_back(videoReader, made);
            }
        } else if (auto* audioFrame = dynamic_cast<CPavoAudioFrame*>(read)) {
            const int count = audioReaders->GetCount();
            for (int i = 0; i < count && result >= 0; i++) {
                // The list keeps the reader for the whole index.
                RObject<CPavoAudioReader> audio(audioReaders->Get(i));
                if (audio->GetTrackNumber() != audioFrame->GetTrackNumber()) continue;
                CMediaSample* made = nullptr;
                if ((result = audio->MakeSample(audioFrame, made)) >= 0)
                    batch.emplace_back(audio.ObjectPointer(), made);
            }
            if (result < 0) break;
        }
        if (batch.size() >= batchSize && (result = SendBatch()) < 0) break;
    }
    // What was read before the end goes out before the end markers.
    const int sent = SendBatch();
    if (result >= 0 && sent < 0) result = sent;
    // Known before the media end, for whoever takes the last end marker.
    indexResult = result;
    if (videoReader != nullptr) videoReader->AddSample(nullptr);
    const int count = audioReaders->GetCount();
    for (int i = 0; i < count; i++) {
        RObject<CPavoAudioReader> audio(audioReaders->Get(i));
        audio->AddSample(nullptr);
    }
    Console::SystemLog(5, "CPavoContainerReader::ReadIndex: thread exiting with result: %d\n", result);
    return result;
}

int CPavoContainerReader::SendBatch() {
    if (batch.empty()) return 0;
    std::vector<std::pair<CContainerMedia*, CMediaSample*>> sent;
    sent.swap(batch);
    int result = 0;
    {
        CAutoLock lock(this);
        for (const auto& [media, sample] : sent)
            if (result >= 0) result = media->AddSample(sample);
    }
    for (const auto& [media, sample] : sent)
        sample->Release();
    return result < 0 ? result : 0;
}

int CPavoContainerReader::EndIndex() {
    SetReady(false);
    if (indexThread != nullptr) {
        indexThread->Join();
        indexThread->Release();
        indexThread = nullptr;
    }
    int first = 0;
    if (videoReader != nullptr) first = videoReader->EndIndex();
    const int count = audioReaders->GetCount();
    for (int i = 0; i < count; i++) {
        RObject<CPavoAudioReader> audio(audioReaders->Get(i));
        const int result = audio->EndIndex();
        if (result < 0 && first >= 0) first = result;
    }
    return first < 0 ? first : 0;
}

bool CPavoContainerReader::IsVideoReady(int index) {
    return index == 0 && videoReader != nullptr && videoReader->IsReady();
}

bool CPavoContainerReader::IsAudioReady(int index) {
    RObject<CPavoAudioReader> audio(audioReaders->Get(index));
    return audio != nullptr && audio->IsReady();
}

int CPavoContainerReader::ReadVideoSample(int index, CVideoSample*& sample) {
    sample = nullptr;
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CMediaSample* next = nullptr;
    const int result = videoReader->GetSample(next);
    sample = static_cast<CVideoSample*>(next);
    return result;
}

int CPavoContainerReader::ReadAudioSample(int index, CAudioSample*& sample) {
    sample = nullptr;
    RObject<CPavoAudioReader> audio(audioReaders->Get(index));
    if (audio == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CMediaSample* next = nullptr;
    const int result = audio->GetSample(next);
    sample = static_cast<CAudioSample*>(next);
    return result;
}

int CPavoContainerReader::CheckData(CContainerDataReference* reference) {
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    // A frame cut short would otherwise come back padded with stale memory.
    const int64_t length = stream->GetLength();
    if (reference->GetPosition() < 0 ||
        (length >= 0 && reference->GetPosition() + reference->GetLength() > length))
        return RESULT_END_OF_STREAM;
    return 0;
}

int CPavoContainerReader::ReadVideoData(int index, CContainerDataReference* reference,
                                        CMemoryDataReference*& out) {
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    const int result = CheckData(reference);
    if (result < 0) return result;
    RObject<CVideoProperties> properties(videoReader->GetProperties());
    return CContainerReader::ReadVideoData(stream, properties, reference, out);
}

int CPavoContainerReader::ReadAudioData(int index, CContainerDataReference* reference,
                                        CMemoryDataReference*& out) {
    if (index < 0 || index >= audioReaders->GetCount()) return RESULT_INDEX_OUT_OF_RANGE;
    const int result = CheckData(reference);
    if (result < 0) return result;
    return ReadData(stream, reference, out);
}

} // namespace Orvelle::Kiv
