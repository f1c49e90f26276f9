#include "Media/Mpeg4/CMovContainerReader.h"

#include "Media/Mpeg4/CMovContainer.h"

#include "CByteArray.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mpeg4/CMovMetadata.h"
#include "Media/Mpeg4/CMpeg4DataInformation.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
#include "Media/Mpeg4/CMpeg4UserData.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool added =
    ComponentCatalogue::AddClass<CContainerReader, CMovContainerReader>(ComponentKind::ContainerReader);

constexpr uint32_t kMovSkipped[] = {FourCharCode("PICT"),
                                    FourCharCode("free"),
                                    FourCharCode("junk"),
                                    FourCharCode("pnot"),
                                    FourCharCode("skip"),
                                    FourCharCode("wide"),
                                    0};

int ScoreMov(uint32_t type, CMpeg4FileType* fileType) {
    if (fileType != nullptr) return fileType->GetBrand() == FourCharCode("qt  ") ? 128 : 0;
    return type == FourCharCode("mdat") || type == FourCharCode("moof") || type == FourCharCode("moov") ? 96
                                                                                                        : 0;
}

constexpr uint16_t Packed(const char (&iso)[4]) {
    return static_cast<uint16_t>((iso[0] - 0x60) << 10 | (iso[1] - 0x60) << 5 | (iso[2] - 0x60));
}

// Macintosh language codes 0 to 36.
constexpr uint16_t kLanguages[] = {
    Packed("eng"), Packed("fra"), Packed("deu"), Packed("ita"), Packed("nld"), Packed("swe"), Packed("spa"),
    Packed("dan"), Packed("por"), Packed("nor"), Packed("heb"), Packed("jpn"), Packed("ara"), Packed("fin"),
    Packed("ell"), Packed("isl"), Packed("mlt"), Packed("tur"), Packed("hrv"), Packed("zho"), Packed("urd"),
    Packed("hin"), Packed("tha"), Packed("kor"), Packed("lit"), Packed("pol"), Packed("hun"), Packed("est"),
    Packed("lav"), Packed("smi"), Packed("fao"), Packed("fas"), Packed("rus"), Packed("zho"), Packed("nld"),
    Packed("gle"), Packed("sqi")};
constexpr uint16_t kUndetermined = Packed("und");

int64_t ScaleTime(int64_t value, int64_t to, int64_t from) {
    if (from == 0) return 0;
    return static_cast<int64_t>(static_cast<__int128>(value) * to / from);
}

} // namespace

// --- time-code track ---

CMovTimeCodeReader::CMovTimeCodeReader(CMpeg4ContainerReader* owner, CMpeg4Track* track, CMpeg4Media* media,
                                       CMpeg4TimeCodeDescription* description)
    : CMpeg4MediaReader(owner, track, media), description(AddReference(description)) {}

CMovTimeCodeReader::~CMovTimeCodeReader() {
    ReleaseReference(description);
}

int CMovTimeCodeReader::BeginIndex() {
    cachedReference = 0;
    cachedPosition = -1;
    cachedValue = 0;
    return CMpeg4MediaReader::BeginIndex();
}

int32_t CMovTimeCodeReader::GetMode() const {
    int32_t mode = 1;
    if (track->GetEnabled()) mode |= 2;
    CMpeg4TimeCode* timeCode = media->GetTimeCode();
    RObject<CMpeg4TimeCodeMediaInfo> info(timeCode != nullptr ? timeCode->GetTimeCodeMediaInfo() : nullptr);
    if (info != nullptr && (info->GetFlags() & 1) != 0) mode |= 4;
    return mode;
}

bool CMovTimeCodeReader::Locate(int64_t mediaTime) {
    if (mediaTime >= time1 && static_cast<__int128>(mediaTime) < static_cast<__int128>(time1) + time2 &&
        time2 > 0)
        return true;
    const int64_t n = media->GetSampleForTime(mediaTime);
    if (n < 0 || n >= media->GetSampleCount()) return false;
    sampleIndex = n;
    time1 = media->GetSampleTime(n);
    time2 = media->GetSampleDuration(n);
    return mediaTime >= time1 && static_cast<__int128>(mediaTime) < static_cast<__int128>(time1) + time2;
}

