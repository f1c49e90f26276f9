#include "Media/Mkv/CMkvTracks.h"

#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "CString.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CDecoderSpecificProperties.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Mkv/CMkvLeaves.h"
#include "Media/Mkv/CMkvWebMWriter.h"
#include "Media/Mkv/MkvIds.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"
#include "_Guid.h"

#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

namespace {

constexpr uint64_t kTrackEntrySlotIds[] = {0xD7, 0x83, 0x86, 0x63A2, 0x23E383, 0x22B59C, 0xE0, 0xE1};

CMkvUnsigned* NewUnsigned(uint64_t id, uint64_t value) {
    auto* leaf = new CMkvUnsigned(id);
    leaf->SetValue(value);
    return leaf;
}

void AddUnsigned(CMkvElement* parent, uint64_t id, uint64_t value) {
    RObject<CMkvUnsigned> leaf(NewUnsigned(id, value));
    parent->AddItem(leaf);
}

void AddString(CMkvElement* parent, uint64_t id, const char* text) {
    RObject<CMkvString> leaf(new CMkvString(id));
    leaf->SetValue(text);
    parent->AddItem(leaf);
}

void AddBinary(CMkvElement* parent, uint64_t id, CByteArray* bytes) {
    RObject<CMkvBinary> leaf(new CMkvBinary(id));
    leaf->SetValue(bytes);
    parent->AddItem(leaf);
}

// The stream's decoder configuration as bytes (one reference, the caller's), or null.
CByteArray* DecoderSpecificData(CMediaProperties* properties) {
    RObject<CDecoderSpecificProperties> specific(properties->GetExtension<CDecoderSpecificProperties>());
    if (specific == nullptr) return nullptr;
    CByteArray* bytes = nullptr;
    if (specific->GetDecoderSpecificInfo(bytes) >= 0 && bytes != nullptr) return bytes;
    ReleaseReference(bytes);
    // AAC keeps its AudioSpecificConfig as a parsed object.
    auto* audio = dynamic_cast<CMpeg4AudioProperties*>(specific.ObjectPointer());
    RObject<CMpeg4AudioSpecificConfig> config(audio != nullptr ? audio->GetAudioSpecificConfig() : nullptr);
    auto* data = dynamic_cast<CMpeg4AudioSpecificConfigData*>(config.ObjectPointer());
    if (data == nullptr || data->GetBytes().empty()) return nullptr;
    return new CByteArray(data->GetBytes().data(), static_cast<int>(data->GetBytes().size()));
}

// The HEVC record of this writer for an 'hvc1' stream's decoder configuration.
CByteArray* HevcCodecPrivate(CByteArray* source, CVideoProperties* properties) {
    RObject<CMpegHevcDecoderConfiguration> parsed(new CMpegHevcDecoderConfiguration());
    if (parsed->Read(source) < 0) {
        Console::SystemLog(1, "CMkvTrackEntry: the HEVC configuration could not be read; copied as it is.\n");
        return AddReference(source);
    }
    RObject<CMkvHevcDivXDecoderConfiguration> record(new CMkvHevcDivXDecoderConfiguration());
    record->SetAverageFrameRate(parsed->GetAverageFrameRate());
    record->SetChromaBitDepth(parsed->GetChromaBitDepth());
    record->SetChromaFormat(parsed->GetChromaFormat());
    record->SetContraints(parsed->GetContraints());
    record->SetLevel(parsed->GetLevel());
    record->SetLumaBitDepth(parsed->GetLumaBitDepth());
    record->SetMinimumSpatialSegmentation(parsed->GetMinimumSpatialSegmentation());
    record->SetNalUnitLengthSize(parsed->GetNalUnitLengthSize());
    record->SetParallelismType(parsed->GetParallelismType());
    record->SetProfile(parsed->GetProfile());
    record->SetProfileCompatibility(parsed->GetProfileCompatibility());
    record->SetProfileSpace(parsed->GetProfileSpace());
    record->SetTemporalIdNested(parsed->GetTemporalIdNested());
    record->SetTemporalLayerCount(parsed->GetTemporalLayerCount());
    record->SetTier(parsed->GetTier());
    if (properties->GetFieldOrder() == 1) record->SetProgressive(true);
    record->SetNonPackedConstraint(true);
    record->SetFrameOnlyConstraint(true);
    for (int i = 0; i < parsed->GetPictureParameterSetCount(); ++i) {
        CByteArray* unit = nullptr;
        if (parsed->GetPictureParameterSet(i, unit) >= 0) record->AddPps(unit);
        ReleaseReference(unit);
    }
    for (int i = 0; i < parsed->GetSupplementalEnhancementInformationCount(); ++i) {
        CByteArray* unit = nullptr;
        if (parsed->GetSupplementalEnhancementInformation(i, unit) >= 0) record->AddSei(unit);
        ReleaseReference(unit);
    }
    for (int i = 0; i < parsed->GetSequenceParameterSetCount(); ++i) {
        CByteArray* unit = nullptr;
        if (parsed->GetSequenceParameterSet(i, unit) >= 0) record->AddSps(unit);
        ReleaseReference(unit);
    }
    for (int i = 0; i < parsed->GetVideoParameterSetCount(); ++i) {
        CByteArray* unit = nullptr;
        if (parsed->GetVideoParameterSet(i, unit) >= 0) record->AddVps(unit);
        ReleaseReference(unit);
    }
    CByteArray* bytes = nullptr;
    if (record->Write(bytes) < 0) {
        ReleaseReference(bytes);
        return nullptr;
    }
    return bytes;
}

// Adds CodecPrivate when the stream has a decoder configuration.
void AddCodecPrivate(CMkvTrackEntry* entry, CMediaProperties* properties, bool video, const char* codecId) {
    RObject<CByteArray> data(DecoderSpecificData(properties));
    if (data == nullptr) {
        // These decoders cannot start without their configuration.
        for (const char* needy : {"V_MPEG4/ISO/AVC", "V_MPEGH/ISO/HEVC", "A_AAC", "A_VORBIS", "V_THEORA"})
            if (std::strcmp(codecId, needy) == 0)
                Console::SystemLog(1, "CMkvTrackEntry: the %s track has no decoder configuration.\n",
                                   codecId);
        return;
    }
    if (video && properties->GetFormat() == FourCharCode("hvc1")) {
        RObject<CByteArray> record(HevcCodecPrivate(data, static_cast<CVideoProperties*>(properties)));
        if (record != nullptr) AddBinary(entry, 0x63A2, record);
        return;
    }
    AddBinary(entry, 0x63A2, data);
}

void AddLanguage(CMkvTrackEntry* entry, CMediaProperties* properties) {
    char code[4] = {};
    if (properties->GetLanguage(code[0], code[1], code[2]) < 0 || code[0] == 0) std::strcpy(code, "und");
    AddString(entry, 0x22B59C, code);
}

// TrackNumber, TrackUID, TrackType, FlagLacing and MinCache: what every entry starts with.
void AddCommon(CMkvTrackEntry* entry, int trackNumber, uint64_t type) {
    AddUnsigned(entry, 0xD7, static_cast<uint64_t>(trackNumber));
    AddUnsigned(entry, 0x73C5, createMkvGuid());
    AddUnsigned(entry, 0x83, type);
    AddUnsigned(entry, 0x9C, 0);
    AddUnsigned(entry, 0x6DE7, 1);
}

} // namespace

