#pragma once

#include "Media/Mpeg4/CMpeg4Box.h"
#include "ObjectReferences.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CByteArray;
class CMpeg4AppleTrackApertureMode;
class CMpeg4AppleTrackLoadSettings;
class CMpeg4DataInformation;
class CMpeg4DataReference;
class CMpeg4HandlerReference;
class CMpeg4Media;
class CMpeg4Metadata;
class CMpeg4Movie;
class CMpeg4SampleDescription;
class CMpeg4SampleTable;
class CMpeg4Track;
class CMpeg4UserData;
class CString;

inline constexpr int MAX_MPEG4_TRACKS = 48;
inline constexpr int MAX_MPEG4_TRACK_REFERENCE_TYPES = 16;
inline constexpr int MAX_MPEG4_TRACK_IDENTIFIERS = 15;

// 'mvhd'.
class CMpeg4MovieHeader : public CMpeg4FullBox {
public:
    explicit CMpeg4MovieHeader(uint32_t timeScale);
    CMpeg4MovieHeader(int64_t position, uint32_t size);

    // Sets version 1 exactly when the duration needs 64 bits.
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    uint32_t GetTimeScale() const { return timeScale; }
    void SetTimeScale(uint32_t value) { timeScale = value; }
    uint64_t GetDuration() const { return duration; }
    void SetDuration(uint64_t value) { duration = value; }
    uint32_t GetNextTrackId() const { return nextTrackId; }
    void SetNextTrackId(uint32_t value) { nextTrackId = value; }
    uint64_t GetCreationTime() const { return creationTime; }

private:
    uint64_t creationTime;
    uint64_t modificationTime;
    uint32_t timeScale;
    uint64_t duration = 0;
    uint32_t rate = 0x10000;
    uint16_t volume = 0x100;
    uint32_t nextTrackId = 1;
};

// 'tkhd'.
class CMpeg4TrackHeader : public CMpeg4FullBox {
public:
    explicit CMpeg4TrackHeader(uint32_t trackId);
    CMpeg4TrackHeader(int64_t position, uint32_t size);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    uint32_t GetTrackId() const { return trackId; }
    uint64_t GetDuration() const { return duration; }
    void SetDuration(uint64_t value) { duration = value; }
    int32_t* GetMatrix() { return matrix; }
    void SetWidth(uint32_t pixels) { width = pixels << 16; }
    void SetHeight(uint32_t pixels) { height = pixels << 16; }
    uint32_t GetWidth() const { return width; }
    uint32_t GetHeight() const { return height; }
    void SetVolume(int16_t value) { volume = value; }
    void SetLayer(int16_t value) { layer = value; }
    // Accumulates the media duration and derives the header duration from it.
    void AddMediaSamples(uint32_t count, uint32_t sampleDuration, uint32_t movieTimeScale,
                         uint32_t mediaTimeScale);
    int64_t GetMediaDuration() const { return mediaDuration; }

private:
    uint64_t creationTime;
    uint64_t modificationTime;
    uint32_t trackId = 0;
    uint64_t duration = 0;
    int16_t layer = 0;
    int16_t alternateGroup = 0;
    int16_t volume = 0;
    int32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    uint32_t width = 0;
    uint32_t height = 0;
    int64_t mediaDuration = 0;
};

// 'mdhd'.
class CMpeg4MediaHeader : public CMpeg4FullBox {
public:
    explicit CMpeg4MediaHeader(uint32_t timeScale);
    CMpeg4MediaHeader(int64_t position, uint32_t size);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    uint32_t GetTimeScale() const { return timeScale; }
    uint64_t GetDuration() const { return duration; }
    void SetDuration(uint64_t value) { duration = value; }
    uint16_t GetLanguage() const { return language; }
    void SetLanguage(uint16_t value) { language = value; }

private:
    uint64_t creationTime = 0;
    uint64_t modificationTime = 0;
    uint32_t timeScale;
    uint64_t duration = 0;
    uint16_t language = 0;
};

