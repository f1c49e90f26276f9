#include "Media/Gxf/CGxfContainerReader.h"

#include "Media/Gxf/CGxfMapPacket.h"
#include "Media/Gxf/CGxfMedia.h"
#include "Media/Gxf/CGxfMetadata.h"
#include "Media/Gxf/CGxfPacket.h"

#include "CByteArray.h"
#include "CList.h"
#include "CStream.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Video/VideoFormat.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool added =
    ComponentCatalogue::AddClass<CContainerReader, CGxfContainerReader>(ComponentKind::ContainerReader);

constexpr uint32_t kVideoFormats[] = {FourCharCode("dv  "), FourCharCode("dvp "), FourCharCode("dv50"),
                                      FourCharCode("dvh1"), FourCharCode("mx3 "), FourCharCode("mx4 "),
                                      FourCharCode("mx5 "), FourCharCode("mp2v"), FourCharCode("ai5 "),
                                      FourCharCode("ai1 ")};
constexpr uint32_t kAudioFormats[] = {FourCharCode("sowt"), FourCharCode("42ni")};

template <size_t N> CValueList<uint32_t>* ListOf(const uint32_t (&formats)[N]) {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t format : formats)
        list->AddValue(format);
    return list;
}

bool IsVideoType(int type) {
    return (type >= 11 && type <= 16) || type == 20 || type == 25 || type == 26;
}

bool IsMpegVideoType(int type) {
    return type == 11 || type == 12 || type == 20;
}

// What this reader takes from an MPEG-2 video access unit: the sequence
// header's raster and rate, and the picture's coding type and structure.
struct MpegPicture {
    bool sequenceHeader = false;
    int width = 0;
    int height = 0;
    int rateCode = 0;
    // 1 I, 2 P, 3 B; 0 when no picture header was found.
    int codingType = 0;
    // 1 top field, 2 bottom field, 3 frame.
    int structure = 3;
    // Display position of the picture in its group (10 bits).
    int temporalReference = 0;
    // A group of pictures begins with this picture.
    bool groupHeader = false;
    // The sequence extension says the stream has no B-pictures.
    bool lowDelay = false;
};

MpegPicture ScanMpegVideo(const unsigned char* data, int length) {
    MpegPicture picture;
    for (int i = 0; i + 4 < length; i++) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const unsigned char code = data[i + 3];
        // The first slice: the headers are all behind.
        if (code >= 0x01 && code <= 0xAF) break;
        const unsigned char* body = data + i + 4;
        const int left = length - i - 4;
        if (code == 0xB3 && left >= 4 && !picture.sequenceHeader) {
            picture.sequenceHeader = true;
            picture.width = body[0] << 4 | body[1] >> 4;
            picture.height = (body[1] & 0x0F) << 8 | body[2];
            picture.rateCode = body[3] & 0x0F;
        } else if (code == 0x00 && left >= 2 && picture.codingType == 0) {
            picture.temporalReference = body[0] << 2 | body[1] >> 6;
            picture.codingType = body[1] >> 3 & 7;
        } else if (code == 0xB8) {
            picture.groupHeader = true;
        } else if (code == 0xB5 && left >= 6 && body[0] >> 4 == 1) {
            picture.lowDelay = (body[5] & 0x80) != 0;
        } else if (code == 0xB5 && left >= 3 && body[0] >> 4 == 8) {
            picture.structure = body[2] & 3;
        }
        i += 3;
    }
    return picture;
}

// Frames from the first to the last field of the material; none when the
// last field lies before the first.
int64_t MaterialFrames(CGxfMapPacket* map) {
    const uint32_t first = map->GetFirstField();
    const uint32_t last = map->GetLastField();
    if (last < first) return 0;
    return static_cast<int64_t>((last - first) / static_cast<uint32_t>(map->GetFieldsPerFrame()));
}

bool MpegFrameRate(int code, Rational<int>& rate) {
    static constexpr Rational<int> kRates[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                               {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};
    if (code < 1 || code > 8) return false;
    rate = kRates[code - 1];
    return true;
}

} // namespace

// --- media readers ---

CGxfMediaReader::CGxfMediaReader(CGxfContainerReader* owner, CGxfMapTrackDescription* track)
    : CContainerMediaReader(owner), container(owner), track(AddReference(track)) {}

