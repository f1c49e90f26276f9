#include "Media/Filter/CVideoFilter.h"

#include "CByteArray.h"
#include "Media/CLinearDataReference.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

// A DV-style decoder shell: planar output of the given format and size.
class DvFilter : public CVideoFilter {
public:
    explicit DvFilter(unsigned int format) : format(format) {}
    unsigned int format;
    CValueList<unsigned int>* GetInputFormats() const override {
        auto* list = new CValueList<unsigned int>();
        list->AddValue(FourCharCode("tdv1"));
        return list;
    }
    CValueList<unsigned int>* GetOutputFormats() const override {
        auto* list = new CValueList<unsigned int>();
        list->AddValue(format);
        return list;
    }
};

struct Picture {
    RObject<DvFilter> filter;
    RObject<CVideoSample> sample;
    CFixedLengthByteArray* buffer = nullptr;
    int macroblocks = 0;
    int chromaBlocks = 1;

    Picture(unsigned int format, int width, int height, int blockWidth, int blockHeight, int chroma)
        : filter(new DvFilter(format)), chromaBlocks(chroma) {
        RObject<CVideoProperties> input(new CVideoProperties());
        input->SetFormat(FourCharCode("tdv1"));
        input->SetWidth(width);
        input->SetHeight(height);
        EXPECT_EQ(filter->SetInputProperties(input), 0);
        EXPECT_EQ(filter->SetOutputFormat(format), 0);
        // Planar 8-bit: luminance, then two chroma planes.
        const int chromaWidth = format == FourCharCode("I411") ? width / 4 : width / 2;
        const int chromaHeight = format == FourCharCode("I420") ? height / 2 : height;
        RObject<CByteArray> array(new CByteArray(nullptr, width * height + 2 * chromaWidth * chromaHeight));
        RObject<CPixelBufferDataReference> reference(new CPixelBufferDataReference(array, width));
        sample = new CVideoSample(nullptr);
        sample->SetDataReference(reference);
        Fill(0x55);
        macroblocks = ((width + blockWidth - 1) / blockWidth) * ((height + blockHeight - 1) / blockHeight);
        EXPECT_EQ(filter->CreateIntermediateBuffer(macroblocks * (256 + 128 * chroma + 1) * 2, buffer), 0);
        std::memset(buffer->GetData(), 0, buffer->GetLength());
    }
    ~Picture() { ReleaseReference(buffer); }

    short* Luma(int mb, int block) {
        return reinterpret_cast<short*>(buffer->GetData()) + 256 * mb + 64 * block;
    }
    short* ChromaA(int mb, int block) { return Luma(macroblocks, 0) + 64 * (chromaBlocks * mb + block); }
    short* ChromaB(int mb, int block) { return ChromaA(macroblocks, 0) + 64 * (chromaBlocks * mb + block); }
    uint16_t& Flag(int mb) { return reinterpret_cast<uint16_t*>(ChromaB(macroblocks, 0))[mb]; }

    std::vector<unsigned char> Bytes() {
        RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
        RObject<CLockedDataReference> locked(new CLockedDataReference(reference));
        return std::vector<unsigned char>(locked->GetData(), locked->GetData() + locked->GetLength());
    }
    void Fill(unsigned char value) {
        RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
        RObject<CLockedDataReference> locked(new CLockedDataReference(reference));
        std::memset(locked->GetData(), value, locked->GetLength());
    }
};

void SetDc(short* block, int level) {
    std::memset(block, 0, 64 * sizeof(short));
    block[0] = static_cast<short>(8 * level);
}

} // namespace

TEST(CVideoFilterDvTest, SingleBlockTransforms) {
    short block[64];
    unsigned char target[8 * 10];
    struct Case {
        bool mode248;
        int dc;
        unsigned char expected;
    };
    for (Case c : {Case{false, 10, 138}, Case{true, 10, 138}, Case{false, 200, 255}, Case{false, -200, 0},
                   Case{true, -30, 98}}) {
        SetDc(block, c.dc);
        std::memset(target, 7, sizeof(target));
        ASSERT_EQ(CVideoFilter::InverseDctDv(c.mode248, block, target, 10), 0);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(target[y * 10 + x], c.expected) << c.mode248 << " " << c.dc;
            EXPECT_EQ(target[y * 10 + 8], 7) << "nothing is written beyond the block";
        }
    }

    // A field-difference coefficient: the 2-4-8 transform puts opposite
    // values on the two fields.
    std::memset(block, 0, sizeof(block));
    block[4 * 8] = 80;
    ASSERT_EQ(CVideoFilter::InverseDctDv(true, block, target, 8), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(target[y * 8 + x], y % 2 == 0 ? 138 : 118) << y;
}

