#include "AudioTestSupport.h"
#include "CByteArray.h"
#include "ComponentCatalogue.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoDecompressors/CDvDecompressor.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Code(const char* text) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

RObject<CVideoProperties> DvProperties(const char* format, int width, int height, Rational<int> rate) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(Code(format));
    properties->SetWidth(width);
    properties->SetHeight(height);
    properties->SetFrameRate(rate);
    properties->SetPixelAspectRatio(Rational<int>(1, 1));
    return properties;
}

RObject<CVideoSample> Packet(const uint8_t* bytes, size_t size) {
    RObject<CVideoSample> sample(new CVideoSample(0, 0, 0));
    RObject<CByteArray> array(new CByteArray(int(size)));
    if (size > 0) std::memcpy(array->GetData(), bytes, size);
    RObject<CBufferDataReference> reference(new CBufferDataReference(array.ObjectPointer()));
    sample->SetDataReference(reference.ObjectPointer());
    return sample;
}

struct Stream {
    std::vector<Bytes> frames;
    Bytes peer; // ffmpeg's planar pictures, frame after frame
};

// A few frames of a moving test picture coded by ffmpeg, and ffmpeg's own decoding of them.
// Field pictures merged from successive frames make ffmpeg code field (2-4-8) blocks.
Stream MakeStream(const audiotest::TempDir& dir, const std::string& source, const std::string& pixelFormat,
                  int frameBytes, int frames) {
    Stream stream;
    audiotest::Run("ffmpeg -v error -y -f lavfi -i " + source + " -frames:v " + std::to_string(frames) +
                   " -pix_fmt " + pixelFormat + " -flags +ildct -c:v dvvideo -f rawvideo " +
                   dir / "stream.dv");
    const Bytes all = audiotest::ReadFile(dir / "stream.dv");
    if (all.size() != size_t(frameBytes) * size_t(frames)) return stream;
    for (int i = 0; i < frames; ++i)
        stream.frames.emplace_back(all.begin() + long(frameBytes) * i,
                                   all.begin() + long(frameBytes) * (i + 1));
    audiotest::Run("ffmpeg -v error -y -f dv -i " + dir / "stream.dv" + " -f rawvideo -pix_fmt " +
                   pixelFormat + " " + dir / "peer.raw");
    stream.peer = audiotest::ReadFile(dir / "peer.raw");
    return stream;
}

template <typename Decoder> int DecodeOne(Decoder& decoder, const Bytes& frame, Bytes& picture) {
    picture.clear();
    RObject<CVideoSample> input = Packet(frame.data(), frame.size());
    const int status = decoder.WriteSample(input.ObjectPointer());
    if (status < 0) return status;
    CVideoSample* out = nullptr;
    const int read = decoder.ReadSample(out);
    if (read < 0) return read;
    if (out == nullptr) return 1;
    RObject<CVideoSample> hold(out);
    RObject<CLockedDataReference> locked(out->GetLockedDataReference());
    picture.assign(locked->GetData(), locked->GetData() + locked->GetLength());
    return 0;
}

struct Difference {
    int worst = 0;
    double mean = 0;
};

Difference Compare(const uint8_t* ours, const uint8_t* theirs, size_t count) {
    Difference d;
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const int e = std::abs(int(ours[i]) - int(theirs[i]));
        d.worst = std::max(d.worst, e);
        sum += e;
    }
    d.mean = count ? sum / double(count) : 0;
    return d;
}

