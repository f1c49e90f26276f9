#include "Media/Container/CImageContainerReader.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CStream.h"
#include "CThread.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMediaSampleQueue.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CDpxDecompressor.h"
#include "Media/Filter/VideoDecompressors/CPsdDecompressor.h"
#include "Media/Filter/VideoDecompressors/CTargaDecompressor.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <initializer_list>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool added =
    ComponentCatalogue::AddClass<CContainerReader, CImageContainerReader>(ComponentKind::ContainerReader);

constexpr int kFrameDuration = 1001;
constexpr int kTimeScale = 30000;
constexpr int kLargestTargaSide = 8191;
constexpr int64_t kTargaSlack = 1048576;

// A Targa header has no signature, so any bytes with a known image type pass
// ReadHeader: only the fields a Targa file can hold make a match. A colour
// map's entries are 15, 16, 24 or 32 bits; mapped pictures need the map and
// 8 or 16 bits a pixel, true-colour ones 15, 16, 24 or 32.
bool IsPlausibleTarga(const CTargaDecompressor::TargaHeader& h) {
    const auto oneOf = [](int value, std::initializer_list<int> allowed) {
        return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
    };
    if (h.colorMapType > 1) return false;
    if (h.colorMapType == 1 && !oneOf(h.colorMapEntrySize, {15, 16, 24, 32})) return false;
    const bool mapped = h.imageType == 1 || h.imageType == 9;
    if (mapped && (h.colorMapType != 1 || !oneOf(h.pixelDepth, {8, 16}))) return false;
    if (!mapped && !oneOf(h.pixelDepth, {15, 16, 24, 32})) return false;
    return static_cast<int16_t>(h.width) > 0 && static_cast<int16_t>(h.height) > 0;
}

// Width, height and format of the first header parser that accepts the file.
void Describe(const unsigned char* data, int length, CVideoProperties* properties) {
    CPsdDecompressor::PsdHeader psd;
    if (CPsdDecompressor::ReadHeader(data, length, psd) >= 0) {
        properties->SetWidth(static_cast<int>(psd.width));
        properties->SetHeight(static_cast<int>(psd.height));
        properties->SetFormat(FourCharCode(".psd"));
        return;
    }
    CTargaDecompressor::TargaHeader targa;
    if (CTargaDecompressor::ReadHeader(data, length, targa) >= 0) {
        properties->SetWidth(targa.width);
        properties->SetHeight(targa.height);
        properties->SetFormat(FourCharCode(".tga"));
        return;
    }
    CDpxDecompressor::DpxHeader dpx;
    if (CDpxDecompressor::ReadHeader(data, length, dpx) >= 0) {
        properties->SetWidth(static_cast<int>(dpx.pixelsPerLine));
        properties->SetHeight(static_cast<int>(dpx.linesPerElement));
        properties->SetFormat(FourCharCode("DPX "));
    }
}

} // namespace

CImageContainerReader::CImageContainerReader() : CContainerReader(ComponentID) {}

CImageContainerReader::~CImageContainerReader() {
    if (indexThread != nullptr) {
        SetReady(false);
        indexThread->Join();
        indexThread->Release();
    }
    ReleaseReference(stream);
    ReleaseReference(properties);
    ReleaseReference(queue);
}