TEST(CVideoFilterDvTest, Picture420SkipsEmptyMacroblocksAndHonoursModeBits) {
    Picture picture(FourCharCode("I420"), 32, 16, 16, 16, 1);
    // Macroblock 0 has flag 0 and stays as it was.
    for (int k = 0; k < 4; ++k)
        SetDc(picture.Luma(0, k), 50);
    picture.Flag(0) = 0;
    // Macroblock 1: Y0 in 2-4-8 mode, the rest in 8x8 mode.
    for (int k = 0; k < 4; ++k) {
        std::memset(picture.Luma(1, k), 0, 128);
        picture.Luma(1, k)[4 * 8] = 80;
    }
    SetDc(picture.ChromaA(1, 0), 20);
    SetDc(picture.ChromaB(1, 0), -20);
    picture.Flag(1) = 0x0020 | 0x0001 | 0x0002 | 0x0004; // mode bits; a non-zero word decodes all six
    ASSERT_EQ(CVideoFilter::InverseDct420CoefficientBuffer(picture.filter, picture.buffer, picture.sample),
              0);

    const std::vector<unsigned char> bytes = picture.Bytes();
    ASSERT_EQ(bytes.size(), 32u * 16 + 2 * 16 * 8);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(bytes[y * 32 + x], 0x55) << x << "," << y;
    // Y0 alternates by field; Y1 (8x8 mode, same coefficients) is a smooth vertical cosine.
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(bytes[y * 32 + 16], y % 2 == 0 ? 138 : 118) << y;
    const unsigned char cosine[8] = {138, 118, 118, 138, 138, 118, 118, 138};
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(bytes[y * 32 + 24], cosine[y]) << y;
    // Chroma A goes to the third plane, chroma B to the second.
    const size_t plane2 = 32 * 16, plane3 = plane2 + 16 * 8;
    EXPECT_EQ(bytes[plane3 + 8], 148);
    EXPECT_EQ(bytes[plane2 + 8], 108);
    EXPECT_EQ(bytes[plane3 + 0], 0x55);
}

TEST(CVideoFilterDvTest, Picture411SplitsTheEdgeChromaBlock) {
    Picture picture(FourCharCode("I411"), 16, 16, 32, 8, 1);
    ASSERT_EQ(picture.macroblocks, 2);
    for (int k = 0; k < 4; ++k)
        SetDc(picture.Luma(0, k), 30);
    short* a = picture.ChromaA(0, 0);
    std::memset(a, 0, 128);
    a[1] = 200; // horizontal cosine: left half above the right half
    SetDc(picture.ChromaB(0, 0), 5);
    picture.Flag(0) = 0x2000;
    picture.Flag(1) = 0; // neither shape: skipped
    short copy[64];
    std::memcpy(copy, a, sizeof(copy));
    unsigned char expected[64];
    ASSERT_EQ(CVideoFilter::InverseDctDv(false, copy, expected, 8), 0);
    ASSERT_EQ(CVideoFilter::InverseDct411CoefficientBuffer(picture.filter, picture.buffer, picture.sample),
              0);

    const std::vector<unsigned char> bytes = picture.Bytes();
    ASSERT_EQ(bytes.size(), 16u * 16 + 2 * 4 * 16);
    for (int i = 0; i < 16 * 16; ++i)
        ASSERT_EQ(bytes[i], 158) << i; // the 16 × 16 shape covers the whole picture
    const size_t plane2 = 16 * 16, plane3 = plane2 + 4 * 16;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(bytes[plane3 + y * 4 + x], expected[y * 8 + x]) << x << "," << y;
            EXPECT_EQ(bytes[plane3 + (y + 8) * 4 + x], expected[y * 8 + 4 + x]) << x << "," << y;
            EXPECT_EQ(bytes[plane2 + (y + 8) * 4 + x], 133);
        }
}

