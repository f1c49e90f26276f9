#include "CFixedLengthByteArray.h"
#include "ComponentCatalogue.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CDvDecompressor.h"
#include "Media/Filter/VideoDecompressors/DecoderThreads.h"
#include "Media/Filter/VideoDecompressors/DvCodeTables.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "ipp/ipDVHuffman.h"
#include "ipp/ipDVSparse.h"

#include <atomic>
#include <cstring>
#include <emmintrin.h>
#include <new>

namespace Orvelle::Kiv {

namespace {

constexpr int SequenceBytes = 12000;
constexpr int SegmentValues = 5 * 6 * 64;

// Byte offset of video segment t within its DIF sequence.
constexpr int SegmentOffset(int t) {
    return 560 + 400 * t + 80 * (t / 3);
}

// The coefficient frame of one layout: cells of luminance (256 values), two
// chroma arrays and a flag word each, one array after another.
struct Grid {
    int columns = 0;
    int rows = 0;
    int chroma = 0; // chroma values per cell and array
    int ElementSize() const { return columns * rows * (256 + 2 * chroma + 1) * 2; }
};

Grid GridOf(CDvcSDDecompressor::Variant variant, int sequences) {
    switch (variant) {
    case CDvcSDDecompressor::Variant::Dv411:
        return {23, sequences * 6, 64};
    case CDvcSDDecompressor::Variant::Dv420:
        return {45, 36, 64};
    case CDvcSDDecompressor::Variant::Dv422:
        return {45, sequences * 3, 128};
    default:
        return {};
    }
}

struct Cells {
    short* luma;
    short* chromaA;
    short* chromaB;
    uint16_t* flags;
    int chroma;
    Cells(CFixedLengthByteArray* buffer, const Grid& grid) : chroma(grid.chroma) {
        const int count = grid.columns * grid.rows;
        luma = reinterpret_cast<short*>(buffer->GetData());
        chromaA = luma + 256 * count;
        chromaB = chromaA + grid.chroma * count;
        flags = reinterpret_cast<uint16_t*>(chromaB + grid.chroma * count);
    }
};

// The place (row × 9 + column) of each segment in a 4:2:2 or 4:2:0 superblock.
struct SegmentPlaces {
    uint8_t place[27];
    SegmentPlaces() {
        for (int i = 0; i < 27; ++i)
            place[DvTables::SB_row_order[i]] = uint8_t(i);
    }
};

const SegmentPlaces& Places() {
    static const SegmentPlaces places;
    return places;
}

int ModeBit(unsigned short info) {
    return (info >> 6) & 1;
}

// Sets a block's 64 values to zero with eight plain stores (a call of memset
// of this size becomes a string instruction, slow to start).
void ClearBlock(short* block) {
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(block + i), zero);
}

const CVideoFilter::ConfigurationMap configurationTable[] = {
    {0, 0, {}, 0, 0, {}, 0, 0, FourCharCode("dv5n"), FourCharCode("I422")},
    {0, 0, {}, 0, 0, {}, 0, 0, FourCharCode("dv5p"), FourCharCode("I422")},
    {0, 0, {}, 0, 0, {}, 0, 0, FourCharCode("dvc "), FourCharCode("I411")},
    {0, 0, {}, 0, 0, {}, 0, 0, FourCharCode("dvpn"), FourCharCode("I411")},
    {0, 0, {}, 0, 0, {}, 0, 0, FourCharCode("dvpp"), FourCharCode("I411")},
    {0, 0, {}, 0, 0, {}, 0, 0, FourCharCode("dvcp"), FourCharCode("I420")},
    CVideoFilter::ConfigurationMap(nullptr),
};

} // namespace

