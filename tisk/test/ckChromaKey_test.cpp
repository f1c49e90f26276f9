// The chroma-key kernels: the key table against worked values, spill
// suppression for both kinds of key, encoding detection, the automatic
// set-up and the per-pixel kernel on 4:2:2, 4:1:1 and ARGB rows, and the
// debug dumps read back by ffmpeg.
#include "ckChromaKey.h"
#include "ckParameters.h"
#include "ckUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

uint32_t uyvy(int u, int y0, int v, int y1) {
    return uint32_t(u) | uint32_t(y0) << 8 | uint32_t(v) << 16 | uint32_t(y1) << 24;
}

struct Keyer {
    ckParameters params;
    std::unique_ptr<ckLookup> lookup = std::make_unique<ckLookup>();
    Keyer() {
        ckChromaKey::Param_Defaults(params);
        EXPECT_TRUE(ckChromaKey::Lookup_Fill(params, *lookup));
    }
    uint32_t At(int cb, int cr) const { return lookup->table[cb * 256 + cr]; }
    std::vector<uint32_t> Row(const std::vector<uint32_t>& words, int width) {
        std::vector<uint32_t> out(size_t(width), 0xDEADBEEF);
        std::unique_ptr<ckChromaKey_Abstract> kernel(ckChromaKey_cpu::Factory());
        kernel->Process(params, *lookup, width, 1, words.data(), int64_t(words.size() * 4), out.data(), width * 4);
        return out;
    }
};

TEST(ckChromaKey, DefaultsAndTheKeyTableMatchWorkedValues) {
    Keyer k;
    EXPECT_NEAR(k.params.keyCb, 98.90, 0.01);
    EXPECT_NEAR(k.params.keyCr, 91.22, 0.01);
    EXPECT_EQ(k.params.sourceEncoding, kCkEncoding422);
    EXPECT_EQ(k.params.lumaClipHi, 225);
    EXPECT_TRUE(k.lookup->filled);
    struct Case {
        int cb, cr, alpha, correctedCb, correctedCr; // -1: not checked
    } cases[] = {{98, 91, 0, 124, 117},   {110, 103, 30, 127, 120}, {114, 107, 75, -1, -1},
                 {126, 119, 203, 128, 121}, {128, 128, 255, 128, 128}, {100, 140, 255, 103, 143}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cb) + "," + std::to_string(c.cr));
        const uint32_t e = k.At(c.cb, c.cr);
        EXPECT_EQ(int(e >> 24), c.alpha);
        if (c.correctedCb >= 0) {
            EXPECT_EQ(int((e >> 16) & 0xFF), c.correctedCb);
            EXPECT_EQ(int((e >> 8) & 0xFF), c.correctedCr);
        }
        EXPECT_EQ(e & 0xFF, 0u);
    }
}

TEST(ckChromaKey, ABlueishKeyLowersOnlyCbAboveNeutralAndNeverBelowIt) {
    ckParameters p;
    ckChromaKey::Param_Defaults(p);
    float y, cb, cr;
    ckUtils::YCbCr_from_RGB(y, cb, cr, 40, 60, 220); // a blue key: Cb above 128
    p.keyCb = cb;
    p.keyCr = cr;
    auto lookup = std::make_unique<ckLookup>();
    ASSERT_TRUE(ckChromaKey::Lookup_Fill(p, *lookup));
    int lowered = 0;
    for (int u = 0; u < 256; ++u)
        for (int v = 0; v < 256; ++v) {
            const uint32_t e = lookup->table[u * 256 + v];
            const int newCb = int((e >> 16) & 0xFF), newCr = int((e >> 8) & 0xFF);
            EXPECT_EQ(newCr, v);
            if (u <= 128) {
                EXPECT_EQ(newCb, u);
            } else {
                EXPECT_GE(newCb, 128);
                EXPECT_LE(newCb, u);
                if (newCb < u) ++lowered;
            }
        }
    EXPECT_GT(lowered, 0) << "entries beside the keyed region are pulled towards neutral";
    // Its own colour is keyed out, neutral grey is kept.
    EXPECT_EQ(lookup->table[int(cb) * 256 + int(cr)] >> 24, 0u);
    EXPECT_EQ(lookup->table[128 * 256 + 128] >> 24, 255u);
}

