#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CDvDecompressor.h"
#include "Media/Filter/VideoDecompressors/DecoderThreads.h"
#include "Media/Filter/VideoDecompressors/DecompressorFormats.h"
#include "Media/Filter/VideoDecompressors/DvCodeTables.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "ipp/ipDVSparse.h"
#include "ipp/ipDVHuffman.h"

#include <cstring>
#include <numeric>

namespace Orvelle::Kiv {

namespace {

constexpr int SequenceBytes = 12000;

constexpr int SegmentOffset(int t) {
    return 560 + 400 * t + 80 * (t / 3);
}

// Whether a frame rate belongs to the 50 Hz family (25, 50).
bool Is50HzRate(const CVideoProperties* properties) {
    const Rational<long long> rate = properties->GetFrameRate();
    if (rate.numerator <= 0 || rate.denominator <= 0) return false;
    const double fps = double(rate.numerator) / double(rate.denominator);
    return (fps > 24.5 && fps < 25.5) || (fps > 49 && fps < 51);
}

// One plane: origin, stride and size.
struct Plane {
    unsigned char* data;
    int stride;
    int width;
    int height;
};

// Writes 8-pixel-wide rows of an 8 × 8 block to the plane: rows [first, first + count)
// of the block at (x, y), each lineStep lines below the previous; nothing outside the plane.
void PutRows(const unsigned char* block, int first, int count, const Plane& plane, int x, int y,
             int lineStep) {
    if (x < 0 || x + 8 > plane.width) return;
    for (int r = 0; r < count; ++r) {
        const int line = y + r * lineStep;
        if (line < 0 || line >= plane.height) continue;
        std::memcpy(plane.data + static_cast<std::ptrdiff_t>(line) * plane.stride + x,
                    block + 8 * (first + r), 8);
    }
}

// The weighting matrices (zigzag order in the tables) in raster order: 1080
// luminance and chrominance, then 720.
struct RasterMatrices {
    uint16_t m[4][64];
    RasterMatrices() {
        const uint16_t* zigzagOrder[4] = {
            DvTables::LumaQuantizeMatrix_1080SystemX, DvTables::ChromaQuantizeMatrix_1080SystemX,
            DvTables::LumaQuantizeMatrix_720SystemX, DvTables::ChromaQuantizeMatrix_720SystemX};
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 64; ++i)
                m[k][DvTables::zigzag88[i]] = zigzagOrder[k][i];
    }
};

const RasterMatrices& Matrices() {
    static const RasterMatrices matrices;
    return matrices;
}

} // namespace

CDvcProHDDecompressor::~CDvcProHDDecompressor() {
    ipp::ipFreeHuffmanTable_DV_32u(huffman);
    huffman = nullptr;
}

CValueList<unsigned int>* CDvcProHDDecompressor::GetInputFormats() const {
    return FormatListOf({FourCharCode("dvh1")});
}

CValueList<unsigned int>* CDvcProHDDecompressor::GetOutputFormats() const {
    return FormatListOf({FourCharCode("I422")});
}

int CDvcProHDDecompressor::CreateOutputProperties(unsigned int format, CVideoProperties*& out) const {
    int result = CVideoDecompressor::CreateOutputProperties(format, out);
    if (result < 0) return result;
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    const int inWidth = inputProperties->GetWidth(), inHeight = inputProperties->GetHeight();
    int width = inWidth, height = inHeight;
    if (inHeight == 1080) {
        if (inWidth != 1280 && inWidth != 1440) width = Is50HzRate(inputProperties) ? 1440 : 1280;
    } else if (inHeight == 720) {
        width = 960;
    }
    result = out->SetWidth(width);
    if (result >= 0) result = out->SetHeight(height);
    if (result < 0) return result;
    const Rational<int> aspect = inputProperties->GetPixelAspectRatio();
    if (aspect.numerator > 0 && aspect.denominator > 0 && inWidth > 0 && inHeight > 0) {
        long long numerator = (long long)aspect.numerator * inWidth * height;
        long long denominator = (long long)aspect.denominator * inHeight * width;
        const long long divisor = std::gcd(numerator, denominator);
        numerator /= divisor;
        denominator /= divisor;
        if (numerator <= 0x7FFFFFFF && denominator <= 0x7FFFFFFF)
            result = out->SetPixelAspectRatio(Rational<int>(int(numerator), int(denominator)));
    }
    return result;
}

