#pragma once

#include <cstdint>

// The system's audio codecs: MPEG audio, AC-3 and AAC decoding and AAC-LC
// encoding, on FFmpeg's libavcodec. Only what the media library's codec
// components call: one frame in, one frame out, interleaved PCM.

enum class acCodec { Aac, MpegLayer1, MpegLayer2, MpegLayer3, Ac3 };

// Channel positions, numbered as the media library labels them: 1 left,
// 2 right, 3 centre, 4 LFE, 5 left surround, 6 right surround, 7 left of
// centre, 8 right of centre, 9 centre surround.
enum {
    acLeft = 1,
    acRight,
    acCentre,
    acLfe,
    acLeftSurround,
    acRightSurround,
    acLeftCentre,
    acRightCentre,
    acCentreSurround
};

struct acFrameInfo {
    int frames = 0;
    int channels = 0;
    int sampleRate = 0;
};

struct acDecoder;

// A decoder, or null when the library lacks it or refuses the configuration
// (the AudioSpecificConfig for AAC; may be null for the others).
acDecoder* acDecoderOpen(acCodec codec, const uint8_t* config, int configLength);
void acDecoderClose(acDecoder* decoder);
// Forgets every earlier frame.
void acDecoderReset(acDecoder* decoder);
// Puts the channels of later frames in this order of positions (count of
// them); positions a frame lacks are left out of the reordering.
void acDecoderSetChannelOrder(acDecoder* decoder, const int* positions, int count);

// Finds the first frame in input (MPEG audio and AC-3 by their headers; AAC
// takes the whole input as one access unit), decodes it and writes it
// interleaved as 16-bit integers (rounded to nearest, saturated) or floats.
// consumed counts the bytes up to the frame's end, skipped ones included.
// 0 with a frame; 1 when the input holds no whole frame (consumed is then
// what can be skipped); negative for a frame the decoder refused or an
// output that does not fit.
int acDecodeFrame(acDecoder* decoder, const uint8_t* input, int length, int& consumed, bool floats,
                  void* output, int capacity, acFrameInfo& info);

// The byte length of the MPEG audio or AC-3 frame whose header starts at
// header (4 and 6 bytes read), or 0 when there is no valid header there.
int acFrameLength(acCodec codec, const uint8_t* header, int length, int* sampleRate = nullptr,
                  int* channels = nullptr);

struct acEncoder;

// An AAC-LC encoder of 16-bit interleaved input, 1024 frames per packet.
acEncoder* acAacEncoderOpen(int sampleRate, int channels, int64_t bitRate);
void acEncoderClose(acEncoder* encoder);
// Encodes 1024 frames (null input: end of stream, the held-back frames come
// out one packet per call). 0 with a packet in output, 1 without one yet or
// any more, negative on failure.
int acEncodeFrame(acEncoder* encoder, const int16_t* input, uint8_t* output, int capacity, int& bytes);
// Frames the encoder puts before the first input frame.
int acEncoderDelay(const acEncoder* encoder);