// The systems and layouts of the decoders, each coded by ffmpeg from a lavfi test source.
struct Case {
    const char* name;
    const char* source; // lavfi graph
    const char* rate;
    const char* pixelFormat;
    int width, height, frameBytes;
    const char* format;
    const char* output;
    int chromaShiftX, chromaShiftY;
    bool hd;
};
#define PICTURE(size, rate) "testsrc2=size=" size ":rate=" rate
#define FIELDS(size, rate) "testsrc2=size=" size ":rate=" rate ",tinterlace=mode=merge"
const Case cases[] = {
    {"525 DV 4:1:1", PICTURE("720x480", "30000/1001"), "30000/1001", "yuv411p", 720, 480, 120000, "dvc ",
     "I411", 2, 0, false},
    {"525 DV 4:1:1 field blocks", FIELDS("720x240", "60000/1001"), "30000/1001", "yuv411p", 720, 480, 120000,
     "dvc ", "I411", 2, 0, false},
    {"625 DV 4:2:0", PICTURE("720x576", "25"), "25", "yuv420p", 720, 576, 144000, "dvcp", "I420", 1, 1,
     false},
    {"625 DV 4:2:0 field blocks", FIELDS("720x288", "50"), "25", "yuv420p", 720, 576, 144000, "dvcp", "I420",
     1, 1, false},
    {"625 DVCPRO 25", PICTURE("720x576", "25"), "25", "yuv411p", 720, 576, 144000, "dvpp", "I411", 2, 0,
     false},
    {"525 DVCPRO 50", PICTURE("720x480", "30000/1001"), "30000/1001", "yuv422p", 720, 480, 240000, "dv5n",
     "I422", 1, 0, false},
    {"625 DVCPRO 50 field blocks", FIELDS("720x288", "50"), "25", "yuv422p", 720, 576, 288000, "dv5p", "I422",
     1, 0, false},
    {"1080 lines 60 Hz", PICTURE("1280x1080", "30000/1001"), "30000/1001", "yuv422p", 1280, 1080, 480000,
     "dvh1", "I422", 1, 0, true},
    {"1080 lines 60 Hz field macroblocks", FIELDS("1280x540", "60000/1001"), "30000/1001", "yuv422p", 1280,
     1080, 480000, "dvh1", "I422", 1, 0, true},
    {"1080 lines 50 Hz", PICTURE("1440x1080", "25"), "25", "yuv422p", 1440, 1080, 576000, "dvh1", "I422", 1,
     0, true},
    {"1080 lines 50 Hz field macroblocks", FIELDS("1440x540", "50"), "25", "yuv422p", 1440, 1080, 576000,
     "dvh1", "I422", 1, 0, true},
    {"720 lines 60 Hz", PICTURE("960x720", "60000/1001"), "60000/1001", "yuv422p", 960, 720, 240000, "dvh1",
     "I422", 1, 0, true},
    {"720 lines 50 Hz", PICTURE("960x720", "50"), "50", "yuv422p", 960, 720, 288000, "dvh1", "I422", 1, 0,
     true},
};
#undef PICTURE
#undef FIELDS

TEST(DvDecompressors, DecodeWhatFfmpegDecodes) {
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        audiotest::TempDir dir;
        const int frames = 2;
        const Stream stream = MakeStream(dir, k.source, k.pixelFormat, k.frameBytes, frames);
        ASSERT_EQ(stream.frames.size(), size_t(frames));
        const size_t lumaBytes = size_t(k.width) * k.height;
        const size_t chromaBytes = size_t(k.width >> k.chromaShiftX) * size_t(k.height >> k.chromaShiftY);
        const size_t pictureBytes = lumaBytes + 2 * chromaBytes;
        ASSERT_EQ(stream.peer.size(), pictureBytes * frames);

        int rateNumerator = 25, rateDenominator = 1;
        std::sscanf(k.rate, "%d/%d", &rateNumerator, &rateDenominator);
        RObject<CVideoProperties> properties =
            DvProperties(k.format, k.width, k.height, Rational<int>(rateNumerator, rateDenominator));
        CDvcSDDecompressor sd;
        CDvcProHDDecompressor hd;
        CVideoDecompressor& decoder = k.hd ? static_cast<CVideoDecompressor&>(hd) : sd;
        ASSERT_EQ(decoder.SetInputProperties(properties), 0);
        ASSERT_EQ(decoder.SetOutputFormat(Code(k.output)), 0);
        ASSERT_EQ(decoder.Begin(), 0);
        // The same decoder on the caller's thread alone: the threaded decoding
        // must give every byte it gives.
        CDvcSDDecompressor sdAlone;
        CDvcProHDDecompressor hdAlone;
        CVideoDecompressor& alone = k.hd ? static_cast<CVideoDecompressor&>(hdAlone) : sdAlone;
        ASSERT_EQ(alone.SetProperty(CodeBookProperty::FilterThreads, int32_t(1)), 0);
        ASSERT_EQ(alone.SetInputProperties(properties), 0);
        ASSERT_EQ(alone.SetOutputFormat(Code(k.output)), 0);
        ASSERT_EQ(alone.Begin(), 0);
        for (int f = 0; f < frames; ++f) {
            Bytes picture, single;
            ASSERT_EQ(DecodeOne(decoder, stream.frames[size_t(f)], picture), 0) << "frame " << f;
            ASSERT_EQ(DecodeOne(alone, stream.frames[size_t(f)], single), 0) << "frame " << f;
            ASSERT_GE(picture.size(), pictureBytes);
            EXPECT_TRUE(picture == single) << "frame " << f << " differs between 4 threads and 1";
            const uint8_t* peer = stream.peer.data() + pictureBytes * size_t(f);
            const Difference luma = Compare(picture.data(), peer, lumaBytes);
            const Difference cb = Compare(picture.data() + lumaBytes, peer + lumaBytes, chromaBytes);
            const Difference cr = Compare(picture.data() + lumaBytes + chromaBytes,
                                          peer + lumaBytes + chromaBytes, chromaBytes);
            // Both decoders round their inverse transforms their own way: a step of one, rarely.
            for (const Difference* d : {&luma, &cb, &cr}) {
                EXPECT_LE(d->worst, 1) << "frame " << f << " mean " << d->mean;
                EXPECT_LT(d->mean, 0.05) << "frame " << f;
            }
        }
    }
}