int CDvcProHDDecompressor::CoreBegin() {
    ipp::ipFreeHuffmanTable_DV_32u(huffman);
    huffman = nullptr;
    threads = 4;
    GetProperty(CodeBookProperty::FilterThreads, threads);
    const int status =
        ipp::ipInitAllocHuffmanTable_DV_32u(DvTables::dvcProHDTable1, DvTables::dvcProHDTable2, &huffman);
    if (status != 0) {
        Console::SystemLog(status < 0 ? 1 : 2,
                           "CDvcProHDDecompressor::CDvcProHDDecompressor: ippiInitAllocHuffmanTable_DV_32u "
                           "returned %d\n",
                           status);
        return status;
    }
    return RESULT_OK;
}

int CDvcProHDDecompressor::CoreEnd() {
    ipp::ipFreeHuffmanTable_DV_32u(huffman);
    huffman = nullptr;
    return RESULT_OK;
}

void CDvcProHDDecompressor::DecodeSegment(const unsigned char* segment, short* blocks,
                                          unsigned char* const planes[3], const int strides[3], int width,
                                          int height, int c, int s, int t, bool is1080, bool is50Hz,
                                          bool secondArrangement) const {
    std::memset(blocks, 0, 5 * 8 * 64 * sizeof(short));
    unsigned short info[40];
    ipp::ipHuffmanDecodeSegment_DV100_8u16s(segment, DvTables::zigzag88, huffman, blocks, info);
    const RasterMatrices& matrices = Matrices();
    const uint16_t* lumaMatrix = matrices.m[is1080 ? 0 : 2];
    const uint16_t* chromaMatrix = matrices.m[is1080 ? 1 : 3];
    const Plane luma{planes[0], strides[0], width, height};
    // Blocks 4 and 5 are Cr, 6 and 7 Cb, as in every DV macroblock.
    const Plane cr{planes[2], strides[2], width / 2, height};
    const Plane cb{planes[1], strides[1], width / 2, height};

    for (int k = 0; k < 5; ++k) {
        const bool field = (segment[80 * k + 5] >> 6) & 1;
        const int qno = info[k * 8] & 0x0F;
        // Blocks b and b + 1's pixels, 8 × 8 each into target rows stride bytes apart.
        auto transform = [&](int b, unsigned char* target, int stride, unsigned char* nextTarget,
                             int nextStride) {
            const short* pair[2] = {blocks + 64 * (k * 8 + b), blocks + 64 * (k * 8 + b + 1)};
            int steps[2];
            const uint16_t* matrices[2];
            for (int i = 0; i < 2; ++i) {
                const int klass = (info[k * 8 + b + i] >> 4) & 3;
                steps[i] = DvTables::QuantizationSteps[qno * 4 + klass];
                matrices[i] = b + i < 4 ? lumaMatrix : chromaMatrix;
            }
            unsigned char* const targets[2] = {target, nextTarget};
            const int strides[2] = {stride, nextStride};
            ipp::ipDequantizeDCT8x8InvFastLanesDV100LSClipPair_16s8u_C1R(pair, steps, matrices, targets,
                                                                         strides);
        };

        // Where the macroblock's top-left luminance pixel goes.
        const int h = DvTables::superblockColumn[k];
        const int off = DvTables::superblockRowOffset[k];
        int x = 0, y = 0;
        bool wide = false;
        if (!is1080) {
            const int a = (s % 5) * 27 + t;
            const int m = a / 5;
            const int r = (s / 5 + 8 * (secondArrangement ? 1 : 0) + 4 * c + 2 * (a % 5) + off) % 10;
            if (r % 2 == 0) {
                x = 96 * (c + 2 * h) + 16 * (m % 6);
                y = 144 * (r / 2) + 16 * (m / 6);
            } else {
                x = 96 * (c + 2 * h) + 16 * ((m + 3) % 6);
                y = 144 * (r / 2) + 64 + 16 * ((m + 3) / 6);
            }
        } else if (!is50Hz) {
            const int a = (s % 5) * 27 + t;
            const int r = (s / 5 + 4 * c + 2 * (a % 5) + off) % 10;
            const int X = 18 * h + 9 * (c % 2) + (a / 5) % 9;
            const int Y = 6 * r + 2 * (a / 45) + c / 2;
            if (X < 80) {
                x = 16 * X;
                y = 16 * Y + 64;
            } else if (Y <= 31) {
                x = 16 * (X - 80 + 10 * (Y / 4));
                y = 16 * (Y % 4);
            } else if (Y <= 55) {
                x = 16 * (X - 80 + 10 * ((Y - 32) / 3));
                y = 1024 + 16 * ((Y - 32) % 3);
            } else {
                wide = true;
                x = 32 * (X + 10 * Y - 640);
                y = 1072;
            }
        } else if (s < 11) {
            const int a = 27 * s + t;
            const int r = ((a % 11) + 4 * c + off) % 11;
            const int Y = 6 * r + 2 * (a / 99) + c / 2;
            x = 144 * ((c % 2) + 2 * h) + 16 * ((a / 11) % 9);
            y = 16 * (Y + 1);
        } else {
            const int b = 27 * k + t;
            if (b < 90) {
                x = 16 * b;
                y = 0;
            } else {
                wide = true;
                x = 32 * (b - 90);
                y = 1072;
            }
        }

        const int cx = x / 2;
        if (!wide && x + 16 <= width && y + 16 <= height) {
            // Wholly inside the picture: the blocks are transformed in place, frame
            // blocks on successive lines, field blocks on every other line.
            const int lines = field ? 2 : 1, second = field ? 1 : 8;
            unsigned char* const at[3] = {luma.data + static_cast<std::ptrdiff_t>(y) * luma.stride + x,
                                          cr.data + static_cast<std::ptrdiff_t>(y) * cr.stride + cx,
                                          cb.data + static_cast<std::ptrdiff_t>(y) * cb.stride + cx};
            transform(0, at[0], lines * luma.stride, at[0] + 8, lines * luma.stride);
            transform(2, at[0] + second * luma.stride, lines * luma.stride, at[0] + second * luma.stride + 8,
                      lines * luma.stride);
            transform(4, at[1], lines * cr.stride, at[1] + second * cr.stride, lines * cr.stride);
            transform(6, at[2], lines * cb.stride, at[2] + second * cb.stride, lines * cb.stride);
            continue;
        }
        unsigned char pixels[8][64];
        for (int b = 0; b < 8; b += 2)
            transform(b, pixels[b], 8, pixels[b + 1], 8);
        if (!wide) {
            if (!field) {
                PutRows(pixels[0], 0, 8, luma, x, y, 1);
                PutRows(pixels[1], 0, 8, luma, x + 8, y, 1);
                PutRows(pixels[2], 0, 8, luma, x, y + 8, 1);
                PutRows(pixels[3], 0, 8, luma, x + 8, y + 8, 1);
                PutRows(pixels[4], 0, 8, cr, cx, y, 1);
                PutRows(pixels[5], 0, 8, cr, cx, y + 8, 1);
                PutRows(pixels[6], 0, 8, cb, cx, y, 1);
                PutRows(pixels[7], 0, 8, cb, cx, y + 8, 1);
            } else {
                PutRows(pixels[0], 0, 8, luma, x, y, 2);
                PutRows(pixels[1], 0, 8, luma, x + 8, y, 2);
                PutRows(pixels[2], 0, 8, luma, x, y + 1, 2);
                PutRows(pixels[3], 0, 8, luma, x + 8, y + 1, 2);
                PutRows(pixels[4], 0, 8, cr, cx, y, 2);
                PutRows(pixels[5], 0, 8, cr, cx, y + 1, 2);
                PutRows(pixels[6], 0, 8, cb, cx, y, 2);
                PutRows(pixels[7], 0, 8, cb, cx, y + 1, 2);
            }
        } else if (!field) {
            for (int b = 0; b < 4; ++b)
                PutRows(pixels[b], 0, 8, luma, x + 8 * b, y, 1);
            PutRows(pixels[4], 0, 8, cr, cx, y, 1);
            PutRows(pixels[5], 0, 8, cr, cx + 8, y, 1);
            PutRows(pixels[6], 0, 8, cb, cx, y, 1);
            PutRows(pixels[7], 0, 8, cb, cx + 8, y, 1);
        } else {
            // Each field block holds two 8 × 4 halves side by side in the picture.
            const struct {
                int block;
                const Plane* plane;
                int x;
                int line;
                int shift;
            } places[8] = {
                {0, &luma, x, y, 16},         {1, &luma, x + 8, y, 16}, {2, &luma, x, y + 1, 16},
                {3, &luma, x + 8, y + 1, 16}, {4, &cr, cx, y, 8},       {5, &cr, cx, y + 1, 8},
                {6, &cb, cx, y, 8},           {7, &cb, cx, y + 1, 8},
            };
            for (const auto& p : places) {
                PutRows(pixels[p.block], 0, 4, *p.plane, p.x, p.line, 2);
                PutRows(pixels[p.block], 4, 4, *p.plane, p.x + p.shift, p.line, 2);
            }
        }
    }
}

