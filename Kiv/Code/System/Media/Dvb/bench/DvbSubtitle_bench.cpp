// DVB subtitle decoding: one display set of a 1920 x 1080 service (a mode
// change, a 1288 x 100 region with a 1280 x 100 object of text-like strokes, its CLUT and one object
// coded in both fields) applied to a page and decoded into its picture, by
// our page model and, in the same run, by libavcodec's DVB subtitle decoder.
// Our side yields 'BGRA' words, libavcodec's palette indices and a palette.
// Both are run on a 4-bit and on an 8-bit coding of the same picture; the
// setup checks that the two decoders give the same pixels. Items are pixels.
//
//   kivmedia_DvbSubtitle_bench [benchmark flags]

#include "CByteArray.h"
#include "Media/Dvb/DvbSubtitleGraphics.h"
#include "Media/Dvb/DvbSubtitleProperties.h"
#include "Media/Mpeg2/Mpeg2DvbSubtitleStream.h"
#include "RObject.h"
#include "Result.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int kWidth = 1280, kHeight = 100, kX = 320, kY = 900;

class BitWriter {
public:
    void Put(int count, uint32_t value) {
        for (int i = count - 1; i >= 0; --i) {
            if (bits % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
            ++bits;
        }
    }
    void Align() {
        while (bits % 8 != 0)
            Put(1, 0);
    }
    std::vector<uint8_t> bytes;
    int bits = 0;
};

// Pixel codes of the picture: strokes of a few colours on a clear ground.
std::vector<uint8_t> Picture(int colours) {
    std::vector<uint8_t> codes(static_cast<size_t>(kWidth) * kHeight, 0);
    for (int y = 10; y < 90; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int glyph = x / 24, inGlyph = x % 24;
            if (inGlyph < 4 || (inGlyph > 18 && (y + glyph) % 11 < 6) || (y % 30 < 4 && inGlyph < 16))
                codes[static_cast<size_t>(y) * kWidth + x] =
                    static_cast<uint8_t>(1 + (glyph + y / 20) % (colours - 1));
            else if (inGlyph == 4 || inGlyph == 18)
                codes[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(colours - 1);
        }
    return codes;
}

void String4(BitWriter& w, const uint8_t* line) {
    for (int x = 0; x < kWidth;) {
        const uint8_t c = line[x];
        int n = 1;
        while (x + n < kWidth && line[x + n] == c)
            ++n;
        x += n;
        while (n > 0) {
            if (c == 0) {
                if (n >= 25) {
                    const int run = n > 280 ? 280 : n;
                    w.Put(8, 0x0F), w.Put(8, static_cast<uint32_t>(run - 25)), w.Put(4, 0);
                    n -= run;
                } else if (n >= 9) {
                    w.Put(8, 0x0E), w.Put(4, static_cast<uint32_t>(n - 9)), w.Put(4, 0);
                    n = 0;
                } else if (n >= 3) {
                    w.Put(4, 0), w.Put(1, 0), w.Put(3, static_cast<uint32_t>(n - 2));
                    n = 0;
                } else {
                    w.Put(8, n == 1 ? 0x0C : 0x0D);
                    n = 0;
                }
            } else if (n >= 25) {
                const int run = n > 280 ? 280 : n;
                w.Put(8, 0x0F), w.Put(8, static_cast<uint32_t>(run - 25)), w.Put(4, c);
                n -= run;
            } else if (n >= 9) {
                w.Put(8, 0x0E), w.Put(4, static_cast<uint32_t>(n - 9)), w.Put(4, c);
                n = 0;
            } else if (n >= 4) {
                const int run = n > 7 ? 7 : n;
                w.Put(4, 0), w.Put(2, 2), w.Put(2, static_cast<uint32_t>(run - 4)), w.Put(4, c);
                n -= run;
            } else {
                w.Put(4, c);
                --n;
            }
        }
    }
    w.Put(8, 0);
    w.Align();
}

void String8(BitWriter& w, const uint8_t* line) {
    for (int x = 0; x < kWidth;) {
        const uint8_t c = line[x];
        int n = 1;
        while (x + n < kWidth && line[x + n] == c && n < 127)
            ++n;
        x += n;
        if (c != 0 && n < 3) {
            for (int i = 0; i < n; ++i)
                w.Put(8, c);
        } else if (c == 0) {
            w.Put(8, 0), w.Put(1, 0), w.Put(7, static_cast<uint32_t>(n));
        } else {
            w.Put(8, 0), w.Put(1, 1), w.Put(7, static_cast<uint32_t>(n)), w.Put(8, c);
        }
    }
    w.Put(16, 0);
}

std::vector<uint8_t> Field(const std::vector<uint8_t>& codes, int first, int depth) {
    BitWriter w;
    for (int y = first; y < kHeight; y += 2) {
        w.Put(8, depth == 4 ? 0x11 : 0x12);
        const uint8_t* line = &codes[static_cast<size_t>(y) * kWidth];
        if (depth == 4)
            String4(w, line);
        else
            String8(w, line);
        w.Put(8, 0xF0);
    }
    return w.bytes;
}

void Segment(std::vector<uint8_t>& out, uint8_t type, const std::vector<uint8_t>& data) {
    out.insert(out.end(), {0x0F, type, 0x00, 0x01, static_cast<uint8_t>(data.size() >> 8),
                           static_cast<uint8_t>(data.size())});
    out.insert(out.end(), data.begin(), data.end());
}

// The PES data field of the display set at the depth (4 or 8).
std::vector<uint8_t> DisplaySet(int depth) {
    const int colours = depth == 4 ? 16 : 200;
    const std::vector<uint8_t> codes = Picture(colours);
    std::vector<uint8_t> out = {0x20, 0x00};
    Segment(out, 0x14, {0x00, 0x07, 0x7F, 0x04, 0x37});
    Segment(out, 0x10, {0x0A, 0x08, 0x00, 0xFF, kX >> 8, kX & 0xFF, kY >> 8, kY & 0xFF});
    const uint8_t level = depth == 4 ? 2 : 3;
    // The region is a little wider than the object: libavcodec refuses
    // lines that fill their region.
    constexpr int regionWidth = kWidth + 8;
    Segment(out, 0x11,
            {0x00, 0x00, regionWidth >> 8, regionWidth & 0xFF, 0x00, kHeight,
             static_cast<uint8_t>(level << 5 | level << 2), 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
             0x00});
    std::vector<uint8_t> clut = {0x00, 0x00};
    for (int i = 1; i < colours; ++i)
        clut.insert(clut.end(),
                    {static_cast<uint8_t>(i), static_cast<uint8_t>(depth == 4 ? 0x41 : 0x21),
                     static_cast<uint8_t>(40 + i * 190 / colours), static_cast<uint8_t>(100 + i % 56),
                     static_cast<uint8_t>(160 - i % 64), static_cast<uint8_t>(i % 3 == 0 ? 96 : 0)});
    Segment(out, 0x12, clut);
    const std::vector<uint8_t> top = Field(codes, 0, depth), bottom = Field(codes, 1, depth);
    std::vector<uint8_t> object = {0x00,
                                   0x00,
                                   0x00,
                                   static_cast<uint8_t>(top.size() >> 8),
                                   static_cast<uint8_t>(top.size()),
                                   static_cast<uint8_t>(bottom.size() >> 8),
                                   static_cast<uint8_t>(bottom.size())};
    object.insert(object.end(), top.begin(), top.end());
    object.insert(object.end(), bottom.begin(), bottom.end());
    Segment(out, 0x13, object);
    Segment(out, 0x80, {});
    out.push_back(0xFF);
    return out;
}

RObject<CMpeg2DvbSubtitleDisplaySet> ReadSet(const std::vector<uint8_t>& field) {
    RObject<CByteArray> bytes(new CByteArray(field.data(), static_cast<int>(field.size())));
    RObject<CMpeg2DvbSubtitleDisplaySet> set(new CMpeg2DvbSubtitleDisplaySet());
    if (set->Read(bytes) < 0) std::abort();
    return set;
}

RObject<CDvbSubtitleGraphicsCanvas> NewCanvas() {
    RObject<CDvbSubtitleProperties> properties(new CDvbSubtitleProperties(1, 1));
    return RObject<CDvbSubtitleGraphicsCanvas>(new CDvbSubtitleGraphicsCanvas(1920, 1080, properties));
}

struct AvDecoder {
    AVCodecContext* context = nullptr;
    AvDecoder() {
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVB_SUBTITLE);
        context = avcodec_alloc_context3(codec);
        if (codec == nullptr || context == nullptr || avcodec_open2(context, codec, nullptr) < 0)
            std::abort();
    }
    ~AvDecoder() { avcodec_free_context(&context); }
    // Decodes the field's segments (libavcodec takes them without the
    // data identifier and stream id); false when no subtitle came out.
    bool Decode(std::vector<uint8_t>& field, AVSubtitle& subtitle) {
        AVPacket* packet = av_packet_alloc();
        packet->data = field.data() + 2;
        packet->size = static_cast<int>(field.size()) - 2;
        packet->pts = 0;
        int got = 0;
        const int used = avcodec_decode_subtitle2(context, &subtitle, &got, packet);
        av_packet_free(&packet);
        return used >= 0 && got != 0;
    }
};

// Our page's pixels against libavcodec's; an empty text when they agree.
std::string Compare(std::vector<uint8_t>& field) {
    RObject<CDvbSubtitleGraphicsCanvas> canvas(NewCanvas());
    if (canvas->AddDisplaySet(ReadSet(field)) < 0) return "our page refused the display set";
    if (canvas->GetRegionCount() != 1) return "our page has no region";
    RObject<CSubtitleGraphicsRegion> region(canvas->GetRegion(0));
    if (region->GetBitmapCount() != 1) return "our region has no bitmap";
    RObject<CSubtitleGraphicsBitmap> bitmap(region->GetBitmap(0));
    uint32_t format = 0;
    int width = 0, stride = 0, height = 0;
    CByteArray* bytes = nullptr;
    bitmap->GetBitmap(format, width, stride, height, bytes);
    RObject<CByteArray> held(bytes);
    double x = 0, y = 0, w = 0, h = 0;
    bitmap->GetRectangle(x, y, w, h);

    AvDecoder decoder;
    AVSubtitle subtitle{};
    if (!decoder.Decode(field, subtitle)) return "libavcodec gave no subtitle";
    std::string error;
    if (subtitle.num_rects != 1)
        error = "libavcodec gave " + std::to_string(subtitle.num_rects) + " pictures";
    else {
        const AVSubtitleRect* rect = subtitle.rects[0];
        // libavcodec's picture is the whole region; the object sits at its corner.
        if (rect->w < width || rect->h != height || rect->x != static_cast<int>(x) ||
            rect->y != static_cast<int>(y))
            error = "geometry differs";
        const uint32_t* ours = reinterpret_cast<const uint32_t*>(bytes->GetData());
        const uint32_t* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
        for (int row = 0; row < height && error.empty(); ++row)
            for (int col = 0; col < width && error.empty(); ++col) {
                const uint32_t a = ours[row * width + col],
                               b = palette[rect->data[0][row * rect->linesize[0] + col]];
                for (int shift = 0; shift < 32; shift += 8)
                    if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                 static_cast<int>((b >> shift) & 0xFF)) > 3)
                        error = "pixel " + std::to_string(col) + "," + std::to_string(row) + " differs";
            }
    }
    avsubtitle_free(&subtitle);
    return error;
}

