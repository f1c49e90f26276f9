#include "moReplayManifest.h"

#include <cstdio>
#include <unistd.h>
#include <vector>

#include "moMediaIDs.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zDirectory.h"
#include "zFSPath.h"
#include "zFileStream.h"
#include "zString.h"
#include "zThread.h"
#include "zThreadMain.h"
#include "zXML.h"

std::map<std::string, moReplayManifest*>* moReplayManifest::s_registry = nullptr;
zCritical* moReplayManifest::s_registryLock = nullptr;

namespace {

constexpr int kElementOptions = zXML::kAttributes | zXML::kIndent;

bool FileExists(const std::string& path) {
    return zFileStream::Exists(path.c_str());
}

// Deletes the listed segment files away from the caller's thread.
class DeleteReplayFilesThread : public zThreadMain {
public:
    explicit DeleteReplayFilesThread(std::vector<std::string> paths) : fPaths(std::move(paths)) {}
    int Main(int, char const**) override {
        for (const std::string& path : fPaths)
            zFileStream::RemoveFile(path.c_str());
        return 0;
    }

private:
    std::vector<std::string> fPaths;
};

} // namespace

// --- segments ---

moReplaySegment::moReplaySegment(const moReplaySegment& other)
    : zRecordable(other), zRefCount(), fId(other.fId), fStart(other.fStart), fStop(other.fStop) {}

int moReplaySegment::Read(const zRecord& record, unsigned int) {
    fId = record.AsUInt32("id", 0);
    fStart = record.AsInt64("start", 0);
    fStop = record.AsInt64("stop", 0);
    return IsValid() ? 0 : -1;
}

int moReplaySegment::Write(zRecord& record, bool) {
    record.SetCString(zXML::kTagID, "segment");
    record.SetUInt32("id", fId);
    record.SetInt64("start", fStart);
    record.SetInt64("stop", fStop);
    return 0;
}

void moReplaySegmentSet::Insert(moReplaySegment* segment) {
    if (moReplaySegment* same = FindSame(segment->Start())) {
        fEntries.erase(same->Start());
        same->Release();
    }
    fEntries[segment->Start()] = segment;
}

moReplaySegment* moReplaySegmentSet::FindSame(int64_t time) const {
    auto after = fEntries.upper_bound(time);
    if (after == fEntries.begin()) return nullptr;
    moReplaySegment* candidate = std::prev(after)->second;
    return time <= candidate->Stop() ? candidate : nullptr;
}

void moReplaySegmentSet::Clear() {
    for (auto& entry : fEntries)
        entry.second->Release();
    fEntries.clear();
}

// --- registry ---

void moReplayManifest::Startup() {
    if (!s_registryLock) s_registryLock = zCritical::Factory(0);
    if (!s_registry) s_registry = new std::map<std::string, moReplayManifest*>();
}

void moReplayManifest::Shutdown() {
    if (s_registryLock) s_registryLock->Begin();
    // The registry's entries go; the manifests are not released here.
    delete s_registry;
    s_registry = nullptr;
    if (s_registryLock) {
        s_registryLock->End();
        delete s_registryLock;
        s_registryLock = nullptr;
    }
}

moReplayManifest* moReplayManifest::GetManifest(const char* path) {
    zAutoCritical lock(s_registryLock);
    const std::string key = path != nullptr ? path : "";
    auto found = s_registry->find(key);
    if (found != s_registry->end()) {
        found->second->AddRef();
        return found->second;
    }
    auto* manifest = new moReplayManifest(key.c_str());
    (*s_registry)[key] = manifest;
    manifest->AddRef();
    return manifest;
}

void moReplayManifest::ReferenceManifest(moReplayManifest* manifest) {
    zAutoCritical lock(s_registryLock);
    if (manifest != nullptr) manifest->AddRef();
}

void moReplayManifest::ReleaseManifest(moReplayManifest* manifest) {
    if (manifest == nullptr) return;
    zAutoCritical lock(s_registryLock);
    const std::string path = manifest->fPath;
    if (manifest->Release() != 1) return;
    // Only the registry holds it now.
    auto found = s_registry != nullptr ? s_registry->find(path) : s_registry->end();
    if (s_registry != nullptr && found != s_registry->end() && found->second == manifest) {
        s_registry->erase(found);
        manifest->Release();
    }
}

void moReplayManifest::DeleteManifest(const char* path) {
    if (path == nullptr) return;
    zAutoCritical lock(s_registryLock);
    if (s_registry != nullptr && s_registry->count(path) != 0) return;
    if (FileExists(path)) zFileStream::RemoveFile(path);
    zFSPath folder(path);
    folder.GoParent();
    if (folder.Length() == 0 || !zDirectory::Exists(folder)) return;
    // The segment files may still be going: the folder goes once it is empty.
    for (int attempt = 0; attempt < 4; attempt++) {
        if (rmdir(folder.Str()) == 0) return;
        if (attempt < 3) zThread::MicroSleep(15000);
    }
}