int CMovTimeCodeReader::ReadSample(int64_t movieTime, CMovTimeCodeMetadata*& element) {
    element = nullptr;
    const int64_t mediaTime = track->GetMediaTime(movieTime);
    if (mediaTime < 0 || !Locate(mediaTime)) return 0;
    const uint32_t size = media->GetSampleSize(sampleIndex);
    if (size < 4) {
        Console::SystemLog(2, "CMovTimeCodeReader::ReadSample: sample length < sizeof (UInt32)\n");
        return 0;
    }
    if (size > 4) Console::SystemLog(2, "CMovTimeCodeReader::ReadSample: sample length > sizeof (UInt32)\n");
    const int64_t position = media->GetSampleOffset(sampleIndex);
    if (position < 0) {
        Console::SystemLog(2, "CMovTimeCodeReader::ReadSample: invalid sample offset\n");
        return 0;
    }
    const uint32_t descriptionIndex = media->GetSampleDescriptionIndex(sampleIndex);
    RObject<CMpeg4SampleDescription> entry(
        media->GetSampleDescription(static_cast<int>(descriptionIndex) - 1));
    auto* timeCodeEntry = dynamic_cast<CMpeg4TimeCodeDescription*>(entry.ObjectPointer());
    if (timeCodeEntry == nullptr) {
        Console::SystemLog(2, "CMovTimeCodeReader::ReadSample: missing sample description\n");
        return 0;
    }
    const int64_t scale = timeCodeEntry->GetTimeScale();
    const int64_t frameDuration = timeCodeEntry->GetFrameDuration();
    CTimeCode code(scale, frameDuration, timeCodeEntry->GetModulus(), timeCodeEntry->IsDropFrame());
    const int64_t divisor = frameDuration * static_cast<int64_t>(media->GetTimeScale());
    const int64_t frameOffset = divisor > 0 ? ScaleTime(mediaTime - time1, scale, divisor) : 0;
    RObject<CMovTimeCodeMetadata> made(new CMovTimeCodeMetadata(static_cast<int>(frameOffset), code));
    RObject<CMpeg4ContainerDataReference> reference(
        new CMpeg4ContainerDataReference(descriptionIndex, position, 4));
    int result = made->SetDataReference(reference);
    if (result < 0) return result;
    element = made.SafeAcquire();
    return 0;
}

int CMovTimeCodeReader::ReadData(CContainerDataReference* reference, CByteArray*& out) {
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (reference->GetLength() != 4) {
        Console::SystemLog(1, "CMovTimeCodeReader::ReadData: length != sizeof (UInt32)\n");
        return RESULT_ERROR;
    }
    auto* mp4 = static_cast<CMpeg4ContainerDataReference*>(reference);
    RObject<CMpeg4SampleDescription> entry(
        media->GetSampleDescription(CMpeg4Media::DescriptionSlot(mp4->GetSampleDescriptionIndex())));
    const uint16_t dataReference = entry != nullptr ? entry->GetDataReferenceIndex() : 0;
    CAutoLock lock(this);
    if (dataReference != 0 && dataReference == cachedReference &&
        reference->GetPosition() == cachedPosition) {
        out = new CByteArray(4);
        unsigned char* bytes = out->GetData();
        bytes[0] = static_cast<unsigned char>(cachedValue >> 24);
        bytes[1] = static_cast<unsigned char>(cachedValue >> 16);
        bytes[2] = static_cast<unsigned char>(cachedValue >> 8);
        bytes[3] = static_cast<unsigned char>(cachedValue);
        return 0;
    }
    int result = CMpeg4MediaReader::ReadData(reference, out);
    if (result < 0) return result;
    const unsigned char* bytes = out->GetData();
    cachedReference = dataReference;
    cachedPosition = reference->GetPosition();
    cachedValue = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                  static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    return 0;
}

// --- caption track ---

CMovCaptionReader::CMovCaptionReader(CMpeg4ContainerReader* owner, CMpeg4Track* track, CMpeg4Media* media,
                                     CMpeg4SampleDescription* description)
    : CMpeg4MediaReader(owner, track, media), description(AddReference(description)) {}

