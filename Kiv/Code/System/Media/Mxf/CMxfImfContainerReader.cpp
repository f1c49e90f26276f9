#include "Media/Mxf/CMxfImfContainerReader.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CString.h"
#include "CValueList.h"
#include "CXmlSerialization.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CContainerDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/Mxf/MxfContainerProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Dcp/CDcpAssetMap.h"
#include "Media/Dcp/CDcpPackingList.h"
#include "Media/Dcp/CDcpVolumeIndex.h"
#include "Media/Imf/CImfCompositionPlaylist.h"
#include "Media/Jpeg2000/CJpeg2000SizeMarker.h"
#include "Media/Mxf/CMxfJpeg2000PictureSubDescriptor.h"
#include "Media/Mxf/CMxfFill.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfOp1aReader.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfRandomIndex.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Video/VideoFormat.h"
#include "Result.h"

#include <cstring>
#include <limits>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool imfReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CMxfImfContainerReader>(ComponentKind::ContainerReader);

// Index tables larger than this are refused rather than read into memory.
constexpr int64_t kMaximumIndexBytes = 64 << 20;

} // namespace

// Where the edit units of one track file lie: the index table segments of
// every partition and the place in the file of each partition's essence.
class CMxfImfTrackFileIndex : public CObject {
public:
    struct Entry {
        int64_t offset = 0; // of the essence bytes in the file
        int64_t length = 0;
        int8_t temporalOffset = 0;
        uint8_t flags = 0;
    };

    int Read(CStream* stream, uint32_t bodySid);
    int Lookup(CStream* stream, int64_t editUnit, Entry& entry) const;
    // The edit rate of the index (0/0 without one).
    MxfRational GetEditRate() const { return editRate; }

private:
    struct Segment {
        int64_t start = 0;
        int64_t duration = 0;
        uint32_t byteCount = 0;
        std::vector<MxfIndexEntry> entries;
    };
    struct Body {
        int64_t streamOffset = 0;
        int64_t fileOffset = 0;
        // The value of the partition's first essence element, whose edit
        // units lie inside it when the essence is clip wrapped.
        int64_t valueOffset = 0;
        int64_t valueLength = 0;
    };

    std::vector<Segment> segments;
    std::vector<Body> bodies;
    MxfRational editRate;
};

namespace {

// Skips fill items from the stream's position; the position is left at the first other key.
int SkipFill(CStream* stream) {
    for (;;) {
        const int64_t at = stream->GetPosition();
        MxfUL key;
        int64_t length = 0;
        if (key.Read(stream) != 16 || !MXF_ANY_FILL.Matches(key)) return stream->Seek(at, CStream::Begin);
        const int result = CMxfObject::ReadLength(stream, length);
        if (result < 0) return result;
        if (length < 0 || length > stream->GetLength() - stream->GetPosition()) return RESULT_FORMAT_ERROR;
        const int seek = stream->Seek(stream->GetPosition() + length, CStream::Begin);
        if (seek < 0) return seek;
    }
}

} // namespace

