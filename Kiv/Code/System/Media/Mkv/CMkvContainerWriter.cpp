#include "Media/Mkv/CMkvContainerWriter.h"

#include "CGenericQueue.h"
#include "CStream.h"
#include "CThread.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mkv/CMkvWebMWriter.h"
#include "Media/PropertyKeys.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool mkvWriterAdded =
    ComponentCatalogue::AddClass<CContainerWriter, CMkvContainerWriter>(ComponentKind::ContainerWriter);

} // namespace

CMkvContainerWriter::CMkvContainerWriter() : CContainerWriter(ComponentID) {}

CMkvContainerWriter::~CMkvContainerWriter() {
    if (begun && !ended)
        Console::SystemLog(
            1, "Error : CMkvContainerWriter::~CMkvContainerWriter() : You called BeginIndex(), but "
               "never called EndIndex() \n");
    // The thread uses this object: it must be gone first.
    FinishThread();
    ReleaseReference(muxer);
    ReleaseReference(video);
    for (int i = 0; i < audioCount; ++i)
        ReleaseReference(audio[i]);
    for (int i = 0; i < subtitleCount; ++i)
        ReleaseReference(subtitles[i]);
    for (int i = 0; i < queueCount; ++i)
        ReleaseReference(queues[i]);
    if (stream != nullptr) {
        stream->Close();
        stream->Release();
    }
}

int CMkvContainerWriter::Register(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CMkvContainerWriter>(name);
}

int ContainerWriterInventory::AddMkvContainerWriter(const char* name) {
    return CMkvContainerWriter::Register(name);
}

int CMkvContainerWriter::TrackCount() const {
    return videoCount + audioCount + subtitleCount;
}

int CMkvContainerWriter::GetVideoMediaCount() {
    return videoCount;
}

CVideoProperties* CMkvContainerWriter::GetVideoProperties(int index) {
    return index == 0 ? AddReference(video) : nullptr;
}

int CMkvContainerWriter::GetAudioMediaCount() {
    return audioCount;
}

CAudioProperties* CMkvContainerWriter::GetAudioProperties(int index) {
    return index >= 0 && index < audioCount ? AddReference(audio[index]) : nullptr;
}

int CMkvContainerWriter::GetSubtitleMediaCount() {
    return subtitleCount;
}

CSubtitleProperties* CMkvContainerWriter::GetSubtitleProperties(int index) {
    return index >= 0 && index < subtitleCount ? AddReference(subtitles[index]) : nullptr;
}

int CMkvContainerWriter::AddVideoMedia(CVideoProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (begun) return RESULT_BAD_ORDER_ERROR;
    if (video != nullptr) {
        Console::SystemLog(
            1, "Error : Result CMkvContainerWriter::AddVideoMedia (CVideoProperties *properties) : You "
               "already added a video track.. \n");
        return 0;
    }
    if (TrackCount() >= MaximumTracks) return RESULT_ARRAY_FULL;
    video = AddReference(properties);
    videoCount = 1;
    return 0;
}

int CMkvContainerWriter::AddAudioMedia(CAudioProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (begun) return RESULT_BAD_ORDER_ERROR;
    if (TrackCount() >= MaximumTracks) return RESULT_ARRAY_FULL;
    audio[audioCount++] = AddReference(properties);
    return 0;
}

int CMkvContainerWriter::AddSubtitleMedia(CSubtitleProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (begun) return RESULT_BAD_ORDER_ERROR;
    if (TrackCount() >= MaximumTracks) return RESULT_ARRAY_FULL;
    subtitles[subtitleCount++] = AddReference(properties);
    return 0;
}

CSubtitleProperties* CMkvContainerWriter::AddSubtitleMedia() {
    RObject<CSubtitleProperties> properties(new CSubtitleProperties());
    if (AddSubtitleMedia(properties) < 0) return nullptr;
    return properties.SafeAcquire();
}

bool CMkvContainerWriter::IsQueueReady(int queue) {
    CAutoLock lock(this);
    if (queue < 0 || queue >= queueCount || stopped) return false;
    return queues[queue]->GetCount() < queues[queue]->GetCapacity() && !queueEnded[queue];
}

bool CMkvContainerWriter::IsVideoReady(int index) {
    if (index > 0 || videoCount == 0) return false;
    return IsQueueReady(0);
}

bool CMkvContainerWriter::IsAudioReady(int index) {
    if (index < 0 || index >= audioCount) return false;
    return IsQueueReady(videoCount + index);
}

bool CMkvContainerWriter::IsSubtitleReady(int index) {
    if (index < 0 || index >= subtitleCount) return false;
    return IsQueueReady(videoCount + audioCount + index);
}

bool CMkvContainerWriter::WaitForMedia(int) {
    return true;
}