uint64_t Fnv1a(const uint8_t* bytes, size_t count) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// A copy of the frame with one byte in 61 of its video DIF blocks changed, the
// headers kept: blocks that run into bad codes and spare bits that carry them.
Bytes Damaged(const Bytes& frame) {
    Bytes damaged = frame;
    uint32_t state = 12345;
    for (size_t i = 560; i < damaged.size(); i += 61) {
        state = state * 1103515245u + 12345u;
        if (i % 80 >= 4) damaged[i] = uint8_t(state >> 16);
    }
    return damaged;
}

// The decoders' pictures, byte for byte, as they were before their kernels were
// made faster: a hash of each of the two frames and of the damaged first frame,
// with the hashes of the frames ffmpeg coded, so that another encoder's frames are
// told apart from a change of the decoders.
TEST(DvDecompressors, PicturesKeepTheirBytes) {
    struct Expected {
        const char* name;
        uint64_t frames[2];
        uint64_t pictures[3];
    };
    // clang-format off
    const Expected table[] = {
        {"525 DV 4:1:1", {0xcc0548ce0b8953edull, 0x385729358adb9131ull}, {0x189d939ad1980aa0ull, 0x55b11899551ea1c9ull, 0x6cb02879d98a06acull}},
        {"525 DV 4:1:1 field blocks", {0x2b182cd0c6c9b9b0ull, 0x3472fcbc1491ed41ull}, {0xa77f8fc683e844b0ull, 0xa4ade1970fc9fb4aull, 0x4bf879875323850cull}},
        {"625 DV 4:2:0", {0x09ded4fe8f57ab40ull, 0xbac49c1c8a06dbfeull}, {0xeebb2f0a68f88432ull, 0x12d31943f73b1e98ull, 0x4b48ff10774bf09dull}},
        {"625 DV 4:2:0 field blocks", {0x46cc6c2ffe782ab4ull, 0x86b52f034a1c821eull}, {0xcb6554162fb5f7c7ull, 0x0f80dd432a5303d8ull, 0x67b233c4f230a0daull}},
        {"625 DVCPRO 25", {0x9c742494c1c37a2cull, 0xdfede2938666a0daull}, {0xad1d3ef94131f769ull, 0x61044fcfe89b30afull, 0x7133e694300d5b7cull}},
        {"525 DVCPRO 50", {0xb3ec251a3acf62f5ull, 0x123dba79d54b0f6dull}, {0xa123d1d1a6dbcd06ull, 0xecdab6e6e7aeb9acull, 0x7aac506b5ca2025full}},
        {"625 DVCPRO 50 field blocks", {0x064cfc79b31a2197ull, 0xd94e7bbb2960b74aull}, {0x93d2fb8bb2bbc713ull, 0x511bdf00e6c0cbc6ull, 0x316d9769642a03cfull}},
        {"1080 lines 60 Hz", {0xc6b6489599002446ull, 0x3e792b4d02a06a6bull}, {0x64cffebaf415dee0ull, 0x7cf174a2dcd4fca4ull, 0x76ff7d111d25f08bull}},
        {"1080 lines 60 Hz field macroblocks", {0x579228ce201d18d7ull, 0xed2feb4ddc2e508cull}, {0xdd42ab3d6f0ce5a9ull, 0x634d019eeb0228bcull, 0x2694242816764684ull}},
        {"1080 lines 50 Hz", {0x7485ce90bfcedc2bull, 0x24af202f41f6dd08ull}, {0xafa896f9c623c2f5ull, 0xdb295b1ca8a4362eull, 0x47ddd7b302b8cf1full}},
        {"1080 lines 50 Hz field macroblocks", {0x1309fdb67a0af66cull, 0xad09ac7b60d2d6a0ull}, {0xf6d5617d440f60deull, 0x7f74f7daa7bf3098ull, 0xaf1d3547f2f0b66aull}},
        {"720 lines 60 Hz", {0x4894e89ece046914ull, 0xfb921a209f73b1cbull}, {0xa4a6aea8fcf8cae3ull, 0xb9152830a442328full, 0x30cec20dfe1df3dbull}},
        {"720 lines 50 Hz", {0xf29656f0412c8fccull, 0x8f95b79828f66a62ull}, {0xa4a6aea8fcf8cae3ull, 0x25d6884e7fb7745eull, 0x36d4d98e825f8352ull}},
    };
    // clang-format on
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Expected* expected = nullptr;
        for (const Expected& e : table)
            if (std::strcmp(e.name, k.name) == 0) expected = &e;
        audiotest::TempDir dir;
        const Stream stream = MakeStream(dir, k.source, k.pixelFormat, k.frameBytes, 2);
        ASSERT_EQ(stream.frames.size(), 2u);
        const size_t pictureBytes = size_t(k.width) * k.height + 2 * size_t(k.width >> k.chromaShiftX) *
                                                                     size_t(k.height >> k.chromaShiftY);
        int rateNumerator = 25, rateDenominator = 1;
        std::sscanf(k.rate, "%d/%d", &rateNumerator, &rateDenominator);
        RObject<CVideoProperties> properties =
            DvProperties(k.format, k.width, k.height, Rational<int>(rateNumerator, rateDenominator));
        const Bytes inputs[3] = {stream.frames[0], stream.frames[1], Damaged(stream.frames[0])};
        const uint64_t coded[2] = {Fnv1a(inputs[0].data(), inputs[0].size()),
                                   Fnv1a(inputs[1].data(), inputs[1].size())};
        const bool known =
            expected != nullptr && coded[0] == expected->frames[0] && coded[1] == expected->frames[1];
        for (int threads : {1, 4}) {
            CDvcSDDecompressor sd;
            CDvcProHDDecompressor hd;
            CVideoDecompressor& decoder = k.hd ? static_cast<CVideoDecompressor&>(hd) : sd;
            ASSERT_EQ(decoder.SetProperty(CodeBookProperty::FilterThreads, int32_t(threads)), 0);
            ASSERT_EQ(decoder.SetInputProperties(properties), 0);
            ASSERT_EQ(decoder.SetOutputFormat(Code(k.output)), 0);
            ASSERT_EQ(decoder.Begin(), 0);
            char line[200];
            std::snprintf(line, sizeof line, "{\"%s\", {0x%016llxull, 0x%016llxull}, {", k.name,
                          (unsigned long long)coded[0], (unsigned long long)coded[1]);
            std::string made = line;
            for (int f = 0; f < 3; ++f) {
                Bytes picture;
                ASSERT_EQ(DecodeOne(decoder, inputs[f], picture), 0) << "frame " << f;
                ASSERT_GE(picture.size(), pictureBytes);
                const uint64_t hash = Fnv1a(picture.data(), pictureBytes);
                std::snprintf(line, sizeof line, "0x%016llxull%s", (unsigned long long)hash,
                              f < 2 ? ", " : "}},");
                made += line;
                if (known) {
                    EXPECT_EQ(hash, expected->pictures[f])
                        << "frame " << f << " with " << threads << " threads";
                }
            }
            if (threads == 1 && !known)
                ADD_FAILURE() << (expected == nullptr
                                      ? "no hashes for this case"
                                      : "ffmpeg coded the frames otherwise than for the table")
                              << "; today's decoders give\n"
                              << made;
        }
    }
}

