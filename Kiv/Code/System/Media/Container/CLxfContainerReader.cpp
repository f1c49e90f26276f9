#include "Media/Container/CLxfContainerReader.h"

#include "Media/Lxf/CLxfExtendedField.h"
#include "Media/Lxf/CLxfMetadata.h"
#include "Media/Lxf/CLxfPacket.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CList.h"
#include "CStream.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg2/CMpegVideoProperties.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/PropertyKeys.h"
#include "Media/Video/VideoFormat.h"
#include "RObject.h"
#include "Result.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool added =
    ComponentCatalogue::AddClass<CContainerReader, CLxfContainerReader>(ComponentKind::ContainerReader);

constexpr uint32_t kVideoFormats[] = {FourCharCode("mjpa"), FourCharCode("mp1v"), FourCharCode("dv  "),
                                      FourCharCode("dvp "), FourCharCode("dv50"), FourCharCode("dvh1"),
                                      FourCharCode("mx3 "), FourCharCode("mx4 "), FourCharCode("mx5 "),
                                      FourCharCode("mp2v"), FourCharCode("ai5 "), FourCharCode("ai1 ")};
constexpr uint32_t kAudioFormats[] = {FourCharCode("sowt"), FourCharCode("02ni"), FourCharCode("42ni"),
                                      FourCharCode("23ni")};

template <size_t N> CValueList<uint32_t>* ListOf(const uint32_t (&formats)[N]) {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t format : formats)
        list->AddValue(format);
    return list;
}

constexpr int kDescribedPackets = 8;

// The clip's duration counted in units of 1 / scale. The product of the
// scale and a 64-bit clip length need not fit 64 bits; the quotient does,
// as no scale here is above the unit it divides by.
int64_t ScaledDuration(int64_t scale, const Rational<int64_t>& duration) {
    if (duration.denominator == 0) return 0;
    return static_cast<int64_t>(static_cast<__int128>(scale) * duration.numerator / duration.denominator);
}

int AudioFormat(int sampleSize, uint32_t& format) {
    switch (sampleSize) {
    case 16:
        format = FourCharCode("sowt");
        return 0;
    case 20:
        format = FourCharCode("02ni");
        return 0;
    case 24:
        format = FourCharCode("42ni");
        return 0;
    case 32:
        format = FourCharCode("23ni");
        return 0;
    default:
        return RESULT_NOT_SUPPORTED;
    }
}

} // namespace

// --- media readers ---

CLxfMediaReader::CLxfMediaReader(CLxfContainerReader* owner)
    : CContainerMediaReader(owner), container(owner) {}

int CLxfMediaReader::BeginIndex() {
    return CContainerMediaReader::BeginIndex();
}

int CLxfMediaReader::EndIndex() {
    return CContainerMediaReader::EndIndex();
}

CLxfVideoReader::CLxfVideoReader(CLxfContainerReader* owner) : CLxfMediaReader(owner) {}

CLxfVideoReader::~CLxfVideoReader() {
    ReleaseReference(properties);
}

CVideoProperties* CLxfVideoReader::GetProperties() const {
    return AddReference(properties);
}

