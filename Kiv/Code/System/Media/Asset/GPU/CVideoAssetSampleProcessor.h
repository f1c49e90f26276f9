#pragma once

#include "CObject.h"
#include "Rectangle.h"

#include <cstdint>
#include <memory>

class ciImage;
class oglContext;

namespace Orvelle::Kiv {

class CSubtitleAssetSample;
class CVideoAssetSample;
struct CVideoAssetSampleProcessorAPI;

// The picture work of the graphics processor on the frames of a video asset
// reader: deinterlacing (one picture a frame, or a picture per field made of
// half-height field pictures stretched back), crop, rotation and flips,
// resize into the target with a fill colour, the clean aperture, the preview
// size and a subtitle laid over the picture, as one chain of image filters
// built at Begin. Pictures leave as frames over pooled buffers of surfaces,
// tagged with the processor's colour space; a picture that needs no work is
// handed on as it came.
//
// Crop and clean aperture are edge coordinates (not insets) of the picture
// in the filter engine's world, whose origin is the bottom left. Rotations
// turn counter-clockwise; 270 is 90 with both flips.
class CVideoAssetSampleProcessor : public CObject {
public:
    static constexpr int QueueCapacity = 32;

    CVideoAssetSampleProcessor();
    ~CVideoAssetSampleProcessor() override;

    // Each setter: RESULT_BAD_ORDER_ERROR while begun; sizes and rates not
    // above 0 and rotations not a multiple of 90 are RESULT_ARGUMENT_OUT_OF_RANGE
    // (checked first).
    int SetSourceDimensions(int width, int height);
    int GetSourceDimensions(int& width, int& height) const;
    int SetSourceFrameRate(int64_t rate, int64_t scale);
    int GetSourceFrameRate(int64_t& rate, int64_t& scale) const;
    int SetTargetFrameRate(int64_t rate, int64_t scale);
    int GetTargetFrameRate(int64_t& rate, int64_t& scale) const;
    int SetSourceFieldOrder(int order);
    int GetSourceFieldOrder(int& order) const;
    int SetTargetFieldOrder(int order);
    int GetTargetFieldOrder(int& order) const;
    // 0 none, 1 one picture a frame, 2 one picture a field.
    int SetDeinterlacingMode(int mode);
    int GetDeinterlacingMode(int& mode) const;
    int SetCrop(Rectangle<short> edges);
    int GetCrop(Rectangle<short>& edges) const;
    int SetRotation(int degrees, bool horizontalFlip, bool verticalFlip);
    int GetRotation(int& degrees, bool& horizontalFlip, bool& verticalFlip) const;
    int SetTargetDimensions(int width, int height);
    int GetTargetDimensions(int& width, int& height) const;
    // Modes 1 (no scaling), 2 (fit), 3 (fill), 4 (stretch, the default);
    // the fill colour in sRGB.
    int SetResizeMode(int mode, double red, double green, double blue, double alpha);
    int GetResizeMode(int& mode, double& red, double& green, double& blue, double& alpha) const;
    int SetCleanAperture(Rectangle<short> edges);
    int GetCleanAperture(Rectangle<short>& edges) const;
    int SetPreviewDimensions(int width, int height);
    int GetPreviewDimensions(int& width, int& height) const;
    // 1 also keeps each picture as an image for the caller.
    int SetProcessingMode(int mode);
    int GetProcessingMode(int& mode) const;
    // The caller's context, kept alive by the caller, whose objects ours shares.
    int SetSharedContext(oglContext* context);
    // By profile name; null: generic RGB, the default.
    int SetColorSpace(const char* name);
    const char* GetColorSpace() const;
    // RESULT_NOT_IMPLEMENTED.
    int SetReinterlacingMode(int mode);
    int GetReinterlacingMode(int& mode) const;
    // At any time; the subtitle's picture is laid over the next pictures.
    int SetSubtitleSample(CSubtitleAssetSample* subtitle);

    // RESULT_BAD_ORDER_ERROR without source or target size, or when the
    // graphics resources cannot be made; RESULT_ARGUMENT_OUT_OF_RANGE for a
    // crop larger than the source.
    int Begin();
    int End();
    // RESULT_ARGUMENT_NULL for no sample; RESULT_BAD_ORDER_ERROR before Begin
    // or for a frame without pixels. A full queue loses the picture.
    int AddSourceSample(CVideoAssetSample* sample, CSubtitleAssetSample* subtitle);
    // The oldest picture (the caller's reference); RESULT_BAD_ORDER_ERROR when none.
    int GetTargetSample(CVideoAssetSample*& sample);
    // In processing mode 1, the oldest picture and its image, valid until the
    // next is taken or the processor ends.
    int GetTargetSample(CVideoAssetSample*& sample, std::shared_ptr<const ciImage>& image);
    int GetWillPassthroughState(bool* value) const;
    void GetFinalOutputDimensions(int& width, int& height) const;

    CVideoAssetSampleProcessor(const CVideoAssetSampleProcessor&) = delete;
    CVideoAssetSampleProcessor& operator=(const CVideoAssetSampleProcessor&) = delete;

private:
    int CreateResources();
    void ReleaseResources();
    int CreateAndEnqueueSampleField(CVideoAssetSample* sample, CSubtitleAssetSample* subtitle, int field);
    int CreateAndEnqueueSample(CVideoAssetSample* sample, CSubtitleAssetSample* subtitle, int field);
    int CreateNewSampleThroughPipeline(CVideoAssetSample* sample, CSubtitleAssetSample* subtitle, int field,
                                       CVideoAssetSample*& out);

    std::unique_ptr<CVideoAssetSampleProcessorAPI> api;
};

} // namespace Orvelle::Kiv
