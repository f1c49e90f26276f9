#include "Media/Indexer/CIndexer.h"

#include "CThread.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Indexer/CIndexerTraverser.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <algorithm>
#include <limits>

namespace Orvelle::Kiv {

namespace {

constexpr const char* ReadVideoDataKey = "indexer.enable_video_data";
constexpr const char* ReadVideoMetadataKey = "indexer.enable_video_metadata";

template <typename T> T* At(const std::vector<T*>& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
    return AddReference(list[static_cast<size_t>(index)]);
}

template <typename T> void ReleaseAll(std::vector<T*>& list) {
    for (T* item : list)
        item->Release();
    list.clear();
}

} // namespace

CIndexer::CIndexer(CContainerReader* reader) : CObject(0), reader(AddReference(reader)) {}

CIndexer::~CIndexer() {
    ReleaseAll(video);
    ReleaseAll(audio);
    ReleaseAll(subtitles);
    ReleaseReference(thread);
    ReleaseReference(reader);
}

CIndexer* CIndexer::Create(CContainerReader* reader) {
    return new CIndexer(reader);
}

int CIndexer::GetProperty(const char* key, int length, unsigned char* buffer) const {
    if (IsKey(key, ReadVideoDataKey)) return GetMemberProperty(readVideoData, length, buffer);
    if (IsKey(key, ReadVideoMetadataKey)) return GetMemberProperty(readVideoMetadata, length, buffer);
    return IProperties::GetProperty(key, length, buffer);
}

int CIndexer::SetProperty(const char* key, int length, const unsigned char* bytes) {
    if (IsKey(key, ReadVideoDataKey)) return SetMemberProperty(readVideoData, length, bytes);
    if (IsKey(key, ReadVideoMetadataKey)) return SetMemberProperty(readVideoMetadata, length, bytes);
    return IProperties::SetProperty(key, length, bytes);
}

int CIndexer::SetProgressCallback(ProgressCallback function, void* data) {
    CAutoLock lock(this);
    callback = function;
    user = data;
    return 0;
}

int CIndexer::Begin(bool withThread) {
    if (reader == nullptr) return RESULT_NULL_POINTER;
    CAutoLock lock(this);
    if (thread != nullptr || !video.empty() || !audio.empty() || !subtitles.empty())
        return RESULT_BAD_ORDER_ERROR;
    int result = reader->BeginIndex();
    if (result < 0) return result;
    for (int i = 0; i < reader->GetVideoMediaCount(); i++) {
        CVideoProperties* properties = reader->GetVideoProperties(i);
        video.push_back(new CVideoIndexer(properties));
        ReleaseReference(properties);
    }
    for (int i = 0; i < reader->GetAudioMediaCount(); i++) {
        CAudioProperties* properties = reader->GetAudioProperties(i);
        audio.push_back(new CAudioIndexer(properties));
        ReleaseReference(properties);
    }
    for (int i = 0; i < reader->GetSubtitleMediaCount(); i++) {
        CSubtitleProperties* properties = reader->GetSubtitleProperties(i);
        subtitles.push_back(new CSubtitleIndexer(properties));
        ReleaseReference(properties);
    }
    if (!withThread) return 0;
    running = true;
    thread = new CThread(&CIndexer::IndexThread);
    // The thread keeps the indexer alive: an owner that lets go without End
    // leaves it to finish rather than to read a destroyed index.
    AddRef();
    result = thread->Start(this);
    if (result < 0) {
        running = false;
        ReleaseReference(thread);
        thread = nullptr;
        Release();
    }
    return result;
}

int CIndexer::End() {
    CThread* stopping = nullptr;
    {
        CAutoLock lock(this);
        stopping = thread;
        running = false;
        NotifyAll();
    }
    if (stopping != nullptr) {
        // Joined outside the monitor: the thread takes it to report its state.
        const int result = stopping->Join();
        if (result < 0) return result;
        CAutoLock lock(this);
        if (thread == stopping) thread = nullptr;
        stopping->Release();
    }
    return reader != nullptr ? reader->EndIndex() : 0;
}

uint32_t CIndexer::GetState() {
    CAutoLock lock(this);
    return state;
}

double CIndexer::GetDuration() {
    CAutoLock lock(this);
    return duration;
}

bool CIndexer::WaitForIndex(int milliseconds) {
    CAutoLock lock(this);
    return Wait(milliseconds);
}

CContainerReader* CIndexer::GetContainerReader() const {
    return AddReference(reader);
}

CVideoIndexer* CIndexer::GetVideoIndexer(int index) const {
    return At(video, index);
}

CAudioIndexer* CIndexer::GetAudioIndexer(int index) const {
    return At(audio, index);
}

CSubtitleIndexer* CIndexer::GetSubtitleIndexer(int index) const {
    return At(subtitles, index);
}

CVideoProperties* CIndexer::GetVideoProperties(int index) const {
    if (index < 0 || index >= static_cast<int>(video.size())) return nullptr;
    return video[static_cast<size_t>(index)]->GetProperties();
}

CAudioProperties* CIndexer::GetAudioProperties(int index) const {
    if (index < 0 || index >= static_cast<int>(audio.size())) return nullptr;
    return audio[static_cast<size_t>(index)]->GetProperties();
}

CSubtitleProperties* CIndexer::GetSubtitleProperties(int index) const {
    if (index < 0 || index >= static_cast<int>(subtitles.size())) return nullptr;
    return subtitles[static_cast<size_t>(index)]->GetProperties();
}

int CIndexer::Seek(double seconds, int flags, CIndexerTraverser*& traverser) {
    traverser = new CIndexerTraverser(this);
    return traverser->Seek(seconds, flags);
}

int CIndexer::Report(uint32_t value, double seconds) {
    ProgressCallback function = nullptr;
    void* data = nullptr;
    {
        CAutoLock lock(this);
        function = callback;
        data = user;
    }
    return function != nullptr ? function(data, value, seconds) : 0;
}

int CIndexer::SetState(uint32_t value) {
    double seconds = 0;
    {
        CAutoLock lock(this);
        state = value;
        seconds = duration;
        NotifyAll();
    }
    return Report(value, seconds);
}

int CIndexer::SetDuration(double seconds) {
    if (!(seconds >= 0)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    uint32_t current = 0;
    {
        CAutoLock lock(this);
        duration = seconds;
        current = state;
        NotifyAll();
    }
    return Report(current, seconds);
}

void* CIndexer::IndexThread(void* argument) {
    auto* self = static_cast<CIndexer*>(argument);
    Console::SystemLog(5, "CIndexer::IndexThread: thread started\n");
    CThread::SetName("CIndexer::IndexThread");
    const int result = self->ReadIndex();
    if (result < 0) self->SetState(StateFail);
    Console::SystemLog(5, "CIndexer::IndexThread: thread exiting with result: %d\n", result);
    self->Release();
    return CThread::ConvertResultToThreadResult(result);
}

int CIndexer::ReadIndex() {
    int policy = 0;
    int priority = 0;
    int result = thread->GetPriority(policy, priority);
    if (result == 0) result = thread->SetPriority(policy, CThread::GetMinimumPriority(policy));
    if (result < 0) return result;
    result = SetState(StateRun);
    if (result < 0) return result;

    while (running) {
        reader->WaitForMedia(1000);
        bool allComplete = true;
        double minimum = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < video.size(); i++) {
            CVideoIndexer* track = video[i];
            minimum = std::min(minimum, track->GetDurationInSeconds());
            if (track->IsComplete()) continue;
            allComplete = false;
            if (!reader->IsVideoReady(static_cast<int>(i))) continue;
            CVideoSample* sample = nullptr;
            result = reader->ReadVideoSample(static_cast<int>(i), sample);
            if (result >= 0) result = track->AddSample(sample);
            ReleaseReference(sample);
            if (result < 0) return result;
        }
        for (size_t i = 0; i < audio.size(); i++) {
            CAudioIndexer* track = audio[i];
            if (track->IsComplete()) continue;
            allComplete = false;
            if (!reader->IsAudioReady(static_cast<int>(i))) continue;
            CAudioSample* sample = nullptr;
            result = reader->ReadAudioSample(static_cast<int>(i), sample);
            if (result >= 0) result = track->AddSample(sample);
            ReleaseReference(sample);
            if (result < 0) return result;
        }
        for (size_t i = 0; i < subtitles.size(); i++) {
            CSubtitleIndexer* track = subtitles[i];
            if (track->IsComplete()) continue;
            allComplete = false;
            if (!reader->IsSubtitleReady(static_cast<int>(i))) continue;
            CSubtitleSample* sample = nullptr;
            result = reader->ReadSubtitleSample(static_cast<int>(i), sample);
            if (result >= 0) result = track->AddSample(sample);
            ReleaseReference(sample);
            if (result < 0) return result;
        }
        if (minimum != std::numeric_limits<double>::infinity()) {
            result = SetDuration(minimum);
            if (result < 0) return result;
        }
        if (allComplete) break;
    }
    return SetState(StateDone);
}

} // namespace Orvelle::Kiv