// --- tracks ---

CMkvTracks::CMkvTracks() : CMkvElement(0x1654AE6B), entries(new CList<CMkvObject>()) {}

CMkvTracks::CMkvTracks(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvElement(header, length, position), entries(new CList<CMkvObject>()) {}

CMkvTracks::~CMkvTracks() {
    entries->Release();
}

void CMkvTracks::AddItem(CMkvObject* child) {
    if (child != nullptr && child->GetObjectType() == MkvId::TrackEntry) entries->Add(child);
    CMkvElement::AddItem(child);
}

CMkvTracks* CMkvTracks::Create(CMkvWriterProperties* properties) {
    auto* tracks = new CMkvTracks();
    const int videos = properties->GetVideoCount();
    const int audios = properties->GetAudioCount();
    for (int i = 0; i < properties->GetTrackCount(); ++i) {
        RObject<CMediaProperties> track(properties->GetTrack(i));
        RObject<CMkvTrackEntry> entry;
        if (i < videos)
            entry = CMkvTrackEntry::CreateVideoTrackEntry(
                static_cast<CVideoProperties*>(track.ObjectPointer()), i + 1);
        else if (i < videos + audios)
            entry = CMkvTrackEntry::CreateAudioTrackEntry(
                static_cast<CAudioProperties*>(track.ObjectPointer()), i + 1);
        else
            entry = CMkvTrackEntry::CreateSubtitleTrackEntry(
                static_cast<CSubtitleProperties*>(track.ObjectPointer()), i + 1);
        if (entry != nullptr) tracks->AddItem(entry);
    }
    tracks->UpdateLength();
    return tracks;
}

// --- track entry ---

CMkvTrackEntry::CMkvTrackEntry() : CMkvElement(MkvId::TrackEntry) {}

CMkvTrackEntry::CMkvTrackEntry(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvElement(header, length, position) {
    auto* language = new CMkvString(0x22B59C);
    language->SetValue("eng");
    remembered[Language] = language;
}

CMkvTrackEntry::~CMkvTrackEntry() {
    for (CMkvObject*& slot : remembered)
        ReleaseReference(slot);
}

void CMkvTrackEntry::AddItem(CMkvObject* child) {
    if (child != nullptr) {
        for (int i = 0; i < Slots; ++i)
            if (child->GetObjectType() == kTrackEntrySlotIds[i]) Remember(remembered[i], child);
    }
    CMkvElement::AddItem(child);
}

CMkvUnsigned* CMkvTrackEntry::GetTrackNumber() const {
    return AddReference(dynamic_cast<CMkvUnsigned*>(remembered[TrackNumber]));
}
CMkvUnsigned* CMkvTrackEntry::GetTrackType() const {
    return AddReference(dynamic_cast<CMkvUnsigned*>(remembered[TrackType]));
}
CMkvString* CMkvTrackEntry::GetCodecId() const {
    return AddReference(dynamic_cast<CMkvString*>(remembered[CodecId]));
}
CMkvBinary* CMkvTrackEntry::GetCodecPrivate() const {
    return AddReference(dynamic_cast<CMkvBinary*>(remembered[CodecPrivate]));
}
CMkvUnsigned* CMkvTrackEntry::GetDefaultDuration() const {
    return AddReference(dynamic_cast<CMkvUnsigned*>(remembered[DefaultDuration]));
}
CMkvString* CMkvTrackEntry::GetLanguage() const {
    return AddReference(dynamic_cast<CMkvString*>(remembered[Language]));
}
CMkvElement* CMkvTrackEntry::GetVideo() const {
    return AddReference(dynamic_cast<CMkvElement*>(remembered[Video]));
}
CMkvElement* CMkvTrackEntry::GetAudio() const {
    return AddReference(dynamic_cast<CMkvElement*>(remembered[Audio]));
}

CMkvTrackEntry* CMkvTrackEntry::CreateVideoTrackEntry(CVideoProperties* properties, int trackNumber) {
    auto* entry = new CMkvTrackEntry();
    AddCommon(entry, trackNumber, 1);
    RObject<CString> codecId(CMkvHelper::ConvertFourToMkvCodecId(properties->GetFormat()));
    AddString(entry, 0x86, codecId->GetChars());
    AddCodecPrivate(entry, properties, true, codecId->GetChars());
    const int64_t scale = properties->GetTimeScale();
    // Without a time scale there is no frame duration to give.
    if (scale > 0 && properties->GetFrameDuration() > 0)
        AddUnsigned(entry, 0x23E383,
                    static_cast<uint64_t>(properties->GetFrameDuration() * 1000000000LL / scale));
    AddLanguage(entry, properties);
    RObject<CMkvVideo> video(CMkvVideo::Create(properties));
    entry->AddItem(video);
    entry->UpdateLength();
    return entry;
}

CMkvTrackEntry* CMkvTrackEntry::CreateAudioTrackEntry(CAudioProperties* properties, int trackNumber) {
    auto* entry = new CMkvTrackEntry();
    AddCommon(entry, trackNumber, 2);
    const int64_t frameDuration = CMkvHelper::GetAudioDefaultDuration(properties);
    if (frameDuration != 0) AddUnsigned(entry, 0x23E383, static_cast<uint64_t>(frameDuration));
    RObject<CString> codecId(CMkvHelper::ConvertFourToMkvCodecId(properties->GetFormat()));
    AddString(entry, 0x86, codecId->GetChars());
    AddCodecPrivate(entry, properties, false, codecId->GetChars());
    AddLanguage(entry, properties);
    RObject<CMkvAudio> audio(CMkvAudio::Create(properties));
    entry->AddItem(audio);
    entry->UpdateLength();
    return entry;
}

CMkvTrackEntry* CMkvTrackEntry::CreateSubtitleTrackEntry(CSubtitleProperties* properties, int trackNumber) {
    auto* entry = new CMkvTrackEntry();
    AddCommon(entry, trackNumber, 0x11);
    RObject<CString> codecId(CMkvHelper::ConvertFourToMkvCodecId(properties->GetFormat()));
    AddString(entry, 0x86, codecId->GetChars());
    AddUnsigned(entry, 0x88, 0);
    AddCodecPrivate(entry, properties, false, codecId->GetChars());
    AddLanguage(entry, properties);
    entry->UpdateLength();
    return entry;
}

// --- video and audio settings ---

CMkvVideo::CMkvVideo() : CMkvElement(0xE0) {}

CMkvVideo::CMkvVideo(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvElement(header, length, position) {}

CMkvVideo::~CMkvVideo() {
    ReleaseReference(width);
    ReleaseReference(height);
}

void CMkvVideo::AddItem(CMkvObject* child) {
    if (child != nullptr && child->GetObjectType() == 0xB0) Remember(width, child);
    if (child != nullptr && child->GetObjectType() == 0xBA) Remember(height, child);
    CMkvElement::AddItem(child);
}

CMkvUnsigned* CMkvVideo::GetPixelWidth() const {
    return AddReference(dynamic_cast<CMkvUnsigned*>(width));
}

CMkvUnsigned* CMkvVideo::GetPixelHeight() const {
    return AddReference(dynamic_cast<CMkvUnsigned*>(height));
}

CMkvVideo* CMkvVideo::Create(CVideoProperties* properties) {
    auto* video = new CMkvVideo();
    const auto w = static_cast<uint64_t>(static_cast<uint32_t>(properties->GetWidth()));
    const auto h = static_cast<uint64_t>(static_cast<uint32_t>(properties->GetHeight()));
    AddUnsigned(video, 0xB0, w);
    AddUnsigned(video, 0xBA, h);
    AddUnsigned(video, 0x54B0, w);
    AddUnsigned(video, 0x54BA, h);
    video->UpdateLength();
    return video;
}

CMkvAudio::CMkvAudio() : CMkvElement(0xE1) {}

CMkvAudio::CMkvAudio(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position)
    : CMkvElement(header, length, position) {}

CMkvAudio::~CMkvAudio() {
    ReleaseReference(frequency);
    ReleaseReference(channels);
}

void CMkvAudio::AddItem(CMkvObject* child) {
    if (child != nullptr && child->GetObjectType() == 0xB5) Remember(frequency, child);
    if (child != nullptr && child->GetObjectType() == 0x9F) Remember(channels, child);
    CMkvElement::AddItem(child);
}

CMkvFloat* CMkvAudio::GetSamplingFrequency() const {
    return AddReference(dynamic_cast<CMkvFloat*>(frequency));
}

CMkvUnsigned* CMkvAudio::GetChannels() const {
    return AddReference(dynamic_cast<CMkvUnsigned*>(channels));
}

CMkvAudio* CMkvAudio::Create(CAudioProperties* properties) {
    auto* audio = new CMkvAudio();
    RObject<CMkvFloat> rate(new CMkvFloat(0xB5, 4));
    rate->SetValue(static_cast<float>(properties->GetSampleRate()));
    audio->AddItem(rate);
    AddUnsigned(audio, 0x9F, static_cast<uint64_t>(static_cast<uint32_t>(properties->GetChannels())));
    audio->UpdateLength();
    return audio;
}

// --- helpers ---

CString* CMkvHelper::ConvertFourToMkvCodecId(unsigned format) {
    struct Entry {
        uint32_t format;
        const char* codecId;
    };
    static constexpr Entry kCodecIds[] = {
        {FourCharCode(".mp3"), "A_MPEG/L3"},
        {FourCharCode("MSVC"), "V_MS/VFW/FOURCC"},
        {FourCharCode("VP80"), "V_VP8"},
        {FourCharCode("ac-3"), "A_AC3"},
        {FourCharCode("ass "), "S_TEXT/ASS"},
        {FourCharCode("avc1"), "V_MPEG4/ISO/AVC"},
        {FourCharCode("h264"), "V_MPEG4/ISO/AVC"},
        {FourCharCode("h265"), "V_MPEGH/ISO/HEVC"},
        {FourCharCode("hvc1"), "V_MPEGH/ISO/HEVC"},
        {FourCharCode("mp4a"), "A_AAC"},
        {FourCharCode("theo"), "V_THEORA"},
        {FourCharCode("utf8"), "S_TEXT/UTF8"},
        {FourCharCode("vorb"), "A_VORBIS"},
    };
    for (const Entry& entry : kCodecIds)
        if (entry.format == format) return new CString(entry.codecId);
    Console::SystemLog(1, "CMkvHelper::ConvertFourToMkvCodecId(CString* codec) - Unknown Codec. \n");
    return new CString("Unknown");
}

int64_t CMkvHelper::GetAudioDefaultDuration(CAudioProperties* properties) {
    const unsigned format = properties->GetFormat();
    if (format == FourCharCode("mp4a")) {
        const int64_t rate = properties->GetSampleRate();
        // No rate, no frame duration.
        return rate > 0 ? 1024000000000LL / rate : 0;
    }
    if (format == FourCharCode("ac-3")) return 32000000;
    if (format == FourCharCode("vorb")) return 0;
    Console::SystemLog(1,
                       "CMkvHelper::GetAudioDefaultDuration(CAudioProperties* ap) - Unknown Duration.\nAbove "
                       "error might be OK if Audio format is Vorbis or similar. \n");
    return 0;
}

uint64_t createMkvGuid() {
    const _Guid guid = _Guid::NewGuid();
    unsigned char bytes[16];
    guid.ToByteArray(bytes);
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// --- HEVC record ---

CMkvHevcDivXDecoderConfiguration::CMkvHevcDivXDecoderConfiguration() {
    for (CList<CByteArray>*& list : units)
        list = new CList<CByteArray>();
}

CMkvHevcDivXDecoderConfiguration::~CMkvHevcDivXDecoderConfiguration() {
    for (CList<CByteArray>* list : units)
        list->Release();
}

int CMkvHevcDivXDecoderConfiguration::SetProfileSpace(int value) {
    if (value < 0 || value > 3) return RESULT_ARGUMENT_OUT_OF_RANGE;
    profileByte = static_cast<uint8_t>((profileByte & 0x3F) | (value << 6));
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetTier(bool value) {
    profileByte = static_cast<uint8_t>((profileByte & ~0x20) | (value ? 0x20 : 0));
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetProfile(int value) {
    if (value < 0 || value > 31) return RESULT_ARGUMENT_OUT_OF_RANGE;
    profileByte = static_cast<uint8_t>((profileByte & 0xE0) | value);
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetProfileCompatibility(uint32_t value) {
    compatibility = value;
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetContraints(uint16_t value) {
    constraints = value;
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetProgressive(bool value) {
    constraints = static_cast<uint16_t>((constraints & ~0x8000) | (value ? 0x8000 : 0));
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetNonPackedConstraint(bool value) {
    constraints = static_cast<uint16_t>((constraints & ~0x2000) | (value ? 0x2000 : 0));
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetFrameOnlyConstraint(bool value) {
    constraints = static_cast<uint16_t>((constraints & ~0x1000) | (value ? 0x1000 : 0));
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetLevel(uint8_t value) {
    level = value;
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetMinimumSpatialSegmentation(uint16_t value) {
    segmentation = value;
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetParallelismType(int value) {
    if (value < 0 || value > 3) return RESULT_ARGUMENT_OUT_OF_RANGE;
    parallelism = static_cast<uint8_t>(value);
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetChromaFormat(int value) {
    if (value < 0 || value > 3) return RESULT_ARGUMENT_OUT_OF_RANGE;
    chromaFormat = static_cast<uint8_t>(value);
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetLumaBitDepth(int value) {
    if (value < 8 || value > 15) return RESULT_ARGUMENT_OUT_OF_RANGE;
    lumaDepth = static_cast<uint8_t>(value - 8);
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetChromaBitDepth(int value) {
    if (value < 8 || value > 15) return RESULT_ARGUMENT_OUT_OF_RANGE;
    chromaDepth = static_cast<uint8_t>(value - 8);
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetAverageFrameRate(uint16_t value) {
    frameRate = value;
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetTemporalLayerCount(int value) {
    if (value < 0 || value > 7) return RESULT_ARGUMENT_OUT_OF_RANGE;
    layering = static_cast<uint8_t>((layering & ~0x38) | (value << 3));
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetTemporalIdNested(bool value) {
    layering = static_cast<uint8_t>((layering & ~0x04) | (value ? 0x04 : 0));
    return 0;
}
int CMkvHevcDivXDecoderConfiguration::SetNalUnitLengthSize(int value) {
    if (value < 1 || value > 4) return RESULT_ARGUMENT_OUT_OF_RANGE;
    layering = static_cast<uint8_t>((layering & ~0x03) | (value - 1));
    return 0;
}

int CMkvHevcDivXDecoderConfiguration::AddVps(CByteArray* unit) {
    return units[0]->Add(unit);
}
int CMkvHevcDivXDecoderConfiguration::AddSps(CByteArray* unit) {
    return units[1]->Add(unit);
}
int CMkvHevcDivXDecoderConfiguration::AddPps(CByteArray* unit) {
    return units[2]->Add(unit);
}
int CMkvHevcDivXDecoderConfiguration::AddSei(CByteArray* unit) {
    return units[3]->Add(unit);
}

int CMkvHevcDivXDecoderConfiguration::GetLength() const {
    int total = 23;
    for (CList<CByteArray>* list : units) {
        if (list->GetCount() == 0) continue;
        total += 3;
        for (int i = 0; i < list->GetCount(); ++i) {
            RObject<CByteArray> unit(list->Get(i));
            total += 2 + (unit != nullptr ? unit->length : 0);
        }
    }
    return total;
}

int CMkvHevcDivXDecoderConfiguration::Write(CStream* stream) const {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<size_t>(GetLength()));
    auto put = [&bytes](uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    put(0, 1);
    put(profileByte, 1);
    put(compatibility, 4);
    put(constraints, 2);
    put(0, 4);
    put(level, 1);
    put(segmentation | 0xF000u, 2);
    put(parallelism | 0xFCu, 1);
    put(chromaFormat | 0xFCu, 1);
    put(lumaDepth | 0xF8u, 1);
    put(chromaDepth | 0xF8u, 1);
    put(frameRate, 2);
    put(layering, 1);
    int lists = 0;
    for (CList<CByteArray>* list : units)
        lists += list->GetCount() > 0 ? 1 : 0;
    put(static_cast<uint64_t>(lists), 1);
    static constexpr unsigned char kTypes[] = {32, 33, 34, 39};
    for (int k = 0; k < 4; ++k) {
        if (units[k]->GetCount() == 0) continue;
        put(kTypes[k], 1);
        put(static_cast<uint64_t>(units[k]->GetCount()) & 0xFFFF, 2);
        for (int i = 0; i < units[k]->GetCount(); ++i) {
            RObject<CByteArray> unit(units[k]->Get(i));
            const int length = unit != nullptr ? unit->length : 0;
            put(static_cast<uint64_t>(length) & 0xFFFF, 2);
            for (int b = 0; b < length; ++b)
                bytes.push_back(unit->GetData(b));
        }
    }
    return stream->Write(bytes.data(), static_cast<int>(bytes.size()));
}

int CMkvHevcDivXDecoderConfiguration::Write(CByteArray*& out) const {
    RObject<CByteArray> bytes(new CByteArray(GetLength()));
    RObject<CMemoryStream> stream(new CMemoryStream(bytes));
    const int result = Write(stream);
    if (result < 0) return result;
    out = bytes.SafeAcquire();
    return 0;
}

} // namespace Orvelle::Kiv
