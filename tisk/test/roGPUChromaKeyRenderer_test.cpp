// The GPU chroma key on the OpenGL buffer group (Mesa's software device):
// the keyed picture against the CPU keyer for 4:2:2 and RGB sources, the
// shader set deciphered from the built "tisk.dat", intermediate images
// recycled per size, the cut-off uniforms, and the mold.
#include "ckChromaKey.h"
#include "ckParameters.h"
#include "roChromaKeyRenderer.h"
#include "roEventKeys.h"
#include "roGLTestRig.h"
#include "roGPUChromaKeyRenderer.h"
#include "roRenderPlug.h"
#include "zList.h"
#include "zRecord.h"
#include "zTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kW = 64, kH = 32;

uint32_t uyvy(int u, int y0, int v, int y1) {
    return uint32_t(u) | uint32_t(y0) << 8 | uint32_t(v) << 16 | uint32_t(y1) << 24;
}

// Uses the built shader file for the test's duration.
struct ShaderFolder {
    std::string saved = roOGLReadPixelSession::ResourcesPath();
    ShaderFolder() { roOGLReadPixelSession::SetResourcesPath(TISK_DAT_DIR); }
    ~ShaderFolder() { roOGLReadPixelSession::SetResourcesPath(saved.c_str()); }
};

struct GPURig {
    ShaderFolder shaders;
    GLRig gl{kW, kH};
    zTable table{"chroma", 0, nullptr};
    zRecord event;
    int chromaID = 0;
    roGPUChromaKeyRenderer_ogl* renderer = new roGPUChromaKeyRenderer_ogl;
    GPURig() {
        auto* chroma = new zRecord;
        chroma->SetBool(kRoCkActive, true);
        chroma->SetInt32(kRoTimestamp, 1);
        chroma->SetBool(kRoCkUserColor, true);
        ckParameters defaults;
        ckChromaKey::Param_Defaults(defaults);
        chroma->SetFloat(kRoCkKeyCb, defaults.keyCb);
        chroma->SetFloat(kRoCkKeyCr, defaults.keyCr);
        chromaID = table.InsertRecord(chroma);
        event.SetInt32(kRoChromaConfigID, chromaID);
    }
    ~GPURig() { renderer->Release(); }

    // Keys the words (a picture of kW x kH in the colour space) on the GPU; the output's words, row 0 first.
    std::vector<uint32_t> Key(const std::vector<uint32_t>& words, unsigned colourSpace, int* result) {
        moMediaRecord inFormat = GLVideoFormat(kW, kH, colourSpace);
        moMediaRecord outFormat = GLVideoFormat(kW, kH, moColourSpace::kRGBA);
        roGLVideoBuffer_ext* in = gl.buffer(inFormat);
        roGLVideoBuffer_ext* out = gl.buffer(outFormat);
        std::vector<uint32_t> keyed;
        if (!in || !out) {
            *result = -999;
            return keyed;
        }
        unsigned char* memory = in->Lock();
        const int rowBytes = in->BytesPerRow();
        const size_t wordsPerRow = words.size() / kH;
        for (int y = 0; y < kH; ++y)
            std::memcpy(memory + size_t(y) * size_t(rowBytes), words.data() + size_t(y) * wordsPerRow, wordsPerRow * 4);
        in->Unlock();
        in->Commit();
        ro_render_plug inPlug, outPlug;
        inPlug.buffer = in;
        inPlug.format = &inFormat;
        inPlug.record = &event;
        outPlug.buffer = out;
        outPlug.format = &outFormat;
        ro_render_settings settings;
        settings.theaterTable = &table;
        *result = renderer->Render(&inPlug, 1, &outPlug, 1, settings);
        if (*result == 0) keyed = ReadTexture(gl.context(), out->GetSurfaceTextureID(), kW, kH);
        in->Release();
        out->Release();
        return keyed;
    }
};

// The CPU keyer's picture of the same words.
std::vector<uint32_t> CPUKey(const std::vector<uint32_t>& words, int encoding) {
    ckParameters p;
    ckChromaKey::Param_Defaults(p);
    p.sourceEncoding = encoding;
    auto lookup = std::make_unique<ckLookup>();
    EXPECT_TRUE(ckChromaKey::Lookup_Fill(p, *lookup));
    std::vector<uint32_t> out(size_t(kW) * kH);
    std::unique_ptr<ckChromaKey_Abstract> kernel(ckChromaKey_cpu::Factory());
    kernel->Process(p, *lookup, kW, kH, words.data(), int64_t(words.size() / kH) * 4, out.data(), kW * 4);
    return out;
}

