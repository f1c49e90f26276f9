#include "Media/Asset/CVideoAssetMediaReader.h"

#include "CByteArray.h"
#include "CGenericQueue.h"
#include "Console.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Filter/CCodecFilter.h"
#include "Media/Filter/CFilter.h"
#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/Metadata/CMetadataDeformatter.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMovMetadata.h"
#include "RObject.h"
#include "Result.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace Orvelle::Kiv {

namespace {

constexpr const char* FrameNumberKey = "net.orvelle.frameNumber";
constexpr int FeedFlags = 64;
constexpr int DrainFlags = 128;
constexpr int Pending = CCodecFilter<CVideoFilter>::PendingMore;
constexpr int FarAhead = 0x7FFFF;
// Polls of a decoder that works on threads of its own and is full.
constexpr int BusyDecoderPolls = 2000;

void Drop(CVideoSample*& sample) {
    ReleaseReference(sample);
    sample = nullptr;
}

void DropAll(std::deque<CVideoSample*>& samples) {
    for (CVideoSample* sample : samples)
        sample->Release();
    samples.clear();
}

} // namespace

CVideoAssetMediaReader::CVideoAssetMediaReader(CVideoDecompressor* decompressor, CIndexer* indexer,
                                               int videoIndex)
    : CObject(TypeId), indexer(AddReference(indexer)), videoIndex(videoIndex),
      decompressor(AddReference(decompressor)),
      metadataQueue(new CGenericQueue<CMetadata>(MetadataQueueSize)),
      deformatter(new CMetadataDeformatter()) {
    CTimeCodeMetadata::AddDeformatterActions(deformatter);
}

CVideoAssetMediaReader::~CVideoAssetMediaReader() {
    Drop(heldSample);
    DropAll(decompressorList);
    metadataQueue->Release();
    deformatter->Release();
    ReleaseReference(videoIndexer);
    ReleaseReference(decompressor);
    ReleaseReference(indexer);
}

int CVideoAssetMediaReader::Begin() {
    CAutoLock lock(this);
    if (indexer == nullptr) {
        Console::SystemLog(1, "CVideoAssetMediaReader::Begin: failed with result %d\n", RESULT_NULL_POINTER);
        return RESULT_NULL_POINTER;
    }
    ReleaseReference(videoIndexer);
    videoIndexer = indexer->GetVideoIndexer(videoIndex);
    return 0;
}

int CVideoAssetMediaReader::End() {
    CAutoLock lock(this);
    if (decompressor != nullptr) DrainDecompressor();
    return 0;
}

CVideoProperties* CVideoAssetMediaReader::GetProperties() {
    CAutoLock lock(this);
    if (decompressor == nullptr || decompressor->GetOutputProperties() == nullptr) return nullptr;
    return new CVideoProperties(decompressor->GetOutputProperties());
}

bool CVideoAssetMediaReader::GetMetadataEnabled() {
    CAutoLock lock(this);
    return metadataEnabled;
}

int CVideoAssetMediaReader::SetMetadataEnabled(bool enabled) {
    CAutoLock lock(this);
    metadataEnabled = enabled;
    return 0;
}

bool CVideoAssetMediaReader::MediaSampleContainsTime(const CVideoSample* sample, int64_t time) {
    if (sample == nullptr) return false;
    const int64_t start = sample->GetCompositionTime();
    return start == time || (start < time && start + sample->GetCompositionDuration() > time);
}

int64_t CVideoAssetMediaReader::GetNextSampleTime() {
    return nextPresentationTime;
}

int CVideoAssetMediaReader::GetSampleAtTime(int64_t time, CVideoSample*& sample, int& index) {
    sample = nullptr;
    index = -1;
    if (videoIndexer == nullptr) return RESULT_NULL_POINTER;
    return videoIndexer->GetSampleAtTime(time, index, sample);
}

void CVideoAssetMediaReader::DrainDecompressor() {
    restartCount++;
    Drop(heldSample);
    DropAll(decompressorList);
    metadataQueue->Clear();
    if (decompressor == nullptr) return;
    for (;;) {
        CVideoSample* picture = nullptr;
        int flags = DrainFlags;
        const int result = decompressor->Decompress(nullptr, picture, flags);
        ReleaseReference(picture);
        if (result != 0 || flags >= 0) break;
    }
    decompressor->Flush();
}

