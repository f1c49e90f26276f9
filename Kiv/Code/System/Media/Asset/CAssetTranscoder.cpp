#include "Media/Asset/CAssetTranscoder.h"

#include "CList.h"
#include "CString.h"
#include "CThread.h"
#include "CValueList.h"
#include "Console.h"
#include "Media/Asset/CAssetAudioReader.h"
#include "Media/Asset/CAssetSubtitleReader.h"
#include "Media/Asset/CAssetVideoReader.h"
#include "Media/Asset/CAssetWriter.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "RObject.h"
#include "Result.h"

#include <vector>

namespace Orvelle::Kiv {

namespace {

// The audio worker's pause between asks to a full writer: short, since audio
// blocks are small and the writer drains them quickly.
constexpr int AudioWriterPauseMilliseconds = 5;

// value * to / from rounded up, computed wide; value itself when either scale is not positive.
int64_t RescaleUp(int64_t value, int64_t from, int64_t to) {
    if (from <= 0 || to <= 0 || from == to) return value;
    const __int128 product = static_cast<__int128>(value) * to;
    __int128 quotient = product / from;
    if (product % from != 0 && product > 0) quotient++;
    if (quotient > INT64_MAX) return INT64_MAX;
    if (quotient < INT64_MIN) return INT64_MIN;
    return static_cast<int64_t>(quotient);
}

std::vector<uint32_t> CodesOf(CValueList<unsigned int>* list) {
    std::vector<uint32_t> codes;
    for (int i = 0; list != nullptr && i < list->GetCount(); i++) {
        unsigned int code = 0;
        if (list->GetValue(i, code) >= 0) codes.push_back(code);
    }
    return codes;
}

struct CodeText {
    char text[5];
    explicit CodeText(uint32_t code) {
        for (int i = 0; i < 4; i++)
            text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xff);
        text[4] = 0;
    }
};

template <typename T> void Drop(T*& object) {
    ReleaseReference(object);
    object = nullptr;
}

// Ends each part still held, in order, and lets go of it; the first failure
// stops the rest and is returned.
template <typename... Parts> int EndParts(Parts*&... parts) {
    int result = 0;
    auto end = [&result](auto*& part) {
        if (result < 0 || part == nullptr) return;
        result = part->End();
        Drop(part);
    };
    (end(parts), ...);
    return result < 0 ? result : 0;
}

// Calls CALL again while it runs ahead of the indexer, until STOPPED answers true.
template <typename Call, typename Stopped> int WhileIndexing(Call call, Stopped stopped) {
    int result = call();
    while (result == RESULT_BEYOND_INDEXER_PROGRESS && !stopped()) {
        CThread::Sleep(CAssetMediaTranscoder::RetryMilliseconds);
        result = call();
    }
    return result;
}

} // namespace

// --- segments ---

CAssetTranscoderSegment::CAssetTranscoderSegment(int64_t start, int64_t duration)
    : CObject(0), start(start), duration(duration) {}

// --- the media transcoders ---

CAssetMediaTranscoder::CAssetMediaTranscoder(uint32_t kind, CAssetTranscoder* transcoder)
    : CObject(kind), transcoder(transcoder) {}

CAssetMediaTranscoder::~CAssetMediaTranscoder() {
    ReleaseReference(thread);
}

uint32_t CAssetMediaTranscoder::GetState() {
    return state.load(std::memory_order_acquire);
}

bool CAssetMediaTranscoder::IsFinished() {
    return GetState() == StateDone;
}

void CAssetMediaTranscoder::SetReportProgress(bool report) {
    reportProgress.store(report, std::memory_order_relaxed);
}

int64_t CAssetMediaTranscoder::GetTranscodeTimeScale(int64_t media) const {
    const int64_t own = transcoder != nullptr ? transcoder->GetTimeScale() : 0;
    return own > 0 ? own : media;
}