// Pixels away from the key's edge match exactly; at the edge (four pixels on
// each side) the alpha matches and the colour, cleaned up differently, stays within 24.
void ExpectLikeTheCPU(const std::vector<uint32_t>& gpu, const std::vector<uint32_t>& cpu) {
    ASSERT_EQ(gpu.size(), cpu.size());
    int differing = 0, compared = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 2; x < kW - 2; ++x) {
            const uint32_t g = gpu[size_t(y) * kW + x], c = cpu[size_t(y) * kW + x];
            ++compared;
            bool same = g == c;
            if (x >= kW / 2 - 4 && x < kW / 2 + 4) {
                same = (g >> 24) == (c >> 24);
                for (int shift : {0, 8, 16}) same = same && std::abs(int((g >> shift) & 255) - int((c >> shift) & 255)) <= 24;
            }
            if (!same) {
                if (differing < 6)
                    ADD_FAILURE() << "at " << x << "," << y << std::hex << " gpu " << g << " cpu " << c;
                ++differing;
            }
        }
    EXPECT_EQ(differing, 0) << "of " << compared;
}

// Left half the key colour, right half a grey whose chroma changes every
// word (4:2:2) or every other word (4:1:1, as the detection sees it).
std::vector<uint32_t> HalfKeyHalfGrey(bool every411) {
    std::vector<uint32_t> words(size_t(kW / 2) * kH);
    for (int y = 0; y < kH; ++y)
        for (int w = 0; w < kW / 2; ++w) {
            const int step = every411 ? w / 2 : w;
            words[size_t(y) * (kW / 2) + size_t(w)] =
                w < kW / 4 ? uyvy(0x62, 0x98, 0x5B, 0x98)
                           : uyvy(0x70 + (step & 7), 0x80 + y, 0x90 - (step & 3), 0x84 + (w & 1));
        }
    return words;
}

TEST(roGPUChromaKeyRenderer, YuvPicturesAreKeyedAsTheCPUKeysThem) {
    for (bool is411 : {false, true}) {
        SCOPED_TRACE(is411 ? "4:1:1" : "4:2:2");
        GPURig rig;
        ASSERT_TRUE(rig.gl.ok());
        ASSERT_EQ(rig.renderer->AttachedToBufferGroup(rig.gl.group), 0);
        const std::vector<uint32_t> words = HalfKeyHalfGrey(is411);
        int result = -1;
        const std::vector<uint32_t> gpu = rig.Key(words, moColourSpace::k2vuy, &result);
        ASSERT_EQ(result, 0);
        const std::vector<uint32_t> cpu = CPUKey(words, is411 ? kCkEncoding411 : kCkEncoding422);
        EXPECT_EQ(gpu[size_t(5) * kW + 3], 0u) << "the key colour is transparent";
        EXPECT_EQ(gpu[size_t(5) * kW + kW - 3] >> 24, 255u);
        ExpectLikeTheCPU(gpu, cpu);
        EXPECT_EQ(rig.renderer->IntermediateImageCount(), 1);
    }
}

