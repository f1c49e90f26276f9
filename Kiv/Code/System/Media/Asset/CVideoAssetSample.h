#pragma once

#include "Media/Asset/CAssetReader.h"

#include <cstdint>

struct pxBuffer;

namespace Orvelle::Kiv {

class CMetadata;
class CTimeCode;
class CVideoProperties;
class CVideoSample;
template <typename T> class RObject;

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
    // Retained for the caller (pxBufferRelease), or null: the frame's pixels
    // ('UYVY' frames as '2vuy'); none in pass-through or for a format
    // without a mapping.
    pxBuffer* GetPixelBuffer() const;
    // Pixel-buffer attachments (propagated), nothing without a buffer: the
    // colour space by its profile's name; unequal pixel spacing; the clean
    // aperture as width, height and offsets from the insets (RESULT_NULL_POINTER
    // without properties).
    void AssignColorSpace(const char* space);
    void SetPixelAspectRatio(const CVideoProperties* videoProperties);
    int SetCleanAperture(const CVideoProperties* videoProperties);
    // The colour space a colour-space code names; null for none.
    static const char* ColorSpaceForCode(uint32_t code);
    static constexpr const char* ColorSpaceKey = "CVImageBufferCGColorSpace";
    static constexpr const char* PixelAspectRatioKey = "CVImageBufferPixelAspectRatio";
    static constexpr const char* CleanApertureKey = "CVImageBufferCleanAperture";

    // The time code its metadata holds (a SMPTE element first, then a
    // movie's); RESULT_NOT_SUPPORTED without one.
    int GetTimeCode(CTimeCode& timeCode) const;
    static int GetTimeCode(CTimeCode& timeCode, const CVideoProperties* properties, CMetadata* metadata);

    CVideoAssetSample(const CVideoAssetSample&) = delete;
    CVideoAssetSample& operator=(const CVideoAssetSample&) = delete;

private:
    CVideoSample* videoSample = nullptr;
    int32_t frameNumber = NoFrameNumber;
    CVideoProperties* properties = nullptr;
    pxBuffer* pixelBuffer = nullptr;
};

// Fills the handle with a new, empty sample (no frame, frame number
// NoFrameNumber), releasing what it held.
void CreateVideoAssetSample(RObject<CVideoAssetSample>& sample);

} // namespace Orvelle::Kiv