CGxfMediaReader::~CGxfMediaReader() {
    ReleaseReference(track);
}

int CGxfMediaReader::BeginIndex() {
    return CContainerMediaReader::BeginIndex();
}

int CGxfMediaReader::EndIndex() {
    return CContainerMediaReader::EndIndex();
}

bool CGxfMediaReader::IsReady() {
    return CContainerMediaReader::IsReady();
}

bool CGxfMediaReader::IsOwnPacket(CGxfMediaPacket* packet) const {
    return packet->GetTrackNumber() == track->GetTrackNumber() &&
           packet->GetMediaType() == track->GetMediaType();
}

CGxfVideoReader::CGxfVideoReader(CGxfContainerReader* owner, CGxfMapTrackDescription* track)
    : CGxfMediaReader(owner, track) {}

CGxfVideoReader::~CGxfVideoReader() {
    ReleaseReference(properties);
    ReleaseReference(timeCodeTrack);
    ReleaseReference(timeCodeMedia);
    ReleaseReference(ancillaryTrack);
    ReleaseReference(ancillaryMedia);
}

CVideoProperties* CGxfVideoReader::GetProperties() const {
    return AddReference(properties);
}

int CGxfVideoReader::SetTimeCodeTrack(CGxfMapTrackDescription* value, bool& striped) {
    const int result = value->IsStripedTimecode(striped);
    if (result < 0) return result;
    AddReference(value);
    ReleaseReference(timeCodeTrack);
    timeCodeTrack = value;
    stripedTimeCode = striped;
    return 0;
}

int CGxfVideoReader::SetAncillaryTrack(CGxfMapTrackDescription* value) {
    AddReference(value);
    ReleaseReference(ancillaryTrack);
    ancillaryTrack = value;
    return 0;
}

int CGxfVideoReader::Begin(CGxfMapPacket* map, CGxfMediaPacket* first) {
    int result = BeginIndex();
    if (result < 0) return result;
    fieldsPerFrame = map->GetFieldsPerFrame();
    ReleaseReference(properties);
    properties = new CVideoProperties();
    uint32_t format = 0;
    if ((result = track->GetVideoFormat(format)) < 0) return result;
    properties->SetFormat(format);
    if (VideoFormat::GetCanonicalFormat(format) == FourCharCode("mp2v")) {
        RObject<CByteArray> data(first->GetBuffer());
        int length = 0;
        first->GetSampleLength(length);
        if (data == nullptr || length < 0 || length > data->GetLength()) {
            Console::SystemLog(1, "CGxfVideoReader::Begin: picture length %d beyond the packet\n", length);
            return RESULT_FORMAT_ERROR;
        }
        const MpegPicture picture = ScanMpegVideo(data->GetData(), length);
        if (!picture.sequenceHeader) {
            Console::SystemLog(1, "CGxfVideoReader::Begin: no sequence header in the first picture\n");
            return RESULT_ERROR;
        }
        properties->SetWidth(picture.width);
        properties->SetHeight(picture.height);
        // Without B-pictures each picture is shown as it is decoded; with
        // them display runs one picture behind decoding.
        reorderDelay = picture.lowDelay ? 0 : 1;
        Rational<int> rate;
        if (MpegFrameRate(picture.rateCode, rate)) properties->SetFrameRate(rate);
        properties->SetFormat(format);
    } else if (VideoFormat::GetCanonicalFormat(format) == FourCharCode("h264")) {
        // The parameter sets of the first picture describe the stream to its decoder.
        RObject<CByteArray> data(first->GetBuffer());
        int length = 0;
        first->GetSampleLength(length);
        if (data == nullptr || length <= 0) return RESULT_FORMAT_ERROR;
        RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
        if ((result = unit->ReadH264(data, length)) < 0) return result;
        CMpeg4AvcProperties* avc = nullptr;
        if ((result = CMpeg4AvcProperties::Create(unit, avc)) < 0) {
            Console::SystemLog(1, "CGxfVideoReader::Begin: no parameter sets in the first picture\n");
            return result;
        }
        RObject<CMpeg4AvcProperties> extension(avc);
        properties->AddExtension(extension);
        properties->SetFormat(format);
    }
    Rational<int> rate;
    int fieldOrder = 0, width = 0, height = 0, subsampling = 0;
    Rational<int> aspect;
    uint32_t colorSpace = 0;
    long long bitRate = 0;
    if ((result = track->GetFrameRate(rate)) < 0) return result;
    properties->SetFrameRate(rate);
    if ((result = track->GetFieldOrder(fieldOrder)) < 0) return result;
    properties->SetFieldOrder(fieldOrder);
    if ((result = track->GetWidth(width)) < 0) return result;
    properties->SetWidth(width);
    if ((result = track->GetHeight(height)) < 0) return result;
    properties->SetHeight(height);
    if ((result = track->GetPixelAspectRatio(aspect)) < 0) return result;
    properties->SetPixelAspectRatio(aspect);
    if ((result = track->GetColorSpace(colorSpace)) < 0) return result;
    properties->SetColorSpace(colorSpace);
    if ((result = track->GetSubsampling(subsampling)) < 0) return result;
    properties->SetSubsampling(subsampling);
    properties->SetDuration(MaterialFrames(map) * properties->GetFrameDuration());
    if ((result = track->GetBitRate(bitRate)) < 0) return result;
    properties->SetBitRate(bitRate);

    if (timeCodeTrack != nullptr && stripedTimeCode) {
        unsigned char hours = 0, minutes = 0, seconds = 0, frameDigits = 0;
        bool unused = false;
        if ((result = timeCodeTrack->GetStartTimeCode(hours, minutes, seconds, frameDigits, unused)) < 0)
            return result;
        const int modulus = (rate.numerator + rate.denominator - 1) / rate.denominator;
        timeCode = CTimeCode(rate.numerator, rate.denominator, modulus, false);
        const CTimeCode::TimeCodeTime start = {hours, minutes, seconds, frameDigits};
        timeCode.FromTime(&start);
    }
    return 0;
}

