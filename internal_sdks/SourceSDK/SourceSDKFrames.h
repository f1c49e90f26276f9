#pragma once

// What the source renderers do with the records a plug-in delivers: which
// pixel layouts are taken and how, and copies that never read or write past
// either side.

#include <cstdint>

struct HVP_AudioBuffer;
struct HVP_VideoBuffer;
class roBuffer2;

class SourceSDKFrames {
public:
    enum PixelPath { kUnknownFormat, kCopied, kGPU };

    // The path of a pixel layout, and for copied ones the bytes per pixel and
    // the colour space ('mcol') of the host buffer; unknown layouts are dropped.
    static PixelPath PixelFormatPath(uint32_t pixelFormat, int* bytesPerPixel, uint32_t* colourSpace);

    // Copies the picture into a host buffer of its size, row by row without
    // the padding of either side. 0, or -1 when the record or the buffer cannot
    // hold the picture it describes (nothing copied).
    static int CopyVideoFrame(const HVP_VideoBuffer& frame, roBuffer2& out);

    // Whole sample frames in the block, or -1 for a block without a sample
    // size, with a negative size or without data. A trailing part frame is cut.
    static int AudioSampleFrames(const HVP_AudioBuffer& block);

    // Copies the block's bytes into out, at most what out holds; the count copied.
    static int CopyAudioBlock(const HVP_AudioBuffer& block, roBuffer2& out);
};
