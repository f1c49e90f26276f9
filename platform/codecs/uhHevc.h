#pragma once

#include <cstdint>

// A frame-parallel H.265 decoder on FFmpeg's libavcodec behind six entry
// points: NAL units in one by one (two header bytes first, no start code or
// length), pictures out in display order through a callback, cropped, either
// as planes Y, Cb, Cr one after another or as the decoder holds them; samples
// are bytes at 8 bits and 16-bit little-endian words above. 4:2:0 pictures
// come at 4:2:0 size and 4:2:2 ones at 4:2:2 size; other layouts are not
// delivered.

// Called on the thread inside uhDecodeFrame or uhFlushFrame; context is one
// of those passed with the picture's NAL units (null when none was).
using uhDecodeCallback = void (*)(const uint8_t* bytes, int size, void* context, int width, int height,
                                  int bitDepth, void* platformSurface);

// A decoded picture as the decoder holds it, cropped: planes Y, Cb, Cr, each
// rows of width (chromaWidth) samples at stride bytes from one another. The
// planes stay the decoder's and are valid only during the callback.
struct uhPicture {
    const uint8_t* planes[3];
    int strides[3];
    int width, height;
    int chromaWidth, chromaHeight;
    int bitDepth;
};

// As uhDecodeCallback, without the packing into one block.
using uhPictureCallback = void (*)(const uhPicture& picture, void* context, void* platformSurface);

// frameThreads: frames decoded in parallel (capped at 10). Null without an H.265 decoder.
void* uhInitDecoder(int frameThreads, int reserved, bool, bool, bool gpu);
void uhSetCallBack(void* decoder, uhDecodeCallback callback);
// While set, pictures go to this callback as they lie and not to the packed one.
void uhSetPictureCallBack(void* decoder, uhPictureCallback callback);
// Negative when the decoder refused what it had to decode; pictures ready are delivered either way.
int uhDecodeFrame(void* decoder, const uint8_t* nal, int length, void* context, void* platform);
// Decodes everything buffered and delivers every remaining picture; the
// decoder then takes a new stream from its next random access point.
int uhFlushFrame(void* decoder);
void uhDestroyDecoder(void* decoder);
