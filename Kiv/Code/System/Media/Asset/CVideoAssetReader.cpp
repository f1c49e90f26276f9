#include "Media/Asset/CVideoAssetReader.h"

#include "CByteArray.h"
#include "Console.h"
#include "Media/Asset/CAssetCodecs.h"
#include "Media/Asset/CVideoAssetMediaReader.h"
#include "Media/Asset/CVideoAssetSample.h"
#include "Media/CGraphicsContext.h"
#include "Media/CGraphicsContextExtension.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr const char* FrameNumberKey = "net.orvelle.frameNumber";

void EndAndDrop(CVideoAssetMediaReader*& reader) {
    if (reader == nullptr) return;
    reader->End();
    reader->Release();
    reader = nullptr;
}

} // namespace

CVideoAssetReader::CVideoAssetReader(CAssetCodecs* inventory, CIndexer* indexer, int videoIndex)
    : CAssetReader(TypeId, inventory, indexer), videoIndex(videoIndex) {
    RObject<CVideoIndexer> media(indexer != nullptr ? indexer->GetVideoIndexer(videoIndex) : nullptr);
    RObject<CVideoProperties> properties(media != nullptr ? media->GetProperties() : nullptr);
    if (properties != nullptr) timeScale = properties->GetTimeScale();
}

CVideoAssetReader::~CVideoAssetReader() {
    dropLastDelivered();
    EndAndDrop(mediaReader);
    if (decompressor != nullptr) decompressor->End();
    ReleaseReference(decompressor);
    ReleaseReference(videoIndexer);
    ReleaseReference(graphicsContext);
}

void CVideoAssetReader::dropLastDelivered() {
    ReleaseReference(lastDelivered);
    lastDelivered = nullptr;
}

int CVideoAssetReader::SetGraphicsContext(CGraphicsContext* context) {
    CAutoLock lock(this);
    CGraphicsContext* held = AddReference(context);
    ReleaseReference(graphicsContext);
    graphicsContext = held;
    return 0;
}

int CVideoAssetReader::newMediaReader() {
    EndAndDrop(mediaReader);
    if (playHeadDirection >= 0)
        mediaReader = new CVideoAssetMediaReader(decompressor, indexer, videoIndex);
    else
        mediaReader = new CVideoAssetReverseMediaReader(decompressor, indexer, videoIndex);
    mediaReader->SetMetadataEnabled(metadataEnabled);
    mediaReader->Begin();
    return 0;
}

int CVideoAssetReader::buildDecoder() {
    if (indexer == nullptr || videoIndexer == nullptr || codecInventory == nullptr)
        return RESULT_NULL_POINTER;
    if (decompressor != nullptr) decompressor->End();
    ReleaseReference(decompressor);
    decompressor = nullptr;
    dropLastDelivered();
    RObject<CVideoProperties> stored(videoIndexer->GetProperties());
    if (stored == nullptr) return RESULT_NULL_POINTER;
    RObject<CVideoProperties> copy(new CVideoProperties(stored));
    if (graphicsContext != nullptr) {
        RObject<CGraphicsContextExtension> extension(new CGraphicsContextExtension(graphicsContext));
        copy->AddExtension(extension);
    }
    int result = codecInventory->GetVideoDecompressorForProperties(copy, decompressor);
    if (result >= 0 && decompressor == nullptr) result = RESULT_NULL_POINTER;
    if (result >= 0) result = decompressor->SetInputProperties(copy);
    if (result >= 0 && (copy->GetWidth() <= 0 || copy->GetHeight() <= 0)) {
        Console::SystemLog(1, "CVideoAssetReader::Begin: Bad width/height %d,%d\n", copy->GetWidth(),
                           copy->GetHeight());
        result = RESULT_UNEXPECTED;
    }
    colorSpace = CVideoAssetSample::ColorSpaceForCode(copy->GetColorSpace());
    if (result >= 0) result = decompressor->SetOutputFormat(outputFormat);
    if (result >= 0) result = decompressor->Begin();
    if (result < 0) {
        Console::SystemLog(1, "CVideoAssetReader::Begin: failed with result %d\n", result);
        return result;
    }
    newMediaReader();
    return result;
}