CMovCaptionReader::~CMovCaptionReader() {
    ReleaseReference(description);
}

uint32_t CMovCaptionReader::GetDataFormat() const {
    return description->GetDataFormat();
}

int CMovCaptionReader::ReadSample(int64_t movieTime, CMetadataElement*& element) {
    element = nullptr;
    RObject<CVideoProperties> video(owner->GetVideoProperties(0));
    if (video == nullptr) return 0;
    const int64_t mediaTime = track->GetMediaTime(movieTime);
    if (mediaTime < 0) return 0;
    if (!(mediaTime >= time1 && static_cast<__int128>(mediaTime) < static_cast<__int128>(time1) + time2 &&
          time2 > 0)) {
        const int64_t n = media->GetSampleForTime(mediaTime);
        if (n < 0 || n >= media->GetSampleCount()) return 0;
        sampleIndex = n;
        time1 = media->GetSampleTime(n);
        time2 = media->GetSampleDuration(n);
        if (!(mediaTime >= time1 && static_cast<__int128>(mediaTime) < static_cast<__int128>(time1) + time2))
            return 0;
    }
    RObject<CMovMetadataElement> made;
    const uint32_t format = description->GetDataFormat();
    if (format == FourCharCode("c608")) {
        const int64_t divisor = video->GetFrameDuration() * static_cast<int64_t>(media->GetTimeScale());
        const int64_t offset = divisor > 0 ? ScaleTime(mediaTime - time1, video->GetTimeScale(), divisor) : 0;
        made = new CMovC608Metadata(static_cast<int>(offset));
    } else if (format == FourCharCode("c708")) {
        made = new CMovCdpMetadata();
    } else {
        return 0;
    }
    const uint32_t size = media->GetSampleSize(sampleIndex);
    if (size > 0x7FFFFFFFu) return 0;
    RObject<CMpeg4ContainerDataReference> reference(
        new CMpeg4ContainerDataReference(media->GetSampleDescriptionIndex(sampleIndex),
                                         media->GetSampleOffset(sampleIndex), static_cast<int>(size)));
    int result = made->SetDataReference(reference);
    if (result < 0) return result;
    element = made.SafeAcquire();
    return 0;
}

// --- container reader ---

CMovContainerReader::CMovContainerReader() : CMpeg4ContainerReader(ComponentID) {}

CMovContainerReader::~CMovContainerReader() {
    ReleaseReference(timeCodeReader);
    ReleaseReference(captionReader);
}

int CMovContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMovContainerReader>(name);
}

int CMovContainerReader::GetProperty(const char* key, int length, unsigned char* buffer) const {
    if (key != nullptr && strcmp(key, ContainerReaderProperty::MovVideoSampleDescriptionIndex) == 0) {
        if (length != 4 || buffer == nullptr) return RESULT_ERROR;
        std::memcpy(buffer, &videoDescriptionIndex, 4);
        return 4;
    }
    return CMpeg4ContainerReader::GetProperty(key, length, buffer);
}

int CMovContainerReader::SetProperty(const char* key, int length, const unsigned char* bytes) {
    if (key != nullptr && strcmp(key, ContainerReaderProperty::MovVideoSampleDescriptionIndex) == 0) {
        if (length != 4 || bytes == nullptr) return RESULT_ERROR;
        std::memcpy(&videoDescriptionIndex, bytes, 4);
        return 0;
    }
    return CMpeg4ContainerReader::SetProperty(key, length, bytes);
}

int CMovContainerReader::Validate(CStream* probed) {
    return Probe(probed, kMovSkipped, ScoreMov);
}

uint16_t CMovContainerReader::GetLanguageForCode(uint16_t code) {
    return code < sizeof kLanguages / sizeof kLanguages[0] ? kLanguages[code] : kUndetermined;
}

uint16_t CMovContainerReader::GetLanguage(CMpeg4Media* media) {
    const uint16_t language = media != nullptr ? media->GetLanguage() : 0;
    if (language >= 0x400 && language != 0x7FFF) return language;
    return GetLanguageForCode(language);
}