int CLxfVideoReader::BeginIndex(CLxfSegmentPacket* header, CLxfVideoPacket* packet) {
    int result = CLxfMediaReader::BeginIndex();
    if (result < 0) return result;
    ReleaseReference(properties);
    properties = new CVideoProperties();
    uint32_t format = 0;
    if ((result = header->GetVideoFormat(format)) < 0) return result;
    properties->SetFormat(format);
    if (VideoFormat::GetCanonicalFormat(format) == FourCharCode("h264")) {
        // The parameter sets of the first picture describe the stream to its decoder.
        const uint32_t size = packet->GetVideoDataSize();
        if (size == 0 || size > static_cast<uint32_t>(INT_MAX)) return RESULT_FORMAT_ERROR;
        RObject<CByteArray> data(new CByteArray(static_cast<int>(size)));
        if ((result = CContainerReader::ReadData(container->GetStream(), packet->GetVideoDataPosition(),
                                                 data)) < 0)
            return result;
        RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
        if ((result = unit->ReadH264(data, data->GetLength())) < 0) return result;
        CMpeg4AvcProperties* avc = nullptr;
        if ((result = CMpeg4AvcProperties::Create(unit, avc)) < 0) return result;
        RObject<CMpeg4AvcProperties> extension(avc);
        properties->AddExtension(extension);
    } else if (VideoFormat::GetCanonicalFormat(format) == FourCharCode("mp2v")) {
        // The first picture's sequence headers describe the stream and start
        // the picture-order bookkeeping of its samples.
        RObject<CMpeg2VideoAccessUnit> unit;
        if ((result = LoadPicture(packet, unit)) < 0) return result;
        if (unit->ContainsCodingUnit(CMpeg2VideoCodingUnit::SequenceHeaderCode) &&
            (result = CMpegContainerReader::SetProperties(properties, unit, nullptr, format)) < 0)
            return result;
        properties->SetFormat(format);
    }

    int width = 0, height = 0, subsampling = 0, fieldOrder = 0;
    Rational<int> aspect;
    if ((result = header->GetImageDimensions(width, height, aspect)) < 0) return result;
    properties->SetWidth(width, false);
    properties->SetHeight(height, false);
    properties->SetPixelAspectRatio(aspect, false);
    header->GetChromaSubsampling(subsampling);
    properties->SetSubsampling(subsampling, false);

    Rational<int> rate;
    if ((result = header->GetFrameRate(rate)) < 0) return result;
    properties->SetTimeScale(rate.numerator);
    properties->SetFrameDuration(rate.denominator);
    if ((result = header->GetFieldOrder(fieldOrder)) < 0) return result;
    properties->SetFieldOrder(fieldOrder);
    properties->SetBitRate(static_cast<long long>(packet->GetBitRate()) * 1000000);

    Rational<int64_t> duration;
    if ((result = header->GetDuration(duration)) < 0) return result;
    properties->SetDuration(ScaledDuration(rate.numerator, duration));

    const int modulus = (rate.numerator + rate.denominator - 1) / rate.denominator;
    const bool drop = header->GetTimeCodeType() == 1;
    timeCode = CTimeCode(rate.numerator, rate.denominator, modulus, drop);
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    header->GetStartTimeCode(hours, minutes, seconds, frames);
    const CTimeCode::TimeCodeTime start = {
        static_cast<uint8_t>(hours & 0x3F), static_cast<uint8_t>(minutes & 0x7F),
        static_cast<uint8_t>(seconds & 0x7F), static_cast<uint8_t>(frames & 0x3F)};
    if ((result = timeCode.FromDecimal(&start)) < 0) return result;
    char text[CTimeCode::TextLength];
    timeCode.ToString(text, drop ? ';' : ':');
    result = container->SetProperty(ContainerProperty::TimeCode, static_cast<int>(strlen(text)),
                                    reinterpret_cast<const unsigned char*>(text));
    return result < 0 ? result : 0;
}

int CLxfVideoReader::LoadPicture(CLxfVideoPacket* packet, RObject<CMpeg2VideoAccessUnit>& unit) {
    const uint32_t size = packet->GetVideoDataSize();
    if (size == 0 || size > static_cast<uint32_t>(INT_MAX)) return RESULT_FORMAT_ERROR;
    RObject<CByteArray> data(new CByteArray(static_cast<int>(size)));
    int result = CContainerReader::ReadData(container->GetStream(), packet->GetVideoDataPosition(), data);
    if (result < 0) return result;
    unit = RObject<CMpeg2VideoAccessUnit>(new CMpeg2VideoAccessUnit());
    return unit->Read(data, data->GetLength(), false);
}