int CVideoAssetReader::Begin() {
    CAutoLock lock(this);
    if (indexer == nullptr) return RESULT_NULL_POINTER;
    ReleaseReference(videoIndexer);
    videoIndexer = indexer->GetVideoIndexer(videoIndex);
    if (videoIndexer == nullptr) {
        Console::SystemLog(1, "CVideoAssetReader::Begin: failed with result %d\n", RESULT_NULL_POINTER);
        return RESULT_NULL_POINTER;
    }
    return buildDecoder();
}

int CVideoAssetReader::End() {
    CAutoLock lock(this);
    if (decompressor == nullptr) return 0;
    if (mediaReader != nullptr) mediaReader->End();
    return decompressor->End();
}

int CVideoAssetReader::SetOutputFormat(uint32_t format) {
    CAutoLock lock(this);
    outputFormat = format;
    const int result = buildDecoder();
    return result < 0 ? result : 0;
}

int CVideoAssetReader::GetFirstSampleTime(int timeoutMs) {
    CAutoLock lock(this);
    if (firstSampleTime >= 0) return 0;
    if (videoIndexer == nullptr) return RESULT_NULL_POINTER;
    WaitForIndexer wait(timeoutMs);
    for (;;) {
        CMediaSample* first = nullptr;
        const int result = videoIndexer->GetFirstSample(first);
        RObject<CMediaSample> held(first);
        if (result == RESULT_BEYOND_INDEXER_PROGRESS) {
            if (!wait.Wait()) return result;
            continue;
        }
        if (result < 0) return result;
        if (first == nullptr) return RESULT_NULL_POINTER;
        firstSampleTime = first->GetCompositionTime() > 0 ? first->GetCompositionTime() : 0;
        currentTime = firstSampleTime;
        return 0;
    }
}

bool CVideoAssetReader::IsReady(int timeoutMs) {
    return GetFirstSampleTime(timeoutMs) == 0;
}

int64_t CVideoAssetReader::GetTime() {
    CAutoLock lock(this);
    if (GetFirstSampleTime(0) < 0) return 0;
    return currentTime - firstSampleTime;
}

bool CVideoAssetReader::MediaSampleContainsTime(const CVideoSample* sample, int64_t time) {
    if (sample == nullptr) return false;
    const int64_t start = sample->GetCompositionTime();
    return start <= time && time < start + sample->GetCompositionDuration();
}

bool CVideoAssetReader::VideoAssetSampleContainsTime(const CVideoAssetSample* sample, int64_t time) {
    if (sample == nullptr) return false;
    CVideoSample* video = nullptr;
    sample->GetVideoSample(video);
    RObject<CVideoSample> held(video);
    return CVideoAssetMediaReader::MediaSampleContainsTime(video, time);
}

int CVideoAssetReader::Seek(int64_t time, int mode, int timeoutMs) {
    CAutoLock lock(this);
    int result = GetFirstSampleTime(timeoutMs);
    if (result < 0) return result;
    if (mediaReader == nullptr) return RESULT_NULL_POINTER;
    int64_t target = time + firstSampleTime;
    if (target < 0) target = 0;
    // Handed-out samples are on the relative time line.
    if (playHeadDirection >= 0 && !passThru && mode == 0 &&
        VideoAssetSampleContainsTime(lastDelivered, target - firstSampleTime)) {
        currentTime = lastDelivered->GetTime() + firstSampleTime;
        return 0;
    }
    dropLastDelivered();
    WaitForIndexer wait(timeoutMs);
    for (;;) {
        bool rebuild = false;
        result = mediaReader->Seek(target, passThru ? 2 : mode, rebuild);
        currentTime = mediaReader->GetNextSampleTime();
        if (rebuild) {
            result = buildDecoder();
            if (result < 0) return result;
            continue;
        }
        if (result == RESULT_BEYOND_INDEXER_PROGRESS && wait.Wait()) continue;
        return result;
    }
}

