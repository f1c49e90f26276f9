#include "Media/Mpeg4/CMpeg4ContainerReader.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CPath.h"
#include "CStream.h"
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "FourString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4Box.h"
#include "Media/Mpeg4/CMpeg4DataInformation.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4Reader.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
#include "Media/Mpeg4/CMpeg4UserData.h"
#include "Media/Video/VideoFormat.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <limits>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool added =
    ComponentCatalogue::AddClass<CContainerReader, CMpeg4ContainerReader>(ComponentKind::ContainerReader);

constexpr uint32_t kVideoFormats[] = {
    FourCharCode("rle "), FourCharCode("avc1"), FourCharCode("ai5 "), FourCharCode("ai1 "),
    FourCharCode("AVdn"), FourCharCode("dv  "), FourCharCode("dvp "), FourCharCode("dv50"),
    FourCharCode("dvh1"), FourCharCode("h264"), FourCharCode("h265"), FourCharCode("hvc1"),
    FourCharCode("mx3 "), FourCharCode("mx4 "), FourCharCode("mx5 "), FourCharCode("mp1v"),
    FourCharCode("mp2v"), FourCharCode("mp4v"), FourCharCode("ap  ")};
constexpr uint32_t kAudioFormats[] = {FourCharCode("ima4"), FourCharCode("mp4a"), FourCharCode("ac-3"),
                                      FourCharCode("ec-3"), FourCharCode("lpcm"), FourCharCode("mpga")};

// Boxes the probe passes over by their size.
constexpr uint32_t kSkipped[] = {FourCharCode("free"), FourCharCode("skip"), FourCharCode("wide"), 0};

int ScoreMpeg4(uint32_t type, CMpeg4FileType* fileType) {
    if (fileType != nullptr) {
        const uint32_t brand = fileType->GetBrand();
        return brand == FourCharCode("mp42") || brand == FourCharCode("isom") || brand == FourCharCode("iso2")
                   ? 128
                   : 64;
    }
    return type == FourCharCode("mdat") || type == FourCharCode("moof") || type == FourCharCode("moov") ? 64
                                                                                                        : 0;
}

template <typename T> CValueList<uint32_t>* ListOf(const T& codes) {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t code : codes)
        list->AddValue(code);
    return list;
}