void CAssetMediaTranscoder::ReportProgress(int result, int64_t time) {
    if (transcoder != nullptr) transcoder->HandleTranscodeProgress(this, result, time);
}

int CAssetMediaTranscoder::StartThread() {
    if (thread != nullptr) return RESULT_BAD_ORDER_ERROR;
    thread = new CThread(&CAssetMediaTranscoder::Run);
    SetState(StateRun);
    AddRef(); // the worker's, given up when it returns
    const int result = thread->Start(this);
    if (result != 0) {
        Release();
        Drop(thread);
        SetState(StateDone);
    }
    return result;
}

int CAssetMediaTranscoder::StopThread() {
    SetState(StateDone);
    const int result = thread->Join();
    if (result < 0) return result;
    Drop(thread);
    return 0;
}

void* CAssetMediaTranscoder::Run(void* object) {
    auto* self = static_cast<CAssetMediaTranscoder*>(object);
    Console::SystemLog(5, "%s: thread started\n", self->GetThreadName());
    CThread::SetName(self->GetThreadName());
    const int result = self->RunSegments();
    self->Release();
    return CThread::ConvertResultToThreadResult(result);
}

int CAssetMediaTranscoder::RunSegments() {
    int result = 0;
    int64_t lastEnd = -1;
    const int count = transcoder != nullptr ? transcoder->GetSegmentCount() : 0;
    if (count == 0) {
        result = Transcode(0, -1, true);
        ReportProgress(result, -1);
    }
    for (int i = 0; i < count && !IsStopped(); i++) {
        CAssetTranscoderSegment* taken = nullptr;
        const int got = transcoder->GetSegment(i, taken);
        RObject<CAssetTranscoderSegment> segment(taken);
        if (got < 0 || taken == nullptr) {
            result = got < 0 ? got : RESULT_NULL_POINTER;
            break;
        }
        const int64_t end = segment->GetStart() + segment->GetDuration();
        result = Transcode(segment->GetStart(), end, i == count - 1);
        ReportProgress(result, end);
        lastEnd = end;
    }
    SetState(StateDone);
    ReportProgress(result, lastEnd);
    return result;
}

// --- audio ---

CAssetAudioMediaTranscoder::CAssetAudioMediaTranscoder(CAssetTranscoder* transcoder,
                                                       CAssetAudioReader* reader, CAssetAudioWriter* writer)
    : CAssetMediaTranscoder(FourCharCode("audi"), transcoder), reader(AddReference(reader)),
      writer(AddReference(writer)) {}

CAssetAudioMediaTranscoder::~CAssetAudioMediaTranscoder() {
    ReleaseReference(reader);
    ReleaseReference(writer);
}

int CAssetAudioMediaTranscoder::Begin() {
    if (reader == nullptr || writer == nullptr) return RESULT_NULL_POINTER;
    if (HasThread()) return RESULT_BAD_ORDER_ERROR;
    int result = reader->Begin();
    if (result < 0) return result;
    if ((result = writer->Begin()) < 0) return result;
    return StartThread();
}

int CAssetAudioMediaTranscoder::End() {
    if (!HasThread()) return 0;
    const int result = StopThread();
    return result < 0 ? result : EndParts(reader, writer);
}