int CMovContainerReader::ReadInt32(CMpeg4DataReference* entry, int64_t position, int32_t& value) {
    unsigned char bytes[4] = {};
    int result = ReadBytes(entry, position, bytes, 4);
    if (result < 0) return result;
    value =
        static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                             static_cast<uint32_t>(bytes[2]) << 8 | bytes[3]);
    return 0;
}

int CMovContainerReader::BeginIndex() {
    int result = OpenMovie("CMovContainerReader");
    if (result < 0) return result;
    for (int i = 0; i < movie->GetTrackCount(); i++) {
        RObject<CMpeg4Track> track(movie->GetTrack(i));
        RObject<CMpeg4Media> media(track != nullptr ? track->GetMedia() : nullptr);
        if (media == nullptr) continue;
        const uint32_t type = media->GetMediaType();
        if (type == FourCharCode("clcp")) {
            RObject<CMpeg4SampleDescription> description(media->GetSampleDescription(0));
            if (description == nullptr) continue;
            ReleaseReference(captionReader);
            captionReader = new CMovCaptionReader(this, track, media, description);
            if ((result = captionReader->BeginIndex()) < 0) return result;
            result = SetFourProperty(ContainerProperty::MovCaptionType, description->GetDataFormat());
        } else if (type == FourCharCode("soun")) {
            result = AddAudioTrack(track, media);
        } else if (type == FourCharCode("tmcd")) {
            RObject<CMpeg4SampleDescription> description(media->GetSampleDescription(0));
            auto* timeCode = dynamic_cast<CMpeg4TimeCodeDescription*>(description.ObjectPointer());
            if (timeCode == nullptr) continue;
            ReleaseReference(timeCodeReader);
            timeCodeReader = new CMovTimeCodeReader(this, track, media, timeCode);
            if ((result = timeCodeReader->BeginIndex()) < 0) return result;
            result = IProperties::SetProperty(ContainerProperty::MovTimeCodeMode, timeCodeReader->GetMode());
        } else if (type == FourCharCode("vide")) {
            const int index = videoDescriptionIndex <= 1 ? 0 : static_cast<int>(videoDescriptionIndex) - 1;
            RObject<CMpeg4SampleDescription> description(media->GetSampleDescription(index));
            auto* image = dynamic_cast<CMpeg4ImageDescription*>(description.ObjectPointer());
            if (image == nullptr) continue;
            result = SetVideoTrack(track, media, image);
        }
        if (result < 0) return result;
    }
    if ((result = CheckTracksLeft("CMovContainerReader")) < 0) return result;
    if (videoReader != nullptr) {
        const uint32_t videoScale = videoReader->GetMedia()->GetTimeScale();
        if (movie->GetTimeScale() < videoScale) movie->SetTimeScale(videoScale);
    }
    if ((result = ReadStartTimeCode()) < 0) return result;
    if ((result = ImportMetadata()) < 0) return result;
    return 0;
}

int CMovContainerReader::ReadStartTimeCode() {
    if (videoReader == nullptr || timeCodeReader == nullptr) return 0;
    CMovTimeCodeMetadata* made = nullptr;
    int result = timeCodeReader->ReadSample(0, made);
    if (result < 0 || made == nullptr) return result;
    RObject<CMovTimeCodeMetadata> element(made);
    RObject<CMediaSampleDataReference> where(element->GetDataReference());
    CByteArray* bytes = nullptr;
    result = timeCodeReader->ReadData(static_cast<CContainerDataReference*>(where.ObjectPointer()), bytes);
    if (result < 0) return result;
    RObject<CByteArray> held(bytes);
    RObject<CBufferDataReference> loaded(new CBufferDataReference(held));
    if ((result = element->SetDataReference(loaded)) < 0) return result;
    if ((result = element->Decode(videoReader->GetProperties())) < 0) return result;
    CTimeCode code = element->GetTimeCode();
    RObject<CString> text(code.ToString(';'));
    return IProperties::SetProperty(ContainerProperty::TimeCode, text.ObjectPointer());
}

