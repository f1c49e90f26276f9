#pragma once

// Turns decoded pictures into "rgba" rows (R, G, B, A bytes) of one reused buffer, with the
// conversion context kept while the picture's size and layout stay the same.

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

class FFFrameConverter {
public:
    FFFrameConverter() = default;
    ~FFFrameConverter();
    FFFrameConverter(const FFFrameConverter&) = delete;
    FFFrameConverter& operator=(const FFFrameConverter&) = delete;

    // False when the picture cannot be converted.
    bool convert(const AVFrame* frame);
    const uint8_t* data() const { return fPixels.data(); }
    int width() const { return fWidth; }
    int height() const { return fHeight; }
    int lineStride() const { return fStride; }

private:
    SwsContext* fContext = nullptr;
    int fWidth = 0, fHeight = 0, fFormat = -1, fStride = 0;
    std::vector<uint8_t> fPixels;
};
