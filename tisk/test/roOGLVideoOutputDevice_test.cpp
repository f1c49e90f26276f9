#include "roBuffer2.h"
#include "roCoreImageEngine.h"
#include "roXICoreImageManager.h"
#include "roGLTestRig.h"
#include "roOGLSolSceneRenderer.h"
#include "roImageOperations.h"
#include "roOGLVideoRenderer.h"
#include "roRenderPlug.h"
#include "ipp/pkColor.h"
#include "moYCbCrMatrix.h"
#include "roXISolAssets.h"

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kW = 64, kH = 32;

void UseProgramFiles() {
    roOGLReadPixelSession::SetResourcesPath(HALVANE_TEST_DATA
                                            "/../../../gomber/applications/halvane/Resources");
}

uint32_t PatternAt(int x, int y) {
    return 0xFF000000u | static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 8) << 8 |
           static_cast<uint32_t>((x * y + 3 * x) & 255);
}

// Draws the pattern (memory row 0 first) with the transform mixer over the
// device cleared to `under`; the device's context stays current.
void DrawPattern(GLRig& rig, uint32_t under = 0xFF000000u) {
    roGLVideoBuffer_ext* source = rig.buffer(GLVideoFormat(kW, kH));
    unsigned char* bytes = source->Lock();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t p = PatternAt(x, y);
            std::memcpy(bytes + y * source->BytesPerRow() + x * 4, &p, 4);
        }
    source->Unlock();
    rig.device->AcquireCurrent();
    source->Commit();
    glClearColor(((under >> 16) & 255) / 255.0f, ((under >> 8) & 255) / 255.0f, (under & 255) / 255.0f,
                 (under >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ro_render_plug in, out;
    in.buffer = source;
    in.format = source;
    out.buffer = rig.device;
    out.format = rig.device;
    ro_render_settings settings;
    EXPECT_EQ(rig.device->DefaultMixerRenderer()->Render(&in, 1, &out, 1, settings), 0);
    source->Release();
}

std::vector<unsigned char> Read(roOutputDevice& device, const moMediaRecord& format) {
    std::vector<unsigned char> bytes(static_cast<size_t>(format.BytesPerRow()) * format.Height());
    int size = 0;
    EXPECT_EQ(device.ReadOutput(bytes.data(), static_cast<int>(bytes.size()), &size), 0);
    EXPECT_EQ(size, static_cast<int>(bytes.size()));
    return bytes;
}

uint32_t WordAt(const std::vector<unsigned char>& bytes, int rowBytes, int x, int y) {
    uint32_t w = 0;
    std::memcpy(&w, bytes.data() + static_cast<size_t>(y) * rowBytes + x * 4, 4);
    return w;
}

TEST(TiskOGLReadBack, RGBAndFourTwoTwoReadsGiveTheImageOperationsBytes) {
    UseProgramFiles();
    GLRig rig(kW, kH);
    ASSERT_TRUE(rig.ok());
    DrawPattern(rig);
    rig.device->ReleaseCurrent();
    rig.device->Present();

    const moMediaRecord rgb = GLVideoFormat(kW, kH);
    ASSERT_EQ(rig.device->TransformReadableOutput(rgb), 0);
    const std::vector<unsigned char> bgra = Read(*rig.device, rgb);
    // The mixer draws memory row 0 at the bottom of the GL picture, and reads
    // give the picture's top row first.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(WordAt(bgra, rgb.BytesPerRow(), x, y), PatternAt(x, kH - 1 - y)) << x << "," << y;

    std::unique_ptr<roImageOperations> ops(roImageOperations::Factory());
    const moMediaRecord yuv = GLVideoFormat(kW, kH, moColourSpace::k2vuy);
    std::vector<unsigned char> want(static_cast<size_t>(yuv.BytesPerRow()) * kH);
    ops->ConvertRGB32ToYUV422(bgra.data(), kW, kH, rgb.BytesPerRow(), want.data(), yuv.BytesPerRow());
    struct Case {
        unsigned colourSpace;
        int order[4]; // where each byte of a '2vuy' pair lands
    };
    const Case cases[] = {{moColourSpace::k2vuy, {0, 1, 2, 3}}, {moColourSpace::kyuvs, {1, 0, 3, 2}}};
    for (const Case& c : cases) {
        const moMediaRecord format = GLVideoFormat(kW, kH, c.colourSpace);
        ASSERT_EQ(rig.device->TransformReadableOutput(format), 0) << c.colourSpace;
        const std::vector<unsigned char> got = Read(*rig.device, format);
        int worst = 0;
        for (int y = 0; y < kH; ++y)
            for (int pair = 0; pair < kW / 2; ++pair)
                for (int i = 0; i < 4; ++i) {
                    const size_t row = static_cast<size_t>(y) * format.BytesPerRow() + pair * 4;
                    worst = std::max(worst, std::abs(got[row + c.order[i]] - want[row + i]));
                }
        EXPECT_LE(worst, 1) << "colour space " << std::hex << c.colourSpace;

        // The asynchronous read gives the same bytes.
        std::vector<unsigned char> later(got.size(), 0);
        int size = 0, token = 0;
        ASSERT_EQ(rig.device->BeginReadOutput(later.data(), static_cast<int>(later.size()), &size, &token),
                  0);
        EXPECT_EQ(token, 1);
        ASSERT_EQ(rig.device->CompleteOutput(later.data(), token), 0);
        EXPECT_EQ(later, got);
        rig.device->FreeTransformOutputResources();
    }

    // Outputs coded BT.709 (HD ones, or any whose format names it) read back
    // as the 709 conversion of the picture.
    moMediaRecord hd = GLVideoFormat(kW, kH, moColourSpace::k2vuy);
    hd.SetInt32(kMoYCbCrMatrix, static_cast<int>(moYCbCrMatrix::k709));
    std::vector<unsigned char> want709(want.size());
    ASSERT_EQ(pkBGRAToCbYCr422(bgra.data(), rgb.BytesPerRow(), want709.data(), hd.BytesPerRow(), {kW, kH},
                               pkMatrix709),
              pkOk);
    ASSERT_EQ(rig.device->TransformReadableOutput(hd), 0);
    const std::vector<unsigned char> got709 = Read(*rig.device, hd);
    int worst = 0, apart = 0;
    for (int y = 0; y < kH; ++y)
        for (int i = 0; i < kW * 2; ++i) {
            const size_t at = static_cast<size_t>(y) * hd.BytesPerRow() + i;
            worst = std::max(worst, std::abs(got709[at] - want709[at]));
            apart = std::max(apart, std::abs(want709[at] - want[at]));
        }
    EXPECT_LE(worst, 1);
    EXPECT_GT(apart, 8) << "the pattern does not tell the matrices apart";
}

// Outputs smaller than the program: each output pixel is the mean of the 2 x 2
// program pixels under it, and the 4:2:2 read is the conversion of that.
TEST(TiskOGLReadBack, SmallerOutputsAreScaledOnTheGPU) {
    UseProgramFiles();
    GLRig rig(kW, kH);
    ASSERT_TRUE(rig.ok());
    DrawPattern(rig);
    rig.device->ReleaseCurrent();
    const moMediaRecord rgb = GLVideoFormat(kW / 2, kH / 2);
    ASSERT_EQ(rig.device->TransformReadableOutput(rgb), 0);
    const std::vector<unsigned char> small = Read(*rig.device, rgb);
    int worst = 0;
    for (int y = 0; y < kH / 2; ++y)
        for (int x = 0; x < kW / 2; ++x)
            for (int shift : {0, 8, 16}) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum +=
                            static_cast<int>((PatternAt(2 * x + dx, kH - 1 - (2 * y + dy)) >> shift) & 255);
                const int got = static_cast<int>((WordAt(small, rgb.BytesPerRow(), x, y) >> shift) & 255);
                worst = std::max(worst, std::abs(got * 4 - sum));
            }
    EXPECT_LE(worst, 4 * 1) << "one step of rounding at most";

    std::unique_ptr<roImageOperations> ops(roImageOperations::Factory());
    const moMediaRecord yuv = GLVideoFormat(kW / 2, kH / 2, moColourSpace::k2vuy);
    std::vector<unsigned char> want(static_cast<size_t>(yuv.BytesPerRow()) * (kH / 2));
    ops->ConvertRGB32ToYUV422(small.data(), kW / 2, kH / 2, rgb.BytesPerRow(), want.data(),
                              yuv.BytesPerRow());
    ASSERT_EQ(rig.device->TransformReadableOutput(yuv), 0);
    const std::vector<unsigned char> got = Read(*rig.device, yuv);
    worst = 0;
    for (int y = 0; y < kH / 2; ++y)
        for (int i = 0; i < kW; ++i) {
            const size_t at = static_cast<size_t>(y) * yuv.BytesPerRow() + i;
            worst = std::max(worst, std::abs(got[at] - want[at]));
        }
    EXPECT_LE(worst, 2);
}