int CAssetAudioMediaTranscoder::Transcode(int64_t start, int64_t end, bool) {
    if (reader == nullptr || writer == nullptr || transcoder == nullptr) return RESULT_NULL_POINTER;
    RObject<CAudioProperties> properties(reader->GetProperties());
    if (properties == nullptr) return RESULT_NULL_POINTER;
    const int64_t mediaScale = properties->GetTimeScale();
    if (mediaScale <= 0) return RESULT_NOT_SUPPORTED;
    const int64_t scale = GetTranscodeTimeScale(mediaScale);
    int64_t position = RescaleUp(start, scale, mediaScale);
    // The first media time outside the segment.
    const int64_t endTime = RescaleUp(end, scale, mediaScale);
    const bool limit = end != -1 && end > 0;

    const auto stopped = [this] { return IsStopped(); };
    const int result = WhileIndexing([&] { return reader->Seek(position, 0); }, stopped);
    if (result < 0 && result != RESULT_BEYOND_INDEXER_PROGRESS)
        Console::SystemLog(1, "Failed to seek on the audio reader. Error: %d\n", result);

    int current = 0;
    while (!IsStopped()) {
        while (!writer->IsReady() && !IsStopped())
            CThread::Sleep(AudioWriterPauseMilliseconds);
        if (IsStopped()) break;
        CAudioSample* read = nullptr;
        const int readResult = WhileIndexing([&] { return reader->ReadSample(read); }, stopped);
        RObject<CAudioSample> sample(read);
        if (IsStopped()) break;
        if (readResult < 0 || sample == nullptr) {
            // The end of the media: the writer ends the track, a compressing one over several passes.
            current = 0;
            if (writer->WriteSample(nullptr) == 2) continue;
            break;
        }
        if (GetReportProgress()) ReportProgress(readResult, position);
        if (limit && position >= endTime) break;
        const int duration = sample->GetDuration();
        if (limit && position + duration > endTime) {
            const int64_t keep = endTime - position;
            if (keep > 2147483646) {
                current = RESULT_OVERFLOW;
                break;
            }
            sample->SetCompositionTrim(0, duration - static_cast<int>(keep));
        }
        const int written = writer->WriteSample(sample);
        if (written < 0) {
            Console::SystemLog(1, "Failed to transcode audio sample on track\n");
            current = written;
        }
        position += duration;
    }
    return current == RESULT_BEYOND_END_OF_SAMPLES ? 0 : current;
}

// --- video ---

CAssetVideoMediaTranscoder::CAssetVideoMediaTranscoder(CAssetTranscoder* transcoder,
                                                       CAssetVideoReader* reader, CAssetVideoWriter* writer)
    : CAssetMediaTranscoder(FourCharCode("vide"), transcoder), reader(AddReference(reader)),
      writer(AddReference(writer)) {
    CAssetMediaTranscoder::SetReportProgress(true);
}

CAssetVideoMediaTranscoder::~CAssetVideoMediaTranscoder() {
    ReleaseReference(reader);
    ReleaseReference(writer);
}

void CAssetVideoMediaTranscoder::SetReportProgress(bool) {}

uint32_t CAssetVideoMediaTranscoder::NegotiateFormat(const uint32_t* offered, int offeredCount,
                                                     const uint32_t* accepted, int acceptedCount) {
    if (offered == nullptr || accepted == nullptr || offeredCount <= 0 || acceptedCount <= 0) return 0;
    auto contains = [](const uint32_t* codes, int count, uint32_t code) {
        for (int i = 0; i < count; i++)
            if (codes[i] == code) return true;
        return false;
    };
    // Deep formats first, so nothing is lost on the way.
    static constexpr uint32_t preference[] = {FourCharCode("y416"), FourCharCode("v410"),
                                              FourCharCode("v216"), FourCharCode("v210")};
    for (uint32_t code : preference)
        if (contains(offered, offeredCount, code) && contains(accepted, acceptedCount, code)) return code;
    for (int i = 0; i < acceptedCount; i++)
        if (contains(offered, offeredCount, accepted[i])) return accepted[i];
    return accepted[0];
}

