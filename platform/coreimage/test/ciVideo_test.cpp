#include "ciFixture.h"
#include "coreimage/ciVideo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr int W = 8, H = 10;

ciImageRef Texture(ciRig& rig, const std::vector<uint32_t>& words, int w = W, int h = H) {
    return ciImage::WithTexture(rig.Upload(words, w, h), w, h, false);
}

// Both deinterlacers against their arithmetic on a picture whose rows all
// differ, so reading a row too far or the wrong neighbour shows.
TEST(ciVideo, DeinterlacersMixTheRowsAroundEachRow) {
    ciRig rig(W, H);
    ASSERT_TRUE(rig.ok());
    const auto a = Picture(W, H, 21);
    const auto image = Texture(rig, a);
    auto at = [&](int x, int y) { return a[size_t(std::clamp(y, 0, H - 1)) * W + x]; };
    std::vector<uint32_t> blend(a.size()), mean(a.size());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int b[4], m[4];
            for (int c = 0; c < 4; ++c) {
                b[c] = y == 0 || y == H - 1
                           ? ch(at(x, y), c)
                           : int(std::lround(0.25 * ch(at(x, y - 1), c) + 0.5 * ch(at(x, y), c) +
                                             0.25 * ch(at(x, y + 1), c)));
                // Rows count up in the world: the row above is the next one.
                m[c] = int(std::lround(0.5 * (ch(at(x, y), c) + ch(at(x, y + 1), c))));
            }
            blend[size_t(y) * W + x] = word(b[0], b[1], b[2], b[3]);
            mean[size_t(y) * W + x] = word(m[0], m[1], m[2], m[3]);
        }
    const auto blended = ciDeinterlaceBlend(image);
    ASSERT_NE(blended, nullptr);
    EXPECT_EQ(blended->Extent().h, H);
    EXPECT_LE(MaxDifference(rig.Draw(blended), blend), 1);
    EXPECT_LE(MaxDifference(rig.Draw(ciDeinterlace(image)), mean), 1);
    EXPECT_EQ(ciDeinterlace(nullptr), nullptr);
    EXPECT_EQ(ciDeinterlaceBlend(ciImage::WithColor(0, 0, 0, 1)), nullptr);
}

// zscale's conversion of the same colours, in floats, clamped to 0..255.
std::vector<uint32_t> Zscale(const std::vector<uint32_t>& pixels, const char* from, const char* to) {
    const size_t n = pixels.size();
    std::vector<float> planes(3 * n);
    for (size_t i = 0; i < n; ++i) {
        planes[i] = float(ch(pixels[i], 1) / 255.0);         // g
        planes[n + i] = float(ch(pixels[i], 0) / 255.0);     // b
        planes[2 * n + i] = float(ch(pixels[i], 2) / 255.0); // r
    }
    char folder[] = "/tmp/ciVideoXXXXXX";
    EXPECT_NE(mkdtemp(folder), nullptr);
    const std::string in = std::string(folder) + "/in.raw", out = std::string(folder) + "/out.raw";
    FILE* f = fopen(in.c_str(), "wb");
    fwrite(planes.data(), sizeof(float), planes.size(), f);
    fclose(f);
    const std::string command = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt gbrpf32le -s " +
                                std::to_string(n) + "x1 -i " + in + " -vf zscale=" + from +
                                ":min=gbr:rin=full:" + to + ":m=gbr:r=full,format=gbrpf32le -f rawvideo " +
                                out;
    EXPECT_EQ(system(command.c_str()), 0) << command;
    std::vector<float> got(3 * n);
    f = fopen(out.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
        EXPECT_EQ(fread(got.data(), sizeof(float), got.size(), f), got.size());
        fclose(f);
    }
    unlink(in.c_str());
    unlink(out.c_str());
    rmdir(folder);
    std::vector<uint32_t> result(n);
    auto v = [](float x) { return int(std::lround(std::clamp(x, 0.0f, 1.0f) * 255.0)); };
    for (size_t i = 0; i < n; ++i)
        result[i] = word(v(got[n + i]), v(got[i]), v(got[2 * n + i]), ch(pixels[i], 3));
    return result;
}

TEST(ciVideo, ColourSpacesConvertAsZscaleConverts) {
    ciRig rig(W, H);
    ASSERT_TRUE(rig.ok());
    const auto a = Picture(W, H, 22);
    const auto image = Texture(rig, a);
    struct Case {
        const char* from;
        const char* to;
        const char* zFrom;
        const char* zTo;
    } cases[] = {
        {"Composite NTSC", "sRGB IEC61966-2.1", "tin=bt709:pin=smpte170m", "t=iec61966-2-1:p=bt709"},
        {"Composite PAL", "HDTV", "tin=bt709:pin=bt470bg", "t=bt709:p=bt709"},
        {"HDTV", "sRGB IEC61966-2.1", "tin=bt709:pin=bt709", "t=iec61966-2-1:p=bt709"},
        {"sRGB IEC61966-2.1", "Composite NTSC", "tin=iec61966-2-1:pin=bt709", "t=bt709:p=smpte170m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        const ciColorSpace* from = ciColorSpaceNamed(c.from);
        const ciColorSpace* to = ciColorSpaceNamed(c.to);
        ASSERT_NE(from, nullptr);
        ASSERT_NE(to, nullptr);
        const auto converted = ciConvertColorSpace(image, *from, *to);
        ASSERT_NE(converted, image);
        bool drawn = false;
        const auto got = rig.Draw(converted, &drawn);
        EXPECT_TRUE(drawn);
        const auto expected = Zscale(a, c.zFrom, c.zTo);
        EXPECT_LE(MaxDifference(got, expected), 2);
        // And it did change something.
        EXPECT_GT(MaxDifference(got, a), 2);
    }
    // The same space, or a translucent pixel: colour stays where it is.
    const ciColorSpace* generic = ciColorSpaceNamed(kciGenericRGB);
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(ciConvertColorSpace(image, *generic, *generic), image);
    EXPECT_EQ(ciColorSpaceNamed("No Such Profile"), nullptr);
    const auto half = Picture(W, H, 23, 128);
    const auto got = rig.Draw(ciConvertColorSpace(Texture(rig, half), *ciColorSpaceNamed("HDTV"),
                                                  *ciColorSpaceNamed("sRGB IEC61966-2.1")));
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(ch(got[i], 3), 128) << i;
}

} // namespace