TEST(DvDecompressors, HeaderBytesChooseTheLayout) {
    using V = CDvcSDDecompressor::Variant;
    struct Case {
        const char* name;
        uint8_t byte0, byte2, byte3, byte4, byte451;
        int length;
        V variant;
        int sequences;
    };
    const Case cases[] = {
        {"525 DVCPRO 25", 0x1F, 0, 0x3F, 0xF9, 0xC0, 120000, V::Dv411, 10},
        {"625 DVCPRO 25", 0x1F, 0, 0xBF, 0xF9, 0xE0, 144000, V::Dv411, 12},
        {"DVCPRO 25 with DSF set but not 0xBF", 0x1F, 0, 0xBE, 0xF9, 0xE0, 144000, V::Dv411, 10},
        {"625 consumer DV", 0x1F, 0, 0xBF, 0xF8, 0xE0, 144000, V::Dv420, 12},
        {"525 consumer DV", 0x1F, 0, 0x3F, 0xF8, 0xC0, 120000, V::Dv411, 10},
        {"DVCPRO 50 whatever bytes 3 and 4 say", 0x1F, 0, 0x3F, 0xF8, 0xC4, 240000, V::Dv422, 10},
        {"625 DVCPRO 50", 0x1F, 0, 0xBF, 0xF9, 0xE4, 288000, V::Dv422, 12},
        {"not a header block", 0x3F, 0, 0x3F, 0xF9, 0xC0, 120000, V::None, 0},
        {"header block number not 0", 0x1F, 1, 0x3F, 0xF9, 0xC0, 120000, V::None, 0},
        {"too short to hold the VS pack", 0x1F, 0, 0x3F, 0xF9, 0xC0, 451, V::None, 0},
    };
    for (const Case& k : cases) {
        Bytes frame(size_t(std::max(k.length, 0)), 0);
        if (frame.size() > 4) {
            frame[0] = k.byte0;
            frame[2] = k.byte2;
            frame[3] = k.byte3;
            frame[4] = k.byte4;
        }
        if (frame.size() > 451) frame[451] = k.byte451;
        int sequences = -1;
        EXPECT_EQ(CDvcSDDecompressor::DetectVariant(frame.data(), int(frame.size()), sequences), k.variant)
            << k.name;
        EXPECT_EQ(sequences, k.sequences) << k.name;
    }
}

