#include "ckUtils.h"

#include "ckChromaKey.h"

#include <cstdio>
#include <cstdlib>

ckUtils_Image::~ckUtils_Image() {
    if (fOwnsData) std::free(fData);
}

void ckUtils_Image::Set(int colourSpace, int64_t width, int64_t height, void* pixels, int64_t rowBytes) {
    if (fOwnsData) std::free(fData);
    fOwnsData = false;
    fColourSpace = colourSpace;
    fWidth = width;
    fHeight = height;
    fData = static_cast<unsigned char*>(pixels);
    fData_bpr = rowBytes;
    fSize = rowBytes * height;
}

bool ckUtils::YCbCr_from_RGB(float& y, float& cb, float& cr, float r, float g, float b) {
    double Y = 16.0 + 0.256788 * r + 0.504129 * g + 0.097906 * b;
    double Cb = 128.0 - 0.148223 * r - 0.290993 * g + 0.439216 * b;
    double Cr = 128.0 + 0.439216 * r - 0.367789 * g - 0.071427 * b;
    bool inRange = true;
    auto clamp = [&inRange](double v, double low, double high) {
        if (v < low) {
            inRange = false;
            return low;
        }
        if (v > high) {
            inRange = false;
            return high;
        }
        return v;
    };
    y = static_cast<float>(clamp(Y, 16.0, 235.0));
    cb = static_cast<float>(clamp(Cb, 16.0, 239.0));
    cr = static_cast<float>(clamp(Cr, 16.0, 239.0));
    return inRange;
}

bool ckUtils::ARGB_Write_PPM(ckUtils_Image& image, const char* path) {
    if (image.fColourSpace != ckFourCC('a', 'r', 'g', 'b')) {
        std::printf("ARGB_Write_PPM -  wrong color space\n");
        return false;
    }
    FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) {
        std::printf("Cannot open output file\n");
        return false;
    }
    std::fprintf(file, "P6\n#.\n%ld %ld\n255\n", static_cast<long>(image.fWidth), static_cast<long>(image.fHeight));
    bool ok = true;
    for (int64_t row = 0; row < image.fHeight && ok; ++row) {
        const auto* words = reinterpret_cast<const uint32_t*>(image.fData + row * image.fData_bpr);
        for (int64_t x = 0; x < image.fWidth; ++x) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(words[x] >> 16),
                                          static_cast<unsigned char>(words[x] >> 8),
                                          static_cast<unsigned char>(words[x])};
            if (std::fwrite(rgb, 1, 3, file) != 3) {
                ok = false;
                break;
            }
        }
    }
    return std::fclose(file) == 0 && ok;
}

bool ckUtils::UYVY_Write_YUV(ckUtils_Image& image, const char* path) {
    if (image.fColourSpace != ckFourCC('u', 'y', 'v', 'y')) {
        std::printf("UYVY_Write_YUV -  wrong color space\n");
        return false;
    }
    std::printf("img.fData_bpr: %ld\n", static_cast<long>(image.fData_bpr));
    FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) {
        std::printf("Cannot open output file\n");
        return false;
    }
    constexpr int kWords = 360;
    constexpr uint32_t kWhite = 0xEB80EB80u;
    const int64_t lines = image.fHeight <= 486 ? 486 : 576;
    const int64_t imageWords = image.fWidth / 2;
    uint32_t line[kWords];
    bool ok = true;
    for (int field = 0; field < 2 && ok; ++field)
        for (int64_t y = field; y < lines; y += 2) {
            const uint32_t* words =
                y < image.fHeight ? reinterpret_cast<const uint32_t*>(image.fData + y * image.fData_bpr) : nullptr;
            for (int64_t x = 0; x < kWords; ++x) line[x] = words && x < imageWords ? words[x] : kWhite;
            if (std::fwrite(line, sizeof line, 1, file) != 1) {
                ok = false;
                break;
            }
        }
    return std::fclose(file) == 0 && ok;
}
