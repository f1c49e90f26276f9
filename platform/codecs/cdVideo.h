#pragma once

#include <cstdint>

// The system's video decoders on FFmpeg's libavcodec: one compressed frame
// in, pictures out in presentation order, as planes of the decoder's layout.

enum class cdVideoCodec { DNxHD };

// The layout of a decoded picture.
struct cdPicture {
    int width = 0;
    int height = 0;
    // Bits per sample (8 to 16); samples above 8 bits are 16-bit little-endian words.
    int bitDepth = 8;
    // Planes G, B, R when rgb, else Y, Cb, Cr.
    bool rgb = false;
    // Chroma planes are width >> chromaShiftX by height >> chromaShiftY.
    int chromaShiftX = 0;
    int chromaShiftY = 0;
    const uint8_t* planes[3] = {};
    int strides[3] = {};
};

struct cdVideoDecoder;

// A decoder with that many worker threads (0: the library chooses), or null
// when the library lacks the codec.
cdVideoDecoder* cdVideoDecoderOpen(cdVideoCodec codec, int threads);
void cdVideoDecoderClose(cdVideoDecoder* decoder);

// Decodes one compressed frame (null or empty: the end of the stream, held
// pictures come out one a call). 0 with a picture, valid until the next call;
// 1 without one; negative for a frame the decoder refused, or a picture in a
// layout this layer does not describe.
int cdVideoDecode(cdVideoDecoder* decoder, const uint8_t* data, int length, cdPicture& picture);
// Forgets held pictures and state, for a new start.
void cdVideoDecoderReset(cdVideoDecoder* decoder);

struct cdVideoEncoder;

// A VC-3 encoder that writes frames of that compression id (DNxHD or DNxHR)
// from planar pictures: 4:2:2 YCbCr, or G, B, R planes for the 4:4:4 ids, of
// bitDepth bits (8, or 10 in 16-bit words). Null when the library makes no
// frames of that id, size and depth.
cdVideoEncoder* cdVc3EncoderOpen(int compressionId, int width, int height, int bitDepth, int threads);
void cdVideoEncoderClose(cdVideoEncoder* encoder);
// One picture (planes and strides as cdPicture describes them) into output.
// 0 with the frame's length in bytes; negative when it fails or does not fit.
int cdVideoEncode(cdVideoEncoder* encoder, const uint8_t* const planes[3], const int strides[3],
                  uint8_t* output, int capacity, int& bytes);
