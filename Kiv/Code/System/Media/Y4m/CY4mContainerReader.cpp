#include "Media/Y4m/CY4mContainerReader.h"

#include "CBinaryReader.h"
#include "CStream.h"
#include "CThread.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMediaSampleQueue.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Y4m/CY4mFrame.h"
#include "Media/Y4m/CY4mParameter.h"
#include "Media/Y4m/CY4mReader.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool y4mReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CY4mContainerReader>(ComponentKind::ContainerReader);

uint32_t Y4mVideoFormat(uint32_t space) {
    switch (space) {
    case CY4mColorSpaceParameter::ColorSpace411:
        return FourCharCode("I411");
    case CY4mColorSpaceParameter::ColorSpace422:
        return FourCharCode("I422");
    case CY4mColorSpaceParameter::ColorSpace444:
        return FourCharCode("I444");
    default:
        return FourCharCode("I420");
    }
}

bool Y4mIs625(int width, int height) {
    return width == 720 && (height == 576 || height == 608);
}

bool Y4mIs525(int width, int height) {
    return width == 720 && (height == 480 || height == 486 || height == 512);
}

} // namespace

CY4mContainerReader::CY4mContainerReader() : CContainerReader(ComponentID) {}

CY4mContainerReader::~CY4mContainerReader() {
    StopIndex();
    ReleaseReference(stream);
    ReleaseReference(reader);
    ReleaseReference(properties);
    ReleaseReference(queue);
}

int CY4mContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CY4mContainerReader>(name);
}

int CY4mContainerReader::Validate(CStream* probed) {
    RObject<CBinaryReader> probe(new CBinaryReader(probed));
    unsigned char magic[8];
    if (probe->ReadBytes(magic, 8) < 0) return 0;
    return memcmp(magic, "YUV4MPEG", 8) == 0 ? 128 : 0;
}

int CY4mContainerReader::GetVideoMediaCount() {
    return 1;
}

CVideoProperties* CY4mContainerReader::GetVideoProperties(int index) {
    return index == 0 ? AddReference(properties) : nullptr;
}

bool CY4mContainerReader::IsVideoReady(int index) {
    CAutoLock lock(this);
    return index == 0 && queue != nullptr && !queue->IsEmpty();
}

int CY4mContainerReader::BeginIndex() {
    const int result = Begin();
    if (result < 0) {
        // Without an index thread nothing would ever fill the queue: readers see the medium end.
        CAutoLock lock(this);
        ReleaseReference(queue);
        queue = nullptr;
    }
    return result;
}

int CY4mContainerReader::Begin() {
    // Indexing again starts over.
    StopIndex();
    {
        CAutoLock lock(this);
        ReleaseReference(queue);
        queue = new CMediaSampleQueue(GetQueueSize() > 0 ? GetQueueSize() : 1);
    }
    ReleaseReference(stream);
    stream = nullptr;
    int result = OpenStream(stream);
    if (result < 0) return result;

    ReleaseReference(reader);
    reader = new CY4mReader();
    if ((result = reader->ReadHeader(stream)) < 0) return result;

    ReleaseReference(properties);
    properties = new CVideoProperties();
    if ((result = properties->SetFormat(Y4mVideoFormat(reader->GetColorSpace()))) < 0) return result;
    const int width = reader->GetWidth();
    const int height = reader->GetHeight();
    if ((result = properties->SetWidth(width)) < 0) return result;
    if ((result = properties->SetHeight(height)) < 0) return result;

    Rational<int> rate = reader->GetFrameRate();
    if (rate.numerator == 0 || rate.denominator == 0) {
        if (Y4mIs625(width, height))
            rate = Rational<int>(25, 1);
        else if (Y4mIs525(width, height))
            rate = Rational<int>(30000, 1001);
        else
            rate = Rational<int>(24000, 1001);
    }
    if ((result = properties->SetFrameRate(rate)) < 0) return result;

    Rational<int> aspect = reader->GetPixelAspectRatio();
    if (aspect.numerator == 0 || aspect.denominator == 0) {
        if (Y4mIs625(width, height))
            aspect = CVideoProperties::Bt601_625_4x3;
        else if (Y4mIs525(width, height))
            aspect = CVideoProperties::Bt601_525_4x3;
        else
            aspect = Rational<int>(1, 1);
    }
    if ((result = properties->SetPixelAspectRatio(aspect)) < 0) return result;

    int fieldOrder = 0;
    switch (reader->GetInterlacingMode()) {
    case CY4mInterlacingModeParameter::Progressive:
        fieldOrder = 1;
        break;
    case CY4mInterlacingModeParameter::TopFieldFirst:
        fieldOrder = 2;
        break;
    case CY4mInterlacingModeParameter::BottomFieldFirst:
        fieldOrder = 3;
        break;
    default:
        Console::SystemLog(1, "CY4mContainerReader::BeginIndex: mixed interlacing is not supported\n");
        return RESULT_NOT_SUPPORTED;
    }
    if ((result = properties->SetFieldOrder(fieldOrder)) < 0) return result;

    const int32_t frameSize = reader->GetFrameSize();
    if (frameSize <= 0) {
        Console::SystemLog(1, "CY4mContainerReader::BeginIndex: no frame size for %dx%d\n", width, height);
        return RESULT_FORMAT_ERROR;
    }
    // The header and frame lines count as picture here, so long files of
    // small frames may come out a frame or more too long.
    const int64_t length = stream->GetLength();
    const int64_t frames = length > 0 ? length / frameSize : 0;
    if ((result = properties->SetDuration(frames * rate.denominator)) < 0) return result;

    const int64_t position = stream->GetPosition();
    if (position < 0) return static_cast<int>(position);
    dataPosition = position;
    if ((result = SetReady(true)) < 0) return result;
    auto* started = new CThread(&IndexThread);
    if ((result = started->Start(this)) < 0) {
        started->Release();
        return result;
    }
    thread = started;
    return 0;
}