// Times from a file may be anything: sums and products are taken in 128
// bits and brought back within what 64 bits hold.
int64_t Clamp64(__int128 value) {
    if (value > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (value < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int64_t MulDiv128(__int128 a, int64_t b, int64_t c) {
    if (c == 0) return 0;
    return Clamp64(a * b / c);
}

int32_t Clamp32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Puts value in the slot, releasing what it held.
template <typename T> void Swap(T*& slot, T* value) {
    T* old = slot;
    slot = value;
    ReleaseReference(old);
}

} // namespace

// --- data reference ---

CMpeg4ContainerDataReference::CMpeg4ContainerDataReference(uint32_t descriptionIndex, int64_t position,
                                                           int length)
    : CContainerDataReference(TypeId, position, length), descriptionIndex(descriptionIndex) {}

bool CMpeg4ContainerDataReference::IsType(uint32_t type) {
    return type == TypeId || CContainerDataReference::IsType(type);
}

// --- media reader ---

CMpeg4MediaReader::CMpeg4MediaReader(CMpeg4ContainerReader* owner, CMpeg4Track* track, CMpeg4Media* media)
    : CObject(FourCharCode("m4mr")), owner(owner), track(AddReference(track)), media(AddReference(media)) {}

CMpeg4MediaReader::~CMpeg4MediaReader() {
    ReleaseReference(track);
    ReleaseReference(media);
}

int CMpeg4MediaReader::BeginIndex() {
    sampleIndex = 0;
    time1 = 0;
    time2 = 0;
    return 0;
}

int CMpeg4MediaReader::ReadData(CContainerDataReference* reference, CByteArray*& out) {
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    auto* mp4 = static_cast<CMpeg4ContainerDataReference*>(reference);
    const uint32_t index = mp4->GetSampleDescriptionIndex();
    RObject<CMpeg4SampleDescription> description(
        media->GetSampleDescription(CMpeg4Media::DescriptionSlot(index)));
    if (description == nullptr) {
        Console::SystemLog(1, "CMovMediaReader::ReadData: missing sample description for index %u\n", index);
        return RESULT_ERROR;
    }
    const int entryIndex = static_cast<int>(description->GetDataReferenceIndex()) - 1;
    RObject<CMpeg4DataReference> entry(media->GetDataReference(entryIndex));
    if (entry == nullptr) {
        Console::SystemLog(1, "CMovMediaReader::ReadData: missing data reference for index %d\n",
                           entryIndex + 1);
        return RESULT_ERROR;
    }
    if (reference->GetLength() < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (!owner->InFile(entry, reference->GetPosition(), reference->GetLength())) return RESULT_END_OF_STREAM;
    RObject<CByteArray> bytes(new CByteArray(reference->GetLength()));
    int result = owner->ReadBytes(entry, reference->GetPosition(), bytes);
    if (result < 0) return result;
    out = bytes.SafeAcquire();
    return 0;
}

int CMpeg4MediaReader::ReadData(int64_t n, CByteArray*& out) {
    const uint32_t descriptionIndex =
        n >= 0 && n < media->GetSampleCount() ? media->GetSampleDescriptionIndex(n) : 0;
    RObject<CMpeg4SampleDescription> description(
        media->GetSampleDescription(CMpeg4Media::DescriptionSlot(descriptionIndex)));
    if (description == nullptr) {
        Console::SystemLog(1, "CMpeg4MediaReader::ReadData: missing sample description for index %u\n",
                           descriptionIndex);
        return RESULT_NULL_POINTER;
    }
    const int entryIndex = static_cast<int>(description->GetDataReferenceIndex()) - 1;
    RObject<CMpeg4DataReference> entry(media->GetDataReference(entryIndex));
    if (entry == nullptr) {
        Console::SystemLog(1, "CMpeg4MediaReader::ReadData: missing data reference for index %d\n",
                           entryIndex + 1);
        return RESULT_NULL_POINTER;
    }
    const uint32_t size = media->GetSampleSize(n);
    if (size > static_cast<uint32_t>(std::numeric_limits<int>::max())) return RESULT_FORMAT_ERROR;
    if (!owner->InFile(entry, media->GetSampleOffset(n), size)) return RESULT_END_OF_STREAM;
    RObject<CByteArray> bytes(new CByteArray(static_cast<int>(size)));
    int result = owner->ReadBytes(entry, media->GetSampleOffset(n), bytes);
    if (result < 0) return result;
    out = bytes.SafeAcquire();
    return 0;
}

int CMpeg4MediaReader::ReadData(CContainerDataReference* reference, CMemoryDataReference*& out) {
    CByteArray* bytes = nullptr;
    int result = ReadData(reference, bytes);
    if (result < 0) return result;
    out = new CBufferDataReference(bytes);
    bytes->Release();
    return 0;
}

// --- essence reader: the edit walk ---

void CMpeg4EssenceReader::ResetCursor() {
    sampleIndex = 0;
    time1 = 0;
    time2 = 0;
    discontinuity = false;
    editIndex = 0;
    editMediaTime = 0;
    editDuration = 0;
    endIndex = 0;
    wholeMedia = false;
}

int CMpeg4EssenceReader::ReadEdit() {
    if (sampleIndex < endIndex) return 0;
    sampleIndex = 0;
    time1 = Clamp64(static_cast<__int128>(time1) + editDuration);
    endIndex = 0;
    editDuration = 0;
    editMediaTime = 0;
    RObject<CMpeg4EditList> list(track->GetEditList());
    if (list != nullptr && list->GetEditCount() > 0) {
        if (editIndex < list->GetEditCount()) {
            int64_t duration = 0;
            int64_t mediaTime = 0;
            int result = list->GetEdit(editIndex, &duration, &mediaTime);
            if (result < 0) return result;
            const int64_t movieScale = track->GetMovie() != nullptr ? track->GetMovie()->GetTimeScale() : 0;
            const int64_t mediaScale = media->GetTimeScale();
            if (movieScale > 0)
                editDuration =
                    Clamp64((static_cast<__int128>(duration) * mediaScale + movieScale / 2) / movieScale);
            editMediaTime = mediaTime;
            if (mediaTime >= 0) {
                discontinuity = true;
                const int64_t count = media->GetSampleCount();
                int64_t first = media->GetSampleForDisplayTime(mediaTime);
                if (first > count) first = count;
                while (first > 0 && first < count &&
                       !(media->GetSyncSample(first) && media->GetSampleCompositionTime(first) <= mediaTime))
                    first--;
                const int64_t editEnd = Clamp64(static_cast<__int128>(mediaTime) + editDuration);
                int64_t end = media->GetSampleForDisplayTime(editEnd);
                // The sample the edit ends in is shown in part: it is read, its tail trimmed.
                if (end >= 0 && end < count && media->GetSampleCompositionTime(end) < editEnd) end++;
                if (end < first) end = first;
                if (end > count) end = count;
                while (end < count && !media->GetSyncSample(end))
                    end++;
                // A decoder that overlaps packets (AAC, MP3) only gives the
                // edit's first frames right when it has decoded the packets
                // before them: those are read too, excluded from the output.
                if (preRoll > 0 && end > first) {
                    const int64_t from =
                        std::max<int64_t>(0, Clamp64(static_cast<__int128>(mediaTime) - preRoll));
                    const int64_t early = media->GetSampleForTime(from);
                    if (early >= 0 && early < first) first = early;
                }
                sampleIndex = first;
                endIndex = end;
            }
            Console::SystemLog(3, "CMpeg4EssenceReader::ReadEdit: media edit time: %lld, duration: %lld\n",
                               static_cast<long long>(editMediaTime), static_cast<long long>(editDuration));
        }
    } else if (editIndex == 0) {
        editDuration = static_cast<int64_t>(media->GetDuration());
        endIndex = media->GetSampleCount();
        // Without edits the whole media is shown, also the pictures that
        // composition offsets put past the media's duration.
        wholeMedia = true;
    }
    editIndex++;
    return 0;
}

int CMpeg4EssenceReader::ReadEdits() {
    for (;;) {
        int result = ReadEdit();
        if (result < 0) return result;
        if (editMediaTime < 0 || sampleIndex < endIndex) return 0;
        // An edit that selects no sample (of no length, or past the media)
        // is passed over rather than ending the track before the edits after it.
        RObject<CMpeg4EditList> list(track->GetEditList());
        if (list == nullptr || editIndex >= list->GetEditCount()) return 0;
    }
}

bool CMpeg4EssenceReader::Overlap(int64_t start, int64_t length, int64_t& head, int64_t& tail) const {
    head = 0;
    tail = 0;
    const __int128 editEnd = static_cast<__int128>(editMediaTime) + editDuration;
    const __int128 end = static_cast<__int128>(start) + length;
    if (length <= 0) return false;
    if (wholeMedia) return true;
    if (end <= editMediaTime || start >= editEnd) return false;
    if (editMediaTime > start) head = Clamp64(static_cast<__int128>(editMediaTime) - start);
    if (end > editEnd) tail = Clamp64(end - editEnd);
    return true;
}

// --- video reader ---

CMpeg4VideoReader::CMpeg4VideoReader(CMpeg4ContainerReader* owner, CMpeg4Track* track, CMpeg4Media* media,
                                     CMpeg4ImageDescription* description)
    : CMpeg4EssenceReader(owner, track, media), description(AddReference(description)) {}

CMpeg4VideoReader::~CMpeg4VideoReader() {
    ReleaseReference(description);
    ReleaseReference(properties);
}

int CMpeg4VideoReader::BeginIndex() {
    ResetCursor();
    return BuildProperties();
}

int CMpeg4VideoReader::ReadSample(CVideoSample*& sample, int64_t& time) {
    sample = nullptr;
    int result = ReadEdits();
    if (result < 0) return result;
    if (editMediaTime < 0) {
        sample = new CVideoSample(0, Clamp32(editDuration), 0);
        // The empty edit is used up; the next call starts the next one.
        time = MulDiv128(time1, owner->GetMovie()->GetTimeScale(), media->GetTimeScale());
        sampleIndex = 0;
        endIndex = 0;
        return 0;
    }
    if (sampleIndex < 0 || sampleIndex >= endIndex) return 0;
    const int64_t n = sampleIndex;
    const uint8_t flags = media->GetSampleDependencyFlags(n);
    const int64_t duration = media->GetSampleDuration(n);
    const int32_t offset = media->GetSampleDisplayOffset(n);
    const uint32_t size = media->GetSampleSize(n);
    const uint32_t descriptionIndex = media->GetSampleDescriptionIndex(n);
    const int64_t position = media->GetSampleOffset(n);
    const int64_t decodeTime = media->GetSampleTime(n);

    const int pictureType = (flags & 0x08) != 0 ? 2 : (flags & 0x20) != 0 ? 0 : 1;
    int structure = 0;
    const int64_t frameDuration = properties != nullptr ? properties->GetFrameDuration() : 0;
    if (frameDuration > 1 && duration == frameDuration / 2) {
        const bool onFrame = decodeTime % frameDuration == 0;
        const int fieldOrder = properties->GetFieldOrder();
        if (fieldOrder == 2)
            structure = onFrame ? 1 : 2;
        else if (fieldOrder == 3)
            structure = onFrame ? 2 : 1;
    }
    const int64_t composition = Clamp64(static_cast<__int128>(decodeTime) + offset);
    int hint = 0;
    if (discontinuity) {
        hint = MPEG4_HINT_DISCONTINUITY;
        discontinuity = false;
    }
    int64_t head = 0;
    int64_t tail = 0;
    if (Overlap(composition, duration, head, tail)) {
        if (head > 0)
            Console::SystemLog(3, "CMpeg4VideoReader::ReadSample: trimmed sample %lld:%d head by %d\n",
                               static_cast<long long>(n), static_cast<int>(duration), static_cast<int>(head));
        if (tail > 0)
            Console::SystemLog(3, "CMpeg4VideoReader::ReadSample: trimmed sample %lld:%d tail by %d\n",
                               static_cast<long long>(n), static_cast<int>(duration), static_cast<int>(tail));
    } else {
        hint |= MPEG4_HINT_EXCLUDED;
        Console::SystemLog(3, "CMpeg4VideoReader::ReadSample: excluded sample %lld:%d\n",
                           static_cast<long long>(n), static_cast<int>(duration));
    }
    if (size > static_cast<uint32_t>(std::numeric_limits<int>::max())) return RESULT_FORMAT_ERROR;
    RObject<CVideoSample> made(new CVideoSample(pictureType, Clamp32(duration), offset));
    if ((result = made->SetHint(hint)) < 0) return result;
    if ((result = made->SetPictureType(pictureType)) < 0) return result;
    if ((result = made->SetPictureStructure(structure)) < 0) return result;
    if ((result = made->SetDuration(Clamp32(duration))) < 0) return result;
    if ((result = made->SetCompositionTrim(Clamp32(head), Clamp32(tail))) < 0) return result;
    if ((result = made->SetCompositionOffset(offset)) < 0) return result;
    RObject<CMpeg4ContainerDataReference> reference(
        new CMpeg4ContainerDataReference(descriptionIndex, position, static_cast<int>(size)));
    if ((result = made->SetDataReference(reference)) < 0) return result;
    time = MulDiv128(static_cast<__int128>(composition) + head - editMediaTime + time1,
                     owner->GetMovie()->GetTimeScale(), media->GetTimeScale());
    sampleIndex = n + 1;
    sample = made.SafeAcquire();
    return 0;
}

int CMpeg4VideoReader::CompleteAccessUnit(CContainerDataReference* reference, CByteArray*& bytes) {
    const uint32_t canonical = VideoFormat::GetCanonicalFormat(properties->GetFormat());
    if ((canonical != FourCharCode("avc1") && canonical != FourCharCode("h264")) ||
        media->GetSampleDescriptionCount() <= 1)
        return 0;
    const int index =
        static_cast<int>(static_cast<CMpeg4ContainerDataReference*>(reference)->GetSampleDescriptionIndex());
    RObject<CMpeg4SampleDescription> entry(media->GetSampleDescription(index - 1));
    if (entry == nullptr) {
        Console::SystemLog(1, "CMpeg4VideoReader::ReadData: missing sample description for index %d\n",
                           index);
        return RESULT_ERROR;
    }
    RObject<CMpeg4Box> box(entry->GetExtensionOfType(FourCharCode("avcC")));
    auto* avcC = dynamic_cast<CMpeg4OpaqueBox*>(box.ObjectPointer());
    if (avcC == nullptr || avcC->GetPayloadLength() <= 0) return 0;
    RObject<CByteArray> record(new CByteArray(avcC->GetPayload(), avcC->GetPayloadLength()));
    RObject<CMpeg4AvcDecoderConfiguration> configuration(new CMpeg4AvcDecoderConfiguration());
    if (configuration->Read(record) < 0) return 0;
    const int size = configuration->GetNalUnitLengthSize();
    // A unit that does not parse is passed on as it is.
    RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
    if (unit->ReadAvc1(size, bytes, bytes->GetLength()) < 0) return 0;
    // A unit that lacks both begins with the PPS, then the SPS.
    RObject<CMpeg4AvcAccessUnit> front(new CMpeg4AvcAccessUnit());
    auto add = [&](int count, int (CMpeg4AvcDecoderConfiguration::*get)(int, CByteArray*&) const) {
        CByteArray* set = nullptr;
        if (count == 0 || (configuration->*get)(0, set) < 0) return 0;
        RObject<CByteArray> held(set);
        RObject<CMpeg4AvcNalUnit> nal(new CMpeg4AvcNalUnit());
        int result = nal->SetBuffer(held);
        if (result >= 0) result = front->AddNalUnit(nal);
        return result;
    };
    int result = 0;
    if (!unit->ContainsNalUnit(8))
        result = add(configuration->GetPictureParameterSetCount(),
                     &CMpeg4AvcDecoderConfiguration::GetPictureParameterSet);
    if (result >= 0 && !unit->ContainsNalUnit(7))
        result = add(configuration->GetSequenceParameterSetCount(),
                     &CMpeg4AvcDecoderConfiguration::GetSequenceParameterSet);
    if (result < 0) return 0;
    const int extra = front->GetAvc1Length(size);
    if (extra <= 0) return 0;
    const int length = bytes->GetLength();
    if (static_cast<int64_t>(extra) + length > std::numeric_limits<int>::max()) return RESULT_FORMAT_ERROR;
    auto* completed = new CByteArray(extra + length);
    if ((result = front->WriteAvc1(size, completed)) < 0) {
        completed->Release();
        return result;
    }
    if (length > 0) std::copy(bytes->GetData(), bytes->GetData() + length, completed->GetData() + extra);
    bytes->Release();
    bytes = completed;
    return 0;
}

int CMpeg4VideoReader::ReadData(CContainerDataReference* reference, CMemoryDataReference*& out) {
    CByteArray* bytes = nullptr;
    int result = CMpeg4MediaReader::ReadData(reference, bytes);
    if (result < 0) return result;
    result = CompleteAccessUnit(reference, bytes);
    if (result >= 0) result = CMemoryDataReference::Create(properties, bytes, out);
    bytes->Release();
    return result < 0 ? result : 0;
}

// --- audio reader ---

CMpeg4AudioReader::CMpeg4AudioReader(CMpeg4ContainerReader* owner, CMpeg4Track* track, CMpeg4Media* media,
                                     CMpeg4SoundDescription* description)
    : CMpeg4EssenceReader(owner, track, media), description(AddReference(description)) {}

CMpeg4AudioReader::~CMpeg4AudioReader() {
    ReleaseReference(description);
    ReleaseReference(properties);
}

int CMpeg4AudioReader::BeginIndex() {
    ResetCursor();
    int result = BuildProperties();
    if (result < 0) return result;
    // Compressed sound (more than one frame a sample) is pre-rolled by up to
    // a second before each edit; PCM decodes without history.
    const int64_t count = media->GetSampleCount();
    preRoll = count > 0 && media->GetSampleDuration(0) > 1 ? static_cast<int64_t>(media->GetTimeScale()) : 0;
    return result;
}

int CMpeg4AudioReader::ReadSample(CAudioSample*& sample) {
    sample = nullptr;
    int result = ReadEdits();
    if (result < 0) return result;
    if (editMediaTime < 0) {
        sample = new CAudioSample(Clamp32(editDuration), 1);
        sampleIndex = 0;
        endIndex = 0;
        return 0;
    }
    if (sampleIndex < 0 || sampleIndex >= endIndex) return 0;
    const int64_t n = sampleIndex;
    const int64_t mediaScale = media->GetTimeScale();
    const int64_t propertyScale = properties != nullptr ? properties->GetTimeScale() : mediaScale;
    const int64_t duration = media->GetSampleDuration(n);
    int64_t size = media->GetSampleSize(n);
    const uint32_t descriptionIndex = media->GetSampleDescriptionIndex(n);
    const int64_t position = media->GetSampleOffset(n);
    const int64_t decodeTime = media->GetSampleTime(n);
    const int64_t frames = MulDiv128(propertyScale, duration, mediaScale);
    int64_t packets = 1;
    if (duration == 1) {
        int64_t run = media->GetSampleRunEnd(n) - n;
        if (run > endIndex - n) run = endIndex - n;
        if (run > 2 * mediaScale) run = mediaScale;
        if (run < 1) run = 1;
        packets = run;
        if (size > std::numeric_limits<int>::max() / run) return RESULT_FORMAT_ERROR;
        size *= run;
    }
    int hint = 0;
    if (discontinuity) {
        hint = MPEG4_HINT_DISCONTINUITY;
        discontinuity = false;
    }
    int64_t head = 0;
    int64_t tail = 0;
    const int64_t span = Clamp64(static_cast<__int128>(packets) * duration);
    if (Overlap(decodeTime, span, head, tail)) {
        if (head > 0)
            Console::SystemLog(
                3,
                "CMpeg4AudioReader::ReadSample: head trimmed by %d (of %lld) at media composition "
                "time %lld\n",
                static_cast<int>(head), static_cast<long long>(span), static_cast<long long>(decodeTime));
        if (tail > 0)
            Console::SystemLog(
                3,
                "CMpeg4AudioReader::ReadSample: tail trimmed by %d (of %lld) at media composition "
                "time %lld\n",
                static_cast<int>(tail), static_cast<long long>(span), static_cast<long long>(decodeTime));
    } else {
        hint |= MPEG4_HINT_EXCLUDED;
        Console::SystemLog(3,
                           "CMpeg4AudioReader::ReadSample: sample excluded at media composition time %lld\n",
                           static_cast<long long>(decodeTime));
    }
    if (size > std::numeric_limits<int>::max()) return RESULT_FORMAT_ERROR;
    RObject<CAudioSample> made(new CAudioSample(static_cast<int>(packets), Clamp32(frames)));
    if ((result = made->SetHint(hint)) < 0) return result;
    if ((result = made->SetPackets(static_cast<int>(packets))) < 0) return result;
    if ((result = made->SetFrames(Clamp32(frames))) < 0) return result;
    if ((result = made->SetCompositionTrim(Clamp32(MulDiv128(head, propertyScale, mediaScale)),
                                           Clamp32(MulDiv128(tail, propertyScale, mediaScale)))) < 0)
        return result;
    RObject<CMpeg4ContainerDataReference> reference(
        new CMpeg4ContainerDataReference(descriptionIndex, position, static_cast<int>(size)));
    if ((result = made->SetDataReference(reference)) < 0) return result;
    sampleIndex = n + packets;
    sample = made.SafeAcquire();
    return 0;
}

// --- container reader ---

CMpeg4ContainerReader::CMpeg4ContainerReader() : CMpeg4ContainerReader(ComponentID) {}

CMpeg4ContainerReader::CMpeg4ContainerReader(uint32_t format) : CContainerReader(format) {}

CMpeg4ContainerReader::~CMpeg4ContainerReader() {
    ReleaseReference(videoReader);
    for (CMpeg4AudioReader* reader : audioReaders)
        ReleaseReference(reader);
    ReleaseReference(movie);
    ReleaseReference(fileType);
    ReleaseReference(boxReader);
    ReleaseReference(stream);
}

int CMpeg4ContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMpeg4ContainerReader>(name);
}

int CMpeg4ContainerReader::Probe(CStream* stream, const uint32_t* skip,
                                 int (*score)(uint32_t type, CMpeg4FileType* fileType)) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    CBinaryReader reader(stream, CBinary::BigEndian);
    for (;;) {
        const int64_t start = reader.GetPosition();
        uint32_t size = 0;
        uint32_t type = 0;
        int result = reader.ReadInt32(&size);
        if (result < 0) return result;
        result = reader.ReadFour(&type);
        if (result < 0) return result;
        bool skipped = false;
        for (const uint32_t* s = skip; *s != 0; s++)
            skipped = skipped || *s == type;
        if (skipped) {
            // A size below a header (0, or 1 for a 64-bit size) would not move the scan on.
            if (size < 8) return 0;
            result = reader.Seek(start + size, CStream::Begin);
            if (result < 0) return result;
            continue;
        }
        if (type == FourCharCode("ftyp")) {
            RObject<CMpeg4FileType> box(new CMpeg4FileType(start, size));
            result = box->Read(&reader);
            if (result < 0) return result;
            return score(type, box);
        }
        return score(type, nullptr);
    }
}

int CMpeg4ContainerReader::Validate(CStream* probed) {
    return Probe(probed, kSkipped, ScoreMpeg4);
}

int CMpeg4ContainerReader::OpenMovie(const char* logName) {
    // One open per reader: the track readers are made once.
    if (movie != nullptr) return RESULT_BAD_ORDER_ERROR;
    if (stream == nullptr) {
        int result = OpenStream(stream);
        if (result < 0) return result;
        if (stream == nullptr) return RESULT_NULL_POINTER;
    }
    Swap(boxReader, new CMpeg4Reader());
    CMpeg4FileType* type = nullptr;
    int result = boxReader->ReadFileType(stream, &type);
    Swap(fileType, type);
    if (result < 0 && result != RESULT_END_OF_STREAM) return result;
    CMpeg4Movie* read = nullptr;
    if (result >= 0) {
        result = boxReader->ReadMovie(stream, &read);
        // Running out of file before a movie box is the same as having none.
        if (result < 0 && result != RESULT_END_OF_STREAM) {
            ReleaseReference(read);
            return result;
        }
    }
    Swap(movie, read);
    if (movie == nullptr) {
        Console::SystemLog(1, "%s::BeginIndex: 'moov' not found\n", logName);
        return RESULT_NULL_POINTER;
    }
    // A movie that extends into fragments lists only its first samples, or
    // none: reading on would look like a short or empty file.
    if (movie->GetMovieExtends() != nullptr) {
        Console::SystemLog(1, "%s::BeginIndex: fragmented movie not supported\n", logName);
        return RESULT_NOT_SUPPORTED;
    }
    RObject<CContainerContext> context(GetContext());
    if (context == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CString> folder;
    if (context->IsType(CContainerContext::Directory)) {
        folder = static_cast<CContainerDirectoryContext*>(context.ObjectPointer())->GetPath();
    } else {
        RObject<CString> path(context->GetCurrentFilePath());
        if (path != nullptr) folder = CPath::GetDirectoryName(path);
    }
    movie->SetPath(folder);
    return 0;
}

namespace {

uint32_t Mpeg4TrackNumber(const CMpeg4Track* track) {
    return track->GetHeader() != nullptr ? track->GetHeader()->GetTrackId() : 0;
}

// A track that lists no samples carries no media: offering it would hide
// another track of its kind (the last video track is the one read).
bool Mpeg4TrackHoldsSamples(CMpeg4Track* track, CMpeg4Media* media) {
    if (media->GetSampleCount() > 0) return true;
    Console::SystemLog(2, "CMpeg4ContainerReader::BeginIndex: track %u has no samples, passed over\n",
                       Mpeg4TrackNumber(track));
    return false;
}

} // namespace

int CMpeg4ContainerReader::AddAudioTrack(CMpeg4Track* track, CMpeg4Media* media) {
    RObject<CMpeg4SampleDescription> description(media->GetSampleDescription(0));
    if (description == nullptr) return 0;
    auto* sound = dynamic_cast<CMpeg4SoundDescription*>(description.ObjectPointer());
    if (sound == nullptr || !Mpeg4TrackHoldsSamples(track, media)) return 0;
    RObject<CMpeg4AudioReader> reader(new CMpeg4AudioReader(this, track, media, sound));
    int result = reader->BeginIndex();
    if (result < 0) return result;
    // Without a rate every sample would last no time at all.
    if (media->GetTimeScale() == 0 || reader->GetProperties() == nullptr ||
        reader->GetProperties()->GetSampleRate() <= 0) {
        Console::SystemLog(
            1, "CMpeg4ContainerReader::BeginIndex: sound track %u ('%s') has no sample rate, not read\n",
            Mpeg4TrackNumber(track), FourString(description->GetDataFormat()).c_str());
        ++untimedTracks;
        return 0;
    }
    audioReaders.push_back(reader.SafeAcquire());
    return 0;
}

int CMpeg4ContainerReader::SetVideoTrack(CMpeg4Track* track, CMpeg4Media* media,
                                         CMpeg4ImageDescription* description) {
    if (!Mpeg4TrackHoldsSamples(track, media)) return 0;
    if (media->GetTimeScale() == 0) {
        Console::SystemLog(1,
                           "CMpeg4ContainerReader::BeginIndex: video track %u has no time scale, not read\n",
                           Mpeg4TrackNumber(track));
        ++untimedTracks;
        return 0;
    }
    // Replaced before it is opened: property scans read through the new one.
    Swap(videoReader, new CMpeg4VideoReader(this, track, media, description));
    return videoReader->BeginIndex();
}

int CMpeg4ContainerReader::CheckTracksLeft(const char* logName) const {
    if (untimedTracks == 0 || videoReader != nullptr || !audioReaders.empty()) return 0;
    Console::SystemLog(1, "%s::BeginIndex: no track that can be timed\n", logName);
    return RESULT_NOT_SUPPORTED;
}

int CMpeg4ContainerReader::BeginIndex() {
    int result = OpenMovie("CMpeg4ContainerReader");
    if (result < 0) return result;
    for (int i = 0; i < movie->GetTrackCount(); i++) {
        RObject<CMpeg4Track> track(movie->GetTrack(i));
        RObject<CMpeg4Media> media(track != nullptr ? track->GetMedia() : nullptr);
        if (media == nullptr) continue;
        RObject<CMpeg4SampleDescription> description(media->GetSampleDescription(0));
        if (description == nullptr) continue;
        const uint32_t type = media->GetMediaType();
        if (type == FourCharCode("soun")) {
            result = AddAudioTrack(track, media);
        } else if (type == FourCharCode("vide")) {
            auto* image = dynamic_cast<CMpeg4ImageDescription*>(description.ObjectPointer());
            if (image == nullptr) continue;
            result = SetVideoTrack(track, media, image);
        }
        if (result < 0) return result;
    }
    if ((result = CheckTracksLeft("CMpeg4ContainerReader")) < 0) return result;
    result = ReadVelocityProxyMetadata();
    return result < 0 ? result : 0;
}

int CMpeg4ContainerReader::ReadVelocityProxyMetadata() {
    CBinaryReader reader(stream, CBinary::BigEndian);
    int result = reader.Seek(0, CStream::Begin);
    if (result < 0) return result;
    RObject<CMpeg4UserData> userData;
    for (;;) {
        int64_t position = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        if (CMpeg4Box::ReadChildHeader(&reader, &position, &size, &type) < 0) return 0;
        if (size == 0 || type == FourCharCode("mdat") || type == FourCharCode("moov")) return 0;
        // The proxy's user data is looked for only where boxes can be walked.
        if (size < 8 && size != 1) return 0;
        if (type == FourCharCode("skip")) {
            if (size < 8) return 0;
            continue;
        }
        if (type == FourCharCode("udta")) {
            userData = new CMpeg4UserData(position, size);
            result = userData->Read(&reader);
            if (result < 0) return result;
            break;
        }
        if (CMpeg4SkipBox::Skip(position, size, type, &reader) < 0) return 0;
        if (reader.GetPosition() <= position) return 0;
    }
    RObject<CMpeg4UserDataItem> item(userData->GetItem(FourCharCode("vpdt")));
    if (item == nullptr || videoReader == nullptr || videoReader->GetProperties() == nullptr) return 0;
    auto* proxy = dynamic_cast<CMpeg4VelocityProxyUserDataItem*>(item.ObjectPointer());
    if (proxy == nullptr) return 0;
    uint8_t bytes[4] = {};
    result = proxy->GetTimeCode(&bytes[0], &bytes[1], &bytes[2], &bytes[3]);
    if (result < 0) return result;
    CVideoProperties* video = videoReader->GetProperties();
    const int64_t scale = video->GetTimeScale();
    const int64_t frameDuration = video->GetFrameDuration();
    if (scale <= 0 || frameDuration <= 0) return 0;
    const int rate = static_cast<int>((scale + frameDuration - 1) / frameDuration);
    const bool dropFrame = (bytes[3] & 0x40) != 0;
    CTimeCode code(scale, frameDuration, rate, dropFrame);
    const unsigned char decimal[4] = {
        static_cast<unsigned char>(bytes[0] & 0x3F), static_cast<unsigned char>(bytes[1] & 0x7F),
        static_cast<unsigned char>(bytes[2] & 0x7F), static_cast<unsigned char>(bytes[3] & 0x3F)};
    result = code.FromDecimal(decimal);
    if (result < 0) return result;
    RObject<CString> text(code.ToString(';'));
    return SetProperty("timecode", text.ObjectPointer());
}

int CMpeg4ContainerReader::EndIndex() {
    return 0;
}

CValueList<uint32_t>* CMpeg4ContainerReader::GetVideoFormats() {
    return ListOf(kVideoFormats);
}

CValueList<uint32_t>* CMpeg4ContainerReader::GetAudioFormats() {
    return ListOf(kAudioFormats);
}

int CMpeg4ContainerReader::GetVideoMediaCount() {
    return videoReader != nullptr ? 1 : 0;
}

int CMpeg4ContainerReader::GetAudioMediaCount() {
    return static_cast<int>(audioReaders.size());
}

CVideoProperties* CMpeg4ContainerReader::GetVideoProperties(int index) {
    if (index != 0 || videoReader == nullptr) return nullptr;
    return AddReference(videoReader->GetProperties());
}

CAudioProperties* CMpeg4ContainerReader::GetAudioProperties(int index) {
    if (index < 0 || index >= GetAudioMediaCount()) return nullptr;
    return AddReference(audioReaders[static_cast<size_t>(index)]->GetProperties());
}

bool CMpeg4ContainerReader::IsVideoReady(int index) {
    return index == 0 && videoReader != nullptr;
}

bool CMpeg4ContainerReader::IsAudioReady(int index) {
    return index >= 0 && index < GetAudioMediaCount();
}

bool CMpeg4ContainerReader::WaitForMedia(int) {
    return true;
}

int CMpeg4ContainerReader::ReadVideoSample(int index, CVideoSample*& sample) {
    sample = nullptr;
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    int64_t time = 0;
    return videoReader->ReadSample(sample, time);
}

int CMpeg4ContainerReader::ReadAudioSample(int index, CAudioSample*& sample) {
    sample = nullptr;
    if (index < 0 || index >= GetAudioMediaCount()) return RESULT_INDEX_OUT_OF_RANGE;
    return audioReaders[static_cast<size_t>(index)]->ReadSample(sample);
}

int CMpeg4ContainerReader::ReadVideoData(int index, CContainerDataReference* reference,
                                         CMemoryDataReference*& out) {
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    if (reference == nullptr || !reference->IsType(CMpeg4ContainerDataReference::TypeId))
        return RESULT_TYPE_MISMATCH;
    return videoReader->ReadData(reference, out);
}

int CMpeg4ContainerReader::ReadAudioData(int index, CContainerDataReference* reference,
                                         CMemoryDataReference*& out) {
    if (index < 0 || index >= GetAudioMediaCount()) return RESULT_INDEX_OUT_OF_RANGE;
    if (reference == nullptr || !reference->IsType(CMpeg4ContainerDataReference::TypeId))
        return RESULT_TYPE_MISMATCH;
    return audioReaders[static_cast<size_t>(index)]->ReadData(reference, out);
}

uint16_t CMpeg4ContainerReader::GetLanguage(CMpeg4Media* media) {
    return media != nullptr ? media->GetLanguage() : 0;
}

int CMpeg4ContainerReader::ReadBytes(CMpeg4DataReference* entry, int64_t position, unsigned char* buffer,
                                     int length) {
    if (entry == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0 || position < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (length > 0 && buffer == nullptr) return RESULT_ARGUMENT_NULL;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    CAutoLock lock(stream);
    if (!entry->IsSelfContained()) {
        const int result = entry->ReadBytes(position, buffer, length);
        return result < 0 ? result : 0;
    }
    int result = stream->Seek(position, CStream::Begin);
    if (result < 0) return result;
    int done = 0;
    while (done < length) {
        const int got = stream->Read(buffer + done, length - done);
        if (got < 0) return got;
        if (got == 0) return RESULT_END_OF_STREAM;
        done += got;
    }
    return 0;
}

bool CMpeg4ContainerReader::InFile(CMpeg4DataReference* entry, int64_t position, int64_t length) {
    if (entry == nullptr || !entry->IsSelfContained() || stream == nullptr) return true;
    CAutoLock lock(stream);
    auto holds = [&](int64_t size) {
        return size < 0 || (position >= 0 && length <= size && position <= size - length);
    };
    if (holds(stream->GetLength())) return true;
    // The length known since the open is stale for a recording still being
    // written: its movie box, read later, may list media added since.
    return holds(stream->GetAvailableLength());
}

int CMpeg4ContainerReader::ReadBytes(CMpeg4DataReference* entry, int64_t position, CByteArray* buffer) {
    if (buffer == nullptr) return RESULT_ARGUMENT_NULL;
    if (buffer->GetLength() == 0) return entry == nullptr ? RESULT_ARGUMENT_NULL : 0;
    return ReadBytes(entry, position, buffer->GetData(), buffer->GetLength());
}

} // namespace Orvelle::Kiv