int CVideoAssetMediaReader::CountFramesToIFrame(int index, int step, int& count) {
    count = 0;
    if (videoIndexer == nullptr) return RESULT_NULL_POINTER;
    const int samples = videoIndexer->GetSampleCount();
    while ((step < 0 && index > 0) || (step > 0 && index < samples - 1)) {
        CVideoSample* sample = nullptr;
        const int result = videoIndexer->GetSample(index, sample);
        if (result < 0) return result;
        if (sample == nullptr) return RESULT_ERROR;
        const bool key = sample->GetPictureType() == 0;
        sample->Release();
        if (key) break;
        count++;
        index += step;
    }
    return 0;
}

bool CVideoAssetMediaReader::SamplesExistAfterSampleButBeforeTime(const CVideoSample* picture, int64_t time) {
    if (picture == nullptr || videoIndexer == nullptr) return false;
    int index = -1;
    CVideoSample* found = nullptr;
    if (videoIndexer->GetSampleAtTime(picture->GetCompositionTime(), index, found) < 0 || found == nullptr)
        return false;
    found->Release();
    for (int i = index + 1; i <= index + 16; i++) {
        CVideoSample* sample = nullptr;
        if (videoIndexer->GetSample(i, sample) < 0 || sample == nullptr) return false;
        const bool before = sample->GetCompositionTime() <= time;
        sample->Release();
        if (before) return true;
    }
    return false;
}

int CVideoAssetMediaReader::Seek(int64_t time, int mode, bool& rebuild) {
    rebuild = false;
    if (indexer == nullptr || videoIndexer == nullptr) return RESULT_NULL_POINTER;
    int target = -1;
    CVideoSample* found = nullptr;
    const int lookup = videoIndexer->GetSampleAtTime(time, target, found);
    if (lookup < 0) return lookup;
    if (found == nullptr) return RESULT_NULL_POINTER;
    RObject<CVideoSample> targetSample(found);
    const bool positioned = currentSampleIndex >= 0;
    if (positioned && ((target > currentSampleIndex && target - currentSampleIndex <= ContinueWindow) ||
                       (target <= currentSampleIndex && nextPresentationTime <= time))) {
        nextPresentationTime = targetSample->GetCompositionTime();
        return 0;
    }
    int n = 0;
    CountFramesToIFrame(target, -1, n);
    int key = target - n;
    if (positioned) {
        CVideoSample* keySample = nullptr;
        if (videoIndexer->GetSample(key, keySample) >= 0 && keySample != nullptr) {
            // An open group: its leading pictures need the group before.
            if (targetSample->GetCompositionTime() < keySample->GetCompositionTime()) {
                if (key <= 0) {
                    rebuild = true;
                } else {
                    target = key - 1;
                    CountFramesToIFrame(target, -1, n);
                    key = target - n;
                }
            }
            keySample->Release();
        }
    }
    CVideoSample* keySample = nullptr;
    const bool keyRead = videoIndexer->GetSample(key, keySample) >= 0 && keySample != nullptr;
    const bool keyLate = keyRead && keySample->GetCompositionTime() > nextPresentationTime;
    ReleaseReference(keySample);
    if (time < nextPresentationTime || !positioned || !keyRead || keyLate) {
        DrainDecompressor();
        currentSampleIndex = target;
        nextPresentationTime = targetSample->GetCompositionTime();
        CountFramesToIFrame(target, -1, n);
        if (mode == 0) {
            currentSampleIndex = target - n;
        } else if ((mode & 1) != 0) {
            int m = 0;
            if (CountFramesToIFrame(target, 1, m) < 0) m = FarAhead;
            currentSampleIndex = m < n ? target + m : target - n;
        } else {
            currentSampleIndex = target - n;
        }
        if (mode != 0) {
            CVideoSample* landed = nullptr;
            if (videoIndexer->GetSample(currentSampleIndex, landed) >= 0 && landed != nullptr) {
                nextPresentationTime = landed->GetCompositionTime();
                landed->Release();
            }
        }
        int64_t minimum = 0;
        if (videoIndexer->GetNextMinimumPresentationTime(currentSampleIndex, minimum) >= 0)
            expectedPresentationTime = minimum;
        return lookup;
    }
    nextPresentationTime = targetSample->GetCompositionTime();
    return 0;
}

