#pragma once

#include <vector>

// Decoders of the pictures the companion program sends as JPEG tiles. A
// decoder is used on one thread, the one that initialised it.
class roRPC_Decoder {
public:
    // A new decoder owned by the caller.
    static roRPC_Decoder* Factory();

    virtual ~roRPC_Decoder() = default;
    virtual void InitializeOnThread() {}
    virtual void DeInitializeOnThread() {}
    // Decodes a tile into width x height pixels at destination (rows
    // rowBytes apart, stored bottom row first) in the given colour space;
    // 0, or non-zero when the tile cannot be decoded.
    virtual int DecodeJPEG(void* destination, unsigned width, unsigned height, unsigned rowBytes,
                           unsigned colourSpace, const void* jpeg, unsigned size) = 0;
};

class roRPC_Decoder_qt : public roRPC_Decoder {
public:
    void InitializeOnThread() override;
    void DeInitializeOnThread() override {}
    int InitializedThreadID() const { return m_threadID; }

private:
    int m_threadID = 0;
};

// Decodes with libjpeg straight into the rows (CMYK pictures through the
// image library) as 32-bit pixels:
// 'BGRA', 'ARGB' or 'RGBA' (8-bit components in that byte order).
class roRPC_Decoder_cg : public roRPC_Decoder_qt {
public:
    // -50 for another colour space or sizes that do not fit the rows, -39
    // for bytes that are no JPEG picture of the tile's size.
    int DecodeJPEG(void* destination, unsigned width, unsigned height, unsigned rowBytes,
                   unsigned colourSpace, const void* jpeg, unsigned size) override;

private:
    // The destination rows of the tile being decoded, kept between tiles.
    std::vector<unsigned char*> m_rows;
};
