#pragma once

#include <cstdint>

// An image for the keyer's debug dumps.
struct ckUtils_Image {
    ckUtils_Image() = default;
    ~ckUtils_Image();
    ckUtils_Image(const ckUtils_Image&) = delete;
    ckUtils_Image& operator=(const ckUtils_Image&) = delete;

    // Refers to the caller's pixels (owned pixels are freed first).
    void Set(int colourSpace, int64_t width, int64_t height, void* pixels, int64_t rowBytes);

    int fColourSpace = 0;
    int64_t fWidth = 0;
    int64_t fHeight = 0;
    unsigned char* fData = nullptr;
    int64_t fData_bpr = 0;
    int64_t fSize = 0;
    bool fOwnsData = false;
};

struct ckUtils {
    // BT.601 video-range Y'CbCr of an RGB colour; false when a value had to be clamped.
    static bool YCbCr_from_RGB(float& y, float& cb, float& cr, float r, float g, float b);
    // A P6 picture of an 'argb' image.
    static bool ARGB_Write_PPM(ckUtils_Image& image, const char* path);
    // A 720-pixel interlaced UYVY frame (486 or 576 lines, even lines first) of a 'uyvy' image.
    static bool UYVY_Write_YUV(ckUtils_Image& image, const char* path);
};
