#pragma once

#include "Media/Filter/VideoDecompressors/CVideoDecompressor.h"

#include <cstdint>

namespace Orvelle::ipp {
struct DvHuffmanTable;
}

namespace Orvelle::Kiv {

// A decoder of whole DV frames into planar 8-bit YUV pictures.
class CDvDecompressor : public CVideoDecompressor {};

// DV and DVCPRO at 25 and 50 Mbps: 4:1:1 (525-line DV, DVCPRO 25), 4:2:0
// (625-line DV) and 4:2:2 (DVCPRO 50).
class CDvcSDDecompressor : public CDvDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("DVSD");
    static constexpr const char* ComponentName = "Intel DVC PRO";

    // The layouts of a coded frame.
    enum class Variant { None, Dv411, Dv420, Dv422 };

    CDvcSDDecompressor();
    ~CDvcSDDecompressor() override;

    const ConfigurationMap* GetConfigurationTable() const override;
    int CoreBegin() override;
    int CoreEnd() override { return RESULT_OK; }

    using CVideoDecompressor::Decompress;
    // 0 with a picture; 1 without one when the sample does not start with a
    // header DIF block; RESULT_FORMAT_ERROR for a frame shorter than its system
    // or of another size than the output; other failures as they come.
    int Decompress(CVideoSample* input, CVideoSample*& output) override;

    // Decodes one video segment into 5 × 6 blocks and their information words,
    // dequantising unless told not to; the 4:2:2 layout leaves blocks 1 and 3 as coded.
    int DecodeDifVideosegment(const unsigned char* segment, short* blocks, unsigned short* info, bool is422,
                              bool dequantise) const;

    // The layout a frame is decoded with, and its sequences per channel; None
    // without a header DIF block or with fewer than 452 bytes.
    static Variant DetectVariant(const unsigned char* frame, int length, int& sequences);

private:
    // Into the coefficient buffer, or with a picture (4:2:0 only) straight into its planes.
    int DecodeFrame(const unsigned char* frame, Variant variant, int sequences, CFixedLengthByteArray* buffer,
                    unsigned char* picture);

    ipp::DvHuffmanTable* huffman = nullptr;
    int huffmanStatus = 0;
    // class × 16 + QNO → step pattern.
    uint8_t classQno[64] = {};
    // 28 rows of 64 factors in raster order: the step patterns for 8-8, then for 2-4-8.
    int16_t* dequantizeTable = nullptr;
    CFixedLengthByteArrayPool* coefficientPool = nullptr;
    // Threads a frame is decoded on (the filter-threads property, 4 by default).
    int32_t threads = 4;
};

// DVCPRO HD (100 Mbps): 1080 and 720 lines, 4:2:2.
class CDvcProHDDecompressor : public CDvDecompressor {
public:
    static constexpr uint32_t ComponentID = FourCharCode("DVHD");
    static constexpr const char* ComponentName = "Intel DVC PRO HD";

    ~CDvcProHDDecompressor() override;

    CValueList<unsigned int>* GetInputFormats() const override;
    CValueList<unsigned int>* GetOutputFormats() const override;
    // The output is laid out at the coded size of the input's system (1440 or
    // 1280 × 1080, 960 × 720) with the pixel aspect ratio scaled to match.
    int CreateOutputProperties(unsigned int format, CVideoProperties*& out) const override;
    int CoreBegin() override;
    int CoreEnd() override;

    using CVideoDecompressor::Decompress;
    // 0 with a picture; 1 without one for a negative length; RESULT_NULL_POINTER
    // when the picture has no pixel data reference; RESULT_FORMAT_ERROR for a
    // frame shorter than its system or of another size than the output.
    int Decompress(CVideoSample* input, CVideoSample*& output) override;

private:
    void DecodeSegment(const unsigned char* segment, short* blocks, unsigned char* const planes[3],
                       const int strides[3], int width, int height, int channel, int sequence,
                       int segmentIndex, bool is1080, bool is50Hz, bool secondArrangement) const;

    ipp::DvHuffmanTable* huffman = nullptr;
    // Threads a frame is decoded on (the filter-threads property, 4 by default).
    int32_t threads = 4;
};

} // namespace Orvelle::Kiv
