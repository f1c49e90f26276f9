#pragma once

#include <cstddef>
#include <cstdint>

// Codec framework stream objects on FFmpeg's libavcodec: compressed pictures go
// in, the parse state tells when a decoded picture is ready, and
// the picture comes out in the layout its descriptor asks for, carrying the
// id that was sent before its bytes. Everything runs in the caller's thread.

struct mcStream;

// Null when libavcodec lacks the decoder.
mcStream* mcOpenH264VideoStream();
mcStream* mcOpenMpeg4VideoStream();
// MPEG-1/2 audio layers I to III into 16-bit interleaved PCM.
mcStream* mcOpenMpegAudioStream();

// Takes whole coded pictures (or stream headers); answers how many bytes it
// consumed (all it is given). No bytes: the end of the stream, held pictures
// become ready.
size_t mcCopyBytes(mcStream* stream, const uint8_t* bytes, size_t count);
// Settles any work in progress; the stream can be freed then.
void mcDone(mcStream* stream, int abort);
void mcFree(mcStream* stream);

// Auxiliary-information requests.
enum : unsigned {
    mcAuxInitialise = 0x10000, // settings
    mcAuxStart = 0x10001,      // start of a unit of input (also: ends a reset)
    mcAuxReset = 0x10002,      // with offset 16: forget held pictures and state
    mcAuxParseState = 0x10003, // answers the state bits below
    mcAuxGetPicture = 0x10007, // data: an mcFrameDescriptor
    mcAuxSetUserId = 0x10008,  // data: 4 bytes, the id of the bytes that follow
    mcAuxGetUserId = 0x10009,  // data: 8 bytes, receives the id of the picture ready or fetched last
    mcAuxCheckSettings = 0x10202,
    mcAuxFrameInfo = 0x10006,   // data: 8 bytes, receives a pointer to the stream's mcAudioFrameInfo
    mcAuxParseHeader = 0x10fff, // audio: the next bytes only announce the stream's layout
};

// Where decoded audio goes (set with mcAuxStart on an audio stream): the
// buffer and its size in bytes; after each copy the size holds the bytes written.
struct mcAudioOutput {
    uint8_t* buffer = nullptr;
    uint64_t size = 0;
};

// The layout of an audio stream, known once its first header has been read.
struct mcAudioFrameInfo {
    int32_t channels = 0;
    int32_t samplesPerFrame = 0;
    int32_t sampleRate = 0;
};
enum : unsigned {
    mcStateFrameReady = 1, // audio: a frame was decoded by the last copy
    mcStatePictureReady = 0x400001,
    mcStateErrorBits = (1u << 1) | (1u << 24) | (1u << 25),
};

// Where a picture goes: width, height, the layout ('YV12', 'YV16', 'UYVY' or
// 'v210') and its planes with their row bytes.
struct mcFrameDescriptor {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t fourcc = 0;
    uint8_t* planes[3] = {};
    int32_t rowBytes[3] = {};
};

// The status of the request (0 for success); for mcAuxParseState the state.
unsigned mcAuxInfo(mcStream* stream, unsigned offset, unsigned id, void* data, size_t size);