int CLxfVideoReader::AddPacket(CLxfVideoPacket* packet) {
    // Sizes past 2 GB cannot be loaded as one sample.
    if (packet->GetVideoDataSize() > static_cast<uint32_t>(INT_MAX) ||
        packet->GetVbiDataSize() > static_cast<uint32_t>(INT_MAX))
        return RESULT_FORMAT_ERROR;
    const int type = packet->GetPictureType();
    const int pictureType = type == 3 ? 2 : type == 2 ? 1 : 0;
    RObject<CVideoSample> sample(
        new CVideoSample(pictureType, static_cast<int>(properties->GetFrameDuration()), 0));
    RObject<CContainerDataReference> reference(new CContainerDataReference(
        packet->GetVideoDataPosition(), static_cast<int>(packet->GetVideoDataSize())));
    sample->SetDataReference(reference);
    if (properties->GetFormat() == FourCharCode("mp2v")) {
        // B pictures come after the pictures they refer to: the picture
        // headers give each one its place in display order.
        RObject<CMpeg2VideoProperties> state(properties->GetExtension<CMpeg2VideoProperties>());
        if (state != nullptr) {
            RObject<CMpeg2VideoAccessUnit> unit;
            int result = LoadPicture(packet, unit);
            if (result >= 0) result = CMpegContainerReader::SetSample(sample, properties, unit);
            if (result < 0) return result;
        }
    }

    RObject<CMetadata> metadata(new CMetadata());
    RObject<CMetadataElement> code(new CLxfTimeCodeMetadata(timeCode));
    ++timeCode;
    metadata->AddElement(code);
    if (packet->GetVbiDataSize() != 0) {
        RObject<CLxfAncillaryMetadata> ancillary(new CLxfAncillaryMetadata());
        RObject<CContainerDataReference> vbi(new CContainerDataReference(
            packet->GetVbiDataPosition(), static_cast<int>(packet->GetVbiDataSize())));
        ancillary->SetDataReference(vbi);
        metadata->AddElement(ancillary);
    }
    sample->SetMetadata(metadata);
    const int result = AddSample(sample);
    return result < 0 ? result : 0;
}

CLxfAudioReader::CLxfAudioReader(CLxfContainerReader* owner) : CLxfMediaReader(owner) {}

CLxfAudioReader::~CLxfAudioReader() {
    ReleaseReference(properties);
}

CAudioProperties* CLxfAudioReader::GetProperties() const {
    return AddReference(properties);
}

int CLxfAudioReader::BeginIndex(CLxfSegmentPacket* header, int track, CLxfAudioPacket* packet) {
    int result = CLxfMediaReader::BeginIndex();
    if (result < 0) return result;
    ReleaseReference(properties);
    properties = new CAudioProperties();
    uint32_t format = 0;
    if ((result = AudioFormat(packet->GetSampleSize(), format)) < 0) return result;
    properties->SetFormat(format);
    properties->SetChannels(1);
    properties->SetSampleRate(48000);
    RObject<CLxfExtendedField> field(header->GetExtendedField(CLxfExtendedField::AudioTrackInfoType));
    if (field != nullptr) {
        uint8_t low = 0, high = 0, second = 0;
        result = static_cast<CLxfAudioTrackInfo*>(field.ObjectPointer())
                     ->GetAudioTrackInfo(track, low, high, second);
        if (result < 0) return result;
    }
    Rational<int64_t> duration;
    if ((result = header->GetDuration(duration)) < 0) return result;
    properties->SetDuration(ScaledDuration(48000, duration));
    return 0;
}

int CLxfAudioReader::AddPacket(int track, CLxfAudioPacket* packet) {
    int bytes = 0;
    switch (packet->GetSampleSize()) {
    case 16:
        bytes = 2;
        break;
    case 20:
    case 24:
        bytes = 3;
        break;
    case 32:
        bytes = 4;
        break;
    default:
        return RESULT_NOT_SUPPORTED;
    }
    if (packet->GetTrackDataSize() < 0) return RESULT_FORMAT_ERROR;
    const int frames = packet->GetAudioFrames();
    RObject<CAudioSample> sample(new CAudioSample(frames, 1));
    RObject<CContainerDataReference> reference(new CLxfAudioDataReference(
        packet->GetTrackDataPosition(track), packet->GetTrackDataSize(), frames * bytes));
    sample->SetDataReference(reference);
    const int result = AddSample(sample);
    return result < 0 ? result : 0;
}