// 'vmhd'.
class CMpeg4VideoMediaHeader : public CMpeg4FullBox {
public:
    CMpeg4VideoMediaHeader();
    CMpeg4VideoMediaHeader(int64_t position, uint32_t size);
    uint32_t GetSize() override { return CMpeg4FullBox::GetSize() + 8; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    uint16_t fields[4] = {};
};

// 'smhd'.
class CMpeg4SoundMediaHeader : public CMpeg4FullBox {
public:
    CMpeg4SoundMediaHeader();
    CMpeg4SoundMediaHeader(int64_t position, uint32_t size);
    uint32_t GetSize() override { return CMpeg4FullBox::GetSize() + 4; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
};

// 'nmhd': read, never made.
class CMpeg4NullMediaHeader : public CMpeg4FullBox {
public:
    CMpeg4NullMediaHeader(int64_t position, uint32_t size);
};

// 'gmin'.
class CMpeg4GenericMediaInfo : public CMpeg4FullBox {
public:
    CMpeg4GenericMediaInfo();
    CMpeg4GenericMediaInfo(int64_t position, uint32_t size);
    uint32_t GetSize() override { return CMpeg4FullBox::GetSize() + 12; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    void SetGraphicsMode(uint16_t mode, uint16_t red, uint16_t green, uint16_t blue);

private:
    uint16_t fields[4] = {};
};

// 'tcmi': how a time-code track is shown.
class CMpeg4TimeCodeMediaInfo : public CMpeg4FullBox {
public:
    CMpeg4TimeCodeMediaInfo();
    CMpeg4TimeCodeMediaInfo(int64_t position, uint32_t size);
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    void SetTextSize(uint16_t value) { textSize = value; }
    void SetTextFace(uint16_t value) { textFace = value; }
    void SetTextColor(uint16_t red, uint16_t green, uint16_t blue);
    void SetBackColor(uint16_t red, uint16_t green, uint16_t blue);
    const std::vector<unsigned char>& GetFontName() const { return fontName; }

private:
    uint16_t textFont = 0;
    uint16_t textFace = 0;
    uint16_t textSize = 12;
    uint16_t textColor[3] = {};
    uint16_t backColor[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    std::vector<unsigned char> fontName;
};

// 'tmcd' inside 'gmhd'.
class CMpeg4TimeCode : public CMpeg4Box {
public:
    CMpeg4TimeCode();
    CMpeg4TimeCode(int64_t position, uint32_t size);
    ~CMpeg4TimeCode() override;
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    // With a reference added, or null.
    CMpeg4TimeCodeMediaInfo* GetTimeCodeMediaInfo() const { return AddReference(info); }

private:
    CMpeg4TimeCodeMediaInfo* info = nullptr;
};

// 'gmhd'.
class CMpeg4GenericMediaHeader : public CMpeg4Box {
public:
    CMpeg4GenericMediaHeader();
    CMpeg4GenericMediaHeader(int64_t position, uint32_t size);
    ~CMpeg4GenericMediaHeader() override;
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    // Borrowed.
    CMpeg4GenericMediaInfo* GetInfo() const { return info; }
    CMpeg4TimeCode* GetTimeCode() const { return timeCode; }
    // Holds a reference.
    void SetTimeCode(CMpeg4TimeCode* value);

private:
    CMpeg4GenericMediaInfo* info = nullptr;
    CMpeg4TimeCode* timeCode = nullptr;
};

// 'elst'.
class CMpeg4EditList : public CMpeg4FullBox {
public:
    struct Entry {
        uint64_t segmentDuration;
        int64_t mediaTime;
        uint32_t mediaRate;
    };