int CVideoAssetMediaReader::ReadNextUncompressedSample(CVideoSample*& sample) {
    sample = nullptr;
    if (indexer == nullptr || videoIndexer == nullptr) return RESULT_NULL_POINTER;
    CVideoSample* stored = nullptr;
    const int result = videoIndexer->GetSample(currentSampleIndex, stored);
    if (result < 0) return result;
    if (stored == nullptr) return RESULT_NULL_POINTER;
    currentSampleIndex++;
    sample = new CVideoSample(stored);
    stored->Release();
    int32_t frame = sample->GetFrameNumber();
    sample->SetProperty(FrameNumberKey, sizeof(frame), reinterpret_cast<const unsigned char*>(&frame));
    return 0;
}

int CVideoAssetMediaReader::ReadSampleMetadata(CVideoSample* sample) {
    RObject<CContainerReader> reader(indexer != nullptr ? indexer->GetContainerReader() : nullptr);
    if (sample == nullptr || reader == nullptr) return RESULT_NULL_POINTER;
    int result = reader->ReadVideoMetadata(videoIndex, sample);
    if (result < 0) return result;
    // A movie's time code stays in the file until asked for: load and decode it.
    RObject<CMetadata> metadata(sample->GetMetadata());
    RObject<CMetadataElement> element(metadata != nullptr ? metadata->GetElement(CMovTimeCodeMetadata::TypeId)
                                                          : nullptr);
    if (element != nullptr) {
        auto* code = static_cast<CMovTimeCodeMetadata*>(element.ObjectPointer());
        RObject<CMediaSampleDataReference> where(code->GetDataReference());
        if (where != nullptr && where->IsType(FourCharCode("cdr "))) {
            CMemoryDataReference* loaded = nullptr;
            result = reader->ReadVideoMetadata(videoIndex, code->GetType(),
                                               static_cast<CContainerDataReference*>(where.ObjectPointer()),
                                               loaded);
            RObject<CMemoryDataReference> bytes(loaded);
            if (result < 0) return result;
            code->SetDataReference(bytes);
        }
        RObject<CVideoProperties> properties(videoIndexer != nullptr ? videoIndexer->GetProperties()
                                                                     : nullptr);
        result = code->Decode(properties);
        if (result < 0) return result;
    }
    CAutoLock lock(this);
    return deformatter->ExecuteActions(sample);
}