CDvcSDDecompressor::CDvcSDDecompressor() {
    huffmanStatus = ipp::ipInitAllocHuffmanTable_DV_32u(DvTables::dvTable1, DvTables::dvTable2, &huffman);
    // The step patterns of every class and QNO, each kept once.
    int patterns[28][4] = {};
    int count = 0;
    for (int klass = 0; klass < 4; ++klass)
        for (int qno = 0; qno < 16; ++qno) {
            int steps[4];
            DvTables::QuantizationAreaSteps(klass, qno, steps);
            int found = 0;
            while (found < count && std::memcmp(patterns[found], steps, sizeof steps) != 0)
                ++found;
            if (found == count && count < 14) std::memcpy(patterns[count++], steps, sizeof steps);
            classQno[klass * 16 + qno] = uint8_t(found < 14 ? found : 13);
        }
    dequantizeTable = new (std::nothrow) int16_t[28 * 64];
    if (dequantizeTable == nullptr) return;
    const double* weights88 = DvTables::TablW0();
    const double* weights248 = DvTables::TablW1();
    for (int p = 0; p < 14; ++p)
        for (int c = 0; c < 64; ++c) {
            // The DC coefficient is stored unquantised.
            const int step = c == 0 ? 1 : patterns[p][DvTables::coefficientArea[c]];
            dequantizeTable[p * 64 + DvTables::zigzag88[c]] = int16_t(int(256.0 / weights88[c]) * step);
            dequantizeTable[(14 + p) * 64 + DvTables::scan248[c]] =
                int16_t(int(256.0 / weights248[c]) * step);
        }
}

CDvcSDDecompressor::~CDvcSDDecompressor() {
    ipp::ipFreeHuffmanTable_DV_32u(huffman);
    delete[] dequantizeTable;
    ReleaseReference(coefficientPool);
}

int CDvcSDDecompressor::CoreBegin() {
    threads = 4;
    GetProperty(CodeBookProperty::FilterThreads, threads);
    return RESULT_OK;
}

const CVideoFilter::ConfigurationMap* CDvcSDDecompressor::GetConfigurationTable() const {
    return configurationTable;
}

CDvcSDDecompressor::Variant CDvcSDDecompressor::DetectVariant(const unsigned char* frame, int length,
                                                              int& sequences) {
    sequences = 0;
    if (frame == nullptr || length < 452) return Variant::None;
    if ((frame[0] & 0xF0) != 0x10 || frame[2] != 0) return Variant::None;
    if (frame[451] & 0x04) {
        sequences = (frame[3] & 0x80) ? 12 : 10;
        return Variant::Dv422;
    }
    if ((frame[4] & 0x0F) == 9) {
        sequences = frame[3] == 0xBF ? 12 : 10;
        return Variant::Dv411;
    }
    if (frame[3] & 0x80) {
        sequences = 12;
        return Variant::Dv420;
    }
    sequences = 10;
    return Variant::Dv411;
}

int CDvcSDDecompressor::DecodeDifVideosegment(const unsigned char* segment, short* blocks,
                                              unsigned short* info, bool is422, bool dequantise) const {
    if (huffman == nullptr) return huffmanStatus < 0 ? huffmanStatus : RESULT_OUT_OF_MEMORY;
    ipp::ipHuffmanDecodeSegment_DV_8u16s(segment, DvTables::zigzag88, DvTables::scan248, huffman, blocks,
                                         info);
    if (!dequantise) return RESULT_OK;
    if (dequantizeTable == nullptr) return RESULT_OUT_OF_MEMORY;
    for (int mb = 0; mb < 5; ++mb) {
        const int qno = info[mb * 6] & 0x0F;
        for (int b = 0; b < 6; ++b) {
            if (is422 && (b == 1 || b == 3)) continue;
            const unsigned short word = info[mb * 6 + b];
            const int klass = (word >> 4) & 3;
            const bool mode248 = ModeBit(word) != 0;
            const int16_t* factors = dequantizeTable + ((mode248 ? 14 : 0) + classQno[klass * 16 + qno]) * 64;
            ipp::ipDequantizeDV_16s_C1I(blocks + 64 * (mb * 6 + b), factors);
        }
    }
    return RESULT_OK;
}