TEST(DvDecompressors, BadFramesFailAndTheNextDecodes) {
    audiotest::TempDir dir;
    const Stream sd = MakeStream(dir, "testsrc2=size=720x480:rate=30000/1001", "yuv411p", 120000, 2);
    ASSERT_EQ(sd.frames.size(), 2u);
    const size_t sdPicture = 720 * 480 + 2 * 180 * 480;
    CDvcSDDecompressor decoder;
    ASSERT_EQ(decoder.SetInputProperties(DvProperties("dvc ", 720, 480, Rational<int>(30000, 1001))), 0);
    ASSERT_EQ(decoder.Begin(), 0);
    Bytes picture;

    // Not a DV frame: no picture and no error.
    Bytes foreign = sd.frames[0];
    foreign[0] = 0x3F;
    EXPECT_EQ(DecodeOne(decoder, foreign, picture), 1);
    // Cut short: refused before anything past the end is read.
    const Bytes truncated(sd.frames[0].begin(), sd.frames[0].begin() + 60000);
    EXPECT_EQ(DecodeOne(decoder, truncated, picture), RESULT_FORMAT_ERROR);
    const Bytes tiny(sd.frames[0].begin(), sd.frames[0].begin() + 100);
    EXPECT_EQ(DecodeOne(decoder, tiny, picture), 1);
    // A 625-line frame on a 525-line output.
    const Stream pal = MakeStream(dir, "testsrc2=size=720x576:rate=25", "yuv411p", 144000, 1);
    ASSERT_EQ(pal.frames.size(), 1u);
    EXPECT_EQ(DecodeOne(decoder, pal.frames[0], picture), RESULT_FORMAT_ERROR);
    // Damaged video segments still give a picture of the right size.
    Bytes damaged = sd.frames[0];
    srand(7);
    for (size_t i = 560; i < damaged.size(); ++i)
        if (i % 80 >= 4) damaged[i] = uint8_t(rand());
    EXPECT_EQ(DecodeOne(decoder, damaged, picture), 0);
    EXPECT_GE(picture.size(), sdPicture);
    ASSERT_EQ(DecodeOne(decoder, sd.frames[1], picture), 0);
    EXPECT_LE(Compare(picture.data(), sd.peer.data() + sdPicture, sdPicture).worst, 1);

    const Stream hdStream = MakeStream(dir, "testsrc2=size=960x720:rate=60000/1001", "yuv422p", 240000, 2);
    ASSERT_EQ(hdStream.frames.size(), 2u);
    const size_t hdPicture = 960 * 720 * 2;
    CDvcProHDDecompressor hd;
    ASSERT_EQ(hd.SetInputProperties(DvProperties("dvh1", 960, 720, Rational<int>(60000, 1001))), 0);
    ASSERT_EQ(hd.Begin(), 0);
    const Bytes hdTruncated(hdStream.frames[0].begin(), hdStream.frames[0].begin() + 200000);
    EXPECT_EQ(DecodeOne(hd, hdTruncated, picture), RESULT_FORMAT_ERROR);
    EXPECT_EQ(DecodeOne(hd, Bytes(hdStream.frames[0].begin(), hdStream.frames[0].begin() + 300), picture),
              RESULT_FORMAT_ERROR);
    // A 1080-line frame on a 720-line output.
    const Stream tall = MakeStream(dir, "testsrc2=size=1280x1080:rate=30000/1001", "yuv422p", 480000, 1);
    ASSERT_EQ(tall.frames.size(), 1u);
    EXPECT_EQ(DecodeOne(hd, tall.frames[0], picture), RESULT_FORMAT_ERROR);
    Bytes hdDamaged = hdStream.frames[0];
    for (size_t i = 560; i < hdDamaged.size(); ++i)
        if (i % 80 >= 4) hdDamaged[i] = uint8_t(rand());
    EXPECT_EQ(DecodeOne(hd, hdDamaged, picture), 0);
    ASSERT_EQ(DecodeOne(hd, hdStream.frames[1], picture), 0);
    EXPECT_LE(Compare(picture.data(), hdStream.peer.data() + hdPicture, hdPicture).worst, 1);
}