int CMxfImfTrackFileIndex::Read(CStream* stream, uint32_t bodySid) {
    CObject::CAutoLock lock(stream);
    RObject<CMxfRandomIndex> rip(new CMxfRandomIndex());
    int result = rip->ReadFromEnd(stream);
    if (result < 0) return result;
    for (int i = 0; i < rip->GetPartitionCount(); ++i) {
        CMxfPartition* read = nullptr;
        result = MxfReadPartition(stream, rip->GetOffset(i), read);
        RObject<CMxfPartition> partition(read);
        if (result < 0) return result;
        const int64_t indexBytes = partition->GetIndexByteCount();
        if (indexBytes < 0 || indexBytes > kMaximumIndexBytes ||
            indexBytes > stream->GetLength() - stream->GetPosition())
            return RESULT_FORMAT_ERROR;
        if (indexBytes > 0) {
            if ((result = SkipFill(stream)) < 0) return result;
            RObject<CByteArray> bytes(new CByteArray(static_cast<int>(indexBytes)));
            if (stream->Read(bytes) != indexBytes) return RESULT_END_OF_STREAM;
            RObject<CMxfObjectList> objects(new CMxfObjectList());
            // What was read before a damaged tail still indexes the file.
            result = objects->Read(bytes);
            if (result < 0 && objects->GetCount() == 0) return result;
            for (int k = 0; k < objects->GetCount(); ++k) {
                RObject<CMxfObject> object(objects->Get(k));
                if (object->GetType() != CMxfIndexTableSegment::kType) continue;
                auto* table = static_cast<CMxfIndexTableSegment*>(object.ObjectPointer());
                Segment segment;
                long long value = 0;
                if (table->GetStartPosition(value) == RESULT_OK) segment.start = value;
                if (table->GetDuration(value) == RESULT_OK) segment.duration = value;
                table->GetEditUnitByteCount(segment.byteCount);
                MxfRational rate;
                if (table->GetEditRate(rate) == RESULT_OK) editRate = rate;
                int count = 0;
                if (table->GetIndexEntryCount(count) == RESULT_OK) {
                    for (int e = 0; e < count; ++e) {
                        MxfIndexEntry entry;
                        if (table->GetIndexEntryValue(e, entry) == RESULT_OK)
                            segment.entries.push_back(entry);
                    }
                }
                segments.push_back(std::move(segment));
            }
        }
        if (partition->GetBodyStream() == bodySid && bodySid != 0) {
            if ((result = SkipFill(stream)) < 0) return result;
            Body body{partition->GetBodyOffset(), stream->GetPosition()};
            MxfUL key;
            int64_t length = 0;
            if (key.Read(stream) == 16 && CMxfObject::ReadLength(stream, length) >= 0 && length > 0 &&
                length <= stream->GetLength() - stream->GetPosition()) {
                body.valueOffset = stream->GetPosition();
                body.valueLength = length;
            }
            bodies.push_back(body);
        }
    }
    if (segments.empty() || bodies.empty()) return RESULT_FORMAT_ERROR;
    return RESULT_OK;
}

