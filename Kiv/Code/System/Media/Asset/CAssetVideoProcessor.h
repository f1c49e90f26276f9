#pragma once

#include "CObject.h"
#include "ObjectReferences.h"
#include "Rectangle.h"

#include <cstdint>
#include <deque>

namespace Orvelle::Kiv {

class CPixelDataReference;
class CSubtitleSample;
class CVideoFormatConverter;
class CVideoProperties;
class CVideoSample;
template <typename T> class CValueList;

// A picture-processing step for decoded video: holds and checks the
// parameters (deinterlacing, crop, resize into a target frame, fill colour),
// decides whether a picture needs work at all, describes the output, splits
// pictures into field pictures for double-rate deinterlacing and queues what
// it produced. The pixel work is the implementation's.
class CAssetVideoProcessor : public CObject {
public:
    static constexpr int QueueCapacity = 32;
    static constexpr uint32_t Bgra = FourCharCode("BGRA");

    enum ResizeMode : int { NoScaling = 1, Fit = 2, Fill = 3, Stretch = 4 };

    CAssetVideoProcessor();
    ~CAssetVideoProcessor() override;

    virtual CValueList<unsigned int>* GetInputFormats() = 0;
    virtual CValueList<unsigned int>* GetOutputFormats() = 0;
    virtual int Begin() = 0;
    virtual int End() = 0;
    virtual int GetWillPassthroughState(bool* value);
    virtual bool HasProcessing();
    virtual int ProcessSample(CVideoSample* picture, int field) = 0;
    virtual int SetSubtitleSample(CSubtitleSample* subtitle);

    int SetInputProperties(CVideoProperties* properties);
    // With a reference added, or null.
    CVideoProperties* GetInputProperties() const;
    CVideoProperties* GetOutputProperties() const;
    int SetDeinterlacingMode(int mode);
    int GetDeinterlacingMode(int& mode) const;
    int SetProcessingMode(int mode);
    int GetProcessingMode(int& mode) const;
    int ForceFormatConversion(bool value);
    bool FormatConversionIsForced() const;
    int SetTargetFieldOrder(int order);
    int GetTargetFieldOrder(int& order) const;
    int SetTargetFrameRate(int64_t rate, int64_t scale);
    int GetTargetFrameRate(int64_t& rate, int64_t& scale) const;
    int SetCrop(Rectangle<int> insets);
    int GetCrop(Rectangle<int>& insets) const;
    int SetCleanAperture(Rectangle<int> insets);
    int GetCleanAperture(Rectangle<int>& insets) const;
    int SetRotation(int degrees, bool horizontalFlip, bool verticalFlip);
    int GetRotation(int& degrees, bool& horizontalFlip, bool& verticalFlip) const;
    int SetTargetDimensions(int width, int height);
    int GetTargetDimensions(int& width, int& height) const;
    int SetPreviewDimensions(int width, int height);
    int GetPreviewDimensions(int& width, int& height) const;
    // Colour components 0..1 in sRGB.
    int SetResizeMode(int mode, double red, double green, double blue, double alpha);
    int GetResizeMode(int& mode, double& red, double& green, double& blue, double& alpha) const;
    int SetReinterlacingMode(int mode);
    int GetReinterlacingMode(int& mode) const;

    // Processes (or passes on) one picture, with the subtitle to show on it.
    int AddSourceSample(CVideoSample* picture, CSubtitleSample* subtitle);
    // The oldest processed picture; RESULT_BAD_ORDER_ERROR when none waits.
    int GetTargetSample(CVideoSample*& picture);
    static int CopyMetadata(const CVideoSample* from, CVideoSample* to);

protected:
    int ValidateProcessingParameters() const;
    int CreateOutputProperties();
    bool PassesThrough();
    // Queues with a reference; a full queue drops the picture.
    int Enqueue(CVideoSample* picture);

    int processingMode = 2;
    int deinterlacingMode = 0;
    int targetFieldOrder = 0;
    int64_t targetRate = 0;
    int64_t targetScale = 0;
    Rectangle<int> crop{0, 0, 0, 0};
    int rotation = 0;
    bool verticalFlip = false;
    bool horizontalFlip = false;
    int targetWidth = 0;
    int targetHeight = 0;
    int previewWidth = 0;
    int previewHeight = 0;
    int resizeMode = Stretch;
    double fill[4] = {0, 0, 0, 1};
    Rectangle<int> cleanAperture{0, 0, 0, 0};
    CVideoProperties* inputProperties = nullptr;
    CVideoProperties* outputProperties = nullptr;
    CSubtitleSample* subtitle = nullptr;
    CVideoFormatConverter* formatConverter = nullptr;
    bool forceConversion = false;
    bool begun = false;
    std::deque<CVideoSample*> queue;
};

// The pixel work on 8-bit BGRA with the kernels of platform/ipp: format
// conversion, single- and double-rate deinterlacing, crop and Lanczos resize
// into the target with a fill colour around the picture.
class CAssetVideoProcessorIPP : public CAssetVideoProcessor {
public:
    static CAssetVideoProcessorIPP* Create();
    ~CAssetVideoProcessorIPP() override;

    CValueList<unsigned int>* GetInputFormats() override;
    CValueList<unsigned int>* GetOutputFormats() override;
    int Begin() override;
    int End() override;
    int ProcessSample(CVideoSample* picture, int field) override;
    // A changed subtitle is drawn at once and laid over every picture until
    // the next one; a subtitle that cannot be drawn shows nothing.
    int SetSubtitleSample(CSubtitleSample* subtitle) override;

    // Premultiplied BGRA over premultiplied BGRA, in place.
    static void CompositeOver(const unsigned char* overlay, int overlayStride, unsigned char* picture,
                              int pictureStride, int width, int height);

    // The fill colour as a BGRA pixel value.
    static uint32_t ColorFromSRGBPixel(const double colour[4]);
    // A rectangle in pixels, origin top left.
    struct Region {
        int x;
        int y;
        int width;
        int height;
    };
    // Source and destination rectangles of the resize mode, or RESULT_BAD_ORDER_ERROR.
    int ComputeGeometry(Region& source, Region& destination) const;
    // The same for a picture of width x height cut by the insets into a
    // target of the given size.
    static int ComputeGeometry(int width, int height, const Rectangle<int>& insets, int targetWidth,
                               int targetHeight, int mode, Region& source, Region& destination);

protected:
    // The picture in BGRA, deinterlaced as set unless told not to (the
    // caller's reference).
    int PrepareSample(CVideoSample* picture, int field, CVideoSample*& out, bool deinterlace = true);

    CPixelDataReference* overlay = nullptr;
    int overlayWidth = 0;
    int overlayHeight = 0;

private:
    int BasicDeinterlace(CVideoSample* picture, CVideoSample*& out);
    int DoubleRateDeinterlace(CVideoSample* picture, int field, CVideoSample*& out);
    int RenderSubtitleData(CSubtitleSample* subtitle);
};

} // namespace Orvelle::Kiv