    CMpeg4EditList();
    CMpeg4EditList(int64_t position, uint32_t size);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int GetEditCount() const { return static_cast<int>(entries.size()); }
    // RESULT_ARGUMENT_OUT_OF_RANGE past the count.
    int GetEdit(int index, int64_t* segmentDuration, int64_t* mediaTime) const;
    int AddMediaSamples(int64_t mediaTime, uint32_t count, uint32_t duration, bool newEdit,
                        uint32_t movieTimeScale, uint32_t mediaTimeScale);
    void SetMovieTimeScale(uint32_t timeScale, uint32_t oldTimeScale);
    uint64_t GetDuration() const;
    // Cuts the list at d movie ticks.
    void SetDuration(uint64_t d);
    // Moves every edit that maps media by a media ticks.
    void ShiftMediaTimes(int64_t amount);
    std::vector<Entry>& Entries() { return entries; }

private:
    std::vector<Entry> entries;
    // Of the last entry while recording.
    int64_t lastMediaDuration = 0;
};

// 'edts'.
class CMpeg4Edits : public CMpeg4Box {
public:
    CMpeg4Edits();
    CMpeg4Edits(int64_t position, uint32_t size);
    ~CMpeg4Edits() override;
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    // Borrowed.
    CMpeg4EditList* GetEditList() const { return list; }
    void SetDuration(uint64_t d);

private:
    CMpeg4EditList* list = nullptr;
};

// A reference type inside 'tref': up to 15 track ids.
class CMpeg4TrackReferenceType : public CMpeg4Box {
public:
    CMpeg4TrackReferenceType(int64_t position, uint32_t size, uint32_t type);
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    const std::vector<uint32_t>& GetTrackIds() const { return ids; }

private:
    std::vector<uint32_t> ids;
};

// 'tref'.
class CMpeg4TrackReference : public CMpeg4Box {
public:
    CMpeg4TrackReference(int64_t position, uint32_t size);
    ~CMpeg4TrackReference() override;
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    int GetTypeCount() const { return static_cast<int>(types.size()); }
    // Borrowed.
    CMpeg4TrackReferenceType* GetType(int index) const { return types[static_cast<size_t>(index)]; }

private:
    std::vector<CMpeg4TrackReferenceType*> types;
};

// 'mehd'.
class CMpeg4MovieExtendsHeader : public CMpeg4FullBox {
public:
    CMpeg4MovieExtendsHeader(int64_t position, uint32_t size);
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    uint64_t GetFragmentDuration() const { return duration; }

private:
    uint64_t duration = 0;
};

// 'trex'.
class CMpeg4TrackExtends : public CMpeg4FullBox {
public:
    CMpeg4TrackExtends(int64_t position, uint32_t size);
    uint32_t GetSize() override { return CMpeg4FullBox::GetSize() + 20; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    uint32_t GetTrackId() const { return words[0]; }

private:
    uint32_t words[5] = {};
};

// 'mvex'.
class CMpeg4MovieExtends : public CMpeg4Box {
public:
    CMpeg4MovieExtends(int64_t position, uint32_t size);
    ~CMpeg4MovieExtends() override;
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    int GetTrackExtendsCount() const { return static_cast<int>(extends.size()); }
    // Borrowed; null without one.
    CMpeg4MovieExtendsHeader* GetHeader() const { return header; }

private:
    CMpeg4MovieExtendsHeader* header = nullptr;
    std::vector<CMpeg4TrackExtends*> extends;
};

// 'dcom'.
class CMpeg4DataCompression : public CMpeg4FullBox {
public:
    CMpeg4DataCompression();
    CMpeg4DataCompression(int64_t position, uint32_t size);
    uint32_t GetSize() override { return CMpeg4Box::GetSize() + 4; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    uint32_t GetCode() const { return code; }
    void SetCode(uint32_t value) { code = value; }

private:
    uint32_t code = 0;
};

// 'cmvd'.
class CMpeg4CompressedMovieData : public CMpeg4FullBox {
public:
    CMpeg4CompressedMovieData();
    CMpeg4CompressedMovieData(int64_t position, uint32_t size);
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    // Copies the bytes.
    void SetCompressedData(const unsigned char* bytes, int count, uint32_t uncompressedSize);
    uint32_t GetUncompressedSize() const { return uncompressedSize; }
    const std::vector<unsigned char>& GetData() const { return data; }

private:
    uint32_t uncompressedSize = 0;
    std::vector<unsigned char> data;
};

// 'cmov': a movie box compressed with zlib.
class CMpeg4CompressedMovie : public CMpeg4Box {
public:
    CMpeg4CompressedMovie();
    CMpeg4CompressedMovie(int64_t position, uint32_t size);
    ~CMpeg4CompressedMovie() override;
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int Compress(uint32_t code, CMpeg4Movie* movie);
    // A new movie read from the inflated bytes.
    int Decompress(CMpeg4Movie** out);

private:
    CMpeg4DataCompression* compression = nullptr;
    CMpeg4CompressedMovieData* data = nullptr;
};

// 'minf'.
class CMpeg4MediaInformation : public CMpeg4Box {
public:
    CMpeg4MediaInformation(CMpeg4Media* media, uint32_t handlerType);
    CMpeg4MediaInformation(CMpeg4Media* media, int64_t position, uint32_t size);
    ~CMpeg4MediaInformation() override;
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // Borrowed.
    CMpeg4Box* GetMediaHeader() const { return mediaHeader; }
    CMpeg4HandlerReference* GetHandler() const { return handler; }
    CMpeg4DataInformation* GetDataInformation() const { return dataInformation; }
    CMpeg4SampleTable* GetSampleTable() const { return sampleTable; }

private:
    CMpeg4Media* media;
    CMpeg4Box* mediaHeader = nullptr;
    CMpeg4HandlerReference* handler = nullptr;
    CMpeg4DataInformation* dataInformation = nullptr;
    CMpeg4SampleTable* sampleTable = nullptr;
};

// 'mdia'.
class CMpeg4Media : public CMpeg4Box {
public:
    CMpeg4Media(CMpeg4Track* track, uint32_t handlerType, uint32_t timeScale);
    CMpeg4Media(CMpeg4Track* track, int64_t position, uint32_t size);
    ~CMpeg4Media() override;
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    CMpeg4Track* GetTrack() const { return track; }
    uint32_t GetTimeScale() const;
    uint64_t GetDuration() const;
    void SetDuration(int64_t d);
    uint16_t GetLanguage() const;
    void SetLanguage(uint16_t value);
    // The handler type of 'hdlr', else of the data handler in 'minf', else 0.
    uint32_t GetMediaType() const;
    uint32_t GetHandlerType() const { return GetMediaType(); }
    // Borrowed.
    CMpeg4MediaHeader* GetHeader() const { return header; }
    CMpeg4HandlerReference* GetHandler() const { return handler; }
    CMpeg4MediaInformation* GetInformation() const { return information; }
    CMpeg4SampleTable* GetSampleTable() const;

