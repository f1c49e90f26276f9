#include "Media/Indexer/CIndexerTraverser.h"

#include "Media/CAudioSample.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <climits>

namespace Orvelle::Kiv {

namespace {

constexpr int NotPresented = static_cast<int>(0x80000000u);

// Places the cursor at seconds on the track; 0 or the lookup's failure.
template <typename Indexer> int Place(Indexer* track, double seconds, int64_t& position, int32_t& next) {
    if (track == nullptr) return RESULT_NULL_POINTER;
    position = static_cast<int64_t>(static_cast<double>(track->GetTimeScale()) * seconds + 0.5);
    CMediaSample* found = nullptr;
    int n = -1;
    const int result = static_cast<CMediaIndexer*>(track)->GetSampleAtTime(position, n, found);
    ReleaseReference(found);
    if (result < 0) return result;
    next = n;
    return 0;
}

// The part of a copy before the position: trimmed when it straddles it,
// otherwise not shown. True when the sample lies wholly before.
bool TrimToPosition(CMediaSample* sample, int64_t position, bool video) {
    const int64_t c = sample->GetCompositionTime();
    if (c >= position) return false;
    const int64_t duration = sample->GetCompositionDuration();
    if (position < c + duration) {
        const int64_t offset = c - sample->GetTime();
        sample->SetTime(video ? position - offset : position);
        const int64_t head = position - c;
        sample->SetCompositionTrim(static_cast<int>(head > INT_MAX ? INT_MAX : head), 0);
        return false;
    }
    if (video)
        sample->SetHint(sample->GetHint() | NotPresented);
    else
        sample->SetHint(NotPresented);
    return true;
}

} // namespace

CIndexerTraverser::CIndexerTraverser(CIndexer* indexer) : CObject(0), indexer(indexer) {}

int CIndexerTraverser::Seek(double seconds, int flags) {
    if (indexer == nullptr) return RESULT_NULL_POINTER;
    if ((flags & CIndexer::SeekVideo) != 0 && indexer->GetVideoMediaCount() > 0) {
        RObject<CVideoIndexer> track(indexer->GetVideoIndexer(0));
        int result = Place(track.ObjectPointer(), seconds, videoCursor.position, videoCursor.next);
        if (result < 0) return result;
        if ((flags & CIndexer::SeekVideoToKey) != 0) {
            int n = videoCursor.next;
            CVideoSample* found = nullptr;
            result = track->GetSample(n, found);
            if (result < 0) return result;
            const int64_t foundTime = found->GetCompositionTime();
            found->Release();
            while (n > 0) {
                CVideoSample* entry = nullptr;
                result = track->GetSample(n, entry);
                if (result < 0) return result;
                const bool key = entry->GetPictureType() == 0 && entry->GetCompositionTime() <= foundTime;
                entry->Release();
                if (key) break;
                n--;
            }
            videoCursor.next = n;
        }
    }
    if ((flags & CIndexer::SeekAudio) != 0) {
        const int count = std::min(indexer->GetAudioMediaCount(), MaximumTracks);
        for (int i = 0; i < count; i++) {
            RObject<CAudioIndexer> track(indexer->GetAudioIndexer(i));
            Cursor& cursor = audioCursors[i];
            const int result = Place(track.ObjectPointer(), seconds, cursor.position, cursor.next);
            if (result < 0) return result;
            if ((flags & CIndexer::SeekAudioBackOff) != 0 && cursor.next >= 2) cursor.next -= 2;
        }
    }
    if ((flags & CIndexer::SeekSubtitles) != 0) {
        const int count = std::min(indexer->GetSubtitleMediaCount(), MaximumTracks);
        for (int i = 0; i < count; i++) {
            RObject<CSubtitleIndexer> track(indexer->GetSubtitleIndexer(i));
            Cursor& cursor = subtitleCursors[i];
            const int result = Place(track.ObjectPointer(), seconds, cursor.position, cursor.next);
            if (result < 0) return result;
        }
    }
    return 0;
}

int CIndexerTraverser::ReadVideoSample(int track, CVideoSample*& sample) {
    sample = nullptr;
    if (indexer == nullptr || track != 0) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CVideoIndexer> media(indexer->GetVideoIndexer(track));
    if (media == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CVideoSample* entry = nullptr;
    if (media->GetSample(videoCursor.next, entry) < 0) return 0;
    videoCursor.next++;
    sample = new CVideoSample(entry);
    sample->SetOriginal(entry);
    entry->Release();
    TrimToPosition(sample, videoCursor.position, true);
    RObject<CContainerReader> reader(indexer->GetContainerReader());
    if (reader != nullptr) {
        if (indexer->GetReadVideoData()) reader->ReadVideoData(sample);
        if (indexer->GetReadVideoMetadata()) reader->ReadVideoMetadata(sample);
    }
    return 0;
}

int CIndexerTraverser::ReadAudioSample(int track, CAudioSample*& sample) {
    sample = nullptr;
    if (indexer == nullptr || track < 0 || track >= MaximumTracks) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CAudioIndexer> media(indexer->GetAudioIndexer(track));
    if (media == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    Cursor& cursor = audioCursors[track];
    CAudioSample* entry = nullptr;
    if (media->GetSample(cursor.next, entry) < 0) return 0;
    cursor.next++;
    sample = new CAudioSample(entry);
    entry->Release();
    TrimToPosition(sample, cursor.position, false);
    RObject<CContainerReader> reader(indexer->GetContainerReader());
    if (reader != nullptr) reader->ReadAudioData(track, sample);
    return 0;
}

int CIndexerTraverser::ReadSubtitleSample(int track, CSubtitleSample*& sample) {
    sample = nullptr;
    if (indexer == nullptr || track < 0 || track >= MaximumTracks) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CSubtitleIndexer> media(indexer->GetSubtitleIndexer(track));
    if (media == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    Cursor& cursor = subtitleCursors[track];
    CSubtitleSample* entry = nullptr;
    if (media->GetSample(cursor.next, entry) < 0) return 0;
    cursor.next++;
    sample = new CSubtitleSample(entry);
    entry->Release();
    TrimToPosition(sample, cursor.position, false);
    RObject<CContainerReader> reader(indexer->GetContainerReader());
    if (reader != nullptr) reader->ReadSubtitleData(track, sample);
    return 0;
}

int CIndexerTraverser::GetLongGop(int track, bool& value) {
    if (indexer == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CVideoIndexer> media(indexer->GetVideoIndexer(track));
    if (media == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    value = media->HasPredictiveSamples();
    return 0;
}

} // namespace Orvelle::Kiv
