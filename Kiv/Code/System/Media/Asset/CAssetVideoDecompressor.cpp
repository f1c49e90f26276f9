#include "Media/Asset/CAssetVideoDecompressor.h"

#include "CByteArray.h"
#include "CList.h"
#include "CValueList.h"
#include "Console.h"
#include "Media/CGraphicsContext.h"
#include "Media/CMetadata.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Filter/CComponentInventories.h"
#include "Media/Filter/VideoConverters/CVideoFormatConverter.h"
#include "Media/Filter/VideoDecompressors/CCVImageBufferDataReference.h"
#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/Metadata/CMetadataDeformatter.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMovMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"
#include "corevideo/pxPixelBuffer.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace Orvelle::Kiv {

namespace {

// Decoders take the input before giving output; a flush only drains.
constexpr int FeedFlags = 64;
constexpr int FlushFlags = 128;
constexpr int FarAhead = 0x7FFFF;
// How long (in milliseconds) a full decoder may take to give a picture back
// before it is taken to be stuck.
constexpr int StuckDecoderWaits = 1000;
// How often (2 ms apart) decoded pictures are looked for while indexing lags.
constexpr int IndexLagPolls = 50;
const char* const ColorSpaceAttachment = "CVImageBufferCGColorSpace";

// The display profile a colour-space code names; empty for none.
std::string ColorSpaceForCode(uint32_t code) {
    switch (code) {
    case FourCharCode("n601"):
        return "Composite NTSC";
    case FourCharCode("p601"):
        return "Composite PAL";
    case FourCharCode("r709"):
        return "HDTV";
    case FourCharCode("sRGB"):
        return "sRGB IEC61966-2.1";
    default:
        return {};
    }
}

template <typename T> void Hold(T*& slot, T* object) {
    AddReference(object);
    ReleaseReference(slot);
    slot = object;
}

template <typename T> void Drop(T*& object) {
    ReleaseReference(object);
    object = nullptr;
}

} // namespace

// --- the stored pictures ---

CAssetVideoIndexer::CAssetVideoIndexer(CIndexer* indexer, int videoIndex)
    : CAssetVideoReader(0), indexer(AddReference(indexer)),
      videoIndexer(indexer != nullptr ? indexer->GetVideoIndexer(videoIndex) : nullptr),
      videoIndex(videoIndex), deformatter(new CMetadataDeformatter()) {
    CTimeCodeMetadata::AddDeformatterActions(deformatter);
}

CAssetVideoIndexer::~CAssetVideoIndexer() {
    deformatter->Release();
    ReleaseReference(videoIndexer);
    ReleaseReference(indexer);
}

bool CAssetVideoIndexer::SampleContainsTime(const CVideoSample* sample, int64_t time) {
    return sample != nullptr && sample->ContainsCompositionTime(time);
}

CValueList<unsigned int>* CAssetVideoIndexer::GetFormats() {
    CAutoLock lock(this);
    auto* formats = new CValueList<unsigned int>();
    RObject<CVideoProperties> properties(videoIndexer != nullptr ? videoIndexer->GetProperties() : nullptr);
    if (properties != nullptr) formats->AddValue(properties->GetFormat());
    return formats;
}

int CAssetVideoIndexer::SetFormat(uint32_t code) {
    CAutoLock lock(this);
    if (videoIndexer == nullptr) return RESULT_NULL_POINTER;
    RObject<CVideoProperties> properties(videoIndexer->GetProperties());
    return properties != nullptr && properties->GetFormat() == code ? 0 : RESULT_NOT_SUPPORTED;
}

int CAssetVideoIndexer::SetGraphicsContext(CGraphicsContext*) {
    return 0;
}

int CAssetVideoIndexer::SetMetadataEnabled(bool enabled) {
    CAutoLock lock(this);
    metadataEnabled = enabled;
    return 0;
}

bool CAssetVideoIndexer::GetMetadataEnabled() {
    CAutoLock lock(this);
    return metadataEnabled;
}

int CAssetVideoIndexer::GetStartTime() {
    if (startTime >= 0) return 0;
    if (videoIndexer == nullptr) return RESULT_NULL_POINTER;
    CMediaSample* first = nullptr;
    const int result = videoIndexer->GetFirstSample(first);
    if (result < 0) return result;
    if (first == nullptr) return RESULT_NULL_POINTER;
    const int64_t time = first->GetCompositionTime();
    first->Release();
    startTime = currentTime = time < 0 ? 0 : time;
    return 0;
}