int CVideoAssetReader::makeAssetSample(CVideoSample* sample, CVideoAssetSample*& out, bool passThrough) {
    if (indexer == nullptr || decompressor == nullptr) return RESULT_NULL_POINTER;
    ReleaseReference(out);
    out = new CVideoAssetSample();
    int32_t frameNumber = 0;
    RObject<CByteArray> number(sample->GetProperty(FrameNumberKey));
    if (number != nullptr && number->GetLength() == 4) memcpy(&frameNumber, number->GetData(), 4);
    RObject<CVideoProperties> properties;
    if (passThrough)
        properties = videoIndexer != nullptr ? videoIndexer->GetProperties() : nullptr;
    else if (decompressor->GetOutputProperties() != nullptr)
        properties = new CVideoProperties(decompressor->GetOutputProperties());
    // The media reader may keep the picture (backward reading caches it by
    // its media time): the moved time goes on a copy.
    RObject<CVideoSample> frame(firstSampleTime != 0 ? new CVideoSample(sample) : AddReference(sample));
    frame->SetTime(frame->GetTime() - firstSampleTime);
    if (!passThrough && !frame->HasDataReference()) {
        // A frame the decoder did not make: black, with the missing one's time and metadata.
        CVideoSample* black = nullptr;
        const int result = decompressor->GetBlackOutputSample(black);
        RObject<CVideoSample> blackHeld(black);
        if (result < 0) return result;
        if (black == nullptr || !black->HasDataReference()) return RESULT_NOT_IMPLEMENTED;
        frame = new CVideoSample(frame);
        RObject<CMediaSampleDataReference> payload(black->GetDataReference());
        frame->SetDataReference(payload);
    }
    const int result = out->SetVideoSample(properties, frame, frameNumber, videoIndex, passThrough);
    if (result < 0) return result;
    if (colorSpace != nullptr) {
        out->AssignColorSpace(colorSpace);
    } else {
        // The decoder's own word on the frame's colour space, frame by frame.
        RObject<CByteArray> code(sample->GetProperty("decode_colorspace"));
        if (code != nullptr && code->GetLength() == 4) {
            uint32_t value = 0;
            memcpy(&value, code->GetData(), 4);
            if (value != decodeColorSpaceCode) {
                decodeColorSpaceCode = value;
                decodeColorSpace = CVideoAssetSample::ColorSpaceForCode(value);
            }
            out->AssignColorSpace(decodeColorSpace);
        }
    }
    return 0;
}

int CVideoAssetReader::GetNextVideoAssetSample(CVideoAssetSample*& sample, int timeoutMs) {
    CAutoLock lock(this);
    int result = GetFirstSampleTime(timeoutMs);
    if (result < 0) return result;
    if (mediaReader == nullptr) return RESULT_NULL_POINTER;
    if (passThru) {
        CVideoSample* stored = nullptr;
        result = mediaReader->ReadNextUncompressedSample(stored);
        RObject<CVideoSample> held(stored);
        if (stored == nullptr) return result;
        RObject<CContainerReader> reader(indexer->GetContainerReader());
        result = reader != nullptr ? reader->ReadVideoData(videoIndex, stored) : RESULT_NULL_POINTER;
        if (result < 0) return result;
        if (metadataEnabled) {
            const int read = reader->ReadVideoMetadata(videoIndex, stored);
            if (read != 0)
                Console::SystemLog(
                    1, "CVideoAssetReader::GetNextVideoAssetSample: error reading metadata %d\n", read);
        }
        return makeAssetSample(stored, sample, true);
    }
    if (playHeadDirection >= 0 && lastDelivered != nullptr &&
        VideoAssetSampleContainsTime(lastDelivered, currentTime - firstSampleTime)) {
        ReleaseReference(sample);
        sample = AddReference(lastDelivered);
        return 0;
    }
    WaitForIndexer wait(timeoutMs);
    CVideoSample* picture = nullptr;
    for (;;) {
        result = mediaReader->GetNextSample(picture);
        if (result == RESULT_BEYOND_INDEXER_PROGRESS && wait.Wait()) continue;
        break;
    }
    RObject<CVideoSample> held(picture);
    if (picture != nullptr) {
        const int made = makeAssetSample(picture, sample, false);
        if (made < 0) {
            currentTime = mediaReader->GetNextSampleTime();
            return made;
        }
    }
    dropLastDelivered();
    if (playHeadDirection >= 0 && picture != nullptr) lastDelivered = AddReference(sample);
    currentTime = mediaReader->GetNextSampleTime();
    return result;
}