TEST(TiskOGLReadBack, TransformsThatCannotBeMadeFail) {
    UseProgramFiles();
    GLRig rig(kW, kH);
    ASSERT_TRUE(rig.ok());
    EXPECT_TRUE(rig.device->AsBool("ro:has_fragment", false));
    struct Case {
        int width;
        unsigned colourSpace;
        bool gpuYUV;
        int result;
    };
    const Case cases[] = {
        {kW, moColourSpace::k2vuy, true, 0},   {kW - 1, moColourSpace::k2vuy, true, -1},
        {kW, moColourSpace::k2vuy, false, -1}, {kW, moColourSpace::kyuvs, false, -1},
        {kW, moColourSpace::kRGBA, false, 0},  {kW, moColourSpace::kRGBA, true, 0},
    };
    for (const Case& c : cases) {
        rig.device->SetBool("ro:use_gpu_yuv", c.gpuYUV);
        EXPECT_EQ(rig.device->TransformReadableOutput(GLVideoFormat(c.width, kH, c.colourSpace)), c.result)
            << c.width << " " << std::hex << c.colourSpace << " gpu " << c.gpuYUV;
    }
    // Without the program files the 4:2:2 transform cannot be had.
    rig.device->SetBool("ro:use_gpu_yuv", true);
    roOGLReadPixelSession::SetResourcesPath("/nonexistent");
    EXPECT_EQ(rig.device->TransformReadableOutput(GLVideoFormat(kW, kH, moColourSpace::k2vuy)), -1);
    UseProgramFiles();

    roOutputDevice* offScreen = nullptr;
    ASSERT_EQ(rig.group->CreateOutputDevice(nullptr, GLVideoFormat(kW, kH), 0, &offScreen), 0);
    EXPECT_EQ(offScreen->TransformReadableOutput(GLVideoFormat(kW, kH)), -1) << "no view to transform";
    std::vector<unsigned char> small(16);
    int size = 0;
    EXPECT_EQ(offScreen->ReadOutput(nullptr, 100, &size), -22);
    EXPECT_EQ(offScreen->ReadOutput(small.data(), 0, &size), -22);
    EXPECT_EQ(offScreen->ReadOutput(small.data(), 16, &size), -22) << "a destination short of the frame";
    offScreen->Release();
    EXPECT_EQ(rig.device->ReadOutput(small.data(), 16, &size), -22);
}