// --- the manifest ---

moReplayManifest::moReplayManifest(const char* path)
    : fPath(path), fSegmentsLock(zCritical::Factory(0)), fRecordingLock(zCritical::Factory(0)) {
    zFSPath folder(path);
    fFileName = folder.GetLeaf();
    folder.GoParent();
    fFolder = folder.Str();
}

moReplayManifest::~moReplayManifest() {
    StopRecording();
    {
        zAutoCritical lock(fSegmentsLock);
        fSegments.Clear();
        fPlayer = nullptr;
    }
    delete fSegmentsLock;
    delete fRecordingLock;
}

int moReplayManifest::WriteText(const char* text) {
    if (fFile == nullptr) return -1;
    unsigned length = 0;
    while (text[length] != '\0')
        length++;
    unsigned written = 0;
    const int result = fFile->Write(text, length, &written);
    return result != 0 ? result : (written == length ? 0 : -1);
}

int moReplayManifest::StartFile() {
    zAutoCritical lock(fRecordingLock);
    if (fRecording || FileExists(fPath)) return -1;
    auto* file = new zFileStream(fPath.c_str(), 2);
    const int opened = file->Open();
    if (opened != 0) {
        delete file;
        return opened;
    }
    fFile = file;
    fRecording = true;
    int result = WriteText("<halvane_replay_manifest>\n<formats>\n");
    if (result == 0) result = zXML::WriteStream(kElementOptions, fVideoFormat, *fFile, "\n", 0);
    if (result == 0) result = zXML::WriteStream(kElementOptions, fAudioFormat, *fFile, "\n", 0);
    if (result == 0) result = WriteText("</formats>\n<segments>\n");
    fFile->Flush();
    return result == 0 ? 0 : result;
}

int moReplayManifest::BeginRecording(const moMediaRecord& video, const moMediaRecord& audio) {
    {
        zAutoCritical segments(fSegmentsLock);
        if (!fSegments.IsEmpty()) return -1;
    }
    {
        zAutoCritical recording(fRecordingLock);
        if (fRecording) return -1;
        fVideoFormat = video;
        fAudioFormat = audio;
    }
    return StartFile();
}

bool moReplayManifest::IsRecording() {
    zAutoCritical lock(fRecordingLock);
    return fRecording;
}

int moReplayManifest::AddSegmentObject(moReplaySegment* segment) {
    {
        zAutoCritical lock(fRecordingLock);
        if (!fRecording) return -1;
        if (fFile == nullptr) return -1;
        zRecord element;
        segment->Write(element, false);
        const int result = zXML::WriteStream(kElementOptions, element, *fFile, "\n", 0);
        if (result != 0) return result;
        fFile->Flush();
    }
    zAutoCritical lock(fSegmentsLock);
    segment->AddRef();
    fSegments.Insert(segment);
    fVideoDuration = segment->Stop();
    return 0;
}

int moReplayManifest::AddSegment(unsigned id, int64_t start, int64_t stop) {
    auto* segment = new moReplaySegment(id, start, stop);
    const int result = AddSegmentObject(segment);
    segment->Release();
    return result;
}

void moReplayManifest::StopRecording() {
    zAutoCritical lock(fRecordingLock);
    if (!fRecording) return;
    WriteText("</segments>\n");
    WriteText("</halvane_replay_manifest>");
    if (fFile != nullptr) {
        fFile->Flush();
        fFile->Close();
        delete fFile;
        fFile = nullptr;
    }
    fRecording = false;
}

int moReplayManifest::Read() {
    zAutoCritical recording(fRecordingLock);
    zAutoCritical segments(fSegmentsLock);
    if (fRecording) return 0;
    if (!fSegments.IsEmpty()) return 0;
    zRecord root;
    const int parsed = zXML::ParseFile(zXML::kAttributes, &root, fPath.c_str());
    if (parsed != 0) return parsed;
    const zRecord* formats = zXML::LocateTag(static_cast<const zRecord&>(root), zXML::kTagID, "formats");
    if (formats == nullptr || formats->ChildCount() != 2) return -1;
    for (int i = 0; i < 2; i++) {
        moMediaRecord format(*formats->Child(static_cast<unsigned>(i)));
        if (static_cast<unsigned>(format.MediaType()) == kMoAudio)
            fAudioFormat = format;
        else if (static_cast<unsigned>(format.MediaType()) == kMoVideo)
            fVideoFormat = format;
    }
    const zRecord* list = zXML::LocateTag(static_cast<const zRecord&>(root), zXML::kTagID, "segments");
    if (list == nullptr) return -1;
    for (int i = 0; i < list->ChildCount(); i++) {
        auto* segment = new moReplaySegment();
        if (segment->Read(*list->Child(static_cast<unsigned>(i)), 0) != 0 || !SegmentFileExists(segment)) {
            segment->Release();
            continue;
        }
        fSegments.Insert(segment);
        fVideoDuration = segment->Stop();
    }
    return 0;
}