    CMpeg4DataReference* GetDataReference(int index) const;
    int AddDataReference(CMpeg4DataReference* reference);

    int64_t GetSampleCount() const;
    int GetSampleDescriptionCount() const;
    CMpeg4SampleDescription* GetSampleDescription(int index) const;
    // The 0-based slot of a 1-based sample description index as a file gives it: -1 (none) for 0
    // and for an index beyond the slots an int can name.
    static int DescriptionSlot(uint32_t index) {
        return index == 0 || index > 0x7FFFFFFFu ? -1 : static_cast<int>(index - 1);
    }
    uint32_t GetSampleDuration() const;
    uint32_t GetSampleDuration(int64_t n) const;
    int32_t GetSampleDisplayOffset(int64_t n) const;
    bool GetSyncSample(int64_t n) const;
    uint8_t GetSampleDependencyFlags(int64_t n) const;
    int64_t GetSampleOffset(int64_t n) const;
    uint32_t GetSampleSize(int64_t n) const;
    int64_t GetSampleTime(int64_t n) const;
    int64_t GetSampleCompositionTime(int64_t n) const;
    int64_t GetSampleForTime(int64_t t) const;
    int64_t GetSampleForDisplayTime(int64_t t) const;
    uint32_t GetSampleDescriptionIndex(int64_t n) const;
    int64_t GetNextDiscontiguousSample(int64_t n) const;
    int64_t GetSampleRunEnd(int64_t n) const;
    uint32_t GetAverageBitRate() const;
    uint32_t GetMaximumBitRate() const;
    int AddSampleDescription(CMpeg4SampleDescription* description);
    int AddSampleDependencyTable();
    int32_t AdjustCompositionOffsets();
    int AddSampleReferences(uint32_t count, uint64_t offset, uint32_t size, uint32_t duration,
                            int32_t compositionOffset, uint8_t flags, uint32_t descriptionIndex);

