#include "CByteArray.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/Filter/CVideoFilter.h"
#include "Media/Filter/VideoDecompressors/DecoderThreads.h"
#include "Media/PropertyKeys.h"
#include "ipp/ipDV.h"
#include "ipp/ipDVSparse.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace Orvelle::Kiv {

namespace {

// One plane of the output picture.
struct Plane {
    unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
};

// Writes rows [0, rows) and columns [column, column + columns) of an 8x8 work
// block to the plane at (x, y), each row lineStep lines below the previous;
// whatever falls outside the plane is dropped.
void Place(const unsigned char* work, int column, int columns, int rows, const Plane& plane, int x, int y,
           int lineStep) {
    if (x >= 0 && x + columns <= plane.width) {
        // Every column inside: whole row pieces at once.
        for (int r = 0; r < rows; ++r) {
            const int line = y + r * lineStep;
            if (line < 0 || line >= plane.height) continue;
            std::memcpy(plane.data + static_cast<std::ptrdiff_t>(line) * plane.width + x,
                        work + r * 8 + column, size_t(columns));
        }
        return;
    }
    for (int r = 0; r < rows; ++r) {
        const int line = y + r * lineStep;
        if (line < 0 || line >= plane.height) continue;
        for (int c = 0; c < columns; ++c) {
            const int px = x + c;
            if (px < 0 || px >= plane.width) continue;
            plane.data[static_cast<std::ptrdiff_t>(line) * plane.width + px] = work[r * 8 + column + c];
        }
    }
}

// The pixels of one block, as InverseDctDv gives them, the coefficients left as they are.
void Transform(bool mode248, const short* coefficients, unsigned char work[64]) {
    if (mode248)
        ipp::ipDCT2x4x8InvSparseLSClip_16s8u_C1R(coefficients, work, 8);
    else
        ipp::ipDCT8x8InvSparseLSClip_16s8u_C1R(coefficients, work, 8);
}

// Transforms one block into a work area and places it.
void Block(bool mode248, const short* coefficients, const Plane& plane, int x, int y, int lineStep = 1,
           int rows = 8) {
    unsigned char work[64];
    Transform(mode248, coefficients, work);
    Place(work, 0, 8, rows, plane, x, y, lineStep);
}

// The picture and coefficient regions shared by the three layouts.
struct Job {
    CLockedDataReference* locked = nullptr;
    int width = 0;
    int height = 0;
    int macroblocks = 0;
    short* luma = nullptr;
    short* chromaA = nullptr;
    short* chromaB = nullptr;
    const uint16_t* flags = nullptr;
    Plane y, p2, p3;