TEST(CVideoFilterDvTest, Picture422WithAHalfHeightLastRow) {
    Picture picture(FourCharCode("I422"), 720, 488, 16, 16, 2);
    ASSERT_EQ(picture.macroblocks, 45 * 31);
    for (int mb = 0; mb < picture.macroblocks; ++mb) {
        for (int k = 0; k < 4; ++k)
            SetDc(picture.Luma(mb, k), 20);
        for (int k = 0; k < 2; ++k) {
            SetDc(picture.ChromaA(mb, k), -10);
            SetDc(picture.ChromaB(mb, k), 10);
        }
        picture.Flag(mb) = 0; // still decoded in 4:2:2
    }
    ASSERT_EQ(CVideoFilter::InverseDct422CoefficientBuffer(picture.filter, picture.buffer, picture.sample),
              0);
    const std::vector<unsigned char> bytes = picture.Bytes();
    ASSERT_EQ(bytes.size(), 720u * 488 * 2);
    const size_t plane2 = 720 * 488, plane3 = plane2 + 360 * 488;
    for (size_t i = 0; i < plane2; ++i)
        ASSERT_EQ(bytes[i], 148) << i;
    for (size_t i = plane2; i < plane3; ++i)
        ASSERT_EQ(bytes[i], 118) << i;
    for (size_t i = plane3; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], 138) << i;
}

TEST(CVideoFilterDvTest, Picture422FieldBlocksInterleave) {
    Picture picture(FourCharCode("I422"), 16, 16, 16, 16, 2);
    SetDc(picture.Luma(0, 0), 10);  // even lines, left
    SetDc(picture.Luma(0, 1), -10); // odd lines, left
    SetDc(picture.Luma(0, 2), 20);
    SetDc(picture.Luma(0, 3), -20);
    picture.Flag(0) = 0x00FF; // field blocks; every block in 8x8 mode
    ASSERT_EQ(CVideoFilter::InverseDct422CoefficientBuffer(picture.filter, picture.buffer, picture.sample),
              0);
    const std::vector<unsigned char> bytes = picture.Bytes();
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(bytes[y * 16 + 0], y % 2 == 0 ? 138 : 118) << y;
        EXPECT_EQ(bytes[y * 16 + 15], y % 2 == 0 ? 148 : 108) << y;
    }
}

TEST(CVideoFilterDvTest, RefusesBuffersThatDoNotFit) {
    Picture picture(FourCharCode("I420"), 32, 16, 16, 16, 1);
    CFixedLengthByteArray* small = nullptr;
    ASSERT_EQ(picture.filter->CreateIntermediateBuffer(100, small), 0);
    EXPECT_EQ(CVideoFilter::InverseDct420CoefficientBuffer(picture.filter, small, picture.sample),
              RESULT_ARGUMENT_OUT_OF_RANGE);
    small->Release();
    EXPECT_EQ(CVideoFilter::InverseDct420CoefficientBuffer(picture.filter, nullptr, picture.sample),
              RESULT_ARGUMENT_NULL);
    // A sample too small for the picture is refused too.
    RObject<CVideoSample> tiny(new CVideoSample(nullptr));
    CLinearDataReference* reference = nullptr;
    ASSERT_EQ(CVideoFilter::CreateDataReference(picture.filter->GetOutputProperties(), 16, reference), 0);
    tiny->SetDataReference(reference);
    reference->Release();
    EXPECT_EQ(CVideoFilter::InverseDct420CoefficientBuffer(picture.filter, picture.buffer, tiny),
              RESULT_ARGUMENT_OUT_OF_RANGE);
}

TEST(CVideoFilterDvTest, CodeBookTransforms) {
    short block[64];
    short work[64];
    unsigned short wide[8 * 8];
    unsigned char narrow[8 * 8];

    SetDc(block, 100);
    ASSERT_EQ(CVideoFilter::codeBookDCT8x8InvLSClip_16s8u_C1R(block, narrow, 8, 10, work), 0);
    for (unsigned char value : narrow)
        EXPECT_EQ(value, 153); // (100 + 512) / 4
    SetDc(block, 100);
    ASSERT_EQ(CVideoFilter::codeBookDCT8x8InvLSClip_16s8u_C1R(block, narrow, 8, 8, work), 0);
    for (unsigned char value : narrow)
        EXPECT_EQ(value, 228);

    struct Case {
        int depth;
        int dc;
        unsigned short expected;
    };
    for (Case c : {Case{8, 10, 138 * 128}, Case{10, 100, 612 * 32}, Case{8, 200, 32767}, Case{10, -600, 0}}) {
        SetDc(block, c.dc);
        ASSERT_EQ(CVideoFilter::codeBookDCT8x8InvLSClip_16s16u_C1R(block, wide, 16, c.depth, work), 0);
        for (unsigned short value : wide)
            EXPECT_EQ(value, c.expected) << c.depth << " " << c.dc;
    }
    std::memset(wide, 0xAB, sizeof(wide));
    SetDc(block, 10);
    EXPECT_EQ(CVideoFilter::codeBookDCT8x8InvLSClip_16s16u_C1R(block, wide, 16, 12, work), RESULT_ERROR);
    for (unsigned short value : wide)
        EXPECT_EQ(value, 0xABAB);
}