TEST(DvDecompressors, FormatsPropertiesAndRegistration) {
    struct Case {
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"dv5n", "I422"}, {"dv5p", "I422"}, {"dvc ", "I411"},  {"dvpn", "I411"},
        {"dvpp", "I411"}, {"dvcp", "I420"}, {"dvh1", nullptr}, {"avc1", nullptr},
    };
    for (const Case& k : cases) {
        CDvcSDDecompressor decoder;
        RObject<CVideoProperties> properties = DvProperties(k.input, 720, 480, Rational<int>(30000, 1001));
        EXPECT_EQ(decoder.Evaluate(properties), k.output ? 128 : 0) << k.input;
        if (!k.output) continue;
        ASSERT_EQ(decoder.SetInputProperties(properties), 0);
        RObject<CValueList<unsigned int>> formats(decoder.GetOutputFormats());
        ASSERT_EQ(formats->GetCount(), 1) << k.input;
        unsigned value = 0;
        formats->GetValue(0, value);
        EXPECT_EQ(value, Code(k.output)) << k.input;
    }

    // The 100 Mbps output is laid out at the coded size, its pixels stretched to match.
    struct Size {
        int width, height;
        Rational<int> rate;
        int codedWidth;
        int aspectNumerator, aspectDenominator;
    };
    const Size sizes[] = {
        {1920, 1080, {30000, 1001}, 1280, 3, 2},
        {1920, 1080, {25, 1}, 1440, 4, 3},
        {1280, 720, {60000, 1001}, 960, 4, 3},
        {1440, 1080, {25, 1}, 1440, 1, 1},
    };
    for (const Size& k : sizes) {
        CDvcProHDDecompressor decoder;
        ASSERT_EQ(decoder.SetInputProperties(DvProperties("dvh1", k.width, k.height, k.rate)), 0);
        CVideoProperties* made = nullptr;
        ASSERT_EQ(decoder.CreateOutputProperties(Code("I422"), made), 0);
        RObject<CVideoProperties> hold(made);
        EXPECT_EQ(made->GetWidth(), k.codedWidth);
        EXPECT_EQ(made->GetHeight(), k.height);
        EXPECT_EQ(made->GetPixelAspectRatio().numerator, k.aspectNumerator) << k.width;
        EXPECT_EQ(made->GetPixelAspectRatio().denominator, k.aspectDenominator) << k.width;
    }
    CDvcProHDDecompressor bare;
    CVideoProperties* none = nullptr;
    EXPECT_EQ(bare.CreateOutputProperties(Code("I422"), none), RESULT_FILTER_NO_INPUT_PROPERTIES);
    ReleaseReference(none);
    // Without Begin there is no code table to decode with.
    Bytes frame(240000, 0);
    Bytes picture;
    EXPECT_LT(DecodeOne(bare, frame, picture), 0);

    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::VideoDecompressor, Code("DVSD")), nullptr);
    EXPECT_NE(ComponentCatalogue::Find(ComponentKind::VideoDecompressor, Code("DVHD")), nullptr);
}

} // namespace