    ~Job() { ReleaseReference(locked); }
};

// Checks sizes and lays out the buffer and the picture; 1 when there is nothing to do.
int Prepare(CVideoFilter* filter, CFixedLengthByteArray* coefficients, CVideoSample* sample, int blockWidth,
            int blockHeight, int chromaBlocks, int chromaShiftX, int chromaShiftY, Job& job) {
    if (filter == nullptr || coefficients == nullptr || sample == nullptr) return RESULT_ARGUMENT_NULL;
    const CVideoProperties* properties = filter->GetOutputProperties();
    if (properties == nullptr) return RESULT_FILTER_NO_OUTPUT_FORMAT;
    job.width = properties->GetWidth();
    job.height = properties->GetHeight();
    if (job.width <= 0 || job.height <= 0) return 1;
    const int64_t columns = (int64_t(job.width) + blockWidth - 1) / blockWidth;
    const int64_t rows = (int64_t(job.height) + blockHeight - 1) / blockHeight;
    if (rows == 0) return 1;
    const int64_t macroblocks = columns * rows;
    const int64_t shorts = macroblocks * (256 + 2 * 64 * chromaBlocks + 1);
    if (shorts * 2 > coefficients->GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    job.macroblocks = static_cast<int>(macroblocks);
    short* base = reinterpret_cast<short*>(coefficients->GetData());
    if (base == nullptr) return RESULT_OUT_OF_MEMORY;
    job.luma = base;
    job.chromaA = job.luma + macroblocks * 256;
    job.chromaB = job.chromaA + macroblocks * 64 * chromaBlocks;
    job.flags = reinterpret_cast<const uint16_t*>(job.chromaB + macroblocks * 64 * chromaBlocks);

    CMediaSampleDataReference* reference = sample->GetDataReference();
    if (reference == nullptr) return RESULT_UNEXPECTED;
    job.locked = new CLockedDataReference(reference);
    reference->Release();
    unsigned char* data = job.locked->GetData();
    const int64_t lumaBytes = int64_t(job.width) * job.height;
    const int chromaWidth = job.width >> chromaShiftX;
    const int chromaHeight = job.height >> chromaShiftY;
    const int64_t chromaBytes = int64_t(chromaWidth) * chromaHeight;
    if (data == nullptr || lumaBytes + 2 * chromaBytes > job.locked->GetLength())
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    job.y = {data, job.width, job.height};
    job.p2 = {data + lumaBytes, chromaWidth, chromaHeight};
    job.p3 = {data + lumaBytes + chromaBytes, chromaWidth, chromaHeight};
    return RESULT_OK;
}

bool Bit(uint16_t flag, int bit) {
    return (flag >> bit) & 1;
}

// Each macroblock writes pixels of its own only, so rows of macroblocks run side
// by side on the filter's threads (the filter-threads property, 4 by default).
void ForEachMacroblock(CVideoFilter* filter, int macroblocks, int columns,
                       const std::function<void(int)>& one) {
    int32_t threads = 4;
    filter->GetProperty(CodeBookProperty::FilterThreads, threads);
    const int rows = (macroblocks + columns - 1) / columns;
    RunOnKeptThreads(threads, rows, [&](int row) {
        const int last = std::min(macroblocks, (row + 1) * columns);
        for (int mb = row * columns; mb < last; ++mb)
            one(mb);
    });
}

} // namespace

int CVideoFilter::InverseDctDv(bool mode248, short* coefficients, unsigned char* target, int stride) {
    if (coefficients == nullptr || target == nullptr) return RESULT_ARGUMENT_NULL;
    if (!mode248) {
        ipp::ipDCT8x8InvSparseLSClip_16s8u_C1R(coefficients, target, stride);
        return RESULT_OK;
    }
    ipp::ipDCT2x4x8InvSparse_16s_C1I(coefficients);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int value = 128 + coefficients[y * 8 + x];
            if (value < 0) value = 0;
            if (value > 255) value = 255;
            target[y * stride + x] = static_cast<unsigned char>(value);
        }
    return RESULT_OK;
}

int CVideoFilter::InverseDct420CoefficientBuffer(CVideoFilter* filter, CFixedLengthByteArray* coefficients,
                                                 CVideoSample* sample) {
    Job job;
    const int prepared = Prepare(filter, coefficients, sample, 16, 16, 1, 1, 1, job);
    if (prepared != RESULT_OK) return prepared < 0 ? prepared : RESULT_OK;
    const int columns = (job.width + 15) / 16;
    ForEachMacroblock(filter, job.macroblocks, columns, [&](int mb) {
        const uint16_t flag = job.flags[mb];
        if (flag == 0) return;
        const int x = 16 * (mb % columns), y = 16 * (mb / columns);
        short* luma = job.luma + 256 * mb;
        Block(Bit(flag, 5), luma, job.y, x, y);
        Block(Bit(flag, 4), luma + 64, job.y, x + 8, y);
        Block(Bit(flag, 3), luma + 128, job.y, x, y + 8);
        Block(Bit(flag, 2), luma + 192, job.y, x + 8, y + 8);
        Block(Bit(flag, 1), job.chromaA + 64 * mb, job.p3, x / 2, y / 2);
        Block(Bit(flag, 0), job.chromaB + 64 * mb, job.p2, x / 2, y / 2);
    });
    return RESULT_OK;
}