// A 4:2:0 frame is smaller than the half-height BGRA rows the GPU gives back
// for YUV: a destination the size of the frame must be refused, not overrun.
TEST(TiskOGLReadBack, AFourTwoZeroDestinationIsNeverWrittenPastItsEnd) {
    // Wide enough that a 4:2:0 row (1.5 bytes a pixel) is not rounded up to
    // the two bytes a pixel the read-back writes.
    constexpr int kWide = 256;
    GLRig rig(kWide, kH);
    ASSERT_TRUE(rig.ok());
    UseProgramFiles();
    rig.device->SetBool("ro:use_gpu_yuv", true);
    ASSERT_EQ(rig.device->TransformReadableOutput(GLVideoFormat(kWide, kH, moColourSpace::kYV12)), 0);
    const size_t frame =
        static_cast<size_t>(moColourSpace::BytesPerRow(kWide, moColourSpace::kYV12, false)) * kH;
    const size_t written = static_cast<size_t>(kWide) * 4 * (kH / 2);
    ASSERT_LT(frame, written);
    std::vector<unsigned char> bytes(written + 4096, 0xAB);
    int size = 0, token = 0;
    EXPECT_EQ(rig.device->ReadOutput(bytes.data(), static_cast<int>(frame), &size), -22);
    EXPECT_EQ(rig.device->BeginReadOutput(bytes.data(), static_cast<int>(frame), &size, &token), -22);
    for (size_t i = frame; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], 0xAB) << "written past the destination at " << i;
    EXPECT_EQ(rig.device->ReadOutput(bytes.data(), static_cast<int>(written), &size), 0);
}

