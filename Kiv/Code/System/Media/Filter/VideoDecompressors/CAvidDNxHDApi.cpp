#include "Media/Filter/VideoDecompressors/CAvidDNxHDApi.h"

#include "CLock.h"
#include "Media/Filter/VideoDecompressors/DecoderThreads.h"
#include "Media/Filter/VideoDecompressors/PlanarV210.h"
#include "Result.h"
#include "codecs/cdVideo.h"
#include "ipp/pkColor.h"
#include "ipp/pkDeep.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

namespace {

CLock& ConsumerLock() {
    static CLock lock;
    return lock;
}
int consumers = 0;
int initializations = 0;
int finalizations = 0;
const bool lockMade = (ConsumerLock(), true);

constexpr uint32_t Four(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

inline int Sample(const cdPicture& picture, int plane, int x, int y) {
    const uint8_t* row = picture.planes[plane] + int64_t(y) * picture.strides[plane];
    if (picture.bitDepth <= 8) return row[x];
    return row[2 * x] | row[2 * x + 1] << 8;
}

// One row of a plane as samples of type T (bytes, or little-endian words).
template <typename T> const T* Row(const cdPicture& picture, int plane, int y) {
    return reinterpret_cast<const T*>(picture.planes[plane] + int64_t(y) * picture.strides[plane]);
}

// One row as bytes in UYVY or YUYV order, the samples shifted down to 8 bits.
template <typename T>
void PackRow422(const T* __restrict l, const T* __restrict cb, const T* __restrict cr,
                uint8_t* __restrict row, int width, int shift, int luma0, int chroma0) {
    for (int x = 0; x + 1 < width; x += 2) {
        uint8_t* p = row + 2 * x;
        p[luma0] = uint8_t(l[x] >> shift);
        p[luma0 + 2] = uint8_t(l[x + 1] >> shift);
        p[chroma0] = uint8_t(cb[x >> 1] >> shift);
        p[chroma0 + 2] = uint8_t(cr[x >> 1] >> shift);
    }
}

// The picture in a 4:2:2 packed layout, its samples of type T; bands of rows
// are packed on up to `threads` of the kept helper threads.
template <typename T>
int WriteYuv422(const cdPicture& picture, uint32_t format, uint8_t* output, int rowBytes, int threads) {
    const int width = picture.width, depth = picture.bitDepth;
    constexpr int BandRows = 16;
    const int bands = (picture.height + BandRows - 1) / BandRows;
    if (format == Four("v210")) {
        std::atomic<bool> failed{false};
        RunOnKeptThreads(threads, bands, [&](int band) {
            const int last = std::min(picture.height, (band + 1) * BandRows);
            for (int y = band * BandRows; y < last; ++y)
                if (!PlanarRowToV210(Row<T>(picture, 0, y), Row<T>(picture, 1, y), Row<T>(picture, 2, y),
                                     output + int64_t(y) * rowBytes, width, depth)) {
                    failed = true;
                    return;
                }
        });
        return failed ? RESULT_ERROR : RESULT_OK;
    }
    const bool uyvy = format == Four("UYVY");
    const int shift = depth - 8;
    const int luma0 = uyvy ? 1 : 0, chroma0 = uyvy ? 0 : 1;
    RunOnKeptThreads(threads, bands, [&](int band) {
        const int first = band * BandRows, last = std::min(picture.height, (band + 1) * BandRows);
        if constexpr (sizeof(T) == 1) {
            // 8-bit samples go as they are: the library's interleave does the band.
            if (width >= 2) {
                const uint8_t* planes[3] = {picture.planes[0] + int64_t(first) * picture.strides[0],
                                            picture.planes[1] + int64_t(first) * picture.strides[1],
                                            picture.planes[2] + int64_t(first) * picture.strides[2]};
                uint8_t* rows = output + int64_t(first) * rowBytes;
                const pkSize size{width, last - first};
                if ((uyvy ? pkYCbCr422ToUYVY(planes, picture.strides, rows, rowBytes, size)
                          : pkYCbCr422ToYUY2(planes, picture.strides, rows, rowBytes, size)) == pkOk)
                    return;
            }
        }
        for (int y = first; y < last; ++y) {
            uint8_t* row = output + int64_t(y) * rowBytes;
            const T* l = Row<T>(picture, 0, y);
            const T* cb = Row<T>(picture, 1, y);
            const T* cr = Row<T>(picture, 2, y);
            PackRow422(l, cb, cr, row, width, shift, luma0, chroma0);
        }
    });
    return RESULT_OK;
}

// The picture as RGB of 8 or 16 bits a component; 4:4:4 YCbCr through the
// Rec. 709 studio-range matrix.
int WriteRgb(const cdPicture& picture, uint32_t format, uint8_t* output, int rowBytes) {
    const int depth = picture.bitDepth;
    const double maximum = double((1 << depth) - 1);
    const bool deep = format == Four("A46L") || format == Four("L64A");
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = output + int64_t(y) * rowBytes;
        for (int x = 0; x < picture.width; ++x) {
            double rgb[3];
            if (picture.rgb) {
                rgb[0] = Sample(picture, 2, x, y) / maximum;
                rgb[1] = Sample(picture, 0, x, y) / maximum;
                rgb[2] = Sample(picture, 1, x, y) / maximum;
            } else {
                const double scale = double(1 << (depth - 8));
                const double l = (Sample(picture, 0, x, y) / scale - 16) / 219;
                const double b = (Sample(picture, 1, x, y) / scale - 128) / 224;
                const double r = (Sample(picture, 2, x, y) / scale - 128) / 224;
                rgb[0] = l + 1.5748 * r;
                rgb[1] = l - 0.1873 * b - 0.4681 * r;
                rgb[2] = l + 1.8556 * b;
            }
            unsigned v[4]; // A R G B
            const double top = deep ? 65535.0 : 255.0;
            v[0] = unsigned(top);
            for (int c = 0; c < 3; ++c)
                v[c + 1] = unsigned(std::lround(std::clamp(rgb[c], 0.0, 1.0) * top));
            static const int orders[6][4] = {{3, 2, 1, 0},  {0, 1, 2, 3}, {3, 2, 1, -1},
                                             {1, 2, 3, -1}, {3, 2, 1, 0}, {0, 1, 2, 3}};
            int kind = 0;
            if (format == Four("BGRA"))
                kind = 0;
            else if (format == 32)
                kind = 1;
            else if (format == Four("24BG"))
                kind = 2;
            else if (format == 24)
                kind = 3;
            else if (format == Four("A46L"))
                kind = 4;
            else
                kind = 5;
            const int components = orders[kind][3] < 0 ? 3 : 4;
            for (int c = 0; c < components; ++c) {
                const unsigned value = v[orders[kind][c]];
                if (deep) {
                    row[(x * 4 + c) * 2] = uint8_t(value);
                    row[(x * 4 + c) * 2 + 1] = uint8_t(value >> 8);
                } else {
                    row[x * components + c] = uint8_t(value);
                }
            }
        }
    }
    return RESULT_OK;
}

int BytesPerRow(uint32_t format, int width) {
    if (format == Four("v210")) return (width + 5) / 6 * 16;
    if (format == Four("UYVY") || format == Four("YUYV")) return width * 2;
    if (format == Four("BGRA") || format == 32) return width * 4;
    if (format == Four("24BG") || format == 24) return width * 3;
    if (format == Four("A46L") || format == Four("L64A")) return width * 8;
    return 0;
}

} // namespace