// --- container ---

CLxfContainerReader::CLxfContainerReader()
    : CIndexedContainerReader(ComponentID, "CLxfContainerReader::ReadIndex") {}

CLxfContainerReader::~CLxfContainerReader() {
    StopThread();
    ReleaseReference(stream);
}

int CLxfContainerReader::Validate(CStream* probe) {
    if (probe == nullptr) return 0;
    CBinaryReader reader(probe, CBinary::LittleEndian);
    unsigned char bytes[8];
    if (reader.ReadBytes(bytes, 8) < 0) return 0;
    return memcmp(bytes, CLxfPacket::Signature, 8) == 0 ? 128 : 0;
}

CValueList<uint32_t>* CLxfContainerReader::GetVideoFormats() {
    return ListOf(kVideoFormats);
}

CValueList<uint32_t>* CLxfContainerReader::GetAudioFormats() {
    return ListOf(kAudioFormats);
}

int CLxfContainerReader::BeginIndex() {
    DropMedia();
    ReleaseReference(stream);
    stream = nullptr;
    int result = OpenStream(stream);
    if (result < 0) return result;
    SetReady(true);

    RObject<CLxfSegmentPacket> header;
    {
        CAutoLock lock(stream);
        if ((result = stream->Seek(0, CStream::Begin)) < 0) return result;
        for (int i = 0; i < kDescribedPackets; ++i) {
            CLxfPacket* read = nullptr;
            result = CLxfPacket::Read(stream, read);
            RObject<CLxfPacket> packet(read);
            if (result < 0) return result;
            if (packet->IsType(CLxfSegmentPacket::TypeId)) {
                header = RObject<CLxfSegmentPacket>(static_cast<CLxfSegmentPacket*>(packet.SafeAcquire()));
                continue;
            }
            // Media cannot be described before a clip header: such packets are passed over.
            if (header == nullptr) {
                Console::SystemLog(3, "CLxfContainerReader::BeginIndex: packet %d before the clip header\n",
                                   i);
                continue;
            }
            if (packet->IsType(CLxfVideoPacket::TypeId)) {
                auto* video = static_cast<CLxfVideoPacket*>(packet.ObjectPointer());
                if (videoReader != nullptr || video->GetFormat() == 15) continue;
                videoReader = new CLxfVideoReader(this);
                // Describing may load the packet's picture: the walk resumes where it stood.
                const int64_t resume = stream->GetPosition();
                if ((result = videoReader->BeginIndex(header, video)) < 0) return result;
                if ((result = stream->Seek(resume, CStream::Begin)) < 0) return result;
            } else if (packet->IsType(CLxfAudioPacket::TypeId)) {
                auto* audio = static_cast<CLxfAudioPacket*>(packet.ObjectPointer());
                if (audioReaders->GetCount() != 0) continue;
                for (int k = 0; k < audio->GetTrackCount(); ++k) {
                    RObject<CLxfAudioReader> reader(new CLxfAudioReader(this));
                    if ((result = reader->BeginIndex(header, k, audio)) < 0) return result;
                    audioReaders->Add(reader);
                }
            }
        }
    }
    nextPacket = 0;
    return StartIndexThread();
}

int CLxfContainerReader::ReadPacket(CLxfPacket*& packet) {
    packet = nullptr;
    CAutoLock lock(stream);
    int result = stream->Seek(nextPacket, CStream::Begin);
    if (result < 0) return result;
    result = CLxfPacket::Read(stream, packet);
    if (result < 0) return result;
    // A packet that claims no bytes, or a negative count, would be read again and again.
    const int64_t next = packet->GetPosition() + static_cast<int64_t>(packet->GetLength());
    if (packet->GetLength() <= 0 || next <= nextPacket) {
        Console::SystemLog(1, "CLxfContainerReader::ReadPacket: packet at %lld has no length\n",
                           static_cast<long long>(packet->GetPosition()));
        return RESULT_FORMAT_ERROR;
    }
    nextPacket = next;
    return 0;
}

