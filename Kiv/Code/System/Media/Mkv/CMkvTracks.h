#pragma once

#include "Media/Mkv/CMkvElement.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CByteArray;
class CMkvBinary;
class CMkvFloat;
class CString;
class CSubtitleProperties;
class CVideoProperties;

// The Tracks element: one TrackEntry per track.
class CMkvTracks : public CMkvElement {
public:
    CMkvTracks();
    CMkvTracks(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    ~CMkvTracks() override;

    void AddItem(CMkvObject* child) override;
    // The list itself (no reference added).
    CList<CMkvObject>* GetTrackEntries() const { return entries; }

    // Entries numbered from 1 for the writer's tracks: its video tracks, then
    // audio, then subtitles, in the order they were added; sized.
    static CMkvTracks* Create(CMkvWriterProperties* properties);

private:
    CList<CMkvObject>* entries;
};

class CMkvTrackEntry : public CMkvElement {
public:
    CMkvTrackEntry();
    // Read from a file, it answers Language "eng" until a Language child is added.
    CMkvTrackEntry(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    ~CMkvTrackEntry() override;

    void AddItem(CMkvObject* child) override;
    // Each with a reference for the caller, or null.
    CMkvUnsigned* GetTrackNumber() const;
    CMkvUnsigned* GetTrackType() const;
    CMkvString* GetCodecId() const;
    CMkvBinary* GetCodecPrivate() const;
    CMkvUnsigned* GetDefaultDuration() const;
    CMkvString* GetLanguage() const;
    CMkvElement* GetVideo() const;
    CMkvElement* GetAudio() const;

    static CMkvTrackEntry* CreateVideoTrackEntry(CVideoProperties* properties, int trackNumber);
    static CMkvTrackEntry* CreateAudioTrackEntry(CAudioProperties* properties, int trackNumber);
    static CMkvTrackEntry* CreateSubtitleTrackEntry(CSubtitleProperties* properties, int trackNumber);

private:
    enum Slot {
        TrackNumber,
        TrackType,
        CodecId,
        CodecPrivate,
        DefaultDuration,
        Language,
        Video,
        Audio,
        Slots
    };
    CMkvObject* remembered[Slots] = {};
};

class CMkvVideo : public CMkvElement {
public:
    CMkvVideo();
    CMkvVideo(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    ~CMkvVideo() override;

    void AddItem(CMkvObject* child) override;
    CMkvUnsigned* GetPixelWidth() const;
    CMkvUnsigned* GetPixelHeight() const;

    // Pixel and display sizes from the properties; sized.
    static CMkvVideo* Create(CVideoProperties* properties);

private:
    CMkvObject* width = nullptr;
    CMkvObject* height = nullptr;
};

class CMkvAudio : public CMkvElement {
public:
    CMkvAudio();
    CMkvAudio(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    ~CMkvAudio() override;

    void AddItem(CMkvObject* child) override;
    CMkvFloat* GetSamplingFrequency() const;
    CMkvUnsigned* GetChannels() const;

    // Sample rate (a 4-byte float) and channel count; sized.
    static CMkvAudio* Create(CAudioProperties* properties);

private:
    CMkvObject* frequency = nullptr;
    CMkvObject* channels = nullptr;
};

class CMkvHelper {
public:
    // The codec ID for a four-character format (one reference, the caller's);
    // "Unknown" for a format without one.
    static CString* ConvertFourToMkvCodecId(unsigned format);
    // Nanoseconds per audio frame; 0 when not known.
    static int64_t GetAudioDefaultDuration(CAudioProperties* properties);
};

// A random 64-bit track UID: the first 8 bytes of a new version-4 GUID.
uint64_t createMkvGuid();

// The HEVC codec private record of this writer, built from the stream's
// decoder configuration. Setters answer RESULT_ARGUMENT_OUT_OF_RANGE and keep
// the field for a value out of range.
class CMkvHevcDivXDecoderConfiguration : public CObject {
public:
    CMkvHevcDivXDecoderConfiguration();
    ~CMkvHevcDivXDecoderConfiguration() override;

    int SetProfileSpace(int value);
    int SetTier(bool value);
    int SetProfile(int value);
    int SetProfileCompatibility(uint32_t value);
    int SetContraints(uint16_t value);
    int SetProgressive(bool value);
    int SetNonPackedConstraint(bool value);
    int SetFrameOnlyConstraint(bool value);
    int SetLevel(uint8_t value);
    int SetMinimumSpatialSegmentation(uint16_t value);
    int SetParallelismType(int value);
    int SetChromaFormat(int value);
    int SetLumaBitDepth(int value);
    int SetChromaBitDepth(int value);
    int SetAverageFrameRate(uint16_t value);
    int SetTemporalLayerCount(int value);
    int SetTemporalIdNested(bool value);
    int SetNalUnitLengthSize(int value);

    int AddVps(CByteArray* unit);
    int AddSps(CByteArray* unit);
    int AddPps(CByteArray* unit);
    int AddSei(CByteArray* unit);

    int GetLength() const;
    // Into a new array of GetLength() bytes (one reference, the caller's).
    int Write(CByteArray*& out) const;
    int Write(CStream* stream) const;

private:
    uint8_t profileByte = 0;
    uint32_t compatibility = 0;
    uint16_t constraints = 0;
    uint8_t level = 0;
    uint16_t segmentation = 0;
    uint8_t parallelism = 0;
    uint8_t chromaFormat = 0;
    uint8_t lumaDepth = 0;
    uint8_t chromaDepth = 0;
    uint16_t frameRate = 0;
    uint8_t layering = 0;
    CList<CByteArray>* units[4];
};

} // namespace Orvelle::Kiv