// A picture the device still shows (no pass drew since, as its change count tells) is handed
// out again from memory: the bytes of the read before, without reading back, from its second
// read on; a new picture is read back.
TEST(TiskOGLReadBack, AnUnchangedPictureIsHandedOutAgainWithoutReadingBack) {
    UseProgramFiles();
    const struct {
        const char* what;
        unsigned colourSpace;
    } cases[] = {{"4:2:2 read straight from the view", moColourSpace::k2vuy},
                 {"RGB through the transform", moColourSpace::kRGBA}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GLRig rig(kW, kH);
        ASSERT_TRUE(rig.ok());
        DrawPattern(rig);
        rig.device->ReleaseCurrent();
        ++rig.device->m_changeCount;
        rig.device->Present();
        const moMediaRecord format = GLVideoFormat(kW, kH, c.colourSpace);
        ASSERT_EQ(rig.device->TransformReadableOutput(format), 0);
        const roOGLReadPixelSession& session = rig.device->ReadSession();
        const std::vector<unsigned char> first = Read(*rig.device, format);
        EXPECT_EQ(session.ReadBacks(), 1);
        EXPECT_EQ(Read(*rig.device, format), first);
        EXPECT_EQ(session.ReadBacks(), 2) << "the first repeat is read back and kept";
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Read(*rig.device, format), first) << i;
        EXPECT_EQ(session.ReadBacks(), 2) << "later repeats are not read back";

        // Another picture, drawn as a pass draws: the device's change count moves on.
        DrawPattern(rig, 0xFF000000u);
        glClearColor(0.2f, 0.6f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        rig.device->ReleaseCurrent();
        ++rig.device->m_changeCount;
        rig.device->Present();
        const std::vector<unsigned char> second = Read(*rig.device, format);
        EXPECT_EQ(session.ReadBacks(), 3);
        EXPECT_NE(second, first) << "a new picture is read back";
        EXPECT_EQ(Read(*rig.device, format), second);
        EXPECT_EQ(Read(*rig.device, format), second);
        EXPECT_EQ(session.ReadBacks(), 4);

        // A new transform forgets what it kept.
        ASSERT_EQ(rig.device->TransformReadableOutput(format), 0);
        EXPECT_EQ(Read(*rig.device, format), second);
        EXPECT_EQ(session.ReadBacks(), 5);
    }
}