int CImageContainerReader::Validate(CStream* probe) {
    if (probe == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char bytes[18];
    CBinaryReader reader(probe, CBinary::BigEndian);
    int result = reader.ReadBytes(bytes, 4);
    if (result < 0) return result;
    const uint32_t code =
        uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    if (code == FourCharCode("8BPS") || code == FourCharCode("SDPX") || code == FourCharCode("XPDS"))
        return 128;
    result = reader.ReadBytes(bytes + 4, 14);
    if (result < 0) return result;
    CTargaDecompressor::TargaHeader header;
    if (CTargaDecompressor::ReadHeader(bytes, 18, header) < 0 || !IsPlausibleTarga(header)) return 0;
    const int width = static_cast<int16_t>(header.width);
    const int height = static_cast<int16_t>(header.height);
    if (width > kLargestTargaSide || height > kLargestTargaSide) return 0;
    // A Targa header has no signature: only a file no larger than its
    // picture could be makes a (weak) match.
    const int64_t length = probe->GetLength();
    return length < static_cast<int64_t>(width) * height * 4 + kTargaSlack ? 1 : 0;
}

int CImageContainerReader::GetVideoMediaCount() {
    return 1;
}

CVideoProperties* CImageContainerReader::GetVideoProperties(int index) {
    return index == 0 ? AddReference(properties) : nullptr;
}

int CImageContainerReader::BeginIndex() {
    {
        CAutoLock lock(this);
        ReleaseReference(queue);
        queue = new CMediaSampleQueue(GetQueueSize());
    }
    ReleaseReference(stream);
    stream = nullptr;
    int result = OpenStream(stream);
    if (result < 0) return result;
    ReleaseReference(properties);
    properties = new CVideoProperties();

    const int64_t length = stream->GetLength();
    if (length > 0 && length <= INT_MAX) {
        RObject<CByteArray> bytes(new CByteArray(static_cast<int>(length)));
        if (ReadData(stream, 0, bytes) >= 0) Describe(bytes->GetData(), bytes->GetLength(), properties);
    }
    if ((result = properties->SetTimeScale(kTimeScale)) < 0) return result;
    if ((result = properties->SetFrameDuration(kFrameDuration)) < 0) return result;
    if ((result = properties->SetDuration(kFrameDuration)) < 0) return result;

    int64_t position = 0;
    {
        CAutoLock lock(stream);
        if ((result = stream->Seek(0, CStream::Begin, &position)) < 0) return result;
    }
    dataPosition = position;
    if ((result = SetReady(true)) < 0) return result;
    indexThread = new CThread(&CImageContainerReader::ReadIndex);
    result = indexThread->Start(this);
    return result < 0 ? result : 0;
}

void* CImageContainerReader::ReadIndex(void* argument) {
    auto* reader = static_cast<CImageContainerReader*>(argument);
    Console::SystemLog(5, "CImageContainerReader::ReadIndex: thread started\n");
    if (reader->IsReady()) {
        RObject<CVideoSample> sample(new CVideoSample(0, kFrameDuration, 0));
        const int64_t length = reader->stream->GetLength();
        RObject<CContainerDataReference> reference(new CContainerDataReference(
            reader->dataPosition, static_cast<int>(length > INT_MAX ? INT_MAX : length)));
        sample->SetDataReference(reference);
        reader->AddMediaSample(sample);
    }
    reader->AddMediaSample(nullptr);
    Console::SystemLog(5, "CImageContainerReader::ReadIndex: thread exiting with result: %d (%s)\n", 0,
                       StringConstantForResult(0));
    return CThread::ConvertResultToThreadResult(0);
}

int CImageContainerReader::AddMediaSample(CMediaSample* sample) {
    CAutoLock lock(this);
    int result = 0;
    while (IsReady()) {
        if (queue == nullptr) {
            Console::SystemLog(2, "CImageContainerReader::AddSample: indexing terminated\n");
            return RESULT_ERROR;
        }
        if (!queue->IsFull()) {
            result = queue->Enqueue(sample);
            break;
        }
        Wait();
    }
    const int notified = NotifyAll();
    if (result < 0) return result;
    return notified < 0 ? notified : 0;
}

int CImageContainerReader::ReadVideoSample(int index, CVideoSample*& sample) {
    sample = nullptr;
    if (index != 0) return RESULT_INDEX_OUT_OF_RANGE;
    CAutoLock lock(this);
    while (IsReady()) {
        if (queue == nullptr) {
            Console::SystemLog(2, "CImageContainerReader::GetSample: indexing complete\n");
            return 0;
        }
        if (queue->IsEmpty()) {
            Wait();
            continue;
        }
        sample = static_cast<CVideoSample*>(queue->Dequeue());
        if (sample == nullptr) {
            queue->Release();
            queue = nullptr;
        }
        break;
    }
    const int notified = NotifyAll();
    return notified < 0 ? notified : 0;
}

int CImageContainerReader::ReadVideoData(int, CContainerDataReference* reference,
                                         CMemoryDataReference*& out) {
    return CContainerReader::ReadVideoData(stream, properties, reference, out);
}

bool CImageContainerReader::IsVideoReady(int index) {
    CAutoLock lock(this);
    return index == 0 && queue != nullptr && !queue->IsEmpty();
}

bool CImageContainerReader::WaitForMedia(int) {
    CAutoLock lock(this);
    return IsVideoReady(0);
}

int CImageContainerReader::EndIndex() {
    SetReady(false);
    if (indexThread != nullptr) {
        indexThread->Join();
        indexThread->Release();
        indexThread = nullptr;
    }
    return 0;
}

} // namespace Orvelle::Kiv
