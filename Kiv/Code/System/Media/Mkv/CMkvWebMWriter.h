#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioProperties;
class CMediaProperties;
class CMediaSample;
class CMkvCues;
class CMkvInfo;
class CMkvSeekHead;
class CMkvTracks;
class CStream;
class CSubtitleProperties;
class CVideoProperties;

// What the element builders read of a file being written: the mode and the
// tracks, video first, then audio, then subtitles.
class CMkvWriterProperties : public CObject {
public:
    static constexpr int WebM = 1;
    static constexpr int Matroska = 2;
    static constexpr int MaximumTracks = 256;

    CMkvWriterProperties();
    ~CMkvWriterProperties() override;

    int GetMode() const { return mode; }
    void SetMode(int value) { mode = value; }

    // RESULT_ARRAY_FULL past MaximumTracks; RESULT_BAD_ORDER_ERROR for a track
    // of a kind that must come before one already added.
    int AddVideoTrack(CVideoProperties* properties);
    int AddAudioTrack(CAudioProperties* properties);
    int AddSubtitleTrack(CSubtitleProperties* properties);

    int GetTrackCount() const { return count; }
    // With a reference for the caller, or null.
    CMediaProperties* GetTrack(int index) const;
    int GetVideoCount() const { return videos; }
    int GetAudioCount() const { return audios; }
    int GetSubtitleCount() const { return subtitles; }

private:
    int Add(CMediaProperties* properties, int kind);

    int mode = Matroska;
    CMediaProperties* tracks[MaximumTracks] = {};
    int count = 0;
    int videos = 0;
    int audios = 0;
    int subtitles = 0;
};

class CMkvWriter {
public:
    static uint64_t SubtractUInt64s(uint64_t a, uint64_t b) { return a - b; }
};

// Muxes per-track sample streams into one Matroska or WebM file: one pending
// sample per track, always writing the one that starts first, with clusters
// cut at key frames of the single video track and at the maximum duration.
// A track's timeline is the running sum of its sample durations. Not
// thread-safe: one thread makes every call.
class CMkvWebMWriter : public CObject {
public:
    // The largest relative block time a block can carry.
    static constexpr int MaximumClusterDuration = 32767;

    explicit CMkvWebMWriter(CStream* stream);
    ~CMkvWebMWriter() override;

    // true selects WebM; false changes nothing.
    void SetWebMMode(bool value);
    void SetMinimumClusterDuration(int milliseconds);
    // Above 32,767 ms a block's relative time would not fit: clamped.
    void SetMaximumClusterDuration(int milliseconds);
    // 0, or 9 bytes or more; other values are refused (and logged).
    void SetReservedCueSpace(long long bytes);

    // Before Begin, video first, then audio, then subtitles.
    int AddVideoTrack(CVideoProperties* properties);
    int AddAudioTrack(CAudioProperties* properties);
    int AddSubtitleTrack(CSubtitleProperties* properties);

    // Writes the file head; the first negative result, else 0.
    int Begin();
    // Not ended and nothing pending.
    bool IsTrackReady(int track);
    // The track's next sample, or null to end the track. 0, or
    // RESULT_ARGUMENT_OUT_OF_RANGE for a track that does not exist.
    int AddSampleToWrite(CMediaSample* sample, int track);
    // Writes what is pending and finishes the file; the first negative result.
    int End();
    // The latest track end in milliseconds.
    int64_t GetDuration() const;

    int WriteSampleWithLowestTime();
    int FlushSamplesAndEndCluster();
    int WriteSample(CMediaSample* sample, int track);
    int StartCluster(uint64_t time, bool keyFrame);
    int EndCluster();
    int StartSegment();
    int EndSegment();
    int WriteEbml();
    int WriteSeekHead();
    // n bytes: ID, an 8-byte size of n - 9 and n - 9 zero bytes.
    int WriteVoid(int64_t bytes);

    int64_t GetSegmentPayloadStart() const { return segmentPayloadStart; }

private:
    // Writes an 8-byte size field at offset, coming back to where the stream was.
    int PatchSize(int64_t offset, int64_t size);
    int CountOf(int track) const;

    struct Slot {
        CMediaSample* pending = nullptr;
        // Decoding order: the running sum of the durations, in ms.
        uint64_t startTime = 0;
        uint64_t endTime = 0;
        // When the pending sample is shown, in ms: what its block carries.
        uint64_t shownTime = 0;
        int64_t accumulated = 0;
        // The first picture's composition offset (the decoder's delay); -1 before it.
        int64_t delay = -1;
        bool ended = false;
    };
    // Where a cluster that starts with the slot's pending sample begins: no
    // later than its decoding time nor its showing time.
    static uint64_t ClusterTimeFor(const Slot& slot);

    CStream* stream;
    CMkvWriterProperties* properties;
    int minimumClusterDuration = 0;
    int maximumClusterDuration = MaximumClusterDuration;
    long long reservedCueSpace = 0;
    int64_t cueReservationPosition = 0;
    int64_t segmentPayloadStart = 0;
    bool clusterOpen = false;
    int64_t clusterPayloadStart = 0;
    uint64_t clusterTimecode = 0;
    bool previousVideoKeyFrame = false;
    CMkvInfo* info = nullptr;
    CMkvSeekHead* seekHead = nullptr;
    CMkvTracks* tracks = nullptr;
    CMkvCues* cues = nullptr;
    Slot slots[CMkvWriterProperties::MaximumTracks];
};

} // namespace Orvelle::Kiv