// The stamp the outputs compare to know that a read-back would give the bytes of the last:
// whatever changes the picture or the way it is read moves it on, and what leaves both as they
// are (a present, a read) keeps it.
TEST(TiskOGLReadBack, TheReadableOutputStampMovesWithEveryChangeOfThePictureOrItsRead) {
    UseProgramFiles();
    GLRig rig(kW, kH);
    ASSERT_TRUE(rig.ok());
    DrawPattern(rig);
    rig.device->ReleaseCurrent();
    const moMediaRecord format = GLVideoFormat(kW, kH, moColourSpace::k2vuy);
    ASSERT_EQ(rig.device->TransformReadableOutput(format), 0);
    moMediaRecord size(static_cast<int>(kMoVideo));
    size.SetInt32(kMoWidth, kW);
    size.SetInt32(kMoHeight, kH);
    const struct {
        const char* what;
        std::function<void(roOGLVideoOutputDevice_mac&)> step;
        bool moves;
    } steps[] = {
        {"a read", [&](roOGLVideoOutputDevice_mac& d) { Read(d, format); }, false},
        {"a present", [](roOGLVideoOutputDevice_mac& d) { d.Present(); }, false},
        {"a pass that drew", [](roOGLVideoOutputDevice_mac& d) { ++d.m_changeCount; }, true},
        {"a clear", [](roOGLVideoOutputDevice_mac& d) { d.Clear(); }, true},
        {"a resize", [&](roOGLVideoOutputDevice_mac& d) { d.Resize(size); }, true},
        {"a new read-back transform",
         [&](roOGLVideoOutputDevice_mac& d) { ASSERT_EQ(d.TransformReadableOutput(format), 0); }, true},
        {"the read-back freed", [](roOGLVideoOutputDevice_mac& d) { d.FreeTransformOutputResources(); },
         true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        const long long before = rig.device->ReadableOutputStamp();
        ASSERT_GE(before, 0) << "the device always tells";
        s.step(*rig.device);
        if (s.moves)
            EXPECT_NE(rig.device->ReadableOutputStamp(), before);
        else
            EXPECT_EQ(rig.device->ReadableOutputStamp(), before);
    }
}

TEST(TiskOGLReadBack, AnOffScreenDeviceReadsItsOwnPictureOpaque) {
    GLRig rig(kW, kH);
    ASSERT_TRUE(rig.ok());
    roOutputDevice* out = nullptr;
    ASSERT_EQ(rig.group->CreateOutputDevice(nullptr, GLVideoFormat(kW, kH), 0, &out), 0);
    auto* offScreen = static_cast<roOGLVideoOutputDevice_mac*>(out);
    mo_time_rec tick{};
    offScreen->BeginUse(tick);
    EXPECT_EQ(oglContext::Current(), offScreen->GetContext());
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // A half-transparent band over the top rows.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, kH - 4, kW, 4);
    glClearColor(0.5f, 0.0f, 0.0f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    offScreen->EndUse(true);
    EXPECT_EQ(oglContext::Current(), nullptr);
    const moMediaRecord format = GLVideoFormat(kW, kH);
    std::vector<unsigned char> bytes(static_cast<size_t>(kW) * 4 * kH);
    int size = 0;
    ASSERT_EQ(offScreen->ReadOutput(bytes.data(), static_cast<int>(bytes.size()), &size), 0);
    EXPECT_EQ(size, kW * 4 * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t w = WordAt(bytes, kW * 4, x, y);
            EXPECT_EQ(w >> 24, 255u);
            EXPECT_NEAR(static_cast<int>((w >> 16) & 255), y < 4 ? 128 : 0, 1) << "top rows first: " << y;
        }
    offScreen->Release();
}

TEST(TiskOGLReadBack, TheAsynchronousRingHoldsTenDestinations) {
    UseProgramFiles();
    GLRig rig(kW, kH);
    ASSERT_TRUE(rig.ok());
    const moMediaRecord format = GLVideoFormat(kW, kH);
    ASSERT_EQ(rig.device->TransformReadableOutput(format), 0);
    std::vector<std::vector<unsigned char>> buffers(11, std::vector<unsigned char>(kW * 4 * kH));
    int size = 0, token = 0;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(rig.device->BeginReadOutput(buffers[i].data(), kW * 4 * kH, &size, &token), 0) << i;
        EXPECT_EQ(token, i + 1);
    }
    EXPECT_EQ(rig.device->BeginReadOutput(buffers[10].data(), kW * 4 * kH, &size, &token), -1);
    EXPECT_EQ(rig.device->BeginReadOutput(buffers[3].data(), kW * 4 * kH, &size, &token), -1)
        << "an entry still in use is not lent twice";
    ASSERT_EQ(rig.device->CompleteOutput(buffers[3].data(), 4), 0);
    ASSERT_EQ(rig.device->BeginReadOutput(buffers[3].data(), kW * 4 * kH, &size, &token), 0);
    EXPECT_EQ(token, 4) << "a completed destination takes its entry again";
    EXPECT_EQ(rig.device->ReadSession().RingCount(), 10);
    EXPECT_EQ(rig.device->BeginReadOutput(nullptr, kW * 4 * kH, &size, &token), -1);
    EXPECT_EQ(rig.device->CompleteOutput(nullptr, 1), -1);

    struct Renderer {
        int id;
        bool async;
    };
    const Renderer ids[] = {{0x21801, true},  {0x21901, true},  {0x21800, false},
                            {0x21803, false}, {0x20400, false}, {0x21A01, false}};
    for (const Renderer& r : ids)
        EXPECT_EQ(roOGLReadPixelSession::RendererSupportsAsyncRead(r.id), r.async) << std::hex << r.id;
    EXPECT_FALSE(rig.device->IsAsyncReadOutputSupported()) << "the software renderer reads synchronously";
}

TEST(TiskOGLVideoOutputDevice, TheDeviceTalksToItsView) {
    GLRig rig(kW, kH);
    ASSERT_TRUE(rig.ok());
    moMediaRecord preferred;
    EXPECT_TRUE(rig.device->GetPreferredOutputFormat(preferred, 0));
    EXPECT_EQ(preferred.ColourSpace(), static_cast<int>(moColourSpace::k2vuy));
    EXPECT_EQ(preferred.MediaType(), static_cast<int>(kMoVideo));
    EXPECT_FALSE(rig.device->GetPreferredOutputFormat(preferred, 1));
    for (const char* model : {"ATY,RV250M9", "ATY,RV250M9 rev 2"})
        EXPECT_TRUE(roOGLVideoOutputDevice_mac::IsProblemGPUModel(model)) << model;
    for (const char* model : {"", "ATY,RV280", "llvmpipe"})
        EXPECT_FALSE(roOGLVideoOutputDevice_mac::IsProblemGPUModel(model)) << model;

    const int visible = rig.view->VisibleCalls();
    rig.device->Show();
    EXPECT_EQ(rig.view->VisibleCalls(), visible + 1);
    rig.device->Hide();
    EXPECT_EQ(rig.view->VisibleCalls(), visible + 2) << "Hide does what Show does";

    rig.device->SetDisplayFlags(6, 0);
    rig.device->SetDisplayFlags(1, 4);
    EXPECT_EQ(rig.view->DisplayFlags(), 3u);
    EXPECT_EQ(rig.device->DisplayFlags(), 3u);

    moMediaRecord bigger = GLVideoFormat(kW * 2, kH * 2);
    EXPECT_EQ(rig.device->Resize(bigger), 0);
    float w = 0, h = 0;
    rig.view->GetPBufferSize(&w, &h);
    EXPECT_EQ(rig.device->Width(), kW * 2);
    EXPECT_EQ(w, kW * 2.0f);
    EXPECT_EQ(h, kH * 2.0f);

    roGLVideoBuffer_ext* untextured = rig.buffer(GLVideoFormat(8, 4));
    rig.device->FinishDrawingOnDevice(untextured);
    EXPECT_FALSE(untextured->HasTextureID()) << "finishing makes no texture";
    untextured->Release();

    roBuffer2 plain;
    roBuffer target;
    EXPECT_EQ(rig.device->SharedVideoBufferCopy(plain, target), -2155);
    rig.device->SetDebugDisplayString("fps 30");
    EXPECT_EQ(rig.device->DebugDisplayString(), "fps 30");
    EXPECT_TRUE(rig.device->DebugDisplayChanged());

    // The scene renderer is made once per device and draws with the group's scene managers.
    roRenderer* scene = rig.device->GetSceneRenderer();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->ClassID(), roOGLSolSceneRenderer::kClassID);
    roRenderer* again = rig.device->GetSceneRenderer();
    EXPECT_EQ(again, scene);
    ASSERT_EQ(scene->AttachedToBufferGroup(rig.group), 0);
    void* found = nullptr;
    ASSERT_EQ(rig.group->QueryInterface("roXISolAssets", &found), 0);
    auto* assets = static_cast<roXISolAssets*>(static_cast<xIUnknown*>(found));
    ASSERT_NE(assets->GetObjectManager(), nullptr);
    EXPECT_NE(assets->GetTextureManager(), nullptr);
    EXPECT_EQ(static_cast<roOGLSolSceneRenderer*>(scene)->TextureManager(), assets->GetTextureManager());
    assets->Release();
    scene->DetachFromBufferGroup();
    EXPECT_EQ(static_cast<roOGLSolSceneRenderer*>(scene)->TextureManager(), nullptr);
    again->Release();
    scene->Release();
}