CAvidDNxHDApi::CAvidDNxHDApi(int compressionId, int threads, uint32_t pixelFormat, uint32_t colorSpace,
                             int fieldOrder, int width, int height)
    : CObject(Four("dnxa")), compressionId(compressionId), threads(threads), pixelFormat(pixelFormat),
      colorSpace(colorSpace), fieldOrder(fieldOrder), width(width), height(height) {
    ConsumerLock().Enter();
    // libavcodec needs no set-up of its own; the count keeps the lifetime rule.
    if (consumers++ == 0) ++initializations;
    ConsumerLock().Exit();
}

CAvidDNxHDApi::~CAvidDNxHDApi() {
    ConsumerLock().Enter();
    if (--consumers == 0) ++finalizations;
    ConsumerLock().Exit();
}

int CAvidDNxHDApi::GetConsumerCount() {
    ConsumerLock().Enter();
    const int count = consumers;
    ConsumerLock().Exit();
    return count;
}
int CAvidDNxHDApi::GetInitializeCount() {
    return initializations;
}
int CAvidDNxHDApi::GetFinalizeCount() {
    return finalizations;
}

CAvidDNxHDApi::DNxHDConfig CAvidDNxHDApi::GetConfig() const {
    DNxHDConfig config{compressionId, 0, 0, 0, width == 960 || width == 1440 ? 4 : 1, 1, 0};
    const bool r202 = colorSpace == Four("r202");
    struct Row {
        uint32_t format;
        int type, order, volume, volume202;
    };
    static const Row rows[] = {
        {Four("YUYV"), 1, 1, 1, 4},    {Four("UYVY"), 1, 2, 1, 4},
        {Four("v210"), 1024, 2, 1, 4}, {32, 1, 4, 2, 8},
        {Four("BGRA"), 1, 8, 2, 8},    {24, 1, 64, 2, 8},
        {Four("24BG"), 1, 128, 2, 8},  {Four("L64A"), 16, 4, 2, 8},
        {Four("A46L"), 16, 8, 2, 8},
    };
    for (const Row& row : rows)
        if (row.format == pixelFormat) {
            config.componentType = row.type;
            config.componentOrder = row.order;
            config.colorVolume = r202 ? row.volume202 : row.volume;
        }
    config.field = fieldOrder == 1 ? 64 : fieldOrder == 2 ? 1 : 0;
    return config;
}