int CVideoAssetReader::GetVideoSampleByTime(int64_t time, CVideoAssetSample*& sample) {
    CAutoLock lock(this);
    int result = GetFirstSampleTime(0);
    if (result < 0) return result;
    if (videoIndexer == nullptr) return RESULT_NULL_POINTER;
    int index = -1;
    CVideoSample* found = nullptr;
    result = videoIndexer->GetSampleAtTime(time + firstSampleTime, index, found);
    RObject<CVideoSample> held(found);
    if (result < 0) return result;
    if (found == nullptr) return RESULT_NULL_POINTER;
    RObject<CVideoSample> copy(new CVideoSample(found));
    copy->SetTime(copy->GetTime() - firstSampleTime);
    ReleaseReference(sample);
    sample = nullptr;
    RObject<CContainerReader> reader(indexer->GetContainerReader());
    if (metadataEnabled && reader != nullptr) reader->ReadVideoMetadata(videoIndex, copy);
    RObject<CVideoProperties> properties(videoIndexer->GetProperties());
    sample = new CVideoAssetSample();
    return sample->SetVideoSample(properties, copy, copy->GetFrameNumber(), videoIndex, false);
}

int CVideoAssetReader::GetFirstSampleTimeCode(CTimeCode& timeCode) {
    CAutoLock lock(this);
    RObject<CContainerReader> reader(indexer != nullptr ? indexer->GetContainerReader() : nullptr);
    if (videoIndexer == nullptr || reader == nullptr || mediaReader == nullptr) return RESULT_NULL_POINTER;
    CVideoSample* first = nullptr;
    int result = videoIndexer->GetSample(0, first);
    RObject<CVideoSample> held(first);
    if (result < 0) return result;
    if (first == nullptr) return RESULT_NULL_POINTER;
    RObject<CVideoSample> copy(new CVideoSample(first));
    result = mediaReader->ReadSampleMetadata(copy);
    if (result < 0) return result;
    RObject<CMetadata> metadata(copy->GetMetadata());
    if (metadata == nullptr) return RESULT_NULL_POINTER;
    const CVideoProperties* properties =
        decompressor != nullptr ? decompressor->GetOutputProperties() : nullptr;
    return CVideoAssetSample::GetTimeCode(timeCode, properties, metadata);
}

int CVideoAssetReader::GetSampleCount() {
    CAutoLock lock(this);
    return videoIndexer != nullptr ? videoIndexer->GetSampleCount() : 0;
}

double CVideoAssetReader::GetIndexedBitrate() {
    CAutoLock lock(this);
    return videoIndexer != nullptr ? static_cast<double>(videoIndexer->GetBitRate()) : 0.0;
}

int64_t CVideoAssetReader::GetIndexedDuration() {
    CAutoLock lock(this);
    return videoIndexer != nullptr ? videoIndexer->GetDuration() : 0;
}

CVideoProperties* CVideoAssetReader::GetProperties() {
    CAutoLock lock(this);
    if (decompressor == nullptr || decompressor->GetOutputProperties() == nullptr) return nullptr;
    return new CVideoProperties(decompressor->GetOutputProperties());
}

int CVideoAssetReader::GetMetadataEnabled(bool& enabled) {
    CAutoLock lock(this);
    enabled = metadataEnabled;
    return 0;
}

int CVideoAssetReader::SetMetadataEnabled(bool enabled) {
    CAutoLock lock(this);
    metadataEnabled = enabled;
    if (mediaReader != nullptr) mediaReader->SetMetadataEnabled(enabled);
    return 0;
}

int CVideoAssetReader::SetPlayHeadDirection(int direction) {
    CAutoLock lock(this);
    if (decompressor == nullptr) return RESULT_NULL_POINTER;
    const bool changes = (direction < 0) != (playHeadDirection < 0);
    playHeadDirection = direction;
    if (changes) newMediaReader();
    dropLastDelivered();
    return 0;
}

int CVideoAssetReader::GetPlayHeadDirection(int& direction) {
    CAutoLock lock(this);
    direction = playHeadDirection;
    return 0;
}

} // namespace Orvelle::Kiv
