#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioSample;
class CAssetCodecs;
class CIndexer;

// What every reader of one kind of media of an indexed file shares: the
// codecs it may use, the index, its position and time scale, and whether it
// hands out stored samples instead of decoded ones.
class CAssetReader : public CObject {
public:
    // Pauses of a reader that reads ahead of a growing index: 10, 30, 50 ...
    // milliseconds, at most 500 each, until the time given is spent.
    class WaitForIndexer {
    public:
        explicit WaitForIndexer(int timeoutMs) : remaining(timeoutMs) {}
        // Sleeps one pause and answers true, or answers false at once when
        // the time is spent.
        bool Wait();
        int GetRemaining() const { return remaining; }

    private:
        int32_t remaining;
        int32_t attempts = 0;
    };

    CAssetReader(uint32_t type, CAssetCodecs* inventory, CIndexer* indexer);
    ~CAssetReader() override;

    virtual int Begin() = 0;
    virtual int End() = 0;
    virtual int Seek(int64_t time, int mode, int timeoutMs) = 0;
    virtual int64_t GetTime();
    virtual int GetDuration(int unit);

    int64_t GetTimeScale() const { return timeScale; }
    // True once the whole file is indexed.
    bool GetIndexerCompleted();
    void SetPassThruMode(bool value) { passThru = value; }
    bool GetPassThruMode() const { return passThru; }

    CAssetReader(const CAssetReader&) = delete;
    CAssetReader& operator=(const CAssetReader&) = delete;

protected:
    CAssetCodecs* codecInventory;
    CIndexer* indexer;
    int64_t currentTime = 0;
    int64_t timeScale = 0;
    bool passThru = false;
};

// One sample handed out by a reader: where it lies (seconds), which media
// it came from and its format as the reader sees it.
class CAssetSample : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("Asmp");

    explicit CAssetSample(uint32_t type = TypeId) : CObject(type) {}

    double GetTime() const { return time; }
    void SetTime(double seconds) { time = seconds; }
    int GetTrackIndex() const { return trackIndex; }
    void SetTrackIndex(int index) { trackIndex = index; }
    uint32_t GetFormat() const { return format; }
    void SetFormat(uint32_t code) { format = code; }

protected:
    double time = 0.0;
    int32_t trackIndex = -1;
    uint32_t format = 0;
};

class CAudioAssetSample : public CAssetSample {
public:
    static constexpr uint32_t TypeId = FourCharCode("Aasm");

    CAudioAssetSample() : CAssetSample(TypeId) {}
    ~CAudioAssetSample() override;

    int SetAudioSample(double seconds, CAudioSample* sample, uint32_t code);
    // With a reference added, or null.
    int GetAudioSample(CAudioSample*& out) const;
    // Of the audio sample, 0 without one.
    int GetDuration() const;
    int GetPackets() const;
    int GetFrames() const;

    CAudioAssetSample(const CAudioAssetSample&) = delete;
    CAudioAssetSample& operator=(const CAudioAssetSample&) = delete;

private:
    CAudioSample* audioSample = nullptr;
};

} // namespace Orvelle::Kiv