TEST(TiskOGLVideoOutputDevice, SnapshotsArePNGFilesOfTheShownPicture) {
    GLRig rig(kW, kH);
    ASSERT_TRUE(rig.ok());
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ogl_snapshot_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "shot.png").string();
    EXPECT_EQ(rig.device->SaveSnapshot(nullptr), -22);
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    DrawPattern(rig);
    rig.device->ReleaseCurrent();
    ASSERT_EQ(rig.device->SaveSnapshot(path.c_str()), 0);
    std::vector<uint32_t> words;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPNG(path, words, w, h));
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(words[static_cast<size_t>(y) * kW + x], PatternAt(x, kH - 1 - y)) << x << "," << y;
    std::filesystem::remove_all(folder);
}

// In the program the device holds the last reference to its view, whose context
// the filter engine drew with: the engine's contexts go while that one is alive.
TEST(TiskOGLVideoOutputDevice, ADeviceGoingWithItsViewFreesItsFilterContextsFirst) {
    auto* group = new roOGLVideoBufferGroup;
    ASSERT_EQ(group->Initalize(), 0);
    auto* view = new roOGLHeadlessView;
    roOutputDevice* out = nullptr;
    const int made =
        group->CreateOutputDevice(static_cast<roXIDisplay*>(view), GLVideoFormat(kW, kH), 0, &out);
    view->Release();
    ASSERT_EQ(made, 0);
    ASSERT_NE(out, nullptr);
    auto* device = static_cast<roOGLVideoOutputDevice_mac*>(out);
    void* found = nullptr;
    ASSERT_EQ(device->QueryInterface(roXICoreImageManager::kName, &found), 0);
    auto* manager = static_cast<roXICoreImageManager*>(static_cast<xIUnknown*>(found));
    ro_coreimage_map* map = nullptr;
    ASSERT_EQ(manager->BorrowMap(7, "CIDissolveTransition", device->GetContext(), &map), 0);
    {
        // A transition drawn on the device's context, as its renderer does.
        oglCurrentScope scope(device->GetContext());
        EXPECT_EQ(cig_set_context(map->instance, kW, kH, oglContext::Current(), nullptr, nullptr), 1);
    }
    manager->ReturnMap(map);
    manager->Release();
    device->Release();
    group->Release();
    EXPECT_EQ(oglContext::Current(), nullptr);
}