int CAssetVideoIndexer::Begin() {
    for (;;) {
        {
            CAutoLock lock(this);
            const int result = GetStartTime();
            if (result != RESULT_BEYOND_INDEXER_PROGRESS) return result < 0 ? result : 0;
        }
        // Outside the monitor, so the reader can be asked about while it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int CAssetVideoIndexer::End() {
    return 0;
}

CVideoProperties* CAssetVideoIndexer::GetProperties() {
    return videoIndexer != nullptr ? videoIndexer->GetProperties() : nullptr;
}

bool CAssetVideoIndexer::GetIndexerCompleted() {
    return videoIndexer != nullptr && videoIndexer->IsComplete();
}

int64_t CAssetVideoIndexer::GetDuration() {
    return videoIndexer != nullptr ? videoIndexer->GetDuration() : 0;
}

int CAssetVideoIndexer::SetPlayHeadDirection(int direction) {
    CAutoLock lock(this);
    playHeadDirection = direction;
    return 0;
}

int CAssetVideoIndexer::GetPlayHeadDirection() {
    CAutoLock lock(this);
    return playHeadDirection;
}

int64_t CAssetVideoIndexer::GetTimeScale() {
    RObject<CVideoProperties> properties(GetProperties());
    return properties != nullptr ? properties->GetTimeScale() : 0;
}

int64_t CAssetVideoIndexer::GetTime() {
    CAutoLock lock(this);
    return currentTime - (startTime < 0 ? 0 : startTime);
}

int CAssetVideoIndexer::GetEntry(int n, CVideoSample*& sample) {
    sample = nullptr;
    if (videoIndexer == nullptr) return RESULT_NULL_POINTER;
    const int result = videoIndexer->GetSample(n, sample);
    if (result < 0) return result;
    return sample != nullptr ? 0 : RESULT_NULL_POINTER;
}

int CAssetVideoIndexer::Seek(int64_t time, int) {
    CAutoLock lock(this);
    if (videoIndexer == nullptr) return RESULT_NULL_POINTER;
    seekTarget = time;
    int n = -1;
    CVideoSample* found = nullptr;
    int result = videoIndexer->GetSampleAtTime(time, n, found);
    if (result < 0) return result;
    if (found == nullptr) return RESULT_NULL_POINTER;
    RObject<CVideoSample> sample(found);
    while (sample->GetPictureType() != 0 && n > 0) {
        n--;
        CVideoSample* entry = nullptr;
        result = GetEntry(n, entry);
        if (result < 0) return result;
        sample = entry;
    }
    nextSample = n;
    currentTime = sample->GetCompositionTime();
    return 0;
}

int CAssetVideoIndexer::ReadSampleAndData(CVideoSample*& sample) {
    CAutoLock lock(this);
    ReleaseReference(sample);
    sample = nullptr;
    if (indexer == nullptr || videoIndexer == nullptr) return RESULT_NULL_POINTER;
    int result = 0;
    if (nextSample < 0) {
        result = GetStartTime();
        if (result < 0) return result;
        result = Seek(startTime, 0);
        if (result < 0) return result;
    }
    CVideoSample* entry = nullptr;
    result = GetEntry(nextSample, entry);
    if (result < 0) return result;
    nextSample++;
    sample = new CVideoSample(entry);
    entry->Release();
    RObject<CContainerReader> reader(indexer->GetContainerReader());
    result = reader != nullptr ? reader->ReadVideoData(videoIndex, sample) : RESULT_NULL_POINTER;
    if (result < 0) {
        sample->Release();
        sample = nullptr;
        return result;
    }
    if (metadataEnabled) {
        result = ReadMetadata(sample);
        if (result < 0)
            Console::SystemLog(1, "CAssetVideoIndexer::ReadSampleAndData: error reading metadata %d\n",
                               result);
    }
    return 0;
}

int CAssetVideoIndexer::ReadSample(CVideoSample*& sample) {
    CAutoLock lock(this);
    const int result = ReadSampleAndData(sample);
    if (result < 0) return result;
    if (!sample->ContainsCompositionTime(seekTarget) && sample->GetCompositionTime() < seekTarget)
        sample->SetHint(DecodeOnlyHint);
    CVideoSample* next = nullptr;
    if (videoIndexer->GetSample(nextSample, next) >= 0 && next != nullptr) {
        currentTime = next->GetCompositionTime();
        next->Release();
    } else {
        currentTime = sample->GetCompositionTime() + sample->GetDuration();
    }
    return 0;
}

int CAssetVideoIndexer::ReadMetadata(CVideoSample* sample) {
    if (sample == nullptr) return RESULT_NULL_POINTER;
    RObject<CContainerReader> reader(indexer != nullptr ? indexer->GetContainerReader() : nullptr);
    if (reader == nullptr) return RESULT_NULL_POINTER;
    int result = reader->ReadVideoMetadata(videoIndex, sample);
    if (result < 0) {
        Console::SystemLog(
            2, "CAssetVideoIndexer::ReadMetadata: error occured (%d) while reading video metadata\n", result);
        return 0;
    }
    CAutoLock lock(this);
    result = deformatter->ExecuteActions(sample);
    if (result < 0)
        Console::SystemLog(2, "CAssetVideoIndexer::ReadMetadata: the time code could not be taken out (%d)\n",
                           result);
    return 0;
}

int CAssetVideoIndexer::GetSampleByTime(int64_t time, CVideoSample*& sample) {
    CAutoLock lock(this);
    sample = nullptr;
    if (videoIndexer == nullptr) return RESULT_NULL_POINTER;
    int n = -1;
    const int result = videoIndexer->GetSampleAtTime(time, n, sample);
    return result < 0 ? result : 0;
}

double CAssetVideoIndexer::GetIndexedBitrate() {
    return videoIndexer != nullptr ? static_cast<double>(videoIndexer->GetBitRate()) : 0.0;
}

int CAssetVideoIndexer::GetIndexedSampleCount() {
    return videoIndexer != nullptr ? videoIndexer->GetSampleCount() : 0;
}

int CAssetVideoIndexer::GetFirstSampleTimeCode(CTimeCode& timeCode) {
    CAutoLock lock(this);
    CVideoSample* first = nullptr;
    int result = GetEntry(0, first);
    RObject<CVideoSample> held(first);
    if (result < 0) return result;
    RObject<CVideoSample> copy(new CVideoSample(first));
    result = ReadMetadata(copy);
    if (result < 0) return result;
    RObject<CMetadata> metadata(copy->GetMetadata());
    if (metadata == nullptr) return RESULT_NULL_POINTER;
    RObject<CVideoProperties> properties(videoIndexer->GetProperties());
    return GetTimeCode(timeCode, properties, metadata);
}

int CAssetVideoIndexer::GetTimeCode(CTimeCode& timeCode, const CVideoProperties* properties,
                                    CMetadata* metadata) {
    if (properties == nullptr || metadata == nullptr) return RESULT_NULL_POINTER;
    RObject<CMetadataElement> element;
    for (uint32_t type : {FourCharCode("ltc "), FourCharCode("vtc1"), FourCharCode("vtc2")}) {
        element = metadata->GetElement(type);
        if (element != nullptr) break;
    }
    if (element == nullptr) {
        RObject<CMetadataElement> movie(metadata->GetElement(CMovTimeCodeMetadata::TypeId));
        if (movie != nullptr) element = static_cast<CMovTimeCodeMetadata*>(movie.ObjectPointer())->GetElement();
    }
    if (element == nullptr) return RESULT_NOT_SUPPORTED;
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    static_cast<CTimeCodeMetadata*>(element.ObjectPointer())->GetTimeCode(hours, minutes, seconds, frames);
    const int64_t scale = properties->GetTimeScale();
    const int64_t duration = properties->GetFrameDuration();
    const int rate = duration > 0 ? static_cast<int>((scale + duration - 1) / duration) : 0;
    int frame = CTimeCode::DecimalToBinary(frames & 0x3F);
    // From 40 a second the frame digits count pairs of pictures; the field
    // mark tells the second of a pair.
    if (rate >= 40) frame = 2 * frame + ((seconds & 0x80) != 0 ? 1 : 0);
    const CTimeCode::TimeCodeTime time{CTimeCode::DecimalToBinary(hours & 0x3F),
                                       CTimeCode::DecimalToBinary(minutes & 0x7F),
                                       CTimeCode::DecimalToBinary(seconds & 0x7F),
                                       static_cast<uint8_t>(frame)};
    timeCode = CTimeCode(scale, duration, rate, (frames & 0x40) != 0);
    timeCode.FromTime(&time);
    return 0;
}

int CAssetVideoIndexer::CountFramesToIFrame(int start, int step, int& count) {
    count = 0;
    if (videoIndexer == nullptr) return RESULT_NULL_POINTER;
    const int samples = videoIndexer->GetSampleCount();
    while ((step < 0 && start > 0) || (step > 0 && start < samples - 1)) {
        CVideoSample* entry = nullptr;
        const int result = videoIndexer->GetSample(start, entry);
        if (result < 0) return result;
        if (entry == nullptr) return RESULT_ERROR;
        const bool key = entry->GetPictureType() == 0;
        entry->Release();
        if (key) return 0;
        count++;
        start += step;
    }
    return 0;
}

// --- decoded pictures ---

CAssetVideoDecompressor::CAssetVideoDecompressor(CIndexer* indexer, int videoIndex)
    : CAssetVideoIndexer(indexer, videoIndex) {}

CAssetVideoDecompressor::~CAssetVideoDecompressor() {
    ClearReverseCache();
    Drop(heldSample);
    Drop(lastPicture);
    if (converter != nullptr) converter->End();
    Drop(converter);
    if (decompressor != nullptr) decompressor->End();
    Drop(decompressor);
    Drop(graphicsContext);
}

void CAssetVideoDecompressor::ClearReverseCache() {
    for (CVideoSample* picture : reverseCache)
        picture->Release();
    reverseCache.clear();
}

int CAssetVideoDecompressor::SetGraphicsContext(CGraphicsContext* context) {
    CAutoLock lock(this);
    Hold(graphicsContext, context);
    return 0;
}

int CAssetVideoDecompressor::ChooseDecompressor() {
    if (decompressor != nullptr) return 0;
    RObject<CVideoProperties> track(videoIndexer != nullptr ? videoIndexer->GetProperties() : nullptr);
    if (track == nullptr) return RESULT_NULL_POINTER;
    RObject<CList<CVideoDecompressor>> valid(CVideoDecompressorInventory::GetValidComponents(track));
    const int count = valid != nullptr ? valid->GetCount() : 0;
    // The best scoring one that takes the track.
    for (int i = 0; i < count && decompressor == nullptr; i++) {
        CVideoDecompressor* candidate = valid->Get(i);
        if (candidate == nullptr) continue;
        if (graphicsContext != nullptr) candidate->SetGraphicsContext(graphicsContext);
        if (candidate->SetInputProperties(track) >= 0)
            decompressor = candidate;
        else
            candidate->Release();
    }
    return decompressor != nullptr ? 0 : RESULT_ERROR;
}

int CAssetVideoDecompressor::SetUpDecoding() {
    ClearReverseCache();
    Drop(heldSample);
    Drop(lastPicture);
    nextSample = -1;
    if (converter != nullptr) converter->End();
    Drop(converter);
    if (decompressor != nullptr) decompressor->End();
    Drop(decompressor);
    int result = ChooseDecompressor();
    if (result < 0) return result;
    RObject<CVideoProperties> track(videoIndexer->GetProperties());
    trackColorSpace = ColorSpaceForCode(track->GetColorSpace());
    RObject<CValueList<unsigned int>> formats(decompressor->GetOutputFormats());
    if (formats == nullptr || formats->GetCount() == 0) return RESULT_NULL_POINTER;
    if (formats->ContainsValue(requestedFormat)) {
        result = decompressor->SetOutputFormat(requestedFormat);
        if (result >= 0) result = decompressor->Begin();
        return result < 0 ? result : 0;
    }
    // The decoder's first format the converter turns into the one asked for
    // (a deep format may reach only other deep ones); the first one decides
    // the failure when none does.
    const int count = formats->GetCount();
    for (int i = 0; i < count; i++) {
        unsigned int format = 0;
        formats->GetValue(i, format);
        result = decompressor->SetOutputFormat(format);
        if (result < 0) continue;
        Drop(converter);
        converter = new CVideoFormatConverter();
        if (graphicsContext != nullptr) converter->SetGraphicsContext(graphicsContext);
        result = converter->SetInputProperties(decompressor->GetOutputProperties());
        if (result >= 0) result = converter->SetOutputFormat(requestedFormat);
        if (result >= 0) break;
    }
    if (result < 0) {
        Drop(converter);
        unsigned int first = 0;
        formats->GetValue(0, first);
        decompressor->SetOutputFormat(first);
        converter = new CVideoFormatConverter();
        if (graphicsContext != nullptr) converter->SetGraphicsContext(graphicsContext);
        result = converter->SetInputProperties(decompressor->GetOutputProperties());
        if (result >= 0) result = converter->SetOutputFormat(requestedFormat);
        if (result < 0) return result;
    }
    result = decompressor->Begin();
    if (result >= 0) result = converter->Begin();
    return result < 0 ? result : 0;
}

int CAssetVideoDecompressor::SetFormat(uint32_t code) {
    CAutoLock lock(this);
    if (videoIndexer == nullptr) return RESULT_NULL_POINTER;
    requestedFormat = code;
    return SetUpDecoding();
}

CValueList<unsigned int>* CAssetVideoDecompressor::GetFormats() {
    CAutoLock lock(this);
    if (ChooseDecompressor() < 0) return nullptr;
    return decompressor->GetOutputFormats();
}

int CAssetVideoDecompressor::Begin() {
    const int result = CAssetVideoIndexer::Begin();
    if (result < 0) return result;
    CAutoLock lock(this);
    return decompressor != nullptr ? 0 : RESULT_NULL_POINTER;
}

int CAssetVideoDecompressor::End() {
    CAutoLock lock(this);
    if (decompressor == nullptr) return RESULT_NULL_POINTER;
    return decompressor->End();
}

CVideoProperties* CAssetVideoDecompressor::GetProperties() {
    CAutoLock lock(this);
    if (converter != nullptr && converter->GetOutputProperties() != nullptr)
        return new CVideoProperties(converter->GetOutputProperties());
    if (decompressor != nullptr && decompressor->GetOutputProperties() != nullptr)
        return new CVideoProperties(decompressor->GetOutputProperties());
    return CAssetVideoIndexer::GetProperties();
}

int CAssetVideoDecompressor::SetPlayHeadDirection(int direction) {
    return CAssetVideoIndexer::SetPlayHeadDirection(direction);
}

int64_t CAssetVideoDecompressor::GetTime() {
    CAutoLock lock(this);
    if (playHeadDirection < 0) return reverseTarget;
    return CAssetVideoIndexer::GetTime();
}

int CAssetVideoDecompressor::Seek(int64_t time, int mode) {
    CAutoLock lock(this);
    if (videoIndexer == nullptr) return RESULT_NULL_POINTER;
    if (playHeadDirection >= 0) return PerformSeek(time, mode);
    int n = -1;
    CVideoSample* found = nullptr;
    const int result = videoIndexer->GetSampleAtTime(time, n, found);
    reverseStarted = false;
    if (result < 0) return result;
    if (found == nullptr) return RESULT_NULL_POINTER;
    reverseSampleNumber = n;
    reverseTarget = found->GetCompositionTime();
    found->Release();
    return 0;
}

int CAssetVideoDecompressor::PerformSeek(int64_t time, int mode) {
    seekTarget = time;
    if (mode == 0 && lastPicture != nullptr && lastPicture->ContainsCompositionTime(time)) {
        currentTime = lastPicture->GetCompositionTime();
        return 0;
    }
    int n = -1;
    CVideoSample* found = nullptr;
    int result = videoIndexer->GetSampleAtTime(time, n, found);
    if (result < 0) return result;
    if (found == nullptr) return RESULT_NULL_POINTER;
    RObject<CVideoSample> target(found);
    const int64_t targetTime = target->GetCompositionTime();
    const int next = nextSample;
    if (next >= 0 && n <= next && currentTime <= time) {
        currentTime = targetTime;
        return 0;
    }
    if (next >= 0 && n - next >= 1 && n - next <= ContinueWindow) {
        currentTime = targetTime;
        return 0;
    }
    Drop(lastPicture);
    int k = 0;
    result = CountFramesToIFrame(n, -1, k);
    if (result < 0) return result;
    RObject<CVideoSample> key;
    CVideoSample* entry = nullptr;
    if (GetEntry(n - k, entry) >= 0) {
        key = entry;
    }
    if (next >= 0 && key != nullptr && targetTime < key->GetCompositionTime()) {
        // Shown before its key picture: it leans on the group before.
        if (n - k <= 0) {
            result = SetUpDecoding();
            if (result < 0) return result;
        } else {
            n = n - k - 1;
            result = CountFramesToIFrame(n, -1, k);
            if (result < 0) return result;
            key = nullptr;
            if (GetEntry(n - k, entry) >= 0) {
                key = entry;
            }
        }
    }
    if (currentTime <= time && nextSample >= 0 && key != nullptr &&
        key->GetCompositionTime() <= currentTime) {
        // Ahead within the group being decoded.
        currentTime = targetTime;
        return 0;
    }
    FlushDecompressor();
    nextSample = n;
    currentTime = targetTime;
    result = CountFramesToIFrame(n, -1, k);
    if (result < 0) return result;
    if (mode == 0) {
        nextSample = n - k;
        return 0;
    }
    int f = 0;
    if (CountFramesToIFrame(n, 1, f) < 0) f = FarAhead;
    nextSample = (mode & 1) != 0 && f < k ? n + f : n - k;
    if (GetEntry(nextSample, entry) >= 0) {
        currentTime = entry->GetCompositionTime();
        entry->Release();
    }
    return 0;
}

void CAssetVideoDecompressor::FlushDecompressor() {
    flushCount++;
    Drop(heldSample);
    if (decompressor == nullptr) return;
    for (;;) {
        CVideoSample* picture = nullptr;
        bool more = false;
        const int result = DecompressSample(nullptr, picture, more, FlushFlags);
        ReleaseReference(picture);
        if (result < 0 || !more) break;
    }
    decompressor->Flush();
}

int CAssetVideoDecompressor::DecompressSample(CVideoSample* sample, CVideoSample*& picture, bool& more,
                                              int flags) {
    picture = nullptr;
    more = false;
    if (sample != nullptr && !sample->HasDataReference()) {
        picture = new CVideoSample(sample);
        more = true;
        return 0;
    }
    int pending = flags;
    int result = decompressor->Decompress(sample, picture, pending);
    if (result < 0) {
        ReleaseReference(picture);
        picture = nullptr;
        return result;
    }
    more = pending < 0;
    if (picture != nullptr && converter != nullptr) {
        CVideoSample* converted = nullptr;
        result = converter->Convert(picture, converted);
        picture->Release();
        picture = nullptr;
        if (result < 0) {
            ReleaseReference(converted);
            return result;
        }
        picture = converted;
    }
    return 0;
}

int CAssetVideoDecompressor::TakeDecodedPicture(CVideoSample*& picture) {
    bool pending = false;
    return DecompressSample(nullptr, picture, pending, CCodecFilter<CVideoFilter>::PendingMore);
}

int CAssetVideoDecompressor::FeedSample(CVideoSample* sample, CVideoSample*& picture) {
    picture = nullptr;
    bool pending = false;
    for (int waited = 0;;) {
        int result = DecompressSample(sample, picture, pending, FeedFlags);
        if (result != RESULT_ARRAY_FULL && result != RESULT_FILTER_DRAINING) return result;
        // The decoder works on threads of its own and takes no more until a
        // picture comes out: wait for one and feed this sample on the next step.
        result = TakeDecodedPicture(picture);
        if (result < 0) return result;
        // Only waits while the decoder has nothing left to work on count
        // towards a stuck one: on a busy machine a working decoder is slow,
        // and draining it would lose the pictures that need its references.
        if (picture == nullptr && !decompressor->IsBusy() && ++waited == StuckDecoderWaits) {
            // A picture the decoder lost (damaged input) holds back the ones
            // after it: drain what it has.
            result = DecompressSample(nullptr, picture, pending, FeedFlags);
            if (result < 0) return result;
        }
        if (picture != nullptr) {
            Hold(heldSample, sample);
            return 0;
        }
        if (waited > 2 * StuckDecoderWaits) return RESULT_ARRAY_FULL;
        // Woken by the decoder's next frame rather than polling for it.
        decompressor->WaitForOutput(1);
    }
}

int CAssetVideoDecompressor::ReadAndDecompressSample(CVideoSample*& picture, bool& more) {
    picture = nullptr;
    more = false;
    CVideoSample* sample = heldSample;
    heldSample = nullptr;
    int result = sample != nullptr ? 0 : ReadSampleAndData(sample);
    if (result == RESULT_BEYOND_INDEXER_PROGRESS && decompressor != nullptr) {
        // Indexing lags behind: hand out what the decoder finishes meanwhile.
        for (int polled = 0; polled < IndexLagPolls && picture == nullptr; polled++) {
            if (TakeDecodedPicture(picture) < 0) break;
            if (picture == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (picture != nullptr) {
            more = true;
            AssignColorSpace(picture);
            return 0;
        }
    }
    if (result < 0 && result != RESULT_BEYOND_END_OF_SAMPLES) {
        // Bytes that cannot be read (a cut or damaged file): first the
        // pictures the decoder still holds, then the failure.
        if (decompressor != nullptr) {
            bool pending = false;
            if (DecompressSample(nullptr, picture, pending, FeedFlags) >= 0 && picture != nullptr) {
                more = true;
                AssignColorSpace(picture);
                return 0;
            }
            Drop(picture);
        }
        return result;
    }
    if (sample != nullptr) {
        more = true;
        if (decompressor != nullptr) {
            // A picture the decoder refuses just yields nothing.
            if (FeedSample(sample, picture) < 0) Drop(picture);
            sample->Release();
        } else {
            picture = sample;
        }
        result = 0;
    } else if (decompressor != nullptr) {
        bool pending = false;
        result = DecompressSample(nullptr, picture, pending, FeedFlags);
        if (pending)
            more = true;
        else if (result >= 0 && picture == nullptr)
            result = RESULT_BEYOND_END_OF_SAMPLES;
    } else {
        result = 0;
    }
    if (picture != nullptr) AssignColorSpace(picture);
    return result < 0 ? result : 0;
}

int CAssetVideoDecompressor::CoreReadSample(CVideoSample*& answer) {
    answer = nullptr;
    const int64_t wanted = currentTime;
    RObject<CVideoSample> closest;
    for (;;) {
        CVideoSample* picture = nullptr;
        bool more = false;
        int result = 0;
        for (;;) {
            result = ReadAndDecompressSample(picture, more);
            if (!(result >= 0 && more && (picture == nullptr || (picture->GetHint() & DecodeOnlyHint) != 0)))
                break;
            ReleaseReference(picture);
            picture = nullptr;
        }
        if (picture != nullptr && picture->ContainsCompositionTime(wanted)) {
            answer = picture;
            return 0;
        }
        if (result < 0) {
            ReleaseReference(picture);
            return result;
        }
        if (picture == nullptr) return 0;
        const int64_t at = picture->GetCompositionTime();
        if (at <= wanted) {
            if (at > 0 && (closest == nullptr || at > closest->GetCompositionTime()))
                closest = picture;
            else
                picture->Release();
            continue;
        }
        if (closest != nullptr) {
            Console::SystemLog(
                1,
                "CVideoAssetSample::GetNextSample - Got PTS %lld while looking for PTS %lld, using "
                "closest frame PTS %lld but faking the time\n",
                static_cast<long long>(at), static_cast<long long>(wanted),
                static_cast<long long>(closest->GetCompositionTime()));
            picture->Release();
            answer = new CVideoSample(closest.ObjectPointer());
            answer->SetTime(wanted - answer->GetCompositionOffset());
            return 0;
        }
        Console::SystemLog(
            1,
            "CVideoAssetSample::GetNextSample - Got PTS %lld while looking for PTS %lld, have no "
            "closest frame to use\n",
            static_cast<long long>(at), static_cast<long long>(wanted));
        answer = picture;
        return 0;
    }
}

int CAssetVideoDecompressor::PerformReadSample(CVideoSample*& picture) {
    ReleaseReference(picture);
    picture = nullptr;
    int result = GetStartTime();
    if (result < 0) return result;
    if (lastPicture != nullptr && lastPicture->ContainsCompositionTime(currentTime)) {
        picture = AddReference(lastPicture);
        currentTime = lastPicture->GetCompositionTime() + lastPicture->GetCompositionDuration();
        return 0;
    }
    result = CoreReadSample(picture);
    if (result < 0 || picture == nullptr) return result;
    if (playHeadDirection >= 0) Hold(lastPicture, picture);
    currentTime = picture->GetCompositionTime() + picture->GetCompositionDuration();
    return 0;
}

int CAssetVideoDecompressor::ReadSample(CVideoSample*& picture) {
    CAutoLock lock(this);
    if (playHeadDirection < 0) return ReverseReadSample(picture);
    return PerformReadSample(picture);
}

bool CAssetVideoDecompressor::SamplesExistAfterSampleButBeforeTime(const CVideoSample* picture,
                                                                   int64_t time) {
    int n = -1;
    CVideoSample* found = nullptr;
    if (videoIndexer->GetSampleAtTime(picture->GetCompositionTime(), n, found) < 0 || found == nullptr)
        return false;
    found->Release();
    for (int i = n + 1; i <= n + ReverseCacheSize; i++) {
        CVideoSample* entry = nullptr;
        if (videoIndexer->GetSample(i, entry) < 0 || entry == nullptr) return false;
        const bool before = entry->GetCompositionTime() <= time;
        entry->Release();
        if (before) return true;
    }
    return false;
}

int CAssetVideoDecompressor::ReverseSeekToIFrameBeforeTime(int64_t time) {
    int result = PerformSeek(time, 2);
    if (result < 0) return result;
    reversePositionedFor = reverseTarget;
    reversePositioned = true;
    if (reverseTarget > time) {
        result = PerformSeek(time, 0);
        if (result < 0) return result;
        reversePositionedFor = reverseTarget;
    }
    return 0;
}

int CAssetVideoDecompressor::ReverseProcessOneFrame() {
    int result = 0;
    if (!reversePositioned) {
        result = ReverseSeekToIFrameBeforeTime(reverseTarget);
        if (result < 0) return result;
    }
    CVideoSample* picture = nullptr;
    result = PerformReadSample(picture);
    if (result < 0 && result != RESULT_BEYOND_END_OF_SAMPLES) return result;
    // Decoding ran off the end of the track: the target lies before it.
    if (picture == nullptr) return ReverseSeekToIFrameBeforeTime(reverseTarget);
    if (picture->GetCompositionTime() <= reverseTarget) {
        reverseCache.push_back(picture);
        if (static_cast<int>(reverseCache.size()) > ReverseCacheSize) {
            auto oldest = reverseCache.begin();
            for (auto i = reverseCache.begin(); i != reverseCache.end(); ++i)
                if ((*i)->GetCompositionTime() < (*oldest)->GetCompositionTime()) oldest = i;
            (*oldest)->Release();
            reverseCache.erase(oldest);
        }
        return 0;
    }
    const bool ahead = SamplesExistAfterSampleButBeforeTime(picture, reverseTarget);
    picture->Release();
    if (!ahead) {
        result = ReverseSeekToIFrameBeforeTime(reverseTarget);
        if (result < 0) return result;
    }
    bool cached = false;
    for (CVideoSample* held : reverseCache)
        cached = cached || held->ContainsCompositionTime(reverseTarget);
    if (cached && reverseTarget > 0) return ReverseSeekToIFrameBeforeTime(reverseTarget - 1);
    return 0;
}

int CAssetVideoDecompressor::ReverseReadSample(CVideoSample*& picture) {
    ReleaseReference(picture);
    picture = nullptr;
    reverseStarted = true;
    for (auto i = reverseCache.begin(); i != reverseCache.end();) {
        if ((*i)->GetCompositionTime() > reverseTarget) {
            (*i)->Release();
            i = reverseCache.erase(i);
        } else {
            ++i;
        }
    }
    for (CVideoSample* held : reverseCache) {
        if (held->ContainsCompositionTime(reverseTarget)) {
            picture = AddReference(held);
            const int result = ReverseProcessOneFrame();
            return result < 0 && result != RESULT_BEYOND_END_OF_SAMPLES ? result : 0;
        }
    }
    for (int passed = 0; passed <= ReverseCacheSize; passed++) {
        const int result = ReverseProcessOneFrame();
        if (result < 0) return result;
        for (CVideoSample* held : reverseCache) {
            if (held->ContainsCompositionTime(reverseTarget)) {
                picture = AddReference(held);
                return 0;
            }
        }
    }
    return RESULT_ERROR;
}

void CAssetVideoDecompressor::AssignColorSpace(CVideoSample* picture) {
    if (picture == nullptr) return;
    if (trackColorSpace.empty()) {
        // The track names none: the decoder's word on the picture, its colour
        // space made again only when the code changes.
        RObject<CByteArray> code(picture->GetProperty("decode_colorspace"));
        if (code == nullptr || code->GetLength() != 4) return;
        uint32_t value = 0;
        memcpy(&value, code->GetData(), 4);
        if (value != decodeColorSpaceCode) {
            decodeColorSpaceCode = value;
            decodeColorSpace = ColorSpaceForCode(value);
        }
    }
    const std::string& space = trackColorSpace.empty() ? decodeColorSpace : trackColorSpace;
    if (space.empty()) return;
    RObject<CMediaSampleDataReference> reference(picture->GetDataReference());
    if (reference == nullptr || !reference->IsType(CCVImageBufferDataReference::TypeId)) return;
    pxBuffer* buffer = static_cast<CCVImageBufferDataReference*>(reference.ObjectPointer())->GetBuffer();
    if (buffer == nullptr) return;
    pxBufferSetAttachment(buffer, ColorSpaceAttachment, space.data(), space.size(),
                          pxAttachmentShouldPropagate);
    pxBufferRelease(buffer);
}

} // namespace Orvelle::Kiv
