#pragma once

#include <cstddef>
#include <cstdint>

class moMediaRecord;
class zRect;

// A picture handed to the plane and pixel scalers: height rows of width pixels,
// rowBytes apart.
struct roImageBuffer {
    void* data;
    unsigned height;
    unsigned width;
    size_t rowBytes;
};

// What scale_planar and scale_rgba answer.
enum roScaleResult : long {
    kroScaleNoError = 0,
    kroScaleRoiLargerThanInputBuffer = -21766, // rows shorter than width pixels
    kroScaleMemoryAllocationError = -21771,
    kroScaleNullPointerArgument = -21772,
    kroScaleInvalidParameter = -21773, // a zero width or height, or sizes the kernel cannot take
};

// The engine's CPU picture kernels: '2vuy' (Cb Y0 Cr Y1) and 32-bit B, G, R, A
// conversions, 4:2:2 planes, scaling, field averaging, fills, copies and alpha
// blits. Every kernel takes row strides in bytes. Not shared between threads:
// each user makes its own through Factory and deletes it.
class roImageOperations {
public:
    // An roImageOperations_sse2 when the processor has SSE2, else an
    // roImageOperations_mac; owned by the caller.
    static roImageOperations* Factory();
    static void Startup() {}
    static void Shutdown() {}

    // Converts and scales src ('mcol', 'mwid', 'mhei', 'mbpr' of srcFormat) into
    // dst (those of dstFormat): '2vuy' and 'rgb ' sources only (else -2039).
    int ScaleFormat(const void* src, const moMediaRecord& srcFormat, void* dst,
                    const moMediaRecord& dstFormat);

    virtual ~roImageOperations() = default;
    virtual bool IsVectorAccelerated() const { return false; }
    // The scaler's own output buffer, where a null destination goes.
    virtual void* GetImageBuffer() { return nullptr; }
    virtual int DoubleRGB4(const void* src, int w, int h, int srcRowBytes, void* dst, int dstRowBytes);
    // -28 here: this class has no scaler.
    virtual int ScaleRGB4(const void* src, int w, int h, int srcRowBytes, void* dst, int dw, int dh,
                          int dstRowBytes);
    // Averages each row with the next (truncating); the last row is not written.
    virtual void Deinterlace_YUV422(const void* src, void* dst, int w, int h, int srcRowBytes,
                                    int dstRowBytes);
    virtual int ScaleYUV422(const void* src, int w, int h, int srcRowBytes, void* dst, int dw, int dh,
                            int dstRowBytes);
    // Whole pixel pairs only (w / 2 of them); -22 for a null source.
    virtual int ConvertYUV422ToPlanar(const void* src, int w, int h, int srcRowBytes, void* y, void* cr,
                                      void* cb, int yRowBytes, int crRowBytes, int cbRowBytes);
    virtual int ConvertPlanarToYUV422(const void* y, const void* cr, const void* cb, int yRowBytes,
                                      int crRowBytes, int cbRowBytes, void* dst, int w, int h,
                                      int dstRowBytes);
    virtual int ConvertYUV422ToRGB32(const void* src, int w, int h, int srcRowBytes, void* dst,
                                     int dstRowBytes);
    virtual int ConvertRGB32ToYUV422(const void* src, int w, int h, int srcRowBytes, void* dst,
                                     int dstRowBytes);
    // colour is 0xAABBGGRR, written as a native word (bytes R, G, B, A).
    virtual void FillRGB32(void* dst, int w, int h, int rowBytes, uint32_t colour);
    virtual void CopyBuffer(const void* src, int srcRowBytes, int w, int h, int bytesPerPixel, void* dst,
                            int dstRowBytes, bool flip);
    // ARGB words (alpha in the top byte) over RGB words; the source rectangle's
    // inclusive bounds give the source corner and size, the destination's only its corner.
    virtual void SimpleBlit(const void* src, int srcRowBytes, int, int, const zRect& srcRect, void* dst,
                            int dstRowBytes, int, int, const zRect& dstRect);
    // ARGB words over '2vuy', w x h pixels from the rectangles' top-left corners.
    virtual void SimpleBlit_ARGB_on_YUV422(const void* src, int srcRowBytes, int w, int h,
                                           const zRect& srcRect, void* dst, int dstRowBytes, int, int,
                                           const zRect& dstRect);

protected:
    // ScaleFormat's '2vuy' to 'rgb ': here a whole converted picture handed to ScaleRGB4.
    virtual int ScaleYUV422ToRGB4(const void* src, int w, int h, int srcRowBytes, void* dst, int dw, int dh,
                                  int dstRowBytes);
};

