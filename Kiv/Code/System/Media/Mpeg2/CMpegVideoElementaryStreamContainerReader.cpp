#include "Media/Mpeg2/CMpegVideoElementaryStreamContainerReader.h"

#include "CList.h"
#include "CStream.h"
#include "CThread.h"
#include "Console.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMediaSampleQueue.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/CMpegElementaryStreamBuffer.h"
#include "Media/Mpeg4/NalUnitBytes.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMpegVideoElementaryStreamContainerReader::CMpegVideoElementaryStreamContainerReader(uint32_t format)
    : CContainerReader(format) {}

CMpegVideoElementaryStreamContainerReader::~CMpegVideoElementaryStreamContainerReader() {
    // The derived destructor stopped it already; this is for a base-only object.
    StopIndexThread();
    ReleaseReference(properties);
    ReleaseReference(stream);
    ReleaseReference(buffer);
    ReleaseReference(thread);
    ReleaseReference(queue);
    ReleaseReference(overflow);
}

int CMpegVideoElementaryStreamContainerReader::GetVideoMediaCount() {
    return 1;
}

CVideoProperties* CMpegVideoElementaryStreamContainerReader::GetVideoProperties(int index) {
    return index == 0 ? AddReference(properties) : nullptr;
}

bool CMpegVideoElementaryStreamContainerReader::IsMediaReady() {
    CAutoLock lock(this);
    return queue != nullptr && !queue->IsEmpty();
}

bool CMpegVideoElementaryStreamContainerReader::IsVideoReady(int index) {
    return index == 0 && IsMediaReady();
}

bool CMpegVideoElementaryStreamContainerReader::WaitForMedia(int milliseconds) {
    CAutoLock lock(this);
    if (IsMediaReady()) return true;
    Wait(milliseconds);
    return IsMediaReady();
}

int CMpegVideoElementaryStreamContainerReader::BeginIndex() {
    // A thread left from an earlier run must not touch the new buffer and queue.
    if (thread != nullptr) {
        SetReady(false);
        thread->Join();
        ReleaseReference(thread);
        thread = nullptr;
    }
    firstPass = true;
    const int result = Begin();
    {
        CAutoLock lock(this);
        firstPass = false;
    }
    // The index thread runs even after a failure, only to queue what the first pass
    // found and the end marker: a consumer must see the medium end, not wait for ever.
    failed = result < 0;
    auto* started = new CThread(&IndexThread);
    const int start = started->Start(this);
    if (start < 0) {
        started->Release();
        return result < 0 ? result : start;
    }
    thread = started;
    return result;
}

int CMpegVideoElementaryStreamContainerReader::Begin() {
    {
        CAutoLock lock(this);
        ReleaseReference(queue);
        queue = new CMediaSampleQueue(GetQueueSize() > 0 ? GetQueueSize() : 1);
        ReleaseReference(overflow);
        overflow = new CList<CMediaSample>();
    }
    ReleaseReference(stream);
    stream = nullptr;
    int result = OpenStream(stream);
    if (result < 0) return result;
    ReleaseReference(buffer);
    buffer = new CMpegElementaryStreamBuffer();
    if ((result = SetReady(true)) < 0) return result;
    ReleaseReference(properties);
    properties = nullptr;

    while (properties == nullptr) {
        if (buffer->EndOfStream(stream)) {
            Console::SystemLog(
                1, "CMpegVideoElementaryStreamContainerReader::BeginIndex: missing MPEG-4 AVC SPS\n");
            return RESULT_ERROR;
        }
        if ((result = ReadElementaryStream()) < 0) return result;
        if ((result = ReadAccessUnits()) < 0) return result;
    }
    return 0;
}

void CMpegVideoElementaryStreamContainerReader::StopIndexThread() {
    // A reader dropped without EndIndex must not leave its index thread running on freed memory.
    if (thread == nullptr) return;
    SetReady(false);
    thread->Join();
    ReleaseReference(thread);
    thread = nullptr;
}

int CMpegVideoElementaryStreamContainerReader::EndIndex() {
    int result = SetReady(false);
    if (result < 0) return result;
    if (thread != nullptr) {
        if ((result = thread->Join()) < 0) return result;
        ReleaseReference(thread);
        thread = nullptr;
    }
    ReleaseReference(buffer);
    buffer = nullptr;
    return 0;
}