TEST(ckChromaKey, ANeutralKeyFailsTheFillAndLeavesTheTable) {
    ckParameters p;
    ckChromaKey::Param_Defaults(p);
    auto lookup = std::make_unique<ckLookup>();
    lookup->table[5] = 0x12345678;
    p.keyCb = p.keyCr = 128.0f;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ckChromaKey::Lookup_Fill(p, *lookup));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "bad distance?\n");
    EXPECT_EQ(lookup->table[5], 0x12345678u);
}

// A 4:2:2 picture of width 32 and height 40 whose chroma changes every four pixels.
std::vector<uint32_t> Picture411(int width, int height) {
    std::vector<uint32_t> words(size_t(width / 2) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int w = 0; w < width / 2; ++w) words[size_t(y) * size_t(width / 2) + size_t(w)] = uyvy(90 + w / 2, 100, 80 + w / 2, 110);
    return words;
}

TEST(ckChromaKey, EncodingDetectionLooksAtTheMiddleRows) {
    const int width = 32, height = 40;
    std::vector<uint32_t> words = Picture411(width, height);
    EXPECT_EQ(ckChromaKey::DetectEncoding(kCkEncoding422, width, height, words.data(), width * 2), kCkEncoding411);
    EXPECT_EQ(ckChromaKey::DetectEncoding(kCkEncodingARGB, width, height, words.data(), width * 2), kCkEncodingARGB);
    // One differing group in the middle rows makes it 4:2:2; outside them it does not matter.
    std::vector<uint32_t> outside = words;
    outside[size_t(2) * size_t(width / 2) + 1] = uyvy(1, 100, 2, 110);
    EXPECT_EQ(ckChromaKey::DetectEncoding(kCkEncoding422, width, height, outside.data(), width * 2), kCkEncoding411);
    words[size_t(height / 2) * size_t(width / 2) + 5] = uyvy(200, 100, 2, 110);
    EXPECT_EQ(ckChromaKey::DetectEncoding(kCkEncoding422, width, height, words.data(), width * 2), kCkEncoding422);
}

TEST(ckChromaKey, AutomaticSetUpTakesTheKeyFromTheTopLeftBlock) {
    const int width = 32, height = 40;
    std::vector<uint32_t> words(size_t(width / 2) * size_t(height), uyvy(98, 150, 91, 150));
    // The 5x5 block at (8, 8)-(12, 12) holds words 4 to 6 of rows 8 to 12.
    for (int y = 8; y <= 12; ++y)
        for (int w = 4; w <= 6; ++w) words[size_t(y) * 16 + size_t(w)] = uyvy(60, 150, 70, 150);
    ckParameters p;
    ckChromaKey::Param_Defaults(p);
    p.acceptAngle = 45;
    ckChromaKey::Param_AutoConfigure(p, width, height, words.data(), width * 2, kCkEncoding422);
    EXPECT_EQ(p.keyCb, 60.0f);
    EXPECT_EQ(p.keyCr, 70.0f);
    EXPECT_EQ(p.acceptAngle, 60.0f);
    EXPECT_EQ(p.sourceEncoding, kCkEncoding422);

    // Too small a picture, a user's colour, or a rectangle outside the picture change nothing.
    ckParameters small;
    ckChromaKey::Param_Defaults(small);
    const ckParameters before = small;
    ckChromaKey::Param_AutoConfigure(small, 23, height, words.data(), width * 2, kCkEncoding422);
    ckChromaKey::Param_AutoConfigure(small, width, 11, words.data(), width * 2, kCkEncoding422);
    EXPECT_EQ(small.keyCb, before.keyCb);
    EXPECT_EQ(small.keyCr, before.keyCr);
    ckParameters user;
    ckChromaKey::Param_Defaults(user);
    user.autoKeyColor = false;
    ckChromaKey::Param_AutoConfigure(user, width, height, words.data(), width * 2, kCkEncoding422);
    EXPECT_EQ(user.keyCb, before.keyCb);
    int cb = 7, cr = 9;
    ckChromaKey::FindColorForRect(cb, cr, 40, 8, 50, 12, width, height, words.data(), width * 2, kCkEncoding422);
    EXPECT_EQ(cb, 7);
    EXPECT_EQ(cr, 9);
    ckChromaKey::FindColorForRect(cb, cr, 2, 50, 5, 60, width, height, words.data(), width * 2, kCkEncoding422);
    EXPECT_EQ(cb, 7);
}