int CMovContainerReader::ImportMetadata() {
    int result = 0;
    RObject<CMpeg4Metadata> metadata(movie->GetMetadata());
    if (metadata != nullptr) {
        for (const CMovContainer::MetadataProperty* row = CMovContainer::MetadataProperties; row->key;
             row++) {
            int32_t type = -1;
            CByteArray* value = nullptr;
            if ((result = metadata->GetItem(row->key, &type, &value)) < 0) return result;
            RObject<CByteArray> held(value);
            if (held == nullptr) continue;
            if ((result = IProperties::SetProperty(row->key, held.ObjectPointer())) < 0) return result;
            Console::SystemLog(3, "CMovContainerReader::BeginIndex: 'meta' name '%s'\n", row->key);
        }
    }
    RObject<CMpeg4UserData> userData(movie->GetUserData());
    if (userData == nullptr) return 0;
    for (const CMovContainer::UserDataProperty* entry = CMovContainer::UserDataProperties; entry->key;
         entry++) {
        const CMovContainer::UserDataProperty& row = *entry;
        RObject<CMpeg4UserDataTextItem> item(userData->GetTextItem(row.type));
        if (item == nullptr) continue;
        for (int i = 0; i < item->GetLanguageCount(); i++) {
            uint16_t language = 0;
            CByteArray* text = nullptr;
            if ((result = item->GetLanguage(i, &language, &text)) < 0) return result;
            RObject<CByteArray> held(text);
            if (held == nullptr || held->length == 0) continue;
            if ((result = IProperties::SetProperty(row.key, held.ObjectPointer())) < 0) return result;
            const uint16_t iso = GetLanguageForCode(language);
            const char name[5] = {static_cast<char>(row.type >> 24), static_cast<char>(row.type >> 16),
                                  static_cast<char>(row.type >> 8), static_cast<char>(row.type), 0};
            Console::SystemLog(3, "CMovContainerReader::BeginIndex: 'udta' type '%s' language '%c%c%c'\n",
                               name, ((iso >> 10) & 0x1F) + 0x60, ((iso >> 5) & 0x1F) + 0x60,
                               (iso & 0x1F) + 0x60);
            break;
        }
    }
    return 0;
}

int CMovContainerReader::ReadVideoSample(int index, CVideoSample*& sample) {
    sample = nullptr;
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    int64_t time = 0;
    int result = videoReader->ReadSample(sample, time);
    if (result < 0 || sample == nullptr) return result;
    RObject<CVideoSample> held(sample);
    sample = nullptr;
    RObject<CMetadata> metadata(held->GetMetadata());
    if (metadata == nullptr) {
        metadata = new CMetadata();
        if ((result = held->SetMetadata(metadata)) < 0) return result;
    }
    if (timeCodeReader != nullptr) {
        CMovTimeCodeMetadata* element = nullptr;
        if ((result = timeCodeReader->ReadSample(time, element)) < 0) return result;
        RObject<CMovTimeCodeMetadata> timeCode(element);
        if (timeCode != nullptr && (result = metadata->AddElement(timeCode)) < 0) return result;
    }
    if (captionReader != nullptr) {
        CMetadataElement* element = nullptr;
        if ((result = captionReader->ReadSample(time, element)) < 0) return result;
        RObject<CMetadataElement> caption(element);
        if (caption != nullptr && (result = metadata->AddElement(caption)) < 0) return result;
    }
    sample = held.SafeAcquire();
    return 0;
}

int CMovContainerReader::ReadVideoMetadata(int index, uint32_t elementType,
                                           CContainerDataReference* reference, CMemoryDataReference*& out) {
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    if (reference == nullptr || !reference->IsType(CMpeg4ContainerDataReference::TypeId))
        return RESULT_TYPE_MISMATCH;
    CMpeg4MediaReader* reader = nullptr;
    if (elementType == CMovC608Metadata::TypeId || elementType == CMovCdpMetadata::TypeId) {
        reader = captionReader;
    } else if (elementType == CMovTimeCodeMetadata::TypeId) {
        reader = timeCodeReader;
    } else {
        return RESULT_NOT_SUPPORTED;
    }
    if (reader == nullptr) return RESULT_NULL_POINTER;
    CByteArray* bytes = nullptr;
    int result = reader->ReadData(reference, bytes);
    if (result < 0) return result;
    out = new CBufferDataReference(bytes);
    bytes->Release();
    return 0;
}

} // namespace Orvelle::Kiv