    // The 'gmin' of a 'gmhd', or null (borrowed).
    CMpeg4GenericMediaInfo* GetGenericMediaInfo() const;
    // The 'tmcd' of a time-code media, or null (borrowed).
    CMpeg4TimeCode* GetTimeCode() const;
    // RESULT_NOT_SUPPORTED for a media that is not time code.
    int SetTimeCode(CMpeg4TimeCode* timeCode);

private:
    CMpeg4Track* track;
    CMpeg4MediaHeader* header = nullptr;
    CMpeg4HandlerReference* handler = nullptr;
    CMpeg4MediaInformation* information = nullptr;
};

// 'trak'.
class CMpeg4Track : public CMpeg4Box {
public:
    CMpeg4Track(CMpeg4Movie* movie, uint32_t trackId);
    CMpeg4Track(CMpeg4Movie* movie, int64_t position, uint32_t size);
    ~CMpeg4Track() override;
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    CMpeg4Movie* GetMovie() const { return movie; }
    // Borrowed.
    CMpeg4TrackHeader* GetHeader() const { return header; }
    CMpeg4TrackReference* GetTrackReference() const { return reference; }
    CMpeg4Edits* GetEdits() const { return edits; }
    bool GetEnabled() const;
    void SetEnabled(bool value);
    int32_t* GetMatrix();
    void SetWidth(uint32_t pixels);
    void SetHeight(uint32_t pixels);
    void SetVolume(int16_t value);
    void SetLayer(int16_t value);
    uint64_t GetDuration() const;
    void SetDuration(uint64_t d);
    void SetMovieTimeScale(uint32_t timeScale);
    void SetLoadSettings(CMpeg4AppleTrackLoadSettings* settings);
    void SetApertureMode(CMpeg4AppleTrackApertureMode* mode);
    // With a reference added, or null.
    CMpeg4UserData* GetUserData() const;
    CMpeg4Metadata* GetMetadata() const;
    void SetMetadata(CMpeg4Metadata* value);
    CMpeg4EditList* GetEditList() const;
    CMpeg4Media* GetMedia() const { return AddReference(media); }
    CMpeg4Media* NewMedia(uint32_t handlerType, uint32_t timeScale);
    int AddMediaSamples(int64_t mediaTime, uint32_t count, uint32_t duration, bool newEdit);
    int64_t GetMediaTime(int64_t movieTime) const;
    int AdjustCompositionOffsets();

private:
    uint32_t MovieTimeScale() const;

    CMpeg4Movie* movie;
    CMpeg4TrackHeader* header = nullptr;
    CMpeg4TrackReference* reference = nullptr;
    CMpeg4AppleTrackLoadSettings* load = nullptr;
    CMpeg4AppleTrackApertureMode* aperture = nullptr;
    CMpeg4Edits* edits = nullptr;
    CMpeg4Media* media = nullptr;
    CMpeg4UserData* userData = nullptr;
    CMpeg4Metadata* metadata = nullptr;
};

// 'moov': the movie tree.
class CMpeg4Movie : public CMpeg4Box {
public:
    explicit CMpeg4Movie(uint32_t timeScale);
    CMpeg4Movie(int64_t position, uint32_t size);
    ~CMpeg4Movie() override;
    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // With a reference added, or null.
    CString* GetPath() const;
    // Also tells the alias references of the tracks where the movie lies.
    void SetPath(CString* value);
    uint32_t GetTimeScale() const;
    void SetTimeScale(uint32_t timeScale);
    // Borrowed.
    CMpeg4MovieHeader* GetHeader() const { return header; }
    CMpeg4MovieExtends* GetMovieExtends() const { return extends; }
    int GetTrackCount() const { return static_cast<int>(tracks.size()); }
    CMpeg4Track* GetTrack(int index) const;
    CMpeg4Track* NewTrack();
    CMpeg4UserData* GetUserData() const;
    void SetUserData(CMpeg4UserData* value);
    CMpeg4Metadata* GetMetadata() const;
    void SetMetadata(CMpeg4Metadata* value);
    bool IsCompressed() const { return compressed != nullptr; }

    // Code 0: this movie; else a 'moov' holding only a compressed copy.
    int Compress(uint32_t code, CMpeg4Movie** out);
    // This movie, or the one inflated from its 'cmov'.
    int Decompress(CMpeg4Movie** out);
    // Takes the position a compressed substitute was written at.
    void SetWrittenPosition(int64_t value) { position = value; }

private:
    CString* path = nullptr;
    CMpeg4CompressedMovie* compressed = nullptr;
    CMpeg4MovieHeader* header = nullptr;
    std::vector<CMpeg4Track*> tracks;
    CMpeg4MovieExtends* extends = nullptr;
    CMpeg4UserData* userData = nullptr;
    CMpeg4Metadata* metadata = nullptr;
};

} // namespace Orvelle::Kiv