int CDvcSDDecompressor::DecodeFrame(const unsigned char* frame, Variant variant, int sequences,
                                    CFixedLengthByteArray* buffer, unsigned char* picture) {
    const Grid grid = GridOf(variant, sequences);
    Cells cells(buffer, grid);
    if (picture == nullptr) std::memset(cells.flags, 0, sizeof(uint16_t) * size_t(grid.columns * grid.rows));
    // 4:2:0 straight into the picture: its planes, 720 and 360 bytes wide.
    unsigned char* const luma = picture;
    unsigned char* const cb = picture != nullptr ? picture + 720 * 576 : nullptr;
    unsigned char* const cr = picture != nullptr ? cb + 360 * 288 : nullptr;
    const int channels = variant == Variant::Dv422 ? 2 : 1;
    const uint8_t* place = Places().place;
    // The segments of one DIF sequence number (both channels of 4:2:2, whose
    // halves share cells) fill cells no other sequence number fills, so the
    // sequences decode side by side. Without 4:2:2 every macroblock has a cell of
    // its own, so a sequence is handed out in thirds, for the threads to finish
    // close together.
    const int parts = variant == Variant::Dv422 ? 1 : 3;
    const int partSegments = 27 / parts;
    // 4:2:0 into the picture dequantises each block as its transform reads it.
    const bool intoPicture = variant == Variant::Dv420 && picture != nullptr;
    if (intoPicture && dequantizeTable == nullptr) return RESULT_OUT_OF_MEMORY;
    const auto factorsOf = [this](unsigned short word, int qno) {
        const int klass = (word >> 4) & 3;
        return dequantizeTable + ((ModeBit(word) ? 14 : 0) + classQno[klass * 16 + qno]) * 64;
    };
    int failure = RESULT_OK;
    std::atomic<bool> failed{false};
    RunOnKeptThreads(threads, sequences * parts, [&](int unit) {
        const int sequence = unit / parts, part = unit % parts;
        short blocks[SegmentValues];
        unsigned short info[30];
        // Into the picture, every block is cleared as soon as it is transformed,
        // while it is still at hand, so that it is zero for the next segment.
        std::memset(blocks, 0, sizeof blocks);
        for (int channel = 0; channel < channels && !failed.load(std::memory_order_relaxed); ++channel)
            for (int t = part * partSegments; t < (part + 1) * partSegments; ++t) {
                const int s = channel * sequences + sequence;
                if (!intoPicture) std::memset(blocks, 0, sizeof blocks);
                const int result = DecodeDifVideosegment(frame + s * SequenceBytes + SegmentOffset(t), blocks,
                                                         info, variant == Variant::Dv422, !intoPicture);
                if (result < 0) {
                    if (!failed.exchange(true)) failure = result;
                    return;
                }
                for (int k = 0; k < 5; ++k) {
                    const short* mb = blocks + k * 6 * 64;
                    const unsigned short* words = info + k * 6;
                    const int h = DvTables::superblockColumn[k];
                    const int offset = DvTables::superblockRowOffset[k];
                    if (variant == Variant::Dv411) {
                        const int superRow = (s + offset) % sequences;
                        // Each superblock's path runs down its first cell column and up the next;
                        // superblocks 1 and 3 begin half way down a column shared with the one before.
                        const int path = 27 * h + t;
                        const int column = path / 6;
                        const int firstColumn = (27 * h) / 6;
                        int row = ((column - firstColumn) & 1) ? 5 - path % 6 : path % 6;
                        uint16_t flag = 0x1000;
                        if (column == 22) {
                            row = 2 * (path - 132);
                            flag = 0x2000;
                        }
                        const int cell = (superRow * 6 + row) * grid.columns + column;
                        std::memcpy(cells.luma + 256 * cell, mb, 256 * sizeof(short));
                        std::memcpy(cells.chromaA + 64 * cell, mb + 4 * 64, 64 * sizeof(short));
                        std::memcpy(cells.chromaB + 64 * cell, mb + 5 * 64, 64 * sizeof(short));
                        for (int b = 0; b < 6; ++b)
                            flag |= uint16_t(ModeBit(words[b]) << (5 - b));
                        cells.flags[cell] = flag;
                        continue;
                    }
                    const int j = place[t] / 9, m = place[t] % 9;
                    const int column = h * 9 + m;
                    if (intoPicture) {
                        // What the 4:2:0 coefficient buffer's transform makes of the macroblock's cell.
                        const int x = 16 * column, y = 16 * (((s + offset) % sequences) * 3 + j);
                        const int qno = words[0] & 0x0F;
                        unsigned char* const targets[6] = {
                            luma + y * 720 + x,         luma + y * 720 + x + 8,
                            luma + (y + 8) * 720 + x,   luma + (y + 8) * 720 + x + 8,
                            cr + (y / 2) * 360 + x / 2, cb + (y / 2) * 360 + x / 2};
                        static constexpr int strides[6] = {720, 720, 720, 720, 360, 360};
                        // The blocks as coded, dequantised by the transforms as they read them.
                        unsigned char modes[6];
                        const int16_t* factors[6];
                        for (int b = 0; b < 6; ++b) {
                            modes[b] = uint8_t(ModeBit(words[b]));
                            factors[b] = factorsOf(words[b], qno);
                        }
                        short* const macroblock = blocks + k * 6 * 64;
                        ipp::ipDequantizeDCTInvSparseLSClipBlocks_16s8u_C1R(macroblock, 6, modes, factors,
                                                                            targets, strides);
                        for (int b = 0; b < 6; ++b)
                            ClearBlock(macroblock + 64 * b);
                        continue;
                    }
                    if (variant == Variant::Dv420) {
                        const int cell = (((s + offset) % sequences) * 3 + j) * grid.columns + column;
                        std::memcpy(cells.luma + 256 * cell, mb, 256 * sizeof(short));
                        std::memcpy(cells.chromaA + 64 * cell, mb + 4 * 64, 64 * sizeof(short));
                        std::memcpy(cells.chromaB + 64 * cell, mb + 5 * 64, 64 * sizeof(short));
                        uint16_t flag = 0x1000;
                        for (int b = 0; b < 6; ++b)
                            flag |= uint16_t(ModeBit(words[b]) << (5 - b));
                        cells.flags[cell] = flag;
                        continue;
                    }
                    // 4:2:2: two 8-line rows share a 16-line cell.
                    const int superRow = 2 * ((s % sequences + offset) % sequences) + s / sequences;
                    const int line8 = superRow * 3 + j;
                    const int cell = (line8 / 2) * grid.columns + column;
                    const int lower = line8 & 1;
                    short* luma = cells.luma + 256 * cell;
                    std::memcpy(luma + 64 * lower, mb, 64 * sizeof(short));
                    std::memcpy(luma + 64 * (2 + lower), mb + 2 * 64, 64 * sizeof(short));
                    // The 4:2:2 transform writes the first chroma array to Cb: block 5.
                    std::memcpy(cells.chromaA + 128 * cell + 64 * lower, mb + 5 * 64, 64 * sizeof(short));
                    std::memcpy(cells.chromaB + 128 * cell + 64 * lower, mb + 4 * 64, 64 * sizeof(short));
                    uint16_t flag = cells.flags[cell] | 0x1000;
                    const int first = lower ? 6 : 7;
                    flag |= uint16_t(ModeBit(words[0]) << first);
                    flag |= uint16_t(ModeBit(words[2]) << (first - 2));
                    flag |= uint16_t(ModeBit(words[5]) << (first - 4));
                    flag |= uint16_t(ModeBit(words[4]) << (first - 6));
                    cells.flags[cell] = flag;
                }
            }
    });
    return failed ? failure : RESULT_OK;
}