int CAssetVideoMediaTranscoder::Begin() {
    if (reader == nullptr || writer == nullptr) return RESULT_NULL_POINTER;
    if (HasThread()) return RESULT_BAD_ORDER_ERROR;
    RObject<CValueList<unsigned int>> writerList(writer->GetFormats());
    const std::vector<uint32_t> accepted = CodesOf(writerList);
    if (accepted.empty()) {
        Console::SystemLog(1, "No input formats for writer\n");
        return RESULT_ERROR;
    }
    RObject<CValueList<unsigned int>> readerList(reader->GetFormats());
    const std::vector<uint32_t> offered = CodesOf(readerList);
    if (offered.empty()) {
        Console::SystemLog(1, "No input formats for reader\n");
        return RESULT_ERROR;
    }
    const uint32_t format = NegotiateFormat(offered.data(), static_cast<int>(offered.size()), accepted.data(),
                                            static_cast<int>(accepted.size()));
    const CodeText text(format);
    Console::SystemLog(3, "Video Transcode Negotiated format : %s\n", text.text);
    int result = reader->SetFormat(format);
    if (result != 0) {
        Console::SystemLog(1, "SetFormat(%s) failed on the video reader with result %d\n", text.text, result);
        return result;
    }
    if ((result = writer->SetFormat(format)) != 0) {
        Console::SystemLog(1, "SetFormat(%s) failed on the video writer with result %d\n", text.text, result);
        return result;
    }
    if ((result = reader->Begin()) < 0) return result;
    if ((result = writer->Begin()) < 0) return result;
    return StartThread();
}

int CAssetVideoMediaTranscoder::End() {
    if (!HasThread()) return 0;
    const int result = StopThread();
    return result < 0 ? result : EndParts(reader, writer);
}

int CAssetVideoMediaTranscoder::Transcode(int64_t start, int64_t end, bool last) {
    if (writer == nullptr || reader == nullptr || transcoder == nullptr) return RESULT_NULL_POINTER;
    RObject<CVideoProperties> properties(reader->GetProperties());
    if (properties == nullptr) return RESULT_NULL_POINTER;
    const int64_t mediaScale = properties->GetTimeScale();
    if (mediaScale <= 0) return RESULT_NOT_SUPPORTED;
    const int64_t scale = GetTranscodeTimeScale(mediaScale);
    const int64_t position = RescaleUp(start < 0 ? 0 : start, scale, mediaScale);
    // The first presentation time outside the segment.
    const int64_t endTime = RescaleUp(end, scale, mediaScale);
    const bool limit = end != -1 && end > 0;

    const auto stopped = [this] { return IsStopped(); };
    const int result = WhileIndexing([&] { return reader->Seek(position, 0); }, stopped);
    if (result < 0) {
        if (result != RESULT_BEYOND_INDEXER_PROGRESS)
            Console::SystemLog(1, "Failed to seek on the video reader. Error: %d\n", result);
        return result;
    }

    int current = 0;
    // A key picture past the segment's end was met: nothing more is written.
    bool trimEnded = false;
    while (!IsStopped()) {
        while (!writer->IsReady() && !IsStopped())
            CThread::Sleep(RetryMilliseconds);
        if (IsStopped()) break;
        CVideoSample* read = nullptr;
        int readResult = 0;
        if (!trimEnded) readResult = WhileIndexing([&] { return reader->ReadSample(read); }, stopped);
        RObject<CVideoSample> sample(read);
        if (IsStopped()) break;
        if (trimEnded || readResult < 0 || sample == nullptr) {
            if (!trimEnded && readResult != 0 && readResult != RESULT_BEYOND_END_OF_SAMPLES)
                Console::SystemLog(1, "Unable to get next video sample. Error: %d\n", readResult);
            if (!trimEnded && readResult < 0) current = readResult;
            // A later segment goes on with the same track; only the media's
            // end or the last segment's end ends it.
            if (trimEnded && !last) break;
            // A compressing writer answers 2 while it still hands out delayed pictures.
            if (writer->WriteSample(nullptr) == 2) continue;
            break;
        }
        const int64_t time = sample->GetCompositionTime();
        ReportProgress(readResult, time);
        if (limit && time >= endTime) {
            if (sample->GetPictureType() == 0) {
                trimEnded = true;
                continue;
            }
            // Still needed to decode the pictures before it.
            if (sample->SetHint(DecodeOnlyHint) < 0)
                Console::SystemLog(1, "Failed to exclude frame number %d due to error %d.\n",
                                   sample->GetFrameNumber(), RESULT_ERROR);
            else
                Console::SystemLog(4, "Excluded frame number %d as it is outside of trim.\n",
                                   sample->GetFrameNumber());
        }
        const int written = writer->WriteSample(sample);
        if (written < 0) {
            Console::SystemLog(1, "Failed to write video frame number %d due to error: %d.\n",
                               sample->GetFrameNumber(), written);
            current = written;
        }
    }
    return current == RESULT_BEYOND_END_OF_SAMPLES ? 0 : current;
}