int CDvcProHDDecompressor::Decompress(CVideoSample* input, CVideoSample*& output) {
    ReleaseReference(output);
    output = nullptr;
    if (input == nullptr) return 1;
    if (huffman == nullptr || outputProperties == nullptr) return RESULT_UNEXPECTED;
    RObject<CLockedDataReference> in(input->GetLockedDataReference());
    const unsigned char* frame = in->GetData();
    const int length = in->GetLength();
    if (length < 0) return 1;
    if (frame == nullptr || length < 452) return RESULT_FORMAT_ERROR;
    const bool is50Hz = (frame[451] & 0x20) != 0;
    const int sequences = is50Hz ? 12 : 10;
    const bool is1080 = (frame[451] & 0x1F) == 0x14;
    const int channels = is1080 ? 4 : 2;
    const int width = is1080 ? (is50Hz ? 1440 : 1280) : 960;
    const int height = is1080 ? 1080 : 720;
    if (int64_t(length) < int64_t(channels) * sequences * SequenceBytes) return RESULT_FORMAT_ERROR;
    if (outputProperties->GetWidth() != width || outputProperties->GetHeight() != height)
        return RESULT_FORMAT_ERROR;

    int result = GetOutputSample(output);
    if (result < 0) return result;
    result = CopySampleMetadata(output, input);
    if (result >= 0 && output->GetDuration() == 0)
        result = output->SetDuration(int(outputProperties->GetFrameDuration()));
    if (result >= 0) {
        CMediaSampleDataReference* reference = output->GetDataReference();
        const bool pixels = reference != nullptr && reference->IsType(FourCharCode("pdr "));
        ReleaseReference(reference);
        if (!pixels) result = RESULT_NULL_POINTER;
    }
    RObject<CLockedDataReference> locked(result >= 0 ? output->GetLockedDataReference() : nullptr);
    unsigned char* planes[3] = {};
    int strides[3] = {};
    if (result >= 0) {
        if (locked->GetData() == nullptr || int64_t(locked->GetLength()) < int64_t(width) * height * 2)
            result = RESULT_ARGUMENT_OUT_OF_RANGE;
        else
            result = GetSamplePlanes(locked->GetData(), FourCharCode("I422"), width, height, planes, strides);
    }
    if (result < 0) {
        ReleaseReference(output);
        output = nullptr;
        return result;
    }
    const bool secondArrangement = !is1080 && frame[1] == 3;
    // Every macroblock has a place of its own in the picture, so the DIF sequences
    // of all channels decode side by side, each in three runs of nine segments
    // so that the threads finish close together.
    constexpr int Parts = 3, PartSegments = 27 / Parts;
    RunOnKeptThreads(threads, channels * sequences * Parts, [&](int unit) {
        const int part = unit % Parts;
        const int c = unit / Parts / sequences, s = unit / Parts % sequences;
        if (is1080 && is50Hz && s == 11 && c > 0) return;
        if (!is1080 && is50Hz && s >= 10) return;
        short blocks[5 * 8 * 64];
        for (int t = part * PartSegments; t < (part + 1) * PartSegments; ++t)
            DecodeSegment(frame + (c * sequences + s) * SequenceBytes + SegmentOffset(t), blocks, planes,
                          strides, width, height, c, s, t, is1080, is50Hz, secondArrangement);
    });
    return RESULT_OK;
}

namespace {
const bool dvHDAdded =
    ComponentCatalogue::AddClass<CVideoDecompressor, CDvcProHDDecompressor>(ComponentKind::VideoDecompressor);
}

} // namespace Orvelle::Kiv
