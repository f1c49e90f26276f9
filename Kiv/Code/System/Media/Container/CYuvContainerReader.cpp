#include "Media/Container/CYuvContainerReader.h"

#include "CStream.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Video/VideoFormat.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool yuvReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CYuvContainerReader>(ComponentKind::ContainerReader);

constexpr int kSubsampling420 = 0x22;

} // namespace

CYuvContainerReader::CYuvContainerReader()
    : CContainerReader(ComponentID), properties(new CVideoProperties()) {}

CYuvContainerReader::~CYuvContainerReader() {
    ReleaseReference(properties);
    ReleaseReference(stream);
}

int CYuvContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CYuvContainerReader>(name);
}

int CYuvContainerReader::GetVideoMediaCount() {
    return 1;
}

CVideoProperties* CYuvContainerReader::GetVideoProperties(int index) {
    return index == 0 ? AddReference(properties) : nullptr;
}

bool CYuvContainerReader::IsVideoReady(int index) {
    return index == 0;
}

bool CYuvContainerReader::WaitForMedia(int) {
    return true;
}

int CYuvContainerReader::EndIndex() {
    return 0;
}

int CYuvContainerReader::BeginIndex() {
    const int64_t timeScale = properties->GetTimeScale();
    if (timeScale < 1 || timeScale > MaximumTiming) {
        Console::SystemLog(
            1, "CYuvContainerReader::BeginIndex: video time scale out of range (1 < value < 90000)\n");
        return RESULT_NOT_SUPPORTED;
    }
    const int64_t frameDuration = properties->GetFrameDuration();
    if (frameDuration < 1 || frameDuration > MaximumTiming) {
        Console::SystemLog(
            1, "CYuvContainerReader::BeginIndex: frame duration out of range  (1 < value < 90000)\n");
        return RESULT_NOT_SUPPORTED;
    }
    const int width = properties->GetWidth();
    if (width < 1 || width > MaximumSize) {
        Console::SystemLog(1, "CYuvContainerReader::BeginIndex: frame width out of range\n");
        return RESULT_NOT_SUPPORTED;
    }
    const int height = properties->GetHeight();
    if (height < 1 || height > MaximumSize) {
        Console::SystemLog(1, "CYuvContainerReader::BeginIndex: frame height out of range\n");
        return RESULT_NOT_SUPPORTED;
    }
    if (VideoFormat::GetEquivalentFormat(properties->GetFormat()) != FourCharCode("J420")) {
        Console::SystemLog(1, "CYuvContainerReader::BeginIndex: unsupported format\n");
        return RESULT_NOT_SUPPORTED;
    }
    int result = properties->SetSubsampling(kSubsampling420);
    if (result < 0) return result;
    // Within the limits above the product stays far below the int range.
    frameSize = width * height * 3 / 2;

    ReleaseReference(stream);
    stream = nullptr;
    if ((result = OpenStream(stream)) < 0) return result;
    if ((result = properties->SetBitRate(timeScale * frameSize * 8 / frameDuration)) < 0) return result;
    nextFrame = 0;
    const int64_t length = stream->GetLength();
    if (length < 0) return static_cast<int>(length);
    frameCount = length / frameSize;
    if ((result = properties->SetDuration(frameDuration * frameCount)) < 0) return result;
    return 0;
}

int CYuvContainerReader::ReadVideoSample(int media, CVideoSample*& sample) {
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    sample = nullptr;
    if (nextFrame >= frameCount) return 0;
    sample = new CVideoSample(0, 0, 0);
    int result = sample->SetDuration(static_cast<int>(properties->GetFrameDuration()));
    if (result < 0) return result;
    RObject<CContainerDataReference> reference(new CContainerDataReference(nextFrame * frameSize, frameSize));
    if ((result = sample->SetDataReference(reference)) < 0) return result;
    nextFrame++;
    return 0;
}

int CYuvContainerReader::ReadVideoData(int media, CContainerDataReference* reference,
                                       CMemoryDataReference*& out) {
    if (media != 0) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(stream, reference, out);
}

} // namespace Orvelle::Kiv