TEST(ckChromaKey, TheKernelKeysGreyAndKeyColouredRows) {
    Keyer k;
    const uint32_t grey = uyvy(0x80, 0x80, 0x80, 0x80), key = uyvy(0x62, 0x98, 0x5B, 0x98);
    for (uint32_t pixel : k.Row({grey, grey, grey, grey}, 8)) EXPECT_EQ(pixel, 0xFF828282u);
    for (uint32_t pixel : k.Row({key, key, key, key}, 8)) EXPECT_EQ(pixel, 0u);
    // Brighter than the luminance clip: opaque whatever its chroma.
    const uint32_t bright = uyvy(0x62, 230, 0x5B, 230);
    for (uint32_t pixel : k.Row({bright, bright}, 4)) EXPECT_EQ(pixel >> 24, 255u);
    // The kernel writes exactly width pixels for an even width.
    std::vector<uint32_t> out = k.Row({grey, grey, grey}, 6);
    EXPECT_EQ(out.size(), 6u);
}

TEST(ckChromaKey, EdgeBlendTakesTheColourFromTheOpaqueSide) {
    Keyer k;
    const uint32_t key = uyvy(98, 152, 91, 152), grey = uyvy(128, 152, 128, 152);
    // The second pixel of the key word sits between key and grey: alpha 75.
    std::vector<uint32_t> blended = k.Row({key, grey}, 4);
    EXPECT_EQ(blended[0], 0u);
    EXPECT_EQ(blended[1], 0x4B2E2E2Eu) << std::hex << blended[1];
    k.params.edgeBlend = false;
    std::vector<uint32_t> plain = k.Row({key, grey}, 4);
    EXPECT_EQ(plain[1], 0x4B2B2F2Du) << std::hex << plain[1];
    EXPECT_EQ(plain[2], 0xFF9E9E9Eu);
}

