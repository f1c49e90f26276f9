#pragma once

#include "gnRPC_Encoder.h"

// The encoder on libjpeg: the pixels are read in place and the JPEG is
// written straight into the output buffer, which grows only when it must.
class gnRPC_Encoder_jpeg : public gnRPC_Encoder {
public:
    gnRPC_Encoder_jpeg(int width, int height, int rowBytes);
    int EncodeJPEG(gnEncoderBuffer* out, const void* pixels, uint32_t byteCount, uint32_t quality) override;

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }

private:
    int fWidth;
    int fHeight;
    int fRowBytes;
};