int CLxfContainerReader::ReadIndex() {
    int result = 0;
    while (IsReady()) {
        CLxfPacket* read = nullptr;
        result = ReadPacket(read);
        RObject<CLxfPacket> packet(read);
        if (result < 0) break;
        if (packet->IsType(CLxfVideoPacket::TypeId)) {
            if (videoReader != nullptr &&
                (result = videoReader->AddPacket(static_cast<CLxfVideoPacket*>(packet.ObjectPointer()))) < 0)
                break;
        } else if (packet->IsType(CLxfAudioPacket::TypeId)) {
            auto* audio = static_cast<CLxfAudioPacket*>(packet.ObjectPointer());
            // A packet holding fewer tracks than there are media has nothing for the rest:
            // a sample there would point at the bytes of the next packet.
            const int tracks = audio->GetTrackCount();
            for (int k = 0; k < audioReaders->GetCount() && k < tracks && result >= 0; k++) {
                RObject<CLxfAudioReader> reader(audioReaders->Get(k));
                result = reader->AddPacket(k, audio);
            }
            if (result < 0) break;
        }
    }
    return result;
}

int CLxfContainerReader::ReadVideoData(int index, CContainerDataReference* reference,
                                       CMemoryDataReference*& out) {
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CVideoProperties> properties(videoReader->GetProperties());
    return CContainerReader::ReadVideoData(stream, properties, reference, out);
}

int CLxfContainerReader::ReadVideoMetadata(int index, uint32_t, CContainerDataReference* reference,
                                           CMemoryDataReference*& out) {
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(stream, reference, out);
}

int CLxfContainerReader::Unpack20(const unsigned char* input, int inputLength, unsigned char* output,
                                  int outputLength) {
    if ((input == nullptr && inputLength > 0) || (output == nullptr && outputLength > 0))
        return RESULT_ARGUMENT_NULL;
    const int samples = outputLength / 3;
    auto in = [&](int at) -> uint32_t { return at < inputLength ? input[at] : 0; };
    for (int n = 0; n < samples; ++n) {
        const int at = (n / 2) * 5;
        const uint32_t value = n % 2 == 0 ? in(at) | in(at + 1) << 8 | (in(at + 2) & 0x0F) << 16
                                          : in(at + 2) >> 4 | in(at + 3) << 4 | in(at + 4) << 12;
        const uint32_t justified = value << 4;
        output[3 * n] = static_cast<unsigned char>(justified);
        output[3 * n + 1] = static_cast<unsigned char>(justified >> 8);
        output[3 * n + 2] = static_cast<unsigned char>(justified >> 16);
    }
    return 0;
}

int CLxfContainerReader::ReadAudioData(int index, CContainerDataReference* reference,
                                       CMemoryDataReference*& out) {
    out = nullptr;
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (reference->GetType() != CLxfAudioDataReference::TypeId) return RESULT_TYPE_MISMATCH;
    RObject<CLxfAudioReader> audio(audioReaders->Get(index));
    if (audio == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CAudioProperties> properties(audio->GetProperties());
    const uint32_t format = properties->GetFormat();
    if (format != FourCharCode("sowt") && format != FourCharCode("02ni") && format != FourCharCode("42ni") &&
        format != FourCharCode("23ni"))
        return RESULT_NOT_SUPPORTED;
    CByteArray* read = nullptr;
    int result = ReadData(stream, reference, read);
    RObject<CByteArray> bytes(read);
    if (result < 0) return result;
    if (format != FourCharCode("02ni")) {
        out = new CBufferDataReference(bytes);
        return 0;
    }
    const int sampleLength = static_cast<CLxfAudioDataReference*>(reference)->GetSampleLength();
    if (sampleLength < 0) return RESULT_FORMAT_ERROR;
    RObject<CByteArray> pcm(new CByteArray(sampleLength));
    result = Unpack20(bytes->GetData(), bytes->GetLength(), pcm->GetData(), sampleLength);
    if (result < 0) return result;
    out = new CBufferDataReference(pcm);
    return 0;
}

} // namespace Orvelle::Kiv