int CGxfVideoReader::AddPacket(CGxfMediaPacket* packet) {
    if (IsOwnPacket(packet)) return AddVideoPacket(packet);
    if (timeCodeTrack != nullptr && packet->GetTrackNumber() == timeCodeTrack->GetTrackNumber() &&
        packet->GetMediaType() == timeCodeTrack->GetMediaType()) {
        RObject<CByteArray> data(packet->GetBuffer());
        RObject<CGxfTimeCodeMedia> media(new CGxfTimeCodeMedia());
        const int result = media->Read(data);
        if (result < 0) return result;
        ReleaseReference(timeCodeMedia);
        timeCodeMedia = media.SafeAcquire();
        timeCodeIndex = 0;
        return 0;
    }
    if (ancillaryTrack != nullptr && packet->GetTrackNumber() == ancillaryTrack->GetTrackNumber() &&
        packet->GetMediaType() == ancillaryTrack->GetMediaType()) {
        RObject<CByteArray> data(packet->GetBuffer());
        RObject<CGxfAncillaryMedia> media(new CGxfAncillaryMedia());
        const int result = media->Read(data);
        if (result < 0) return result;
        ReleaseReference(ancillaryMedia);
        ancillaryMedia = media.SafeAcquire();
        ancillaryIndex = 0;
        const int length = ancillaryMedia->GetFieldLength() * ancillaryMedia->GetFieldCount();
        for (int i = 0; i < ancillaryMedia->GetElementCount(); i++) {
            RObject<CGxfAncillaryMetadata> element(ancillaryMedia->GetElement(i));
            if (element == nullptr) continue;
            element->ClearPackets();
            RObject<CContainerDataReference> reference(new CContainerDataReference(
                packet->GetPosition() + CGxfAncillaryMedia::HeaderLength + static_cast<int64_t>(i) * length,
                length));
            element->SetDataReference(reference);
        }
    }
    return 0;
}