int CAvidDNxHDApi::GetCompressedBufferSize(int id, int frameWidth, int frameHeight) {
    switch (id) {
    case 1235:
    case 1238:
    case 1241:
    case 1243:
        return 917504;
    case 1237:
    case 1242:
    case 1244:
        return 606208;
    case 1250:
    case 1251:
        return 458752;
    case 1252:
        return 303104;
    case 1253:
        return 188416;
    case 1256:
        return 1835008;
    case 1258:
        return 212992;
    case 1259:
    case 1260:
        return 417792;
    default:
        break;
    }
    // DNxHR: a fixed share per 16 x 16 macroblock, in whole 4 KiB pages, at least two.
    int numerator = 0, denominator = 1;
    switch (id) {
    case 1270:
        numerator = 225;
        break;
    case 1271:
    case 1272:
        numerator = 225, denominator = 2;
        break;
    case 1273:
        numerator = 297, denominator = 4;
        break;
    case 1274:
        numerator = 93, denominator = 4;
        break;
    default:
        return 0;
    }
    if (frameWidth <= 0 || frameHeight <= 0) return 0;
    const int64_t blocks = int64_t((frameWidth + 15) / 16) * ((frameHeight + 15) / 16);
    const int64_t bytes = (blocks * numerator / denominator + 2048) / 4096 * 4096;
    return int(std::min<int64_t>(std::max<int64_t>(bytes, 8192), 0x7FFFFFFF));
}

CAvidDNxHDDecoderApi::~CAvidDNxHDDecoderApi() {
    cdVideoDecoderClose(decoder);
}

int CAvidDNxHDDecoderApi::DecodeFrame(const uint8_t* compressed, uint8_t* output, int compressedLength,
                                      int rowBytes, int outputLength) {
    if (compressed == nullptr || output == nullptr || compressedLength <= 0) return RESULT_ARGUMENT_NULL;
    if (decoder == nullptr) {
        decoder = cdVideoDecoderOpen(cdVideoCodec::DNxHD, threads);
        if (decoder == nullptr) return RESULT_NOT_SUPPORTED;
    }
    cdPicture picture;
    const int result = cdVideoDecode(decoder, compressed, compressedLength, picture);
    if (result != 0) return result < 0 ? RESULT_FORMAT_ERROR : RESULT_UNEXPECTED;
    // The picture must be the size and kind the output was made for.
    const int need = BytesPerRow(pixelFormat, width);
    if (picture.width != width || picture.height != height || need == 0 || rowBytes < need ||
        int64_t(rowBytes) * (height - 1) + need > outputLength || picture.bitDepth < 8 ||
        picture.bitDepth > 16)
        return RESULT_FORMAT_ERROR;
    const bool packed422 =
        pixelFormat == Four("v210") || pixelFormat == Four("UYVY") || pixelFormat == Four("YUYV");
    if (packed422) {
        if (picture.rgb || picture.chromaShiftX != 1 || picture.chromaShiftY != 0) return RESULT_FORMAT_ERROR;
        return picture.bitDepth > 8 ? WriteYuv422<uint16_t>(picture, pixelFormat, output, rowBytes, threads)
                                    : WriteYuv422<uint8_t>(picture, pixelFormat, output, rowBytes, threads);
    }
    if (picture.chromaShiftX != 0 || picture.chromaShiftY != 0) return RESULT_FORMAT_ERROR;
    return WriteRgb(picture, pixelFormat, output, rowBytes);
}

CAvidDNxHDEncoderApi::CAvidDNxHDEncoderApi(int compressionId, int threads, uint32_t pixelFormat,
                                           uint32_t colorSpace, int fieldOrder, int width, int height)
    : CAvidDNxHDApi(compressionId, threads, pixelFormat, colorSpace, fieldOrder, width, height),
      bufferSize(GetCompressedBufferSize(compressionId, width, height)) {}

CAvidDNxHDEncoderApi::~CAvidDNxHDEncoderApi() {
    cdVideoEncoderClose(encoder);
}

