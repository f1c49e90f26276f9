#pragma once

#include "Media/Filter/VideoCompressors/CVideoCompressor.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

// One quantisation table: the 64 quality-scaled bytes as written into the
// DQT segment (zig-zag positions) and the reciprocals the quantiser uses.
class CJPEGEncoderQuantTable {
public:
    // id: low four bits table id, high four bits precision. RESULT_ERROR for
    // a quality of 0 or below.
    int Init(int id, const uint8_t* base, int quality);

    int id = 0;
    int precision = 0;
    bool initialised = false;
    uint8_t raw[64] = {};
    float reciprocal[64] = {};
    // The same reciprocals laid out as the transform leaves its outputs.
    float transposedReciprocal[64] = {};
};

// The level shift, forward transform and quantisation of one 8x8 block (rows
// stride bytes apart) with a table, out in zig-zag order: built for the
// x86-64 baseline and for processors with AVX2, which give the same
// coefficients.
namespace JpegBlock {
void DctQuantBase(const uint8_t* block, int stride, const CJPEGEncoderQuantTable& table, int16_t* out);
void DctQuantAvx2(const uint8_t* block, int stride, const CJPEGEncoderQuantTable& table, int16_t* out);
bool HasAvx2();
} // namespace JpegBlock

// One Huffman table: BITS and HUFFVAL as written into the DHT segment, and
// the code and length of each symbol.
class CJPEGEncoderHuffmanTable {
public:
    ~CJPEGEncoderHuffmanTable() { Destroy(); }
    int Create();
    // RESULT_ERROR for counts that make no prefix code.
    int Init(int id, int tableClass, const uint8_t* bits, const uint8_t* values);
    void Destroy();

    int id = 0;
    int tableClass = 0;
    uint8_t bits[16] = {};
    uint8_t values[256] = {};
    int valueCount = 0;
    // Per symbol: code in the low bits, length; null until Create.
    struct Spec {
        uint16_t code[256];
        uint8_t length[256];
    }* spec = nullptr;
};

// The bit writer of one frame: codes go out with a 0x00 after every 0xFF.
class CJPEGEncoderHuffmanState {
public:
    CJPEGEncoderHuffmanState(uint8_t* target, int capacity) : target(target), capacity(capacity) {}
    // One block of quantised coefficients in zig-zag order, with the
    // component's DC predictor. RESULT_ARRAY_FULL when the buffer is full.
    int EncodeBlock(const int16_t* zigzag, int& predictor, const CJPEGEncoderHuffmanTable& dc,
                    const CJPEGEncoderHuffmanTable& ac);
    // Pads the last byte with 1 bits.
    int Flush();
    int Length() const { return length; }

private:
    // Adds size bits (at most 27); bytes go out four at a time.
    int Put(uint32_t code, int size);
    // Writes out the whole bytes of the buffer but the last keep bits.
    int Emit(int keep);

    uint8_t* target;
    int capacity;
    int length = 0;
    uint64_t buffer = 0;
    int bits = 0;
};

// Planar YUV frames into baseline JPEG fields of Motion-JPEG format A.
class CJpegCompressor : public CVideoCompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("mjpg");
    static constexpr const char* ComponentName = "Motion JPEG";
    static constexpr int HeaderLength = 651;

    static const uint8_t Y_Quantizer[64];
    static const uint8_t C_Quantizer[64];
    static const uint8_t YDC_Codes[16], YDC_Symbols[12], CDC_Codes[16], CDC_Symbols[12];
    static const uint8_t YAC_Codes[16], YAC_Symbols[162], CAC_Codes[16], CAC_Symbols[162];

    int Evaluate(const CVideoProperties* properties) const override;
    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    int CoreBegin() override;
    int CoreEnd() override { return RESULT_OK; }

    using CVideoCompressor::Compress;
    int Compress(CVideoSample* input, CVideoSample*& output) override;

    // The 651-byte header for a field of codedLength entropy-coded bytes.
    // RESULT_FORMAT_ERROR for an input subsampling the format does not carry.
    int WriteHeader(uint8_t* destination, int capacity, int codedLength, int width, int height,
                    int& headerLength) const;

private:
    CJPEGEncoderQuantTable quant[4];
    CJPEGEncoderHuffmanTable huffman[2][4];
    int quality = 80;
};

} // namespace Orvelle::Kiv