// --- subtitles ---

CAssetSubtitleMediaTranscoder::CAssetSubtitleMediaTranscoder(CAssetTranscoder* transcoder,
                                                             CAssetSubtitleReader* reader)
    : CAssetMediaTranscoder(FourCharCode("subt"), transcoder), reader(AddReference(reader)) {}

CAssetSubtitleMediaTranscoder::~CAssetSubtitleMediaTranscoder() {
    ReleaseReference(reader);
}

int CAssetSubtitleMediaTranscoder::Begin() {
    if (reader == nullptr) return RESULT_NULL_POINTER;
    if (HasThread()) return RESULT_BAD_ORDER_ERROR;
    const int result = reader->Begin();
    if (result < 0) return result;
    return StartThread();
}

int CAssetSubtitleMediaTranscoder::End() {
    if (!HasThread()) return 0;
    const int result = StopThread();
    return result < 0 ? result : EndParts(reader);
}

int CAssetSubtitleMediaTranscoder::Transcode(int64_t, int64_t, bool) {
    return 0;
}

// --- the transcoder ---

CAssetTranscoder::CAssetTranscoder()
    : CObject(0), mediaTranscoders(new CList<CAssetMediaTranscoder>()),
      segments(new CList<CAssetTranscoderSegment>()) {}

CAssetTranscoder::~CAssetTranscoder() {
    // The workers call back into this object: none may outlive it.
    if (GetState() == StateRun || GetState() == StateFail) End();
    mediaTranscoders->Release();
    segments->Release();
}

int CAssetTranscoder::AddMedia(CAssetMediaTranscoder* media) {
    CAutoLock lock(this);
    const int result = mediaTranscoders->Add(media);
    media->Release();
    return result;
}

int CAssetTranscoder::AddVideo(CAssetVideoReader* reader, CAssetVideoWriter* writer) {
    return AddMedia(new CAssetVideoMediaTranscoder(this, reader, writer));
}

int CAssetTranscoder::AddAudio(CAssetAudioReader* reader, CAssetAudioWriter* writer) {
    return AddMedia(new CAssetAudioMediaTranscoder(this, reader, writer));
}

int CAssetTranscoder::AddSubtitle(CAssetSubtitleReader* reader) {
    return AddMedia(new CAssetSubtitleMediaTranscoder(this, reader));
}

