#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "moMediaRecord.h"
#include "xIUnknown.h"
#include "zRecordable.h"
#include "zRefCount.h"

class zCritical;
class zFileStream;
class zString;

// One replay segment: its file "%d.mov" (by id) in the manifest's folder and
// the times it covers, first and last included, in video timescale units.
class moReplaySegment : public zRecordable, public zRefCount {
public:
    moReplaySegment() = default;
    moReplaySegment(const moReplaySegment& other);
    moReplaySegment(unsigned id, int64_t start, int64_t stop) : fId(id), fStart(start), fStop(stop) {}

    // -1 for an entry without an id or shorter than one unit.
    int Read(const zRecord& record, unsigned int index) override;
    int Write(zRecord& record, bool append) override;
    bool IsValid() const { return fId != 0 && fStop - fStart >= 1; }
    void Print() const {}

    unsigned Id() const { return fId; }
    int64_t Start() const { return fStart; }
    int64_t Stop() const { return fStop; }

private:
    unsigned fId = 0;
    int64_t fStart = 0;
    int64_t fStop = 0;
};

// Segments in time order, one reference each. A segment whose start falls
// inside an entry's range counts as that entry.
class moReplaySegmentSet {
public:
    moReplaySegmentSet() = default;
    ~moReplaySegmentSet() { Clear(); }
    moReplaySegmentSet(const moReplaySegmentSet&) = delete;
    moReplaySegmentSet& operator=(const moReplaySegmentSet&) = delete;

    // Takes over one reference; an entry counting as the same is released and replaced.
    void Insert(moReplaySegment* segment);
    // The entry counting as the same as a segment starting at time, or null (no reference added).
    moReplaySegment* FindSame(int64_t time) const;
    bool Contains(const moReplaySegment* segment) const { return FindSame(segment->Start()) != nullptr; }
    // Releases every entry.
    void Clear();
    // Empties without releasing: the caller took the references.
    void Forget() { fEntries.clear(); }
    bool IsEmpty() const { return fEntries.empty(); }
    size_t Count() const { return fEntries.size(); }
    // In time order.
    const std::map<int64_t, moReplaySegment*>& Entries() const { return fEntries; }

private:
    std::map<int64_t, moReplaySegment*> fEntries;
};

// A replay player: asked to let go of the segments it holds but does not need.
class moReplayManifestPlayer_XI : public xIUnknown {
public:
    virtual void ReleaseUnusedSegments() = 0;
};

// A replay recording's manifest. Every user of one manifest path shares one
// object through a process-wide registry, made at library boot.
class moReplayManifest : public zRefCount {
public:
    // Creates the registry of open manifests and its lock.
    static void Startup();
    // Empties and deletes the registry, then deletes its lock.
    static void Shutdown();
    // The manifest of the path with a reference for the caller; never null.
    static moReplayManifest* GetManifest(const char* path);
    static void ReferenceManifest(moReplayManifest* manifest);
    // The registry lets go of a manifest nobody else holds.
    static void ReleaseManifest(moReplayManifest* manifest);
    // Deletes the file and its emptied folder, unless the manifest is open.
    static void DeleteManifest(const char* path);

    // -1 while recording or when the manifest already has segments.
    int BeginRecording(const moMediaRecord& video, const moMediaRecord& audio);
    bool IsRecording();
    // -1 when not recording; else the write's result.
    int AddSegment(unsigned id, int64_t start, int64_t stop);
    void StopRecording();

    // Loads the file once; 0, -1 without its formats or segments, or the parser's error.
    int Read();
    int64_t VideoDuration();
    bool IsEmpty();
    // With a reference added; null when none (or its file is gone).
    moReplaySegment* GetFirstSegment();
    moReplaySegment* GetSegmentByTime(int64_t time);
    moReplaySegment* get_segment_by_id(unsigned id);
    // out = folder/"%d.mov"; 0 when that file exists, else -1.
    int GetSegmentPath(const moReplaySegment* segment, zString& out);
    void Print() const {}

    void RegisterPlayer(moReplayManifestPlayer_XI* player);
    void UnRegisterPlayer(moReplayManifestPlayer_XI* player);
    // Adds to keep (each with a reference) the segments holding *mark or
    // overlapping *from..*to that keep does not have yet.
    void AppendSegmentIDsByMarks(moReplaySegmentSet& keep, int64_t* mark, int64_t* from, int64_t* to);
    // Drops every segment not in keep that ends at or before limit (-1: all),
    // deleting the files nobody holds; the manifest then lists keep. 0.
    int DeleteNonActiveSegments(moReplaySegmentSet& keep, int64_t limit);

    const std::string& Path() const { return fPath; }
    const std::string& Folder() const { return fFolder; }
    const moMediaRecord& VideoFormat() const { return fVideoFormat; }
    const moMediaRecord& AudioFormat() const { return fAudioFormat; }

private:
    explicit moReplayManifest(const char* path);
    ~moReplayManifest() override;

    int StartFile();
    // Writes the segment's element and enters it (taking one more reference).
    int AddSegmentObject(moReplaySegment* segment);
    bool SegmentFileExists(const moReplaySegment* segment) const;
    std::string SegmentPath(const moReplaySegment* segment) const;
    int WriteText(const char* text);

    moReplaySegmentSet fSegments;
    std::string fPath;
    std::string fFolder;
    std::string fFileName;
    zCritical* fSegmentsLock;
    zCritical* fRecordingLock;
    zFileStream* fFile = nullptr;
    bool fRecording = false;
    int64_t fVideoDuration = 0;
    moMediaRecord fVideoFormat;
    moMediaRecord fAudioFormat;
    moReplayManifestPlayer_XI* fPlayer = nullptr;

    static std::map<std::string, moReplayManifest*>* s_registry;
    static zCritical* s_registryLock;
};