int CGxfVideoReader::AddVideoPacket(CGxfMediaPacket* packet) {
    if (packet->GetMediaFieldNumber() < packet->GetTimelineFieldNumber()) {
        Console::SystemLog(3, "CGxfVideoReader::AddPacket: discarding field %d < %d\n",
                           static_cast<int>(packet->GetMediaFieldNumber()),
                           static_cast<int>(packet->GetTimelineFieldNumber()));
        return 0;
    }
    int length = 0;
    int result = packet->GetSampleLength(length);
    if (result < 0) return result;
    RObject<CByteArray> data(packet->GetBuffer());
    const int available = data != nullptr ? data->GetLength() : 0;
    if (length < 0 || length > available) {
        Console::SystemLog(1, "CGxfVideoReader::AddPacket: picture of %d bytes in a packet of %d\n", length,
                           available);
        return RESULT_FORMAT_ERROR;
    }
    RObject<CVideoSample> sample(new CVideoSample(0, static_cast<int>(properties->GetFrameDuration()), 0));
    if (IsMpegVideoType(packet->GetMediaType())) {
        const MpegPicture picture = ScanMpegVideo(data->GetData(), length);
        if (picture.codingType >= 1 && picture.codingType <= 3)
            sample->SetPictureType(picture.codingType - 1);
        sample->SetPictureStructure(picture.structure == 1 ? 1 : picture.structure == 2 ? 2 : 0);
        // The picture is shown (display position - decode position + delay)
        // frames after it is decoded; positions count from the group's start
        // and wrap at 1024 where a stream has no group headers.
        if (picture.groupHeader) groupIndex = 0;
        int ahead = (picture.temporalReference - groupIndex) & 1023;
        if (ahead >= 512) ahead -= 1024;
        ++groupIndex;
        const int frames = ahead + reorderDelay;
        if (frames > 0) sample->SetCompositionOffset(frames * sample->GetDuration());
    }
    RObject<CContainerDataReference> reference(new CContainerDataReference(packet->GetPosition(), length));
    sample->SetDataReference(reference);

    RObject<CMetadata> metadata;
    if (timeCodeTrack != nullptr) {
        RObject<CMetadataElement> element;
        if (stripedTimeCode) {
            element = new CGxfTimeCodeMetadata(timeCode);
            ++timeCode;
        } else if (timeCodeMedia != nullptr) {
            element = timeCodeMedia->GetNextElement(timeCodeIndex, fieldsPerFrame);
            if (element == nullptr)
                Console::SystemLog(3, "CGxfVideoReader::AddPacket: missing timecode metadata element\n");
        }
        if (element != nullptr) {
            metadata = new CMetadata();
            metadata->AddElement(element);
        }
    }
    if (ancillaryMedia != nullptr) {
        RObject<CGxfAncillaryMetadata> element(ancillaryMedia->GetNextElement(ancillaryIndex));
        if (element == nullptr) {
            Console::SystemLog(3, "CGxfVideoReader::AddPacket: missing ancillary metadata element\n");
        } else {
            if (metadata == nullptr) metadata = new CMetadata();
            metadata->AddElement(element);
        }
    }
    if (metadata != nullptr) sample->SetMetadata(metadata);
    result = AddSample(sample);
    return result < 0 ? result : 0;
}

CGxfAudioReader::CGxfAudioReader(CGxfContainerReader* owner, CGxfMapTrackDescription* track)
    : CGxfMediaReader(owner, track) {}

CGxfAudioReader::~CGxfAudioReader() {
    ReleaseReference(properties);
}

CAudioProperties* CGxfAudioReader::GetProperties() const {
    return AddReference(properties);
}

int CGxfAudioReader::Begin(CGxfMapPacket* map) {
    int result = BeginIndex();
    if (result < 0) return result;
    ReleaseReference(properties);
    properties = new CAudioProperties();
    uint32_t format = 0, coding = 0;
    int bits = 0, bytes = 0;
    long long bitRate = 0;
    if ((result = track->GetAudioFormat(format)) < 0) return result;
    properties->SetFormat(format);
    if ((result = track->GetBitsPerSample(bits)) < 0) return result;
    properties->SetBitsPerSample(bits);
    if ((result = track->GetBytesPerFrame(bytes)) < 0) return result;
    properties->SetBytesPerFrame(bytes);
    properties->SetSampleRate(48000);
    properties->SetChannels(1);
    properties->SetFramesPerPacket(1);
    properties->SetBytesPerPacket(bytes);
    if ((result = track->GetChannelCoding(coding)) < 0) return result;
    properties->SetChannelCoding(0, coding);
    const Rational<int> rate = map->GetFrameRate();
    properties->SetDuration(MaterialFrames(map) * rate.denominator * 48000 / rate.numerator);
    if ((result = track->GetBitRate(bitRate)) < 0) return result;
    properties->SetBitRate(bitRate);
    return 0;
}