int64_t moReplayManifest::VideoDuration() {
    zAutoCritical lock(fSegmentsLock);
    return fVideoDuration;
}

bool moReplayManifest::IsEmpty() {
    zAutoCritical lock(fSegmentsLock);
    return fSegments.IsEmpty();
}

std::string moReplayManifest::SegmentPath(const moReplaySegment* segment) const {
    char name[32];
    snprintf(name, sizeof name, "%d.mov", static_cast<int>(segment->Id()));
    zFSPath path(fFolder.c_str());
    path.GoChild(name);
    return path.Str();
}

bool moReplayManifest::SegmentFileExists(const moReplaySegment* segment) const {
    return FileExists(SegmentPath(segment));
}

int moReplayManifest::GetSegmentPath(const moReplaySegment* segment, zString& out) {
    if (segment == nullptr) return -1;
    const std::string path = SegmentPath(segment);
    out = path.c_str();
    return FileExists(path) ? 0 : -1;
}

moReplaySegment* moReplayManifest::GetFirstSegment() {
    zAutoCritical lock(fSegmentsLock);
    for (const auto& entry : fSegments.Entries()) {
        if (SegmentFileExists(entry.second)) {
            entry.second->AddRef();
            return entry.second;
        }
    }
    return nullptr;
}

moReplaySegment* moReplayManifest::GetSegmentByTime(int64_t time) {
    zAutoCritical lock(fSegmentsLock);
    moReplaySegment* segment = fSegments.FindSame(time);
    if (segment == nullptr || !SegmentFileExists(segment)) return nullptr;
    segment->AddRef();
    return segment;
}

moReplaySegment* moReplayManifest::get_segment_by_id(unsigned id) {
    zAutoCritical lock(fSegmentsLock);
    for (const auto& entry : fSegments.Entries()) {
        if (entry.second->Id() == id) {
            entry.second->AddRef();
            return entry.second;
        }
    }
    return nullptr;
}

void moReplayManifest::RegisterPlayer(moReplayManifestPlayer_XI* player) {
    zAutoCritical lock(fSegmentsLock);
    fPlayer = player;
}

void moReplayManifest::UnRegisterPlayer(moReplayManifestPlayer_XI*) {
    zAutoCritical lock(fSegmentsLock);
    fPlayer = nullptr;
}

void moReplayManifest::AppendSegmentIDsByMarks(moReplaySegmentSet& keep, int64_t* mark, int64_t* from,
                                               int64_t* to) {
    zAutoCritical lock(fSegmentsLock);
    for (const auto& entry : fSegments.Entries()) {
        moReplaySegment* segment = entry.second;
        const bool holdsMark = mark != nullptr && segment->Start() <= *mark && *mark <= segment->Stop();
        const bool overlaps =
            from != nullptr && to != nullptr && segment->Stop() >= *from && *to >= segment->Start();
        if ((holdsMark || overlaps) && !keep.Contains(segment)) {
            segment->AddRef();
            keep.Insert(segment);
        }
    }
}

int moReplayManifest::DeleteNonActiveSegments(moReplaySegmentSet& keep, int64_t limit) {
    const bool wasRecording = IsRecording();
    if (wasRecording && limit == -1) return 0;
    moReplayManifestPlayer_XI* player = nullptr;
    {
        zAutoCritical lock(fSegmentsLock);
        player = fPlayer;
    }
    if (!wasRecording && player != nullptr) player->ReleaseUnusedSegments();

    std::vector<std::string> doomed;
    {
        zAutoCritical lock(fSegmentsLock);
        for (const auto& entry : fSegments.Entries()) {
            moReplaySegment* segment = entry.second;
            if (keep.Contains(segment)) {
                segment->Release();
            } else if (limit == -1 || limit >= segment->Stop()) {
                if (segment->RefCount() > 1) {
                    // A player or a shot still holds it: it stays listed.
                    keep.Insert(segment);
                } else {
                    doomed.push_back(SegmentPath(segment));
                    segment->Release();
                }
            } else {
                keep.Insert(segment);
            }
        }
        fSegments.Forget();
    }
    if (!doomed.empty()) {
        zThread::Factory("media_player_segment_remove", new DeleteReplayFilesThread(std::move(doomed)),
                         zThread::kDeleteMain | zThread::kSelfDelete, 6);
    }

    zAutoCritical recording(fRecordingLock);
    if (fRecording) StopRecording();
    zFileStream::RemoveFile(fPath.c_str());
    StartFile();
    for (const auto& entry : keep.Entries())
        AddSegmentObject(entry.second);
    if (!wasRecording) StopRecording();
    return 0;
}
