// A clip on the GPU path as the programme shows it: decoded by the movie-file plug-in, cued by
// the file renderer into a '2vuy' buffer of the GPU group and committed. With the shader
// converting, the player writes each picture into the buffer's mapped memory and the shader
// reads it there; every frame's texture holds the CPU conversion's bytes of that very frame.
#include "../../../plim/test/BootedTestEnvironment.h"
#include "../../../plim/test/SpooletPlugin.h"
#include "../roGLTestRig.h"

#include "ipp/pkColor.h"
#include "moFiles.h"
#include "moMovie.h"
#include "moStream.h"
#include "moYCbCrMatrix.h"
#include "roPlimRenderer.h"
#include "roRenderPlug.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const testing::Environment* const kBooted = testing::AddGlobalTestEnvironment(new BootedTestEnvironment);

namespace fs = std::filesystem;

class NoApp : public moAppFunctions {
public:
    int DrawPlimResourceImage(int, void*, unsigned, int32_t, int32_t, int32_t) override { return -1; }
};

// The clip's frames as ffmpeg decodes them into '2vuy' rows, frame after frame.
std::vector<unsigned char> FfmpegPictures(const std::string& clip) {
    const std::string command = "ffmpeg -nostdin -v error -i '" + clip + "' -f rawvideo -pix_fmt uyvy422 -";
    int status = -1;
    const std::string out = halvane_test::OutputOf(command, &status);
    if (status != 0) ADD_FAILURE() << "ffmpeg could not decode " << clip;
    return std::vector<unsigned char>(out.begin(), out.end());
}

class GLVideoBufferClip : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadSpooletPlugin()) << "the movie-file plug-in did not load";
        std::string pattern = (fs::temp_directory_path() / "glclip-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        roGLVideoBuffer_ext::SetShaderConvertsYCbCr422(-1);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string MakeClip(int width, int height, int frames) {
        const std::string clip = (dir / "clip.mp4").string();
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
            std::to_string(height) + ":rate=30 -frames:v " + std::to_string(frames) +
            " -c:v libx264 -g 5 -bf 0 -pix_fmt yuv420p '" + clip + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << "ffmpeg is needed: " << command;
        return clip;
    }

    fs::path dir;
};

TEST_F(GLVideoBufferClip, EachFrameOfALiveClipIsConvertedByTheShaderWhereThePlayerWroteIt) {
    // Rows of 200 pixels are padded to 448 bytes: the shader must step by the memory's rows.
    constexpr int kW = 200, kH = 120, kFrames = 8;
    const std::string clip = MakeClip(kW, kH, kFrames);
    const std::vector<unsigned char> decoded = FfmpegPictures(clip);
    ASSERT_EQ(decoded.size(), static_cast<size_t>(kW) * 2 * kH * kFrames);

    static NoApp app; // a movie may keep it
    zRecord settingsRecord;
    moMovie* movie = nullptr;
    ASSERT_EQ(moFiles::LoadFile(clip.c_str(), &movie, settingsRecord, app), 0);
    ASSERT_NE(movie, nullptr);
    moStream* stream = nullptr;
    ASSERT_EQ(movie->CreateReadStream(0, &stream), 0);
    auto* renderer = new roPlimRenderer(0, stream, movie, nullptr);
    const long long timescale = renderer->Timescale();
    ASSERT_GT(timescale, 0);

    GLRig rig(64, 32);
    ASSERT_TRUE(rig.ok());
    roGLVideoBuffer_ext::SetShaderConvertsYCbCr422(1);
    // The format the programme asks a clip for: the device's preferred '2vuy'.
    moMediaRecord format = GLVideoFormat(kW, kH, moColourSpace::k2vuy);
    ASSERT_TRUE(renderer->CanOutputFormat(format));
    roGLVideoBuffer_ext* buffer = rig.buffer(format);
    ASSERT_NE(buffer, nullptr);
    ro_render_plug plug;
    plug.buffer = buffer;
    plug.format = &format;
    ro_render_settings settings;
    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        settings.renderTime = f * timescale / 30;
        settings.localTime = settings.renderTime;
        settings.renderFlags = 0x8; // the seek decodes on this thread
        ASSERT_EQ(renderer->Cue(&plug, 1, settings), 0);
        buffer->Commit();
        EXPECT_TRUE(buffer->ConvertedByShader()) << "the processor converted the picture";
        EXPECT_TRUE(buffer->ConvertedInPlace()) << "the picture was copied on its way up";
        const std::vector<uint32_t> texels = ReadTexture(rig.context(), buffer->GetTextureID(), kW, kH);

        // What the player wrote is this frame: its luma is ffmpeg's (chroma may be placed apart).
        const unsigned char* written = buffer->LockForReading();
        ASSERT_NE(written, nullptr);
        const int rowBytes = buffer->BytesPerRow();
        size_t lumaOff = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                lumaOff += written[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * 2 + 1] !=
                                   decoded[((static_cast<size_t>(f) * kH + y) * kW + x) * 2 + 1]
                               ? 1
                               : 0;
        EXPECT_EQ(lumaOff, 0u) << "luma samples that are not the frame's";
        // And the texture holds the CPU conversion's bytes of it.
        const pkYCbCrMatrix matrix =
            moYCbCrMatrix::For(static_cast<unsigned>(buffer->AsInt32(kMoYCbCrMatrix, 0)), kH) ==
                    moYCbCrMatrix::k709
                ? pkMatrix709
                : pkMatrix601;
        std::vector<uint32_t> expected(static_cast<size_t>(kW) * kH);
        ASSERT_EQ(pkCbYCr422ToBGRA(written, rowBytes, reinterpret_cast<uint8_t*>(expected.data()), kW * 4,
                                   {kW, kH}, 255, matrix),
                  pkOk);
        buffer->UnlockForReading();
        size_t differing = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            differing += texels[i] != expected[i] ? 1 : 0;
        EXPECT_EQ(differing, 0u) << "texels that are not the CPU conversion's";
    }
    buffer->Release();
    renderer->Release();
}

} // namespace