TEST(TiskOGLTransformRenderer, TheFirstInputCoversTheTargetWithPremultipliedAlpha) {
    GLRig rig(720, 480);
    ASSERT_TRUE(rig.ok());
    roGLVideoBuffer_ext* input = rig.buffer(GLVideoFormat(720, 480));
    unsigned char* bytes = input->Lock();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 720; ++x) {
            // Left half opaque red, right half transparent, one column half-covered.
            const uint32_t p = x < 360 ? 0xFFFF0000u : x == 360 ? 0x80800000u : 0u;
            std::memcpy(bytes + y * input->BytesPerRow() + x * 4, &p, 4);
        }
    input->Unlock();
    rig.device->AcquireCurrent();
    input->Commit();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ro_render_plug in, out;
    in.buffer = input;
    in.format = input;
    out.buffer = rig.device;
    out.format = rig.device;
    ro_render_settings settings;
    roRenderer* mixer = rig.device->DefaultMixerRenderer();
    EXPECT_EQ(mixer, rig.device->DefaultMixerRenderer()) << "made once";
    EXPECT_EQ(mixer->ClassID(), static_cast<int>(z4CC("rTOG")));
    ASSERT_EQ(mixer->Render(&in, 1, &out, 1, settings), 0);
    std::vector<uint32_t> got(720 * 480);
    glReadPixels(0, 0, 720, 480, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, got.data());
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 720; ++x) {
            const uint32_t want = x < 360 ? 0xFFFF0000u : x == 360 ? 0xFF80007Fu : 0xFF0000FFu;
            const uint32_t g = got[static_cast<size_t>(y) * 720 + x];
            if (std::abs(static_cast<int>((g >> 16) & 255) - static_cast<int>((want >> 16) & 255)) > 1 ||
                std::abs(static_cast<int>(g & 255) - static_cast<int>(want & 255)) > 1)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);

    std::vector<ro_render_plug> many(21, in);
    EXPECT_EQ(mixer->Render(many.data(), 21, &out, 1, settings), -22) << "beyond 20 texture interfaces";
    roBuffer plain;
    ro_render_plug noTexture;
    noTexture.buffer = &plain;
    noTexture.format = &plain;
    EXPECT_EQ(mixer->Render(&noTexture, 1, &out, 1, settings), roOGLVideoRenderer::kErrNoTexture);
    moMediaRecord kind;
    EXPECT_EQ(mixer->OutputFormat(kind, 0), 0);
    EXPECT_EQ(kind.MediaType(), static_cast<int>(kMoVideo));
    EXPECT_TRUE(mixer->CanMixDuringRender());
    rig.device->ReleaseCurrent();
    input->Release();
}

} // namespace
