#pragma once

#include "Media/Mkv/CMkvElement.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMkvCluster;
class CMkvFloat;
class CMkvInfo;
class CMkvTracks;

// The Segment as parsed from a file: remembers Info, Tracks and every Cluster.
class CMkvSegment : public CMkvElement {
public:
    CMkvSegment();
    CMkvSegment(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    ~CMkvSegment() override;

    void AddItem(CMkvObject* child) override;
    // Hands out the next sample of the walk's track, resuming where the last call stopped.
    void GetNextSample(CMkvGetSampleInfo* info) override;
    // With a reference for the caller, or null.
    CMkvInfo* GetInfo() const;
    CMkvTracks* GetTracks() const;
    // The list itself, in file order (no reference added).
    CList<CMkvCluster>* GetClusters() const { return clusters; }

private:
    CMkvObject* info = nullptr;
    CMkvObject* tracks = nullptr;
    CList<CMkvCluster>* clusters;
};

// The index of the segment's top-level elements.
class CMkvSeekHead : public CMkvElement {
public:
    CMkvSeekHead();
    CMkvSeekHead(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);

    // A Seek for the element ID with position 0 in 8 bytes.
    void AddEmptySeek(uint64_t elementId);
    // Sets the position of every Seek for the ID, in 8 bytes.
    void EditSeekPosition(uint64_t elementId, uint64_t seekPosition);
    void AddSeek(uint64_t elementId, uint64_t seekPosition);
};

class CMkvSeek : public CMkvElement {
public:
    CMkvSeek();
    CMkvSeek(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
};

// The segment information: time scale, duration and the writing program.
class CMkvInfo : public CMkvElement {
public:
    static constexpr uint64_t DefaultTimecodeScale = 1000000;

    CMkvInfo();
    // Read from a file, it answers the default time scale until a
    // TimecodeScale child is added.
    CMkvInfo(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    ~CMkvInfo() override;

    void AddItem(CMkvObject* child) override;
    CMkvUnsigned* GetTimecodeScale() const;
    CMkvFloat* GetDuration() const;

    // TimecodeScale 1,000,000, Duration 0 as a 4-byte float, MuxingApp and
    // WritingApp; sized.
    static CMkvInfo* Create(CMkvWriterProperties* properties);

private:
    CMkvObject* timecodeScale = nullptr;
    CMkvObject* duration = nullptr;
};

// The cue points of the file, one per cluster that starts with a key frame.
class CMkvCues : public CMkvElement {
public:
    CMkvCues();
    CMkvCues(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);

    // A CuePoint at time (ms) for the cluster at position (from the segment
    // payload start); sizes updated up to the Cues.
    void AddClusterCuePoint(uint64_t time, uint64_t clusterPosition);
};

class CMkvCluster : public CMkvElement {
public:
    CMkvCluster();
    CMkvCluster(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    ~CMkvCluster() override;

    void AddItem(CMkvObject* child) override;
    void GetNextSample(CMkvGetSampleInfo* info) override;
    CMkvUnsigned* GetTimecode() const;

private:
    CMkvObject* timecode = nullptr;
};

} // namespace Orvelle::Kiv