int CGxfAudioReader::AddPacket(CGxfMediaPacket* packet) {
    if (!IsOwnPacket(packet)) return 0;
    int first = 0, last = 0, length = 0, offset = 0;
    int result = packet->GetValidRange(first, last);
    if (result >= 0) result = packet->GetSampleLength(length);
    if (result >= 0) result = packet->GetSampleOffset(offset);
    if (result < 0) return result;
    RObject<CByteArray> data(packet->GetBuffer());
    const int available = data != nullptr ? data->GetLength() : 0;
    if (last < first || offset + length > available) {
        Console::SystemLog(1, "CGxfAudioReader::AddPacket: samples %d to %d beyond a packet of %d bytes\n",
                           first, last, available);
        return RESULT_FORMAT_ERROR;
    }
    RObject<CAudioSample> sample(new CAudioSample(last - first, 1));
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(packet->GetPosition() + offset, length));
    sample->SetDataReference(reference);
    result = AddSample(sample);
    return result < 0 ? result : 0;
}

// --- container reader ---

CGxfContainerReader::CGxfContainerReader()
    : CIndexedContainerReader(ComponentID, "CGxfContainerReader::IndexThread") {}

CGxfContainerReader::~CGxfContainerReader() {
    StopThread();
    ReleaseReference(map);
    ReleaseReference(stream);
}

int CGxfContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CGxfContainerReader>(name);
}

int ContainerReaderInventory::AddGxfContainerReader(const char* name) {
    return CGxfContainerReader::Register(name);
}

int CGxfContainerReader::Validate(CStream* stream) {
    CGxfPacket* packet = nullptr;
    const int result = CGxfPacket::Read(stream, packet);
    RObject<CGxfPacket> held(packet);
    if (result < 0) return result;
    return held != nullptr ? 128 : 0;
}

CValueList<uint32_t>* CGxfContainerReader::GetVideoFormats() {
    return ListOf(kVideoFormats);
}

CValueList<uint32_t>* CGxfContainerReader::GetAudioFormats() {
    return ListOf(kAudioFormats);
}