// Adds scaling (three-lobe Lanczos with the edges extended; the four channels of
// 32-bit pixels together, each with the bytes of its own plane) and a fill in
// A, R, G, B byte order.
class roImageOperations_mac : public roImageOperations {
public:
    roImageOperations_mac() = default;
    ~roImageOperations_mac() override;
    roImageOperations_mac(const roImageOperations_mac&) = delete;
    roImageOperations_mac& operator=(const roImageOperations_mac&) = delete;

    void* GetImageBuffer() override { return m_outputBuffer; }
    // -22 for a null source or a zero size or stride; a null dst scales into the
    // output buffer; -2040 when the scaler cannot run.
    int ScaleRGB4(const void* src, int w, int h, int srcRowBytes, void* dst, int dw, int dh,
                  int dstRowBytes) override;
    // Through planes; an exact halving on a vector class keeps every second sample.
    int ScaleYUV422(const void* src, int w, int h, int srcRowBytes, void* dst, int dw, int dh,
                    int dstRowBytes) override;
    void FillRGB32(void* dst, int w, int h, int rowBytes, uint32_t colour) override;
    // 2:1 point sampling of one plane; nothing in this class.
    virtual void halve_channel_vec(const void* src, int w, int h, int srcRowBytes, void* dst,
                                   int dstRowBytes);

    // One 8-bit plane, and four 8-bit channels per pixel (each channel as a plane of
    // its own), scaled from source to destination with the three-lobe Lanczos kernel
    // and the edges extended, after check_resample_filters. temp is the kernel's
    // work space, scale_buffer_size bytes, or null to have it allocated here.
    long scale_planar(const roImageBuffer& source, const roImageBuffer& destination, void* temp,
                      unsigned flags);
    long scale_rgba(const roImageBuffer& source, const roImageBuffer& destination, void* temp,
                    unsigned flags);
    // The work space scale_planar (channels 1) or scale_rgba (channels 4) needs for
    // these pictures; 0 for sizes the kernel cannot take.
    static size_t scale_buffer_size(const roImageBuffer& source, const roImageBuffer& destination,
                                    int channels);
    // Keeps one resampling filter for the horizontal scale (destination width /
    // source width) and one for the vertical scale (destination height / source
    // height); a filter whose scale changed is destroyed and made again.
    void check_resample_filters(const roImageBuffer& source, const roImageBuffer& destination,
                                unsigned flags);

    // A filter as check_resample_filters keeps it.
    struct ResampleFilter {
        float scale;
        unsigned flags;
        unsigned serial; // which filter made since this object was, from 1
    };
    const ResampleFilter* horizontal_filter() const { return m_horizontalFilter; }
    const ResampleFilter* vertical_filter() const { return m_verticalFilter; }

protected:
    // The bytes of ScaleRGB4 on the converted picture, with rows converted as the
    // scaler reaches them.
    int ScaleYUV422ToRGB4(const void* src, int w, int h, int srcRowBytes, void* dst, int dw, int dh,
                          int dstRowBytes) override;
    bool m_scalingEnabled = true;

private:
    // Where a scaler writes: dst, or the output buffer (grown to fit) when dst is null.
    int Target(void*& dst, int dstRowBytes, int dh);
    // Scales w x h four-channel rows from source (see pkResizeLanczosC4) into dst.
    int ScaleRows(void (*source)(void*, int, uint8_t*), void* context, int w, int h, void* dst, int dw,
                  int dh, int dstRowBytes);

    // Replaces filter by one for scale unless it already has that scale.
    void KeepFilter(ResampleFilter*& filter, float scale, unsigned flags);

    void* m_outputBuffer = nullptr;
    int32_t m_outputBufferSize = 0;
    ResampleFilter* m_horizontalFilter = nullptr;
    ResampleFilter* m_verticalFilter = nullptr;
    unsigned m_filtersMade = 0;
    // The four-channel scaler's weights then work rows, for the sizes w, h, dw, dh.
    void* m_formatBlock = nullptr;
    int m_formatSizes[4] = {};
    int m_formatSpecBytes = 0;
};

// The vector class: halving on the fast path, and field averaging that rounds and
// fills the last row when both pictures are 16-byte aligned.
class roImageOperations_sse2 : public roImageOperations_mac {
public:
    bool IsVectorAccelerated() const override { return true; }
    void Deinterlace_YUV422(const void* src, void* dst, int w, int h, int srcRowBytes,
                            int dstRowBytes) override;
    void halve_channel_vec(const void* src, int w, int h, int srcRowBytes, void* dst,
                           int dstRowBytes) override;
};