int CMxfImfTrackFileIndex::Lookup(CStream* stream, int64_t editUnit, Entry& entry) const {
    int64_t streamOffset = -1;
    uint32_t byteCount = 0;
    Entry found;
    for (const Segment& segment : segments) {
        if (editUnit < segment.start) continue;
        const int64_t within = editUnit - segment.start;
        if (segment.byteCount != 0) {
            if (segment.duration != 0 && within >= segment.duration) continue;
            if (editUnit > std::numeric_limits<int64_t>::max() / segment.byteCount) return RESULT_OVERFLOW;
            streamOffset = editUnit * static_cast<int64_t>(segment.byteCount);
            byteCount = segment.byteCount;
            break;
        }
        if (within >= static_cast<int64_t>(segment.entries.size())) continue;
        const MxfIndexEntry& e = segment.entries[static_cast<size_t>(within)];
        streamOffset = e.StreamOffset;
        found.temporalOffset = e.TemporalOffset;
        found.flags = e.Flags;
        break;
    }
    if (streamOffset < 0) return RESULT_INDEX_OUT_OF_RANGE;
    const Body* body = nullptr;
    for (const Body& b : bodies)
        if (b.streamOffset <= streamOffset && (body == nullptr || b.streamOffset >= body->streamOffset))
            body = &b;
    if (body == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    const int64_t within = streamOffset - body->streamOffset;
    // Edit units smaller than the first element: clip-wrapped essence, whose
    // units follow one another inside the element's value.
    if (byteCount != 0 && byteCount < body->valueLength) {
        if (within + byteCount > body->valueLength) return RESULT_INDEX_OUT_OF_RANGE;
        entry = found;
        entry.offset = body->valueOffset + within;
        entry.length = byteCount;
        return RESULT_OK;
    }
    CObject::CAutoLock lock(stream);
    const int64_t at = body->fileOffset + within;
    int result = stream->Seek(at, CStream::Begin);
    if (result < 0) return result;
    // The edit unit may open with a system item or fill before the essence element.
    for (int item = 0;; ++item) {
        MxfUL key;
        if (key.Read(stream) != 16) return RESULT_END_OF_STREAM;
        int64_t length = 0;
        if ((result = CMxfObject::ReadLength(stream, length)) < 0) return result;
        const int64_t value = stream->GetPosition();
        if (length < 0 || length > stream->GetLength() - value) return RESULT_FORMAT_ERROR;
        if (MXF_GC_ANY_ESSENCE_ELEMENT.Matches(key)) {
            found.offset = value;
            found.length = length;
            break;
        }
        if (item >= 16) return RESULT_FORMAT_ERROR;
        if ((result = stream->Seek(value + length, CStream::Begin)) < 0) return result;
    }
    entry = found;
    return RESULT_OK;
}

// Media readers

CMxfImfMediaReader::CMxfImfMediaReader(CMxfImfContainerReader* owner, CMxfOp1aReader* op1a)
    : container(owner), reader(AddReference(op1a)) {}

CMxfImfMediaReader::~CMxfImfMediaReader() = default;

int CMxfImfMediaReader::BeginIndex(CDcpAssetMap* assets, CImfSequence* sequence) {
    position = 0;
    if (assets == nullptr || sequence == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CImfResource> resource(sequence->GetResource(0));
    if (resource == nullptr || !resource->IsType(CImfTrackFileResource::kType)) {
        Console::SystemLog(1, "CMxfImfMediaReader::BeginIndex: missing resource\n");
        return RESULT_ERROR;
    }
    const _Guid wanted = static_cast<CImfTrackFileResource*>(resource.ObjectPointer())->GetTrackFile();
    RObject<CDcpAssetMapAsset> asset;
    for (int i = 0; i < assets->GetAssetCount() && asset == nullptr; ++i) {
        RObject<CDcpAssetMapAsset> candidate(assets->GetAsset(i));
        const _Guid id = candidate->GetIdentifier();
        if (std::memcmp(&id, &wanted, sizeof id) == 0) asset = candidate;
    }
    if (asset == nullptr) {
        Console::SystemLog(1, "CMxfImfMediaReader::BeginIndex: missing resource asset\n");
        return RESULT_ERROR;
    }
    RObject<CDcpAssetMapChunk> chunk(asset->GetChunk(0));
    if (chunk == nullptr) {
        Console::SystemLog(1, "CMxfImfMediaReader::BeginIndex: missing asset chunk\n");
        return RESULT_ERROR;
    }
    RObject<CString> path(chunk->GetPath());
    CStream* opened = nullptr;
    int result = container->OpenTrackFile(path, opened);
    stream = opened;
    if (result < 0) return result;
    result = reader->ReadHeaderMetadata(stream);
    if (result < 0) return result;
    index = new CMxfImfTrackFileIndex();
    result = index->Read(stream, reader->GetBodyStream());
    return result < 0 ? result : RESULT_OK;
}

CMxfImfVideoReader::CMxfImfVideoReader(CMxfImfContainerReader* owner, CMxfOp1aPictureReader* reader)
    : CMxfImfMediaReader(owner, reader), picture(reader) {}

CMxfImfVideoReader::~CMxfImfVideoReader() = default;

CVideoProperties* CMxfImfVideoReader::GetProperties() const {
    return properties.SafeAcquire();
}

int CMxfImfVideoReader::BeginIndex(CDcpAssetMap* assets, CImfSequence* sequence) {
    int result = CMxfImfMediaReader::BeginIndex(assets, sequence);
    if (result < 0) return result;
    RObject<CMxfPictureElement> element(picture->GetPictureElement());
    if (element == nullptr) return RESULT_NOT_SUPPORTED;
    count = picture->GetDuration();
    const MxfRational rate = picture->GetEditRate();
    if (count < 0 || rate.numerator <= 0 || rate.denominator <= 0) return RESULT_FORMAT_ERROR;
    properties = new CVideoProperties();
    if (VideoFormat::GetCanonicalFormat(element->GetVideoFormat()) == FourCharCode("mjp2") &&
        (result = SetJpeg2000Properties()) < 0)
        return result;
    if ((result = properties->SetFormat(element->GetVideoFormat())) < 0 ||
        (result = MxfContainerProperties::SetProperties(properties, element, element->GetVideoFormat())) < 0)
        return result;
    // A descriptor without a rate plays at the track's edit rate.
    if (element->GetFrameRate().numerator <= 0 || element->GetFrameRate().denominator <= 0) {
        if ((result = properties->SetTimeScale(rate.numerator)) < 0) return result;
        if ((result = properties->SetFrameDuration(rate.denominator)) < 0) return result;
    }
    result = properties->SetDuration(count * properties->GetFrameDuration());
    return result < 0 ? result : RESULT_OK;
}

int CMxfImfVideoReader::SetJpeg2000Properties() {
    RObject<CMxfPartition> header(picture->GetHeaderPartition());
    if (header == nullptr) return RESULT_ERROR;
    RObject<CMxfObjectList> metadata(header->GetHeaderMetadata());
    if (metadata == nullptr) return RESULT_ERROR;
    RObject<CMxfObject> found(metadata->GetObject(CMxfJpeg2000PictureSubDescriptor::kType));
    if (found == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CJpeg2000SizeMarker> marker(new CJpeg2000SizeMarker());
    int result = static_cast<CMxfJpeg2000PictureSubDescriptor*>(found.ObjectPointer())->GetProperties(marker);
    if (result < 0) return result;
    CByteArray* info = nullptr;
    result = marker->GetDecoderSpecificInfo(info);
    RObject<CByteArray> bytes(info);
    if (result < 0) return result;
    RObject<CDecoderBufferProperties> configuration(new CDecoderBufferProperties(bytes));
    result = properties->AddExtension(configuration);
    return result < 0 ? result : RESULT_OK;
}

int CMxfImfVideoReader::ReadSample(CVideoSample*& sample) {
    sample = nullptr;
    if (position >= count) return RESULT_OK;
    CMxfImfTrackFileIndex::Entry entry;
    int result = index->Lookup(stream, position, entry);
    if (result < 0) return result;
    const int pictureType = (entry.flags & 0x30) == 0x00 ? 0 : (entry.flags & 0x30) == 0x20 ? 1 : 2;
    const int duration = static_cast<int>(properties->GetFrameDuration());
    sample = new CVideoSample(pictureType, duration, duration * entry.temporalOffset);
    RObject<CContainerDataReference> reference(new CContainerDataReference(entry.offset, entry.length));
    if ((result = sample->SetDataReference(reference)) < 0) return result;
    ++position;
    return RESULT_OK;
}

CMxfImfAudioReader::CMxfImfAudioReader(CMxfImfContainerReader* owner, CMxfOp1aSoundReader* reader)
    : CMxfImfMediaReader(owner, reader), sound(reader) {}

CMxfImfAudioReader::~CMxfImfAudioReader() = default;

CAudioProperties* CMxfImfAudioReader::GetProperties() const {
    return properties.SafeAcquire();
}

int CMxfImfAudioReader::BeginIndex(CDcpAssetMap* assets, CImfSequence* sequence) {
    int result = CMxfImfMediaReader::BeginIndex(assets, sequence);
    if (result < 0) return result;
    RObject<CMxfSoundElement> element(sound->GetSoundElement());
    if (element == nullptr) return RESULT_NOT_SUPPORTED;
    const MxfRational rate = sound->GetEditRate();
    sampleRate = element->GetAudioSampleRate();
    const int64_t duration = sound->GetDuration();
    // Rates that would divide by zero, or products past 64 bits, are not a track.
    if (rate.numerator <= 0 || rate.denominator <= 0 || sampleRate.numerator <= 0 ||
        sampleRate.denominator <= 0 || duration < 0)
        return RESULT_FORMAT_ERROR;
    const __int128 samples = static_cast<__int128>(rate.denominator) * sampleRate.numerator * duration /
                             (static_cast<__int128>(rate.numerator) * sampleRate.denominator);
    if (samples > std::numeric_limits<int64_t>::max()) return RESULT_OVERFLOW;
    count = static_cast<int64_t>(samples);
    const uint32_t format = element->GetAudioFormat();
    if (format != FourCharCode("in24") && format != FourCharCode("42ni") && format != FourCharCode("sowt") &&
        format != FourCharCode("twos"))
        return RESULT_NOT_SUPPORTED;
    properties = new CAudioProperties();
    if ((result = MxfContainerProperties::SetProperties(properties, element, format)) < 0) return result;
    result = properties->SetDuration(count);
    return result < 0 ? result : RESULT_OK;
}

int CMxfImfAudioReader::ReadSample(CAudioSample*& sample) {
    sample = nullptr;
    if (position >= count) return RESULT_OK;
    const int bytesPerFrame = properties->GetBytesPerFrame();
    if (bytesPerFrame <= 0) return RESULT_FORMAT_ERROR;
    // The position counts sample frames; an index whose edit units are
    // larger (one per picture, as frame-wrapped files have) is asked for the
    // edit unit that holds it.
    int64_t editUnit = position;
    const MxfRational indexRate = index->GetEditRate();
    if (indexRate.numerator > 0 && indexRate.denominator > 0 &&
        static_cast<int64_t>(indexRate.numerator) * sampleRate.denominator !=
            static_cast<int64_t>(sampleRate.numerator) * indexRate.denominator)
        editUnit = static_cast<int64_t>(
            static_cast<__int128>(position) * indexRate.numerator * sampleRate.denominator /
            (static_cast<__int128>(indexRate.denominator) * sampleRate.numerator));
    CMxfImfTrackFileIndex::Entry entry;
    int result = index->Lookup(stream, editUnit, entry);
    if (result < 0) return result;
    int64_t packets = entry.length / bytesPerFrame;
    int64_t length = entry.length;
    if (packets == 1) {
        packets = std::min<int64_t>(count - position, sampleRate.numerator / sampleRate.denominator);
        length = packets * bytesPerFrame;
    }
    // An edit unit shorter than one sample frame would never move the media on.
    if (packets <= 0) return RESULT_FORMAT_ERROR;
    packets = std::min<int64_t>(packets, count - position);
    length = std::min<int64_t>(length, packets * bytesPerFrame);
    sample = new CAudioSample(static_cast<int>(packets), 1);
    RObject<CContainerDataReference> reference(new CContainerDataReference(entry.offset, length));
    if ((result = sample->SetDataReference(reference)) < 0) return result;
    position += packets;
    return RESULT_OK;
}

// Container reader

CMxfImfContainerReader::CMxfImfContainerReader() : CMxfContainerReader(ComponentID) {}

CMxfImfContainerReader::~CMxfImfContainerReader() = default;

int CMxfImfContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMxfImfContainerReader>(name);
}

int ContainerReaderInventory::AddMxfImfContainerReader(const char* name) {
    return CMxfImfContainerReader::Register(name);
}

int CMxfImfContainerReader::Validate(CStream* stream) {
    if (stream == nullptr) return 0;
    unsigned char bytes[65] = {};
    const int read = stream->Read(bytes, 64);
    if (read < 0) return read;
    const char* text = reinterpret_cast<const char*>(bytes);
    return std::strstr(text, "<?xml") != nullptr && std::strstr(text, "<CompositionPlaylist ") != nullptr
               ? 128
               : 0;
}

CValueList<uint32_t>* CMxfImfContainerReader::GetVideoFormats() {
    auto* formats = new CValueList<uint32_t>();
    formats->AddValue(FourCharCode("mjp2"));
    return formats;
}

CValueList<uint32_t>* CMxfImfContainerReader::GetAudioFormats() {
    auto* formats = new CValueList<uint32_t>();
    for (uint32_t code :
         {FourCharCode("sowt"), FourCharCode("twos"), FourCharCode("42ni"), FourCharCode("in24")})
        formats->AddValue(code);
    return formats;
}

bool CMxfImfContainerReader::IsReady() {
    return true;
}

int CMxfImfContainerReader::ReadDocument(const char* name, CObject* document) {
    RObject<CString> file(new CString(name));
    CStream* opened = nullptr;
    int result = OpenStream(file, opened);
    RObject<CStream> stream(opened);
    if (result < 0) return result;
    return dynamic_cast<CXmlSerialization*>(document)->Deserialize(stream);
}

int CMxfImfContainerReader::BeginIndex() {
    RObject<CDcpVolumeIndex> volume(new CDcpVolumeIndex());
    int result = ReadDocument("VOLINDEX.xml", volume);
    if (result < 0) return result;
    RObject<CDcpAssetMap> assets(new CDcpAssetMap());
    if ((result = ReadDocument("ASSETMAP.xml", assets)) < 0) return result;
    RObject<CDcpAssetMapAsset> packingAsset(assets->GetPackingList());
    RObject<CDcpAssetMapChunk> packingChunk(packingAsset != nullptr ? packingAsset->GetChunk(0) : nullptr);
    RObject<CString> packingPath(packingChunk != nullptr ? packingChunk->GetPath() : nullptr);
    if (packingPath == nullptr) {
        Console::SystemLog(1, "CMxfImfContainerReader::BeginIndex: missing packing list\n");
        return RESULT_NULL_POINTER;
    }
    RObject<CDcpPackingList> packing(new CDcpPackingList());
    if ((result = ReadDocument(packingPath->GetChars(), packing)) < 0) return result;
    CStream* opened = nullptr;
    result = OpenStream(opened);
    RObject<CStream> own(opened);
    if (result < 0) return result;
    RObject<CImfCompositionPlaylist> playlist(new CImfCompositionPlaylist());
    if ((result = playlist->Deserialize(own)) < 0) return result;
    RObject<CImfSegment> segment(playlist->GetSegment(0));
    if (segment == nullptr) return RESULT_OK;
    for (int i = 0; i < segment->GetSequenceCount(); ++i) {
        RObject<CImfSequence> sequence(segment->GetSequence(i));
        if (sequence->IsType(CImfMainImageSequence::kType)) {
            RObject<CMxfOp1aPictureReader> picture(new CMxfOp1aPictureReader());
            video = new CMxfImfVideoReader(this, picture);
            if ((result = video->BeginIndex(assets, sequence)) < 0) return result;
        } else if (sequence->IsType(CImfMainAudioSequence::kType)) {
            RObject<CMxfOp1aSoundReader> sound(new CMxfOp1aSoundReader());
            RObject<CMxfImfAudioReader> reader(new CMxfImfAudioReader(this, sound));
            if ((result = reader->BeginIndex(assets, sequence)) < 0) return result;
            audio.push_back(reader);
        }
    }
    return RESULT_OK;
}

int CMxfImfContainerReader::EndIndex() {
    EndMedia();
    return RESULT_OK;
}

int CMxfImfContainerReader::ReadVideoSample(int media, CVideoSample*& sample) {
    sample = nullptr;
    if (media != 0 || video == nullptr) return RESULT_NULL_POINTER;
    return video->ReadSample(sample);
}

int CMxfImfContainerReader::ReadVideoData(int media, CContainerDataReference* reference,
                                          CMemoryDataReference*& out) {
    if (media != 0 || video == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CVideoProperties> properties(video->GetProperties());
    return CContainerReader::ReadVideoData(video->GetStream(), properties, reference, out);
}

int CMxfImfContainerReader::ReadVideoMetadata(int media, uint32_t, CContainerDataReference* reference,
                                              CMemoryDataReference*& out) {
    if (media != 0 || video == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(video->GetStream(), reference, out);
}

int CMxfImfContainerReader::ReadAudioSample(int media, CAudioSample*& sample) {
    sample = nullptr;
    if (media < 0 || media >= GetAudioMediaCount()) return RESULT_INDEX_OUT_OF_RANGE;
    return audio[static_cast<size_t>(media)]->ReadSample(sample);
}

int CMxfImfContainerReader::ReadAudioData(int media, CContainerDataReference* reference,
                                          CMemoryDataReference*& out) {
    if (media < 0 || media >= GetAudioMediaCount()) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(audio[static_cast<size_t>(media)]->GetStream(), reference, out);
}

} // namespace Orvelle::Kiv