int CMkvContainerWriter::WriteVideoSample(int, CVideoSample* sample) {
    if (videoCount == 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return EnqueueSample(sample, 0);
}

int CMkvContainerWriter::WriteAudioSample(int index, CAudioSample* sample) {
    if (index < 0 || index >= audioCount) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return EnqueueSample(sample, videoCount + index);
}

int CMkvContainerWriter::WriteSubtitleSample(int index, CSubtitleSample* sample) {
    if (index < 0 || index >= subtitleCount) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return EnqueueSample(sample, videoCount + audioCount + index);
}

int CMkvContainerWriter::EnqueueSample(CMediaSample* sample, int queue) {
    CAutoLock lock(this);
    if (queue < 0 || queue >= queueCount) return RESULT_BAD_ORDER_ERROR;
    if (queueEnded[queue]) {
        if (sample == nullptr) return 0;
        Console::SystemLog(
            1, "Error : CMkvContainerWriter::EnqueueSample : a sample after the end of its track. \n");
        return RESULT_BAD_ORDER_ERROR;
    }
    if (sample == nullptr) {
        // The end of the track is the flag: it needs no room in a full queue.
        queueEnded[queue] = true;
        NotifyAll();
        return 0;
    }
    while (queues[queue]->GetCount() >= queues[queue]->GetCapacity() && !stopped)
        Wait();
    // The write thread has stopped taking samples (a failed write): the
    // producer must not wait for it.
    if (stopped) return RESULT_ERROR;
    const int result = queues[queue]->Enqueue(sample);
    NotifyAll();
    return result;
}

int CMkvContainerWriter::BeginIndex() {
    if (begun) {
        Console::SystemLog(
            1, "Error : Result CMkvContainerWriter::BeginIndex() : You can only call BeginIndex() once. \n");
        return 0;
    }
    begun = true;
    CStream* opened = nullptr;
    int result = OpenStream(opened);
    if (result < 0 || opened == nullptr) {
        Console::SystemLog(1, "CMkvContainerWriter::BeginIndex: the output file could not be opened. \n");
        return result < 0 ? result : RESULT_ERROR;
    }
    stream = opened;
    muxer = new CMkvWebMWriter(stream);

    bool webm = false;
    int maximum = CMkvWebMWriter::MaximumClusterDuration;
    int minimum = 0;
    int cueSpace = 0;
    GetProperty(ContainerWriterProperty::MkvWebMMode, webm);
    GetProperty(ContainerWriterProperty::MkvMaxClusterDuration, maximum);
    GetProperty(ContainerWriterProperty::MkvMinClusterDuration, minimum);
    GetProperty(ContainerWriterProperty::MkvReservedCueSpace, cueSpace);
    muxer->SetWebMMode(webm);
    muxer->SetMaximumClusterDuration(maximum);
    muxer->SetMinimumClusterDuration(minimum);
    muxer->SetReservedCueSpace(static_cast<long long>(cueSpace));

    if (video != nullptr) muxer->AddVideoTrack(video);
    for (int i = 0; i < audioCount; ++i)
        muxer->AddAudioTrack(audio[i]);
    for (int i = 0; i < subtitleCount; ++i)
        muxer->AddSubtitleTrack(subtitles[i]);

    CAutoLock lock(this);
    queueCount = TrackCount();
    for (int i = 0; i < queueCount; ++i)
        queues[i] = new CGenericQueue<CMediaSample>(QueueCapacity);
    running = true;
    thread = new CThread(&CMkvContainerWriter::WriteThread);
    if ((result = thread->Start(this)) < 0) {
        running = false;
        stopped = true;
        thread->Release();
        thread = nullptr;
        return result;
    }
    return 0;
}

void* CMkvContainerWriter::WriteThread(void* writer) {
    Console::SystemLog(5, "CMkvContainerWriter::WriteThread: thread started\n");
    static_cast<CMkvContainerWriter*>(writer)->WriteThread();
    Console::SystemLog(5, "CMkvContainerWriter::WriteThread: thread exiting\n");
    return nullptr;
}

void CMkvContainerWriter::WriteThread() {
    muxer->Begin();
    for (bool served = true; served;) {
        served = false;
        for (int q = 0; q < queueCount; ++q) {
            if (!muxer->IsTrackReady(q)) continue;
            CMediaSample* sample = nullptr;
            {
                CAutoLock lock(this);
                while (queues[q]->GetCount() == 0 && !queueEnded[q])
                    Wait();
                // An empty queue of an ended track hands out the end marker.
                sample = queues[q]->Dequeue();
                NotifyAll();
            }
            muxer->AddSampleToWrite(sample, q);
            ReleaseReference(sample);
            served = true;
        }
    }
    {
        CAutoLock lock(this);
        // Producers waiting on a full queue are let go.
        stopped = true;
        NotifyAll();
        while (running)
            Wait();
    }
    muxer->End();
}

void CMkvContainerWriter::FinishThread() {
    if (thread == nullptr) return;
    {
        CAutoLock lock(this);
        running = false;
        for (int i = 0; i < queueCount; ++i)
            queueEnded[i] = true;
        NotifyAll();
    }
    thread->Join();
    thread->Release();
    thread = nullptr;
}

int CMkvContainerWriter::EndIndex() {
    if (!begun) {
        Console::SystemLog(
            1, "Error : Result CMkvContainerWriter::EndIndex() : You must first call BeginIndex(). \n");
        return 0;
    }
    if (ended) {
        Console::SystemLog(
            1, "Error : Result CMkvContainerWriter::EndIndex() : Only allowed to call EndIndex() once. \n");
        return 0;
    }
    ended = true;
    FinishThread();
    // The file is finished: let it go now rather than with the writer.
    if (stream != nullptr) {
        stream->Flush();
        stream->Close();
        stream->Release();
        stream = nullptr;
    }
    return 0;
}

} // namespace Orvelle::Kiv