int CAvidDNxHDEncoderApi::EncodeFrame(const uint8_t* input, uint8_t* output, int inputRowBytes,
                                      int outputSize, int& compressedSize) {
    compressedSize = 0;
    if (input == nullptr || output == nullptr) return RESULT_ARGUMENT_NULL;
    const int need = BytesPerRow(pixelFormat, width);
    if (need == 0 || width <= 0 || height <= 0) return RESULT_NOT_SUPPORTED;
    if (inputRowBytes < need) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const bool packed422 =
        pixelFormat == Four("v210") || pixelFormat == Four("UYVY") || pixelFormat == Four("YUYV");
    const bool rgbId = compressionId == 1256 || compressionId == 1270;
    if (packed422 == rgbId) return RESULT_NOT_SUPPORTED;
    const int depth = pixelFormat == Four("UYVY") || pixelFormat == Four("YUYV") ? 8 : 10;
    if (encoder == nullptr) {
        encoder = cdVc3EncoderOpen(compressionId, width, height, depth, threads);
        if (encoder == nullptr) return RESULT_NOT_SUPPORTED;
    }
    // The packed picture as planes: Y Cb Cr at 4:2:2, or G B R.
    const int chromaWidth = packed422 ? (width + 1) / 2 : width;
    const int sampleBytes = depth > 8 ? 2 : 1;
    std::vector<uint8_t> planeBytes[3];
    for (int i = 0; i < 3; ++i)
        planeBytes[i].resize(size_t(i == 0 ? width : chromaWidth) * sampleBytes * size_t(height));
    auto put = [&](int plane, int x, int y, unsigned value) {
        const int w = plane == 0 ? width : chromaWidth;
        if (sampleBytes == 1)
            planeBytes[plane][size_t(y) * size_t(w) + size_t(x)] = uint8_t(value);
        else
            reinterpret_cast<uint16_t*>(planeBytes[plane].data())[size_t(y) * size_t(w) + size_t(x)] =
                uint16_t(value);
    };
    std::vector<uint16_t> stream(size_t(width + 6) * 2);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = input + int64_t(y) * inputRowBytes;
        if (pixelFormat == Four("v210")) {
            if (pkUnpackV210To16(row, need, 0, reinterpret_cast<uint8_t*>(stream.data()),
                                 int(stream.size() * 2), {width, 1}) != pkOk)
                return RESULT_ERROR;
            for (int x = 0; x < width; ++x) {
                put(0, x, y, stream[size_t(2 * x + 1)] >> 6);
                if (!(x & 1)) {
                    put(1, x >> 1, y, stream[size_t(2 * x)] >> 6);
                    put(2, x >> 1, y, stream[size_t(2 * x + 2)] >> 6);
                }
            }
        } else if (packed422) {
            const bool uyvy = pixelFormat == Four("UYVY");
            for (int x = 0; x + 1 < width; x += 2) {
                const uint8_t* p = row + 2 * x;
                put(0, x, y, uyvy ? p[1] : p[0]);
                put(0, x + 1, y, uyvy ? p[3] : p[2]);
                put(1, x >> 1, y, uyvy ? p[0] : p[1]);
                put(2, x >> 1, y, uyvy ? p[2] : p[3]);
            }
        } else {
            // Byte positions of R, G and B in a pixel, and the pixel's size.
            int r = 0, g = 0, b = 0, size = 0;
            bool deep = false;
            if (pixelFormat == Four("BGRA"))
                b = 0, g = 1, r = 2, size = 4;
            else if (pixelFormat == 32)
                r = 1, g = 2, b = 3, size = 4;
            else if (pixelFormat == Four("24BG"))
                b = 0, g = 1, r = 2, size = 3;
            else if (pixelFormat == 24)
                r = 0, g = 1, b = 2, size = 3;
            else if (pixelFormat == Four("A46L"))
                b = 0, g = 1, r = 2, size = 4, deep = true;
            else
                r = 1, g = 2, b = 3, size = 4, deep = true;
            for (int x = 0; x < width; ++x) {
                unsigned v[3];
                const int at[3] = {g, b, r};
                for (int c = 0; c < 3; ++c) {
                    if (deep) {
                        const uint8_t* p = row + (x * size + at[c]) * 2;
                        v[c] = unsigned(p[0] | p[1] << 8) >> 6;
                    } else {
                        v[c] = (unsigned(row[x * size + at[c]]) * 1023 + 127) / 255;
                    }
                    put(c, x, y, v[c]);
                }
            }
        }
    }
    const uint8_t* planes[3] = {planeBytes[0].data(), planeBytes[1].data(), planeBytes[2].data()};
    const int strides[3] = {width * sampleBytes, chromaWidth * sampleBytes, chromaWidth * sampleBytes};
    if (cdVideoEncode(encoder, planes, strides, output, outputSize, compressedSize) < 0) return RESULT_ERROR;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