int CVideoFilter::InverseDct411CoefficientBuffer(CVideoFilter* filter, CFixedLengthByteArray* coefficients,
                                                 CVideoSample* sample) {
    Job job;
    const int prepared = Prepare(filter, coefficients, sample, 32, 8, 1, 2, 0, job);
    if (prepared != RESULT_OK) return prepared < 0 ? prepared : RESULT_OK;
    const int columns = (job.width + 31) / 32;
    ForEachMacroblock(filter, job.macroblocks, columns, [&](int mb) {
        const uint16_t flag = job.flags[mb];
        const int x = 32 * (mb % columns), y = 8 * (mb / columns), cx = x / 4;
        short* luma = job.luma + 256 * mb;
        short* a = job.chromaA + 64 * mb;
        short* b = job.chromaB + 64 * mb;
        if (flag & 0x1000) {
            Block(Bit(flag, 5), luma, job.y, x, y);
            Block(Bit(flag, 4), luma + 64, job.y, x + 8, y);
            Block(Bit(flag, 3), luma + 128, job.y, x + 16, y);
            Block(Bit(flag, 2), luma + 192, job.y, x + 24, y);
            Block(Bit(flag, 1), a, job.p3, cx, y);
            Block(Bit(flag, 0), b, job.p2, cx, y);
        } else if (flag & 0x2000) {
            Block(Bit(flag, 5), luma, job.y, x, y);
            Block(Bit(flag, 4), luma + 64, job.y, x + 8, y);
            Block(Bit(flag, 3), luma + 128, job.y, x, y + 8);
            Block(Bit(flag, 2), luma + 192, job.y, x + 8, y + 8);
            // The right-edge chroma block is split into two 4-column halves stacked vertically.
            unsigned char work[64];
            Transform(Bit(flag, 1), a, work);
            Place(work, 0, 4, 8, job.p3, cx, y, 1);
            Place(work, 4, 4, 8, job.p3, cx, y + 8, 1);
            Transform(Bit(flag, 0), b, work);
            Place(work, 0, 4, 8, job.p2, cx, y, 1);
            Place(work, 4, 4, 8, job.p2, cx, y + 8, 1);
        }
    });
    return RESULT_OK;
}

int CVideoFilter::InverseDct422CoefficientBuffer(CVideoFilter* filter, CFixedLengthByteArray* coefficients,
                                                 CVideoSample* sample) {
    Job job;
    const int prepared = Prepare(filter, coefficients, sample, 16, 16, 2, 1, 0, job);
    if (prepared != RESULT_OK) return prepared < 0 ? prepared : RESULT_OK;
    const int columns = (job.width + 15) / 16;
    const bool halfLastRow = job.locked->GetLength() < int64_t(512) * job.macroblocks;
    const int lastRowStart = job.macroblocks - columns;
    ForEachMacroblock(filter, job.macroblocks, columns, [&](int mb) {
        const uint16_t flag = job.flags[mb];
        const int x = 16 * (mb % columns), y = 16 * (mb / columns), cx = x / 2;
        short* luma = job.luma + 256 * mb;
        short* a = job.chromaA + 128 * mb;
        short* b = job.chromaB + 128 * mb;
        if (halfLastRow && mb >= lastRowStart) {
            if (flag & 0x1000) {
                Block(Bit(flag, 7), luma, job.y, x, y);
                Block(Bit(flag, 5), luma + 128, job.y, x + 8, y);
                Block(Bit(flag, 3), a, job.p2, cx, y);
                Block(Bit(flag, 1), b, job.p3, cx, y);
            } else if (flag != 0) {
                // Field blocks: the first four rows of each go to alternate lines.
                Block(false, luma, job.y, x, y, 2, 4);
                Block(false, luma + 64, job.y, x, y + 1, 2, 4);
                Block(false, luma + 128, job.y, x + 8, y, 2, 4);
                Block(false, luma + 192, job.y, x + 8, y + 1, 2, 4);
                Block(false, a, job.p2, cx, y, 2, 4);
                Block(false, a + 64, job.p2, cx, y + 1, 2, 4);
                Block(false, b, job.p3, cx, y, 2, 4);
                Block(false, b + 64, job.p3, cx, y + 1, 2, 4);
            } else {
                Block(false, luma, job.y, x, y);
                Block(false, luma + 128, job.y, x + 8, y);
                Block(false, a, job.p2, cx, y);
                Block(false, b, job.p3, cx, y);
            }
            return;
        }
        if (flag & 0x1000) {
            Block(Bit(flag, 7), luma, job.y, x, y);
            Block(Bit(flag, 6), luma + 64, job.y, x, y + 8);
            Block(Bit(flag, 5), luma + 128, job.y, x + 8, y);
            Block(Bit(flag, 4), luma + 192, job.y, x + 8, y + 8);
            Block(Bit(flag, 3), a, job.p2, cx, y);
            Block(Bit(flag, 2), a + 64, job.p2, cx, y + 8);
            Block(Bit(flag, 1), b, job.p3, cx, y);
            Block(Bit(flag, 0), b + 64, job.p3, cx, y + 8);
        } else if (flag != 0) {
            Block(false, luma, job.y, x, y, 2);
            Block(false, luma + 64, job.y, x, y + 1, 2);
            Block(false, luma + 128, job.y, x + 8, y, 2);
            Block(false, luma + 192, job.y, x + 8, y + 1, 2);
            Block(false, a, job.p2, cx, y, 2);
            Block(false, a + 64, job.p2, cx, y + 1, 2);
            Block(false, b, job.p3, cx, y, 2);
            Block(false, b + 64, job.p3, cx, y + 1, 2);
        } else {
            Block(false, luma, job.y, x, y);
            Block(false, luma + 64, job.y, x, y + 8);
            Block(false, luma + 128, job.y, x + 8, y);
            Block(false, luma + 192, job.y, x + 8, y + 8);
            Block(false, a, job.p2, cx, y);
            Block(false, a + 64, job.p2, cx, y + 8);
            Block(false, b, job.p3, cx, y);
            Block(false, b + 64, job.p3, cx, y + 8);
        }
    });
    return RESULT_OK;
}