int CDvcSDDecompressor::Decompress(CVideoSample* input, CVideoSample*& output) {
    ReleaseReference(output);
    output = nullptr;
    if (input == nullptr) return 1;
    if (outputProperties == nullptr) return RESULT_FILTER_NO_OUTPUT_FORMAT;
    RObject<CLockedDataReference> in(input->GetLockedDataReference());
    const unsigned char* frame = in->GetData();
    const int length = in->GetLength();
    int sequences = 0;
    const Variant variant = DetectVariant(frame, length, sequences);
    if (variant == Variant::None) return 1;
    const int channels = variant == Variant::Dv422 ? 2 : 1;
    if (length < sequences * channels * SequenceBytes) return RESULT_FORMAT_ERROR;
    // The picture is written at the coded size of the frame's system.
    const int codedHeight = sequences == 12 ? 576 : 480;
    if (outputProperties->GetWidth() != 720 || outputProperties->GetHeight() != codedHeight)
        return RESULT_FORMAT_ERROR;
    const unsigned int expected = variant == Variant::Dv411   ? FourCharCode("I411")
                                  : variant == Variant::Dv420 ? FourCharCode("I420")
                                                              : FourCharCode("I422");
    if (outputProperties->GetFormat() != expected) return RESULT_FORMAT_ERROR;

    const int elementSize = GridOf(variant, sequences).ElementSize();
    if (coefficientPool == nullptr || coefficientPool->GetArrayLength() != elementSize) {
        ReleaseReference(coefficientPool);
        coefficientPool = NewFilterObject<CFixedLengthByteArrayPool>(elementSize);
        if (coefficientPool == nullptr) return RESULT_OUT_OF_MEMORY;
    }
    CFixedLengthByteArray* buffer = nullptr;
    try {
        buffer = coefficientPool->Get();
    } catch (const std::bad_alloc&) {
        buffer = nullptr;
    }
    if (buffer == nullptr) return RESULT_OUT_OF_MEMORY;
    RObject<CFixedLengthByteArray> hold(buffer);
    int result = RESULT_OK;
    if (variant == Variant::Dv420) {
        // Each macroblock is transformed into the picture as soon as it is decoded.
        result = GetOutputSample(output);
        if (result < 0) return result;
        CMediaSampleDataReference* reference = output->GetDataReference();
        if (reference == nullptr) result = RESULT_UNEXPECTED;
        ReleaseReference(reference);
        RObject<CLockedDataReference> locked(result >= 0 ? output->GetLockedDataReference() : nullptr);
        if (result >= 0 && (locked->GetData() == nullptr || locked->GetLength() < 720 * 576 * 3 / 2))
            result = RESULT_ARGUMENT_OUT_OF_RANGE;
        if (result >= 0) result = DecodeFrame(frame, variant, sequences, buffer, locked->GetData());
    } else {
        result = DecodeFrame(frame, variant, sequences, buffer, nullptr);
        if (result < 0) return result;
        result = GetOutputSample(output);
        if (result < 0) return result;
    }
    switch (result < 0 ? Variant::None : variant) {
    case Variant::None:
    case Variant::Dv420:
        break;
    case Variant::Dv411:
        result = InverseDct411CoefficientBuffer(this, buffer, output);
        break;
    default:
        result = InverseDct422CoefficientBuffer(this, buffer, output);
        break;
    }
    if (result >= 0) result = CopySampleMetadata(output, input);
    if (result >= 0 && output->GetDuration() == 0)
        result = output->SetDuration(int(outputProperties->GetFrameDuration()));
    if (result < 0) {
        ReleaseReference(output);
        output = nullptr;
        return result;
    }
    return RESULT_OK;
}

namespace {
const bool dvSDAdded =
    ComponentCatalogue::AddClass<CVideoDecompressor, CDvcSDDecompressor>(ComponentKind::VideoDecompressor);
}

} // namespace Orvelle::Kiv