void CY4mContainerReader::StopIndex() {
    if (thread == nullptr) return;
    SetReady(false);
    thread->Join();
    thread->Release();
    thread = nullptr;
}

int CY4mContainerReader::EndIndex() {
    SetReady(false);
    StopIndex();
    return 0;
}

void* CY4mContainerReader::IndexThread(void* argument) {
    return CThread::ConvertResultToThreadResult(static_cast<CY4mContainerReader*>(argument)->ReadIndex());
}

int CY4mContainerReader::ReadIndex() {
    Console::SystemLog(5, "CY4mContainerReader::ReadIndex: thread started\n");
    int result = 0;
    while (IsReady()) {
        CY4mFrame* found = nullptr;
        result = ReadNextFrame(found);
        RObject<CY4mFrame> frame(found);
        if (result < 0 || frame == nullptr) break;
        CVideoSample* made = nullptr;
        result = AddFrame(frame, made);
        RObject<CVideoSample> sample(made);
        if (result < 0) break;
        if ((result = AddMediaSample(sample)) < 0) break;
    }
    AddMediaSample(nullptr);
    Console::SystemLog(5, "CY4mContainerReader::ReadIndex: thread exiting with result: %d (%s)\n", result,
                       StringConstantForResult(result));
    return result;
}

int CY4mContainerReader::ReadNextFrame(CY4mFrame*& frame) {
    frame = nullptr;
    // The stream's lock keeps the seek and the line together against data reads for playback.
    CAutoLock lock(stream);
    if (dataPosition >= stream->GetLength()) return 0;
    int result = stream->Seek(dataPosition, CStream::Begin);
    if (result < 0) return result;
    result = reader->ReadFrame(stream, frame);
    if (result < 0) return result;
    dataPosition = frame->GetPosition() + frame->GetLength();
    return 0;
}

int CY4mContainerReader::AddFrame(CY4mFrame* frame, CVideoSample*& sample) {
    RObject<CVideoSample> made(new CVideoSample(0, static_cast<int>(properties->GetFrameDuration()), 0));
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(frame->GetPosition(), frame->GetLength()));
    const int result = made->SetDataReference(reference);
    if (result < 0) return result;
    sample = made.SafeAcquire();
    return 0;
}

int CY4mContainerReader::AddMediaSample(CVideoSample* sample) {
    CAutoLock lock(this);
    while (IsReady()) {
        if (queue == nullptr) {
            Console::SystemLog(2, "CY4mContainerReader::AddSample: indexing terminated\n");
            return RESULT_ERROR;
        }
        if (!queue->IsFull()) {
            const int result = queue->Enqueue(static_cast<CMediaSample*>(sample));
            if (result < 0) return result;
            break;
        }
        Wait();
    }
    NotifyAll();
    return 0;
}

int CY4mContainerReader::ReadVideoSample(int media, CVideoSample*& sample) {
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    sample = nullptr;
    CAutoLock lock(this);
    while (IsReady()) {
        if (queue == nullptr) {
            Console::SystemLog(2, "CY4mContainerReader::GetSample: indexing complete\n");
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
    NotifyAll();
    return 0;
}

int CY4mContainerReader::ReadVideoData(int, CContainerDataReference* reference, CMemoryDataReference*& out) {
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    // A last frame cut short would otherwise come back padded with stale memory.
    const int64_t length = stream->GetLength();
    if (length >= 0 && reference->GetPosition() + reference->GetLength() > length)
        return RESULT_END_OF_STREAM;
    return CContainerReader::ReadVideoData(stream, properties, reference, out);
}

} // namespace Orvelle::Kiv