int CVideoAssetMediaReader::DecompressSample(CVideoSample* sample, CVideoSample*& picture, int& flags) {
    Drop(picture);
    if (decompressor == nullptr || metadataQueue == nullptr) return RESULT_NULL_POINTER;
    if (sample != nullptr && !refeeding) {
        RObject<CMetadata> own(sample->GetMetadata());
        if (own != nullptr) {
            RObject<CMetadata> ordered(own->ExtractOrderedMetadata(true));
            metadataQueue->Enqueue(ordered);
        }
    }
    int result = 0;
    if (sample != nullptr && !sample->HasDataReference()) {
        picture = new CVideoSample(sample);
        flags |= Pending;
    } else {
        int step = flags;
        result = decompressor->Decompress(sample, picture, step);
        // A decoder busy on threads of its own takes no more input until a
        // picture comes out: hand that one on and feed the sample next time.
        for (int poll = 0;
             sample != nullptr && (result == RESULT_ARRAY_FULL || result == RESULT_FILTER_DRAINING) &&
             poll < BusyDecoderPolls;
             poll++) {
            step = Pending;
            result = decompressor->Decompress(nullptr, picture, step);
            if (result == 0 && picture != nullptr) {
                Drop(heldSample);
                heldSample = AddReference(sample);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            step = flags;
            result = decompressor->Decompress(sample, picture, step);
        }
        if (result < 0) {
            Drop(picture);
            return result;
        }
        if (picture != nullptr)
            flags |= Pending;
        else if (step >= 0)
            flags &= ~Pending;
        else
            flags |= Pending;
        if (picture == nullptr) return result;
    }
    if (picture->GetCompositionTime() != expectedPresentationTime && picture->GetHint() >= 0 &&
        sample != nullptr) {
        Console::SystemLog(
            1,
            "CVideoAssetMediaReader::DecompressSample - Got PTS %lld while expecting PTS %lld.  "
            "Assuming frame is dropped.  Skipping\n",
            static_cast<long long>(picture->GetCompositionTime()),
            static_cast<long long>(expectedPresentationTime));
        ReleaseReference(metadataQueue->Dequeue());
    }
    RObject<CMetadata> entry(metadataQueue->Dequeue());
    if (entry != nullptr) picture->SetMetadata(entry);
    if (picture->GetHint() >= 0)
        expectedPresentationTime = picture->GetCompositionTime() + picture->GetCompositionDuration();
    return result;
}

int CVideoAssetMediaReader::ReadAndDecompressSample(CVideoSample*& picture, bool& more) {
    Drop(picture);
    more = false;
    CVideoSample* sample = heldSample;
    CVideoSample* const held = heldSample;
    heldSample = nullptr;
    int result = sample != nullptr ? 0 : ReadNextUncompressedSample(sample);
    if (result != 0 && result != RESULT_BEYOND_END_OF_SAMPLES) return result;
    RObject<CVideoSample> fed(sample);
    refeeding = sample != nullptr && sample == held;
    if (fed != nullptr) {
        more = true;
        RObject<CContainerReader> reader(indexer->GetContainerReader());
        if (!refeeding) {
            result = reader != nullptr ? reader->ReadVideoData(videoIndex, fed) : RESULT_NULL_POINTER;
            if (result < 0) return result;
            if (metadataEnabled) {
                result = ReadSampleMetadata(fed);
                if (result != 0)
                    Console::SystemLog(
                        1, "CVideoAssetMediaReader::ReadAndDecompressSample: error reading metadata %d\n",
                        result);
            }
        }
        if (decompressor == nullptr) {
            picture = AddReference(static_cast<CVideoSample*>(fed));
            return 0;
        }
        if (fed->GetHint() >= 0 && !refeeding) {
            decompressorList.push_back(AddReference(static_cast<CVideoSample*>(fed)));
            if (static_cast<int>(decompressorList.size()) > DecompressorListSize) {
                decompressorList.front()->Release();
                decompressorList.pop_front();
            }
        }
        int flags = FeedFlags;
        if (DecompressSample(fed, picture, flags) < 0) more = false;
        result = 0;
    } else {
        if (decompressor == nullptr) return 0;
        int flags = FeedFlags;
        result = DecompressSample(nullptr, picture, flags);
        if (result < 0) return result;
        if (flags < 0) more = true;
        if (picture == nullptr) return RESULT_ERROR;
        result = 0;
    }
    if (picture != nullptr && picture->GetHint() >= 0) {
        for (auto it = decompressorList.begin(); it != decompressorList.end(); ++it) {
            CVideoSample* stored = *it;
            if (stored->GetCompositionTime() != picture->GetCompositionTime()) continue;
            decompressorList.erase(it);
            picture->SetPictureType(stored->GetPictureType());
            int head = 0;
            int tail = 0;
            stored->GetCompositionTrim(head, tail);
            picture->SetCompositionTrim(head, tail);
            picture->SetHint(stored->GetHint());
            RObject<CMetadata> own(stored->GetMetadata());
            if (own != nullptr) {
                RObject<CMetadata> unordered(own->ExtractOrderedMetadata(false));
                if (unordered != nullptr) {
                    RObject<CMetadata> shown(picture->GetMetadata());
                    if (shown != nullptr)
                        shown->Merge(unordered);
                    else
                        picture->SetMetadata(unordered);
                }
            }
            RObject<CByteArray> number(stored->GetProperty(FrameNumberKey));
            if (number != nullptr && number->GetLength() == 4) {
                picture->SetProperty(FrameNumberKey, number);
                int32_t frame = 0;
                memcpy(&frame, number->GetData(), 4);
                picture->SetFrameNumber(frame);
            }
            stored->Release();
            break;
        }
    }
    return result;
}

int CVideoAssetMediaReader::GetNextSample(CVideoSample*& picture) {
    Drop(picture);
    if (videoIndexer == nullptr) return RESULT_NULL_POINTER;
    if (currentSampleIndex == -1) {
        CVideoSample* first = nullptr;
        CMediaSample* entry = nullptr;
        int result = videoIndexer->GetFirstSample(entry);
        first = static_cast<CVideoSample*>(entry);
        if (result < 0) return result;
        if (first == nullptr) return RESULT_NULL_POINTER;
        const int64_t start = first->GetCompositionTime();
        first->Release();
        bool rebuild = false;
        result = Seek(start, 0, rebuild);
        if (result < 0) return result;
    }
    RObject<CVideoSample> closest;
    for (;;) {
        bool more = false;
        int result = 0;
        do {
            result = ReadAndDecompressSample(picture, more);
            if (result == 0 && picture != nullptr && picture->GetHint() < 0) Drop(picture);
        } while (result == 0 && picture == nullptr && more);
        if (result == 0 && MediaSampleContainsTime(picture, nextPresentationTime)) break;
        if (result != 0) return result;
        if (picture == nullptr) return 0;
        const int64_t at = picture->GetCompositionTime();
        if (at < nextPresentationTime) {
            if (at > 0 && (closest == nullptr || at > closest->GetCompositionTime()))
                closest = AddReference(picture);
            Drop(picture);
            continue;
        }
        if (closest != nullptr) {
            Console::SystemLog(
                1,
                "CVideoAssetSample::GetNextSample - Got PTS %lld while looking for PTS %lld, using "
                "closest frame PTS %lld but faking the time\n",
                static_cast<long long>(at), static_cast<long long>(nextPresentationTime),
                static_cast<long long>(closest->GetCompositionTime()));
            Drop(picture);
            picture = new CVideoSample(closest);
            picture->SetCompositionOffset(0);
            picture->SetTime(nextPresentationTime);
            break;
        }
        Console::SystemLog(1,
                           "CVideoAssetSample::GetNextSample - Got PTS %lld while looking for PTS %lld, have "
                           "no closest frame to use\n",
                           static_cast<long long>(at), static_cast<long long>(nextPresentationTime));
        Drop(picture);
        return RESULT_ERROR;
    }
    nextPresentationTime = picture->GetCompositionTime() + picture->GetCompositionDuration();
    return 0;
}

// Backward reading.

CVideoAssetReverseMediaReader::CVideoAssetReverseMediaReader(CVideoDecompressor* decompressor,
                                                             CIndexer* indexer, int videoIndex)
    : CVideoAssetMediaReader(decompressor, indexer, videoIndex) {}

CVideoAssetReverseMediaReader::~CVideoAssetReverseMediaReader() {
    ClearCache();
}

void CVideoAssetReverseMediaReader::ClearCache() {
    DropAll(frameCache);
}

int CVideoAssetReverseMediaReader::Begin() {
    ClearCache();
    return CVideoAssetMediaReader::Begin();
}

int CVideoAssetReverseMediaReader::End() {
    ClearCache();
    return CVideoAssetMediaReader::End();
}

int64_t CVideoAssetReverseMediaReader::GetNextSampleTime() {
    return wantedTime;
}

int CVideoAssetReverseMediaReader::Seek(int64_t time, int mode, bool& rebuild) {
    rebuild = false;
    if (mode != 0) {
        ClearCache();
        return CVideoAssetMediaReader::Seek(time, mode, rebuild);
    }
    CVideoSample* sample = nullptr;
    int index = -1;
    const int result = GetSampleAtTime(time, sample, index);
    if (result < 0) return result;
    if (sample == nullptr) return RESULT_NULL_POINTER;
    wantedSampleIndex = index;
    wantedTime = sample->GetCompositionTime();
    sample->Release();
    delivered = false;
    return result;
}

int CVideoAssetReverseMediaReader::SeekToIFrameBeforeTime(int64_t time) {
    bool rebuild = false;
    int result = CVideoAssetMediaReader::Seek(time, 2, rebuild);
    if (result < 0) return result;
    referenceTime = wantedTime;
    if (wantedTime > time) {
        result = CVideoAssetMediaReader::Seek(time, 0, rebuild);
        if (result >= 0) referenceTime = wantedTime;
    }
    return result;
}

int CVideoAssetReverseMediaReader::ProcessOneFrame(CVideoSample*& shown) {
    Drop(shown);
    if (referenceTime == INT64_MIN + 1) {
        const int result = SeekToIFrameBeforeTime(wantedTime);
        if (result < 0) return result;
    }
    CVideoSample* picture = nullptr;
    const int result = CVideoAssetMediaReader::GetNextSample(picture);
    if (result < 0 && result != RESULT_ERROR) {
        ReleaseReference(picture);
        return result;
    }
    if (result == RESULT_ERROR) {
        // The forward decoder ran out of pictures (end of the media) before
        // the wanted time: start over at the key frame before it.
        ReleaseReference(picture);
        return SeekToIFrameBeforeTime(wantedTime) < 0 ? RESULT_ERROR : 0;
    }
    // A step that gave no picture (the decoder failed on a sample) is skipped.
    if (picture == nullptr) return 0;
    if (picture->GetCompositionTime() <= wantedTime) {
        // A group decoded again after a restart brings pictures already held.
        for (CVideoSample* cached : frameCache)
            if (cached->GetCompositionTime() == picture->GetCompositionTime()) {
                shown = picture;
                return 0;
            }
        frameCache.push_back(picture);
        if (static_cast<int>(frameCache.size()) > FrameCacheSize) {
            auto earliest = frameCache.begin();
            for (auto it = frameCache.begin(); it != frameCache.end(); ++it)
                if ((*it)->GetCompositionTime() < (*earliest)->GetCompositionTime()) earliest = it;
            (*earliest)->Release();
            frameCache.erase(earliest);
        }
        shown = AddReference(picture);
        return 0;
    }
    shown = picture;
    if (SamplesExistAfterSampleButBeforeTime(picture, wantedTime)) return 0;
    const int64_t reference = referenceTime;
    if (SeekToIFrameBeforeTime(wantedTime) >= 0) {
        for (CVideoSample* cached : frameCache)
            if (MediaSampleContainsTime(cached, reference)) {
                SeekToIFrameBeforeTime(reference - 1);
                break;
            }
    }
    return 0;
}

int CVideoAssetReverseMediaReader::GetNextSample(CVideoSample*& picture) {
    Drop(picture);
    if (wantedSampleIndex == -1 || delivered) return RESULT_UNEXPECTED;
    delivered = true;
    while (!frameCache.empty() && frameCache.back()->GetCompositionTime() > wantedTime) {
        frameCache.back()->Release();
        frameCache.pop_back();
    }
    for (auto it = frameCache.rbegin(); it != frameCache.rend(); ++it) {
        if (!MediaSampleContainsTime(*it, wantedTime)) continue;
        picture = AddReference(*it);
        // Keeps the cache ahead; the picture is handed out whatever that
        // step answers (at the end of the media it has nothing more).
        CVideoSample* ahead = nullptr;
        ProcessOneFrame(ahead);
        ReleaseReference(ahead);
        return 0;
    }
    int past = 0;
    for (;;) {
        CVideoSample* shown = nullptr;
        const int result = ProcessOneFrame(shown);
        if (result < 0) {
            ReleaseReference(shown);
            return result;
        }
        // A step without a picture counts like one past the wanted time, so
        // a decoder that yields nothing cannot keep the fill going.
        if (shown == nullptr) {
            if (++past == FrameCacheSize) return RESULT_ERROR;
            continue;
        }
        if (MediaSampleContainsTime(shown, wantedTime)) {
            picture = shown;
            return 0;
        }
        const bool after = shown->GetCompositionTime() > wantedTime;
        shown->Release();
        if (after && ++past == FrameCacheSize) return RESULT_ERROR;
    }
}

} // namespace Orvelle::Kiv