TEST(roGPUChromaKeyRenderer, AnRgbPictureIsKeyedAsTheCPUKeysIt) {
    GPURig rig;
    ASSERT_TRUE(rig.gl.ok());
    ASSERT_EQ(rig.renderer->AttachedToBufferGroup(rig.gl.group), 0);
    std::vector<uint32_t> words(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            words[size_t(y) * kW + x] = x < kW / 2 ? 0xFF64C864u : 0xFF000000u | uint32_t(200 - y) << 16 | uint32_t(40 + x) << 8 | 90u;
    int result = -1;
    const std::vector<uint32_t> gpu = rig.Key(words, moColourSpace::kRGBA, &result);
    ASSERT_EQ(result, 0);
    ExpectLikeTheCPU(gpu, CPUKey(words, kCkEncodingARGB));
}

TEST(roGPUChromaKeyRenderer, IntermediateImagesAreKeptPerSizeAndDroppedWhenIdle) {
    GPURig rig;
    ASSERT_TRUE(rig.gl.ok());
    ASSERT_EQ(rig.renderer->AttachedToBufferGroup(rig.gl.group), 0);
    unsigned a = 0, b = 0, again = 0;
    ASSERT_EQ(rig.renderer->find_gen_recyle_image_size(64, 32, 1000000, &a, nullptr), 0);
    ASSERT_EQ(rig.renderer->find_gen_recyle_image_size(32, 16, 1500000, &b, nullptr), 0);
    EXPECT_EQ(rig.renderer->IntermediateImageCount(), 2);
    ASSERT_EQ(rig.renderer->find_gen_recyle_image_size(64, 32, 2900000, &again, nullptr), 0);
    EXPECT_EQ(again, a) << "the same size is used again";
    EXPECT_EQ(rig.renderer->IntermediateImageCount(), 2) << "32x16 was used 1.4 s ago";
    ASSERT_EQ(rig.renderer->find_gen_recyle_image_size(64, 32, 3600000, &again, nullptr), 0);
    EXPECT_EQ(rig.renderer->IntermediateImageCount(), 1) << "32x16 idle for 2.1 s is freed";
    EXPECT_EQ(rig.renderer->find_gen_recyle_image_size(0, 32, 3600000, &again, nullptr), -1);
}

TEST(roGPUChromaKeyRenderer, CutoffsMoldAndFailures) {
    EXPECT_EQ(roGPUChromaKeyRenderer_ogl::NormalisedCutoff(300), 1.0f);
    EXPECT_EQ(roGPUChromaKeyRenderer_ogl::NormalisedCutoff(-5), 0.0f);
    EXPECT_FLOAT_EQ(roGPUChromaKeyRenderer_ogl::NormalisedCutoff(225), 225.0f / 255.0f);

    roGPUChromaKeyFactoryMaker_ogl mold;
    mold.InitDescriptions();
    zRecord description;
    ASSERT_EQ(mold.GetNextDescription(description), 0);
    zList<roRenderer*> made;
    zRecord result;
    bool handled = false;
    ASSERT_EQ(mold.CreateRenderer(description, made, nullptr, nullptr, result, &handled, nullptr), 0);
    ASSERT_EQ(made.Count(), 1u);
    roRenderer* renderer = made.First();
    EXPECT_EQ(renderer->ClassID(), static_cast<int>(z4CC("GLck")));
    EXPECT_EQ(renderer->BufferFlags(), 2);
    EXPECT_EQ(renderer->AttachedToBufferGroup(nullptr), -22);
    // Without a context nothing renders.
    ro_render_plug in, out;
    ro_render_settings settings;
    roBuffer a, b;
    in.buffer = &a;
    out.buffer = &b;
    EXPECT_EQ(renderer->Render(&in, 1, &out, 1, settings), -29);
    renderer->Release();
    zRecord other;
    other.SetCString(z4CC("type"), "filter");
    other.SetCString(z4CC("runi"), "blur");
    EXPECT_EQ(mold.CreateRenderer(other, made, nullptr, nullptr, result, &handled, nullptr), -1);

    // An output that is not a render target fails the render.
    GPURig rig;
    ASSERT_TRUE(rig.gl.ok());
    ASSERT_EQ(rig.renderer->AttachedToBufferGroup(rig.gl.group), 0);
    moMediaRecord format = GLVideoFormat(kW, kH, moColourSpace::kRGBA);
    roGLVideoBuffer_ext* input = rig.gl.buffer(format);
    ASSERT_NE(input, nullptr);
    roBuffer memory;
    ASSERT_TRUE(memory.allocate_buffer(format, 1, 0));
    in.buffer = input;
    in.format = &format;
    in.record = &rig.event;
    out.buffer = &memory;
    out.format = &format;
    settings.theaterTable = &rig.table;
    EXPECT_EQ(rig.renderer->Render(&in, 1, &out, 1, settings), -1);
    input->Release();
}

TEST(roGPUChromaKeyRenderer, AWrongShaderKeyGivesAParseErrorNotAPicture) {
    ShaderFolder shaders;
    setenv("TiskShaderKey", "not the key", 1);
    roGPUChromaKeyRenderer_ogl* renderer = new roGPUChromaKeyRenderer_ogl;
    GLRig gl(kW, kH);
    ASSERT_TRUE(gl.ok());
    ASSERT_EQ(renderer->AttachedToBufferGroup(gl.group), 0);
    EXPECT_NE(renderer->load_all(), 0);
    unsetenv("TiskShaderKey");
    EXPECT_EQ(renderer->load_all(), 0);
    renderer->Release();
}

} // namespace