void BM_OurPage(benchmark::State& state) {
    std::vector<uint8_t> field = DisplaySet(static_cast<int>(state.range(0)));
    const std::string check = Compare(field);
    if (!check.empty()) {
        state.SkipWithError(check.c_str());
        return;
    }
    RObject<CDvbSubtitleGraphicsCanvas> canvas(NewCanvas());
    RObject<CByteArray> bytes(new CByteArray(field.data(), static_cast<int>(field.size())));
    for (auto _ : state) {
        RObject<CMpeg2DvbSubtitleDisplaySet> set(new CMpeg2DvbSubtitleDisplaySet());
        if (set->Read(bytes) < 0 || canvas->AddDisplaySet(set) < 0) {
            state.SkipWithError("display set refused");
            return;
        }
        benchmark::DoNotOptimize(canvas->GetRegionCount());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_Libavcodec(benchmark::State& state) {
    std::vector<uint8_t> field = DisplaySet(static_cast<int>(state.range(0)));
    AvDecoder decoder;
    for (auto _ : state) {
        AVSubtitle subtitle{};
        if (!decoder.Decode(field, subtitle)) {
            state.SkipWithError("no subtitle");
            return;
        }
        benchmark::DoNotOptimize(subtitle.rects);
        avsubtitle_free(&subtitle);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

} // namespace

BENCHMARK(BM_OurPage)->Arg(4)->Arg(8);
BENCHMARK(BM_Libavcodec)->Arg(4)->Arg(8);