void* CMpegVideoElementaryStreamContainerReader::IndexThread(void* argument) {
    auto* reader = static_cast<CMpegVideoElementaryStreamContainerReader*>(argument);
    return CThread::ConvertResultToThreadResult(reader->ReadIndex());
}

int CMpegVideoElementaryStreamContainerReader::ReadIndex() {
    Console::SystemLog(5, "CMpegVideoElementaryStreamContainerReader::ReadIndex: thread started\n");
    int result = 0;
    // What the first pass could not queue goes first, now that a consumer makes room.
    RObject<CList<CMediaSample>> pending;
    {
        CAutoLock lock(this);
        pending.SafeAcquire(overflow);
    }
    for (int i = 0; pending != nullptr && i < pending->GetCount() && result >= 0; ++i) {
        RObject<CMediaSample> sample(pending->Get(i));
        result = AddMediaSample(sample);
    }
    if (pending != nullptr) pending->Clear();
    while (result >= 0 && !failed && IsReady() && !buffer->EndOfStream(stream)) {
        if ((result = ReadElementaryStream()) < 0) break;
        result = ReadAccessUnits();
    }
    AddMediaSample(nullptr);
    Console::SystemLog(
        5, "CMpegVideoElementaryStreamContainerReader::ReadIndex: thread exiting with result: %d\n", result);
    return result;
}

int CMpegVideoElementaryStreamContainerReader::ReadElementaryStream() {
    if (buffer->GetTotal() > MaximumHeld) {
        Console::SystemLog(1,
                           "CMpegVideoElementaryStreamContainerReader::ReadElementaryStream: no unit ends "
                           "within %d bytes at %lld\n",
                           buffer->GetTotal(), static_cast<long long>(buffer->GetPosition()));
        return RESULT_FORMAT_ERROR;
    }
    CAutoLock lock(stream);
    return buffer->Read(stream, ChunkSize);
}

int CMpegVideoElementaryStreamContainerReader::EndPass(CMemoryStream* window) {
    if (window == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t at = window->GetPosition();
    const int64_t end = window->GetLength();
    if (window->GetData() != nullptr && at < end - 3 &&
        NalUnitBytes::FindStartCode(window->GetData(), at, end) < 0) {
        const int result = window->Seek(end - 3, CStream::Begin);
        if (result < 0) return result;
    }
    return buffer->End(window);
}

int CMpegVideoElementaryStreamContainerReader::AddMediaSample(CMediaSample* sample) {
    CAutoLock lock(this);
    while (IsReady()) {
        if (queue == nullptr) {
            Console::SystemLog(2,
                               "CMpegVideoElementaryStreamContainerReader::AddSample: indexing terminated\n");
            return RESULT_ERROR;
        }
        // Before the index thread runs there is no consumer to make room.
        if (firstPass && (queue->IsFull() || overflow->GetCount() > 0)) {
            const int result = overflow->Add(sample);
            if (result < 0) return result;
            break;
        }
        if (!queue->IsFull()) {
            const int result = queue->Enqueue(sample);
            if (result < 0) return result;
            break;
        }
        Wait();
    }
    return NotifyAll();
}

int CMpegVideoElementaryStreamContainerReader::ReadVideoSample(int media, CVideoSample*& sample) {
    sample = nullptr;
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    return GetMediaSample(sample);
}

int CMpegVideoElementaryStreamContainerReader::GetMediaSample(CVideoSample*& sample) {
    sample = nullptr;
    CAutoLock lock(this);
    while (IsReady()) {
        if (queue == nullptr) {
            Console::SystemLog(2,
                               "CMpegVideoElementaryStreamContainerReader::GetSample: indexing complete\n");
            return 0;
        }
        if (queue->IsEmpty()) {
            Wait();
            continue;
        }
        CMediaSample* taken = queue->Dequeue();
        if (taken == nullptr) {
            // The end marker: later calls report completion.
            queue->Release();
            queue = nullptr;
        } else {
            sample = static_cast<CVideoSample*>(taken);
        }
        break;
    }
    return NotifyAll();
}

int CMpegVideoElementaryStreamContainerReader::ReadVideoData(int media, CContainerDataReference* reference,
                                                             CMemoryDataReference*& out) {
    out = nullptr;
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    return ReadAccessUnit(reference, out);
}

} // namespace Orvelle::Kiv
