#pragma once

#include "CObject.h"

#include <cstdint>

struct cdVideoDecoder;
struct cdVideoEncoder;

namespace Orvelle::Kiv {

// One VC-3 codec instance of the system's decoders. The process counts live
// bindings: the first sets the codec library up, the last takes it down.
class CAvidDNxHDApi : public CObject {
public:
    CAvidDNxHDApi(int compressionId, int threads, uint32_t pixelFormat, uint32_t colorSpace, int fieldOrder,
                  int width, int height);
    ~CAvidDNxHDApi() override;

    // The parameter set as the codec names it, in order: compression id,
    // component type, component order, colour volume, raster, 1, field code.
    struct DNxHDConfig {
        int compressionId;
        int componentType;
        int componentOrder;
        int colorVolume;
        int raster;
        int one;
        int field;
    };
    DNxHDConfig GetConfig() const;

    // The bytes one compressed frame of that id and size may take; 0 for an
    // unknown id.
    static int GetCompressedBufferSize(int compressionId, int width, int height);
    // Live bindings, and how often the library was set up and taken down.
    static int GetConsumerCount();
    static int GetInitializeCount();
    static int GetFinalizeCount();

protected:
    int compressionId;
    int threads;
    uint32_t pixelFormat;
    uint32_t colorSpace;
    int fieldOrder;
    int width;
    int height;
};

class CAvidDNxHDDecoderApi : public CAvidDNxHDApi {
public:
    using CAvidDNxHDApi::CAvidDNxHDApi;
    ~CAvidDNxHDDecoderApi() override;

    // One compressed frame into output, rowBytes a row, in the binding's pixel
    // format. The decoder is made on the first call. A negative answer leaves
    // no frame: the codec is missing or refused the bytes, or its picture does
    // not fit the binding's format and size.
    int DecodeFrame(const uint8_t* compressed, uint8_t* output, int compressedLength, int rowBytes,
                    int outputLength);

private:
    cdVideoDecoder* decoder = nullptr;
};

// No component makes one; kept beside the decoder for tools that write VC-3.
class CAvidDNxHDEncoderApi : public CAvidDNxHDApi {
public:
    CAvidDNxHDEncoderApi(int compressionId, int threads, uint32_t pixelFormat, uint32_t colorSpace,
                         int fieldOrder, int width, int height);
    ~CAvidDNxHDEncoderApi() override;

    // One picture of inputRowBytes a row in the binding's pixel format into
    // output. The encoder is made on the first call; a negative answer leaves
    // no frame (no encoder for the id, size and format, or too little room).
    int EncodeFrame(const uint8_t* input, uint8_t* output, int inputRowBytes, int outputSize,
                    int& compressedSize);
    // The room one frame needs, from the id, width and height.
    int GetBufferSize() const { return bufferSize; }

private:
    cdVideoEncoder* encoder = nullptr;
    int bufferSize = 0;
};

} // namespace Orvelle::Kiv
