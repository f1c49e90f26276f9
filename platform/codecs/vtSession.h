#pragma once

#include "corevideo/pxPixelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The system's video decompression and compression sessions on FFmpeg's
// libavcodec. A decompression session decodes frames on a thread of its own
// and calls back once for every frame it accepted, with the source-frame
// reference given for it and the decoded picture in a pixel buffer of the
// requested format. A compression session codes pixel buffers as ProRes and
// calls back with each compressed frame.

enum : int {
    vtErrUnsupportedCodec = -12906,
    vtErrInvalidArgument = -12902,
    vtErrBadData = -12909,
    vtErrInvalidSession = -12903,
    vtErrAllocationFailed = -12904,
};

// Decoded pictures carry the Y'CbCr matrix the stream names (when it names
// one) as an attachment under this key, with one of the values below (no terminator).
inline constexpr const char* kVtYCbCrMatrixKey = "CVImageBufferYCbCrMatrix";
inline constexpr const char* kVtYCbCrMatrix709 = "ITU_R_709_2";
inline constexpr const char* kVtYCbCrMatrix601 = "ITU_R_601_4";

// Decode flags and the flags a call-back reports.
enum : unsigned {
    vtDecodeAsynchronous = 1u << 0,
    vtDecodeDoNotOutputFrame = 1u << 1,
    vtInfoFrameDropped = 1u << 1,
};

// What a decoder needs to know of the stream: the codec type ('avc1', 'ap4h',
// 'apcn', 'dvc ', 'jpeg', 'mp4v', ...), the coded size, the sample description's
// extension atoms ("avcC" record, "esds" payload) and the field count.
struct vtFormatDescription {
    uint32_t codecType = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> avcC;
    std::vector<uint8_t> esds; // the ES descriptor without the box's size and type
    int fieldCount = 1;
};

// Whether libavcodec has a decoder for the codec type.
bool vtDecoderExists(uint32_t codecType);

struct vtDecompressionSession;

// image is borrowed for the call (retain it to keep it); null when the frame
// failed (status non-zero) or was not to be output.
typedef void (*vtDecompressionOutputCallback)(void* context, void* sourceFrame, int status,
                                              unsigned infoFlags, pxBufferRef image, int64_t presentationTime,
                                              int64_t duration);

// pixelFormat: '2vuy', 'BGRA', 'RGBA', 'v210', 'v410' or 'y416'. threads: the
// decoder's worker threads (0: the library chooses).
int vtDecompressionSessionCreate(const vtFormatDescription& format, uint32_t pixelFormat, int threads,
                                 vtDecompressionOutputCallback callback, void* context,
                                 vtDecompressionSession** out);
// Copies the bytes and queues the frame; 0, or vtErrInvalidSession after Invalidate.
int vtDecompressionSessionDecodeFrame(vtDecompressionSession* session, const uint8_t* data, size_t length,
                                      int64_t presentationTime, int64_t decodeTime, int64_t duration,
                                      unsigned flags, void* sourceFrame);
// Returns once every queued frame has been called back; the decoder then
// starts afresh (the next frame should be a key frame).
int vtDecompressionSessionWaitForAsynchronousFrames(vtDecompressionSession* session);
// Calls back what is queued, then takes no more frames.
void vtDecompressionSessionInvalidate(vtDecompressionSession* session);
void vtDecompressionSessionRelease(vtDecompressionSession* session);
// True while frames wait to be decoded or are being decoded, or their pictures
// wait to be converted and called back: more call-backs are on their way.
bool vtDecompressionSessionIsBusy(vtDecompressionSession* session);
// libavcodec decodes in software.
bool vtDecompressionSessionUsesHardware(const vtDecompressionSession* session);

struct vtCompressionSession;

// data is borrowed for the call; null when status is non-zero.
typedef void (*vtCompressionOutputCallback)(void* context, void* sourceFrame, int status, unsigned infoFlags,
                                            const uint8_t* data, size_t length);

// codecType: 'apco', 'apcs', 'apcn', 'apch' or 'ap4h'.
int vtCompressionSessionCreate(int width, int height, uint32_t codecType,
                               vtCompressionOutputCallback callback, void* context,
                               vtCompressionSession** out);
// Codes one picture ('2vuy', 'BGRA', 32 (ARGB), 24 (RGB), 'v210', 'v410' or
// 'y416' of the session's size) on the encoder's threads: its call-back runs
// in this call or a later one, the pictures' call-backs in the order given.
int vtCompressionSessionEncodeFrame(vtCompressionSession* session, pxBufferRef image,
                                    int64_t presentationTime, int64_t duration, void* sourceFrame);
// The call-backs of every picture still being coded have run when it returns.
int vtCompressionSessionCompleteFrames(vtCompressionSession* session);
void vtCompressionSessionRelease(vtCompressionSession* session);

// Converts a picture into a new buffer of another pixel format and the same size.
int vtPixelTransferImage(pxBufferRef source, uint32_t pixelFormat, pxBufferRef* out);

// The minor version of the system, as the platform reports it; a test may set it.
int vtSystemMinorVersion();
void vtSetSystemMinorVersion(int version);