int CAssetTranscoder::AddSegment(int64_t start, int64_t duration) {
    if (start < 0 || duration < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CAssetTranscoderSegment> segment(new CAssetTranscoderSegment(start, duration));
    CAutoLock lock(this);
    return segments->Add(segment);
}

CList<CAssetTranscoderSegment>* CAssetTranscoder::GetSegments() {
    return AddReference(segments);
}

int64_t CAssetTranscoder::GetDuration() {
    CAutoLock lock(this);
    int64_t sum = 0;
    for (int i = 0; i < segments->GetCount(); i++) {
        RObject<CAssetTranscoderSegment> segment;
        if (segments->Get(i, segment) >= 0 && segment != nullptr) sum += segment->GetDuration();
    }
    return sum;
}

int CAssetTranscoder::GetSegmentCount() {
    CAutoLock lock(this);
    return segments->GetCount();
}

int CAssetTranscoder::GetSegment(int index, CAssetTranscoderSegment*& segment) {
    CAutoLock lock(this);
    segment = nullptr;
    return segments->Get(index, &segment);
}

int CAssetTranscoder::SetProgressCallback(ProgressCallback function, void* user) {
    userData.store(user);
    progressCallback.store(function);
    return 0;
}

void CAssetTranscoder::InternalProgressCallback(uint32_t reported, int64_t time) {
    const ProgressCallback function = progressCallback.load();
    if (function != nullptr) function(userData.load(), reported, time);
}

void CAssetTranscoder::HandleTranscodeProgress(CAssetMediaTranscoder*, int result, int64_t time) {
    uint32_t reported = GetState();
    if (result == 0 || result == RESULT_BEYOND_END_OF_SAMPLES) {
        bool finished = true;
        {
            CAutoLock lock(this);
            for (int i = 0; i < mediaTranscoders->GetCount() && finished; i++) {
                RObject<CAssetMediaTranscoder> media;
                if (mediaTranscoders->Get(i, media) >= 0 && media != nullptr) finished = media->IsFinished();
            }
        }
        reported = finished ? StateDone : StateRun;
    } else if (result < 0) {
        reported = StateFail;
    }
    InternalProgressCallback(reported, time);
}

namespace {

// The media transcoders as they stand, so that no lock is held while they begin or end.
std::vector<RObject<CAssetMediaTranscoder>> Snapshot(CObject* owner, CList<CAssetMediaTranscoder>* list) {
    CObject::CAutoLock lock(owner);
    std::vector<RObject<CAssetMediaTranscoder>> all;
    for (int i = 0; i < list->GetCount(); i++) {
        RObject<CAssetMediaTranscoder> media;
        list->Get(i, media);
        all.push_back(media);
    }
    return all;
}

} // namespace

int CAssetTranscoder::Begin() {
    const std::vector<RObject<CAssetMediaTranscoder>> all = Snapshot(this, mediaTranscoders);
    if (all.empty()) {
        state.store(StateDone);
        return 0;
    }
    bool hasVideo = false;
    for (const auto& media : all)
        hasVideo = hasVideo || (media != nullptr && media->GetType() == FourCharCode("vide"));
    if (!hasVideo) {
        for (const auto& media : all) {
            if (media != nullptr && media->GetType() == FourCharCode("audi")) {
                media->SetReportProgress(true);
                break;
            }
        }
    }
    int result = 0;
    for (size_t i = 0; i < all.size(); i++) {
        result = all[i] != nullptr ? all[i]->Begin() : RESULT_NULL_POINTER;
        if (result != 0) {
            state.store(StateFail);
            Console::SystemLog(5, "CAssetTranscoder::Begin: Error with transcoder %d %d\n",
                               static_cast<int>(i), result);
        }
    }
    uint32_t idle = StateIdle;
    state.compare_exchange_strong(idle, StateRun);
    return result;
}

int CAssetTranscoder::End() {
    const std::vector<RObject<CAssetMediaTranscoder>> all = Snapshot(this, mediaTranscoders);
    int result = 0;
    for (size_t i = 0; i < all.size(); i++) {
        result = all[i] != nullptr ? all[i]->End() : 0;
        if (result != 0) {
            state.store(StateFail);
            Console::SystemLog(5, "CAssetTranscoder::End:  Error with transcoder %d %d\n",
                               static_cast<int>(i), result);
        }
    }
    if (state.load() != StateFail) state.store(StateDone);
    return result;
}

// --- the manager ---

CAssetTranscodeManager::CAssetTranscodeManager() : CObject(0) {}

CAssetTranscodeManager::~CAssetTranscodeManager() {
    ReleaseReference(reference);
}

int CAssetTranscodeManager::CreateFromXML(const char* text) {
    return text != nullptr ? 0 : RESULT_NULL_POINTER;
}

int CAssetTranscodeManager::CreateFromXML(const CString* text) {
    return text != nullptr ? 0 : RESULT_NULL_POINTER;
}

} // namespace Orvelle::Kiv
