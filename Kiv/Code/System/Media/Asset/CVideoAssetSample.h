#pragma once

#include "Media/Asset/CAssetReader.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CVideoProperties;
class CVideoSample;

// One decoded frame handed out by a video asset reader: its picture, frame
// number and description; the base's time is its presentation in seconds.
class CVideoAssetSample : public CAssetSample {
public:
    static constexpr uint32_t TypeId = FourCharCode("Vasm");
    static constexpr int NoFrameNumber = -123456789;

    CVideoAssetSample() : CAssetSample(TypeId) {}
    ~CVideoAssetSample() override;

    int SetVideoSample(CVideoProperties* properties, CVideoSample* sample, int frameNumber, int trackIndex,
                       bool passThru);
    // With a reference added, or null.
    int GetVideoSample(CVideoSample*& out) const;
    int GetFrameNumber() const { return frameNumber; }
    // Of the video sample in media units, 0 without one.
    int64_t GetTime() const;
    int64_t GetDuration() const;
    // With a reference added, or null.
    CVideoProperties* GetProperties() const;

    CVideoAssetSample(const CVideoAssetSample&) = delete;
    CVideoAssetSample& operator=(const CVideoAssetSample&) = delete;

private:
    CVideoSample* videoSample = nullptr;
    int32_t frameNumber = NoFrameNumber;
    CVideoProperties* properties = nullptr;
};

} // namespace Orvelle::Kiv
