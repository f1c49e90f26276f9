#pragma once

#include "Media/CAudioSample.h"
#include "Media/CTimeCode.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerMedia.h"
#include "RObject.h"
#include "Result.h"

#include <cstddef>
#include <type_traits>
#include <vector>

namespace Orvelle::Kiv {

class CAudioProperties;
class CVideoProperties;

// A medium read on the caller's thread that keeps its properties itself.
template <typename Properties> struct CMxfPulledMedium : CObject {
    Properties* GetProperties() const { return properties.SafeAcquire(); } // reference added

    RObject<Properties> properties;
};

// The media of an MXF container reader: at most one video medium and any
// number of audio media, each handing out its properties (GetProperties, with
// a reference added). Media with a queue (CContainerMediaReader) are filled by
// an index thread and ready when a sample waits; the others are read on the
// caller's thread and always ready. The time code is the next frame's.
template <typename VideoMedium, typename AudioMedium> class CMxfContainerReader : public CContainerReader {
    static constexpr bool kQueued = std::is_base_of_v<CContainerMediaReader, VideoMedium>;
    static_assert(kQueued == std::is_base_of_v<CContainerMediaReader, AudioMedium>,
                  "both kinds of media are queued, or neither");

public:
    int GetVideoMediaCount() override { return video != nullptr ? 1 : 0; }
    CVideoProperties* GetVideoProperties(int index) override {
        return index == 0 && video != nullptr ? video->GetProperties() : nullptr;
    }
    int GetAudioMediaCount() override { return static_cast<int>(audio.size()); }
    CAudioProperties* GetAudioProperties(int index) override {
        return HasAudio(index) ? audio[static_cast<size_t>(index)]->GetProperties() : nullptr;
    }
    bool IsVideoReady(int index) override {
        if constexpr (kQueued) return index == 0 && video != nullptr && video->IsReady();
        return index == 0 && video != nullptr;
    }
    bool IsAudioReady(int index) override {
        if constexpr (kQueued) return HasAudio(index) && audio[static_cast<size_t>(index)]->IsReady();
        return HasAudio(index);
    }
    bool WaitForMedia(int milliseconds) override {
        if constexpr (kQueued) return CContainerReader::WaitForMedia(milliseconds);
        return true;
    }

    using CContainerReader::ReadAudioSample;
    using CContainerReader::ReadVideoSample;
    // Queued media hand out what the index thread queued; others read their own.
    int ReadVideoSample(int index, CVideoSample*& sample) override {
        if constexpr (kQueued) {
            sample = nullptr;
            if (index != 0 || video == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
            CMediaSample* next = nullptr;
            const int result = video->GetSample(next);
            sample = static_cast<CVideoSample*>(next);
            return result;
        }
        return CContainerReader::ReadVideoSample(index, sample);
    }
    int ReadAudioSample(int index, CAudioSample*& sample) override {
        if constexpr (kQueued) {
            sample = nullptr;
            if (!HasAudio(index)) return RESULT_INDEX_OUT_OF_RANGE;
            CMediaSample* next = nullptr;
            const int result = audio[static_cast<size_t>(index)]->GetSample(next);
            sample = static_cast<CAudioSample*>(next);
            return result;
        }
        return CContainerReader::ReadAudioSample(index, sample);
    }

    const CTimeCode& GetCurrentTimeCode() const { return timeCode; }
    // The current time code, which then moves on by one frame.
    CTimeCode NextTimeCode() {
        const CTimeCode code = timeCode;
        ++timeCode;
        return code;
    }
    void AdvanceTimeCode() { ++timeCode; }

protected:
    explicit CMxfContainerReader(uint32_t id) : CContainerReader(id) {}

    bool HasAudio(int index) const { return index >= 0 && index < static_cast<int>(audio.size()); }
    // Ends every medium; the first failure unless first already is one.
    int EndMedia(int first = 0) {
        if (video != nullptr) {
            const int result = video->EndIndex();
            if (result < 0 && first == 0) first = result;
        }
        for (RObject<AudioMedium>& medium : audio) {
            const int result = medium->EndIndex();
            if (result < 0 && first == 0) first = result;
        }
        return first;
    }

    RObject<VideoMedium> video;
    std::vector<RObject<AudioMedium>> audio;
    CTimeCode timeCode;
};

} // namespace Orvelle::Kiv