TEST(ckChromaKey, ArgbAnd411SourcesKeyTheirOwnColours) {
    Keyer k;
    k.params.sourceEncoding = kCkEncodingARGB;
    // RGB (100, 200, 100) is the default key colour.
    std::vector<uint32_t> out = k.Row({0xFF64C864u, 0xFF64C864u, 0xFFFF0000u, 0xFFFF0000u}, 4);
    EXPECT_EQ(out[0] >> 24, 0u);
    EXPECT_EQ(out[3] >> 24, 255u);
    EXPECT_GT(int((out[3] >> 16) & 0xFF), 200) << "red stays red";
    EXPECT_LT(int(out[3] & 0xFF), 60);

    k.params.sourceEncoding = kCkEncoding411;
    const uint32_t key = uyvy(0x62, 0x98, 0x5B, 0x98);
    for (uint32_t pixel : k.Row({key, key, key, key}, 8)) EXPECT_EQ(pixel, 0u);
    const uint32_t grey = uyvy(0x80, 0x80, 0x80, 0x80);
    for (uint32_t pixel : k.Row({grey, grey, grey, grey}, 8)) EXPECT_EQ(pixel, 0xFF828282u);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ckUtils, DebugDumpsAreReadByFfmpeg) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ckdump_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<uint32_t> argb = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u, 0xFFD0E0F0u, 0xFF000000u};
    ckUtils_Image image;
    image.Set(ckFourCC('a', 'r', 'g', 'b'), 3, 2, argb.data(), 12);
    const std::string ppm = (dir / "a.ppm").string();
    ASSERT_TRUE(ckUtils::ARGB_Write_PPM(image, ppm.c_str()));
    const std::string raw = (dir / "a.rgb").string();
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + ppm + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'").c_str()), 0);
    const std::string rgb = ReadAll(raw);
    ASSERT_EQ(rgb.size(), 18u);
    EXPECT_EQ(rgb.substr(0, 6), std::string("\x10\x20\x30\x40\x50\x60", 6));
    EXPECT_EQ(rgb.substr(15, 3), std::string("\0\0\0", 3));

    std::vector<uint32_t> words(size_t(4) * 3, uyvy(0x10, 0x20, 0x30, 0x40));
    words[4] = uyvy(1, 2, 3, 4); // row 1, word 0
    image.Set(ckFourCC('u', 'y', 'v', 'y'), 8, 3, words.data(), 16);
    const std::string yuv = (dir / "a.yuv").string();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(ckUtils::UYVY_Write_YUV(image, yuv.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "img.fData_bpr: 16\n");
    const std::string frame = ReadAll(yuv);
    ASSERT_EQ(frame.size(), size_t(486) * 1440);
    // Even lines first: line 1 is the first odd line, stored after the 243 even ones.
    EXPECT_EQ(frame.substr(size_t(243) * 1440, 4), std::string("\x01\x02\x03\x04", 4));
    EXPECT_EQ(frame.substr(16, 4), std::string("\x80\xEB\x80\xEB", 4)) << "white beyond the picture";
    const std::string probe = (dir / "probe.txt").string();
    ASSERT_EQ(std::system(("ffprobe -v error -f rawvideo -pixel_format uyvy422 -video_size 720x486 -show_entries "
                           "stream=width,height -of csv=p=0 '" + yuv + "' > '" + probe + "'").c_str()),
              0);
    EXPECT_EQ(ReadAll(probe), "720,486\n");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(ckUtils::ARGB_Write_PPM(image, ppm.c_str()));
    EXPECT_FALSE(ckUtils::UYVY_Write_YUV(image, (dir / "missing" / "x.yuv").string().c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ARGB_Write_PPM -  wrong color space\nimg.fData_bpr: 16\nCannot open output file\n");
    fs::remove_all(dir);
}

} // namespace

namespace {

// Pictures keyed by the CPU kernel, pinned by a hash of every output byte.
// Each holds a key-coloured band, a smooth camera-like band with noise and a
// band of pure noise, in rows padded past their width.
struct PinnedPicture {
    int encoding;
    bool edgeBlend;
    int width;
    float keyCb, keyCr; // 0: the defaults
    uint64_t hash;
};

std::vector<uint32_t> BandedPicture(int encoding, int width, int height, int64_t rowWords, uint32_t seed) {
    const bool argb = encoding == kCkEncodingARGB;
    const int perRow = argb ? width : width / 2;
    std::vector<uint32_t> words(size_t(rowWords) * size_t(height), 0x5A5A5A5Au);
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < perRow; ++x) {
            const uint32_t noise = next() >> 8 & 0x07070707u;
            uint32_t w;
            if (x < perRow / 3)
                w = argb ? 0xFF64C864u : uyvy(0x62, 0x98, 0x5B, 0x98);
            else if (x < 2 * perRow / 3)
                w = argb ? 0xFF000000u | uint32_t(x * 255 / perRow) << 16 | uint32_t(y * 255 / height) << 8 |
                               0x60u
                         : uyvy(0x60 + x * 64 / perRow, 0x80 + y * 96 / height, 0x90 - y * 48 / height,
                                0x80 + x * 96 / perRow);
            else
                w = next();
            words[size_t(y) * size_t(rowWords) + size_t(x)] = w ^ noise;
        }
    return words;
}

uint64_t KeyedBytesHash(const std::vector<uint32_t>& words) {
    uint64_t h = 14695981039346656037ull;
    for (uint32_t w : words)
        for (int b = 0; b < 4; ++b) {
            h ^= (w >> (8 * b)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

std::vector<uint32_t> KeyPicture(ckChromaKey_Abstract& kernel, const PinnedPicture& pin, int height) {
    ckParameters params;
    ckChromaKey::Param_Defaults(params);
    params.sourceEncoding = pin.encoding;
    params.edgeBlend = pin.edgeBlend;
    if (pin.keyCb != 0.0f) {
        params.keyCb = pin.keyCb;
        params.keyCr = pin.keyCr;
    }
    auto lookup = std::make_unique<ckLookup>();
    EXPECT_TRUE(ckChromaKey::Lookup_Fill(params, *lookup));
    const int64_t rowWords = (pin.encoding == kCkEncodingARGB ? pin.width : pin.width / 2) + 3;
    const std::vector<uint32_t> in =
        BandedPicture(pin.encoding, pin.width, height, rowWords, uint32_t(pin.width));
    const int64_t outWords = pin.width + 5;
    std::vector<uint32_t> out(size_t(outWords) * size_t(height), 0xDEADBEEFu);
    kernel.Process(params, *lookup, pin.width, height, in.data(), rowWords * 4, out.data(), outWords * 4);
    return out;
}

const PinnedPicture kPinned[] = {
    {kCkEncoding422, true, 192, 0, 0, 0x3da53a17c58de16full},
    {kCkEncoding422, false, 192, 0, 0, 0xcf76501c896e69b9ull},
    {kCkEncoding422, true, 95, 0, 0, 0x9f612b641f0550a4ull},
    {kCkEncoding422, true, 130, 150, 100, 0x9f83017bf5feb9d0ull},
    {kCkEncoding411, true, 192, 0, 0, 0x33f5346cca72091full},
    {kCkEncoding411, false, 94, 0, 0, 0xb1ad33c0c2bbcf13ull},
    {kCkEncodingARGB, true, 96, 0, 0, 0x713900f502bed770ull},
    {kCkEncodingARGB, false, 97, 0, 0, 0xd7d65d8c75f2eeb6ull},
};

} // namespace

TEST(ckChromaKey, KeyedPicturesKeepTheirBytes) {
    std::unique_ptr<ckChromaKey_Abstract> kernel(ckChromaKey_cpu::Factory());
    for (const PinnedPicture& pin : kPinned) {
        const uint64_t h = KeyedBytesHash(KeyPicture(*kernel, pin, 24));
        EXPECT_EQ(h, pin.hash) << "encoding " << std::hex << pin.encoding << std::dec << " blend "
                               << pin.edgeBlend << " width " << pin.width;
    }
}

// The factory's keyer (eight words at a time where the processor allows) and
// its one-word-at-a-time path against the scalar keyer over any table: random
// entries reach every alpha and colour, and words drawn from a few chroma
// values give the runs of equal alpha where the edge rules change course.
TEST(ckChromaKey, TheFastKeyerGivesTheScalarKeyersBytes) {
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state ^ (state >> 15);
    };
    auto lookup = std::make_unique<ckLookup>();
    const int widths[] = {2, 3, 4, 17, 36, 64, 255};
    const int encodings[] = {kCkEncoding422, kCkEncoding411, kCkEncodingARGB};
    std::unique_ptr<ckChromaKey_Abstract> fast(ckChromaKey_cpu::Factory());
    ckChromaKey_fast oneWord(false);
    ckChromaKey_scalar scalar;
    for (int round = 0; round < 12; ++round) {
        // Alphas from a few values (clear, opaque, and between) or anything.
        const uint32_t alphas[] = {0, 255, 1, 128, 254, next() >> 24};
        for (uint32_t& entry : lookup->table)
            entry = round % 3 == 0 ? next() : (alphas[next() % 6] << 24 | (next() & 0xFFFFFF));
        uint32_t palette[5];
        for (uint32_t& c : palette)
            c = next() & 0x00FF00FFu;
        for (int encoding : encodings)
            for (int width : widths)
                for (bool blend : {true, false}) {
                    ckParameters params;
                    ckChromaKey::Param_Defaults(params);
                    params.sourceEncoding = encoding;
                    params.edgeBlend = blend;
                    params.lumaClipHi = round % 2 ? 225 : int(next() % 256);
                    const int height = 3;
                    const int64_t rowWords = width + 2;
                    std::vector<uint32_t> in(size_t(rowWords) * height);
                    for (uint32_t& w : in)
                        w = round % 4 == 1 ? next() : (palette[next() % 5] | (next() & 0xFF00FF00u));
                    const int64_t outWords = width + 3;
                    std::vector<uint32_t> a(size_t(outWords) * height, 0xDEADBEEFu), b = a, c = a;
                    fast->Process(params, *lookup, width, height, in.data(), rowWords * 4, a.data(),
                                  outWords * 4);
                    oneWord.Process(params, *lookup, width, height, in.data(), rowWords * 4, c.data(),
                                    outWords * 4);
                    scalar.Process(params, *lookup, width, height, in.data(), rowWords * 4, b.data(),
                                   outWords * 4);
                    ASSERT_EQ(a, b) << "round " << round << " encoding " << std::hex << encoding << std::dec
                                    << " width " << width << " blend " << blend;
                    ASSERT_EQ(c, b) << "one word at a time: round " << round << " encoding " << std::hex
                                    << encoding << std::dec << " width " << width << " blend " << blend;
                }
    }
}