int CGxfContainerReader::BeginIndex() {
    DropMedia();
    ReleaseReference(stream);
    stream = nullptr;
    int result = OpenStream(stream);
    if (result < 0) return result;

    Console::SystemLog(4, "CGxfContainerReader::BeginIndex: searching for stream MAP packet...\n");
    ReleaseReference(map);
    map = nullptr;
    {
        CAutoLock lock(stream);
        if ((result = stream->Seek(0, CStream::Begin)) < 0) return result;
        for (;;) {
            CGxfPacket* packet = nullptr;
            result = CGxfPacket::Read(stream, packet);
            RObject<CGxfPacket> held(packet);
            if (result < 0) return result;
            if (held == nullptr) {
                Console::SystemLog(
                    1, "CGxfContainerReader::BeginIndex: end of stream reached before MAP packet\n");
                return RESULT_END_OF_STREAM;
            }
            if (held->GetPacketType() == CGxfPacket::MapType) {
                map = static_cast<CGxfMapPacket*>(held.SafeAcquire());
                break;
            }
        }
        dataPosition = stream->GetPosition();
    }

    map->ResetTracks();
    while (map->MoveNextTrack()) {
        RObject<CGxfMapTrackDescription> track(map->GetCurrentTrack());
        const int type = track->GetMediaType();
        const char* name = nullptr;
        switch (type) {
        case 7:
        case 8:
        case 24:
            if (videoReader != nullptr) {
                bool striped = false;
                if ((result = videoReader->SetTimeCodeTrack(track, striped)) < 0) return result;
                Console::SystemLog(4, "CGxfContainerReader::BeginIndex: media type %d, Timecode (%s)\n", type,
                                   striped ? "striped" : "recorded");
            }
            continue;
        case 21:
            if (videoReader != nullptr) videoReader->SetAncillaryTrack(track);
            Console::SystemLog(4, "CGxfContainerReader::BeginIndex: media type %d, ANC/VBI\n", type);
            continue;
        case 9:
            name = "24-bit PCM audio";
            break;
        case 10:
            name = "16-bit PCM audio";
            break;
        case 11:
            name = "MPEG-2 525 video";
            break;
        case 12:
            name = "MPEG-2 625 video";
            break;
        case 13:
            name = "DV25 525 video";
            break;
        case 14:
            name = "DV25 625 video";
            break;
        case 15:
            name = "DV50 525 video";
            break;
        case 16:
            name = "DV50 625 video";
            break;
        case 17:
            name = "16-bit non-PCM audio (AC-3)";
            break;
        case 18:
            name = "24-bit non-PCM audio (Dolby E)";
            break;
        case 20:
            name = "MPEG-2 HD video";
            break;
        case 25:
            name = "DV100 video";
            break;
        case 26:
            name = "AVC Intra video";
            break;
        default:
            Console::SystemLog(4, "CGxfContainerReader::BeginIndex: unsupported media type %d\n", type);
            continue;
        }
        Console::SystemLog(4, "CGxfContainerReader::BeginIndex: media type %d, %s\n", type, name);
        if (IsVideoType(type)) {
            ReleaseReference(videoReader);
            videoReader = new CGxfVideoReader(this, track);
        } else {
            RObject<CGxfAudioReader> audio(new CGxfAudioReader(this, track));
            audioReaders->Add(audio);
        }
    }

    indexResult = 0;
    SetReady(true);
    if (videoReader != nullptr) {
        RObject<CGxfMediaPacket> first;
        {
            CAutoLock lock(stream);
            if ((result = stream->Seek(dataPosition, CStream::Begin)) < 0) return result;
            for (;;) {
                CGxfPacket* packet = nullptr;
                result = CGxfPacket::Read(stream, packet);
                RObject<CGxfPacket> held(packet);
                if (result < 0) return result;
                if (held == nullptr || held->GetPacketType() == CGxfPacket::EosType) {
                    Console::SystemLog(
                        1,
                        "CGxfContainerReader::BeginIndex: end of stream reached before first video packet\n");
                    return RESULT_ERROR;
                }
                auto* media = dynamic_cast<CGxfMediaPacket*>(held.ObjectPointer());
                CGxfMapTrackDescription* track = videoReader->GetTrack();
                if (media != nullptr && media->GetTrackNumber() == track->GetTrackNumber() &&
                    media->GetMediaType() == track->GetMediaType()) {
                    first.SafeAcquire(media);
                    break;
                }
            }
        }
        if ((result = videoReader->Begin(map, first)) < 0) return result;
    }
    for (int i = 0; i < audioReaders->GetCount(); i++) {
        RObject<CGxfAudioReader> audio(audioReaders->Get(i));
        if ((result = audio->Begin(map)) < 0) return result;
    }
    return StartIndexThread();
}

int CGxfContainerReader::ReadPacket(CGxfPacket*& packet) {
    packet = nullptr;
    CAutoLock lock(stream);
    int result = stream->Seek(dataPosition, CStream::Begin);
    if (result < 0) return result;
    result = CGxfPacket::Read(stream, packet);
    dataPosition = stream->GetPosition();
    return result;
}

int CGxfContainerReader::ReadIndex() {
    while (IsReady()) {
        CGxfPacket* read = nullptr;
        int result = ReadPacket(read);
        RObject<CGxfPacket> packet(read);
        if (result < 0) return result;
        if (packet == nullptr || packet->GetPacketType() == CGxfPacket::EosType) return 0;
        if (packet->GetPacketType() == CGxfPacket::MediaType) {
            auto* media = static_cast<CGxfMediaPacket*>(packet.ObjectPointer());
            if (videoReader != nullptr && (result = videoReader->AddPacket(media)) < 0) return result;
            for (int i = 0; i < audioReaders->GetCount(); i++) {
                RObject<CGxfAudioReader> audio(audioReaders->Get(i));
                if ((result = audio->AddPacket(media)) < 0) return result;
            }
        }
    }
    return 0;
}

int CGxfContainerReader::ReadVideoData(int index, CContainerDataReference* reference,
                                       CMemoryDataReference*& out) {
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CVideoProperties> properties(videoReader->GetProperties());
    return CContainerReader::ReadVideoData(stream, properties, reference, out);
}

int CGxfContainerReader::ReadVideoMetadata(int index, uint32_t, CContainerDataReference* reference,
                                           CMemoryDataReference*& out) {
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(stream, reference, out);
}

int CGxfContainerReader::ReadAudioData(int index, CContainerDataReference* reference,
                                       CMemoryDataReference*& out) {
    if (index < 0 || index >= audioReaders->GetCount()) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(stream, reference, out);
}

} // namespace Orvelle::Kiv