int CVideoFilter::codeBookDCT8x8InvLSClip_16s8u_C1R(short* coefficients, unsigned char* target, int stride,
                                                    int bitDepth, short* work) {
    if (coefficients == nullptr || target == nullptr) return RESULT_ARGUMENT_NULL;
    if (bitDepth != 10) {
        ipp::ipDCT8x8InvLSClip_16s8u_C1R(coefficients, target, stride);
        return RESULT_OK;
    }
    if (work == nullptr) return RESULT_ARGUMENT_NULL;
    ipp::ipDCT8x8Inv_16s_C1(coefficients, work);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int value = ((int(work[y * 8 + x]) + 512) * 32) >> 7;
            if (value < -32768) value = -32768;
            if (value > 32767) value = 32767;
            if (value < 0) value = 0;
            if (value > 255) value = 255;
            target[y * stride + x] = static_cast<unsigned char>(value);
        }
    return RESULT_OK;
}

int CVideoFilter::codeBookDCT8x8InvLSClip_16s16u_C1R(short* coefficients, unsigned short* target, int stride,
                                                     int bitDepth, short* work) {
    if (coefficients == nullptr || target == nullptr || work == nullptr) return RESULT_ARGUMENT_NULL;
    int offset = 0, scale = 0;
    if (bitDepth == 8) {
        offset = 128;
        scale = 128;
    } else if (bitDepth == 10) {
        offset = 512;
        scale = 32;
    } else {
        return RESULT_ERROR;
    }
    ipp::ipDCT8x8Inv_16s_C1(coefficients, work);
    // The stride counts bytes, as for every row-based kernel.
    unsigned char* rows = reinterpret_cast<unsigned char*>(target);
    for (int y = 0; y < 8; ++y) {
        unsigned short* row =
            reinterpret_cast<unsigned short*>(rows + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < 8; ++x) {
            int value = (int(work[y * 8 + x]) + offset) * scale;
            if (value > 32767) value = 32767;
            if (value < 0) value = 0; // below zero saturates to 0 in the unsigned result
            row[x] = static_cast<unsigned short>(value);
        }
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
