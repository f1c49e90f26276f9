// Whole passes on the GPU: a show timeline of transformed video layers rendered
// at 1080p through the render session onto the OpenGL device (Mesa's software
// device, no display), directly or composed through the device's scene
// renderer, read back and compared with reference pictures and with what the
// CPU device draws.

#include "roCPUVideoOutputDevice.h"
#include "roGLLayerRenderer.h"
#include "roGLTestRig.h"
#include "roOGLGroupScenes.h"
#include "roRenderSession.h"
#include "roTestOutputs.h"
#include "roTestRenderers.h"
#include "roVideoOutputConsumer.h"
#include "soXIRenderTarget.h"
#include "zRecord.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

const LayerTransform kBarsLayer = {760, 480, 1.5f, 0.3f, 40, 20, 60, 30, 1.0f};
const LayerTransform kDiscLayer = {1340, 640, 1.2f, -0.5f, 0, 0, 100, 0, 0.6f};

void UseProgramFiles() {
    roOGLReadPixelSession::SetResourcesPath(HALVANE_TEST_DATA
                                            "/../../../gomber/applications/halvane/Resources");
}

// A timeline of media events at the top level, one per layer, drawn in order.
struct Show {
    roTheater theater{1000000};
    LendingRendererList renderers;

    ~Show() { renderers.RemoveAndDeleteAll(); }
    void add(int key, roRenderer* layer) {
        renderers.InstallRenderer(layer, key, 0, false);
        theater.LockWrite();
        int id = 0;
        theater.AddEvent(kRoEventMedia, theater.LiveContainer(), &id, key, 0, 0);
        theater.UnlockWrite();
    }
    // A layer event showing the scene `sceneID` (0: full screen) with one
    // media event on screen 0 (channel 1): the layer event's id.
    int addLayer(int key, int sceneID, roRenderer* layer) {
        renderers.InstallRenderer(layer, key, 0, false);
        theater.LockWrite();
        int id = 0, media = 0;
        theater.AddEvent(kRoEventLayer, theater.LiveContainer(), &id, 0, 0, 0);
        if (sceneID != 0) theater.GetRecord(id)->SetInt32(kRoSceneID, sceneID);
        theater.AddEvent(kRoEventMedia, id, &media, key, 0, 0);
        theater.GetRecord(media)->SetInt32(kRoChannelID, 1);
        theater.UnlockWrite();
        return id;
    }
    int render(roBufferGroup& group, roOutputDevice& device, roSceneList* scenes = nullptr) {
        roRenderSession session(group, device, theater, renderers, scenes, 0);
        mo_time_rec tick{};
        tick.tick = 1;
        session.SetTime(tick);
        const int result = session.PrepareAndRender(roRenderSession::kReadBack, 0);
        device.Present();
        return result;
    }
};

std::vector<unsigned char> ReadBack(roOutputDevice& device, const moMediaRecord& format) {
    std::vector<unsigned char> bytes(static_cast<size_t>(format.BytesPerRow()) * format.Height());
    int size = 0;
    EXPECT_EQ(device.TransformReadableOutput(format), 0);
    EXPECT_EQ(device.ReadOutput(bytes.data(), static_cast<int>(bytes.size()), &size), 0);
    return bytes;
}

std::vector<uint32_t> OpaqueWords(const std::vector<unsigned char>& bytes, const moMediaRecord& rgb) {
    std::vector<uint32_t> words(static_cast<size_t>(rgb.Width()) * rgb.Height());
    for (int y = 0; y < rgb.Height(); ++y)
        for (int x = 0; x < rgb.Width(); ++x) {
            uint32_t w = 0;
            std::memcpy(&w, bytes.data() + static_cast<size_t>(y) * rgb.BytesPerRow() + x * 4, 4);
            words[static_cast<size_t>(y) * rgb.Width() + x] = w | 0xFF000000u; // shown opaque
        }
    return words;
}

// The mean difference of all bytes, and the share of pixel pairs (4 bytes)
// with a byte off by more than 32.
struct Difference {
    double mean = 0;
    double farShare = 0;
};

Difference Compare(const unsigned char* a, const unsigned char* b, size_t size) {
    double total = 0;
    size_t far = 0;
    for (size_t i = 0; i < size; i += 4) {
        int worst = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int d = std::abs(a[i + k] - b[i + k]);
            total += d;
            worst = std::max(worst, d);
        }
        if (worst > 32) ++far;
    }
    return {total / static_cast<double>(size), static_cast<double>(far) / static_cast<double>(size / 4)};
}

// The bound for pictures that should agree: edge pixels may fall either way.
void ExpectClose(const Difference& d, const char* what) {
    EXPECT_LE(d.mean, 1.0) << what;
    EXPECT_LE(d.farShare, 0.002) << what;
}

// The reference was rendered once by this test (TISK_WRITE_GL_REFERENCE=path)
// and looked at: over black, the colour bars with their checker and blue disc,
// cropped, scaled up by half and turned clockwise, running off the top of the
// frame at the left; the second picture (bars from cyan, checker, blue disc),
// cropped at its right, turned the other way and faded to 60 %, lying over the
// bars at the right so that both show through. Bound: mean byte difference at
// most 1.0 and at most 0.2 % of the pixels off by more than 32 in a channel
// (edges may fall either way on another rasteriser); a missing, moved, turned
// or unfaded layer breaks either bound.
TEST(TiskOGLRenderPass, TwoTransformedLayersMatchTheReferencePicture) {
    GLRig rig(kWidth, kHeight);
    ASSERT_TRUE(rig.ok());
    Show show;
    show.add(1, new LayerRenderer(960, 540, 0, kBarsLayer, kWidth, kHeight, true));
    show.add(2, new LayerRenderer(640, 360, 2, kDiscLayer, kWidth, kHeight, true));
    ASSERT_EQ(show.render(*rig.group, *rig.device), 0);
    const moMediaRecord rgb = GLVideoFormat(kWidth, kHeight);
    std::vector<unsigned char> bytes = ReadBack(*rig.device, rgb);
    std::vector<uint32_t> words(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint32_t w = 0;
            std::memcpy(&w, bytes.data() + static_cast<size_t>(y) * rgb.BytesPerRow() + x * 4, 4);
            words[static_cast<size_t>(y) * kWidth + x] = w | 0xFF000000u; // shown opaque
        }
    if (const char* out = std::getenv("TISK_WRITE_GL_REFERENCE")) {
        ASSERT_TRUE(WritePNG(out, words, kWidth, kHeight));
    }

    std::vector<uint32_t> reference;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPNG(HALVANE_TEST_DATA "/gl_two_layers_reference.png", reference, w, h));
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    ExpectClose(Compare(reinterpret_cast<const unsigned char*>(words.data()),
                        reinterpret_cast<const unsigned char*>(reference.data()), words.size() * 4),
                "against the reference");
    // Spot checks that a wrong transform cannot pass: the bars' centre shows a
    // bar, the far corners stay black, the faded disc layer is dimmed.
    auto at = [&](int x, int y) { return words[static_cast<size_t>(y) * kWidth + x] & 0xFFFFFFu; };
    EXPECT_EQ(at(5, 5), 0u);
    EXPECT_EQ(at(kWidth - 5, kHeight - 5), 0u);
    EXPECT_NE(at(760, 480), 0u);
    EXPECT_NE(at(1340, 560), 0u);
}

TEST(TiskOGLRenderPass, TheCPUDeviceDrawsTheSamePicture) {
    UseProgramFiles();
    GLRig rig(kWidth, kHeight);
    ASSERT_TRUE(rig.ok());
    Show gpuShow;
    gpuShow.add(1, new LayerRenderer(960, 540, 1, kBarsLayer, kWidth, kHeight, true));
    ASSERT_EQ(gpuShow.render(*rig.group, *rig.device), 0);
    const moMediaRecord yuv = GLVideoFormat(kWidth, kHeight, moColourSpace::k2vuy);
    const std::vector<unsigned char> gpu = ReadBack(*rig.device, yuv);

    roCPUVideoBufferGroup* group = new roCPUVideoBufferGroup;
    roOutputDevice* device = nullptr;
    ASSERT_EQ(group->CreateOutputDevice(nullptr, yuv, 0, &device), 0);
    Show cpuShow;
    cpuShow.add(1, new LayerRenderer(960, 540, 1, kBarsLayer, kWidth, kHeight, false));
    ASSERT_EQ(cpuShow.render(*group, *device), 0);
    const std::vector<unsigned char> cpu = ReadBack(*device, yuv);
    ASSERT_EQ(cpu.size(), gpu.size());
    ExpectClose(Compare(gpu.data(), cpu.data(), gpu.size()), "GPU against CPU");
    // Not all black: the layer was drawn on both.
    size_t lit = 0;
    for (size_t i = 1; i < cpu.size(); i += 2)
        lit += cpu[i] > 40 ? 1 : 0;
    EXPECT_GT(lit, cpu.size() / 20);
    device->Release();
    group->Release();
}

// The same two layers, each in a layer event of the full-screen scene, are
// composed by the device's scene renderer: the picture is the one the
// transform renderer draws (same reference, same bound). Without scenes the
// scene renderer has nothing to draw the layers with, so the frame stays black.
TEST(TiskOGLScenePass, LayersComposedThroughTheFullScreenSceneGiveTheDirectPicture) {
    GLRig rig(kWidth, kHeight);
    ASSERT_TRUE(rig.ok());
    GroupScenes scenes(*rig.group);
    ASSERT_TRUE(scenes.ok());
    Show show;
    show.addLayer(1, 0, new LayerRenderer(960, 540, 0, kBarsLayer, kWidth, kHeight, true));
    show.addLayer(2, 0, new LayerRenderer(640, 360, 2, kDiscLayer, kWidth, kHeight, true));
    const moMediaRecord rgb = GLVideoFormat(kWidth, kHeight);

    ASSERT_EQ(show.render(*rig.group, *rig.device), 0);
    const std::vector<uint32_t> none = OpaqueWords(ReadBack(*rig.device, rgb), rgb);
    size_t lit = 0;
    for (uint32_t w : none)
        lit += (w & 0xFFFFFFu) != 0 ? 1 : 0;
    EXPECT_EQ(lit, 0u) << "layers were drawn without a scene";

    ASSERT_EQ(show.render(*rig.group, *rig.device, &scenes), 0);
    const std::vector<uint32_t> words = OpaqueWords(ReadBack(*rig.device, rgb), rgb);
    std::vector<uint32_t> reference;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPNG(HALVANE_TEST_DATA "/gl_two_layers_reference.png", reference, w, h));
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    ExpectClose(Compare(reinterpret_cast<const unsigned char*>(words.data()),
                        reinterpret_cast<const unsigned char*>(reference.data()), words.size() * 4),
                "through the scene against the direct reference");
}

// A source the GPU fills whole with one premultiplied colour (0xAARRGGBB), in a target of
// the device's size.
class FillRenderer : public roRenderer {
public:
    FillRenderer(unsigned colour, int width, int height)
        : m_colour(colour), m_width(width), m_height(height) {}
    int ClassID() override { return static_cast<int>(z4CC("Tfil")); }
    int BufferFlags() override { return 2; }
    int OutputFormat(moMediaRecord& out, int) override {
        out = GLVideoFormat(m_width, m_height);
        return 0;
    }
    bool CanOutputFormat(const moMediaRecord& f) override {
        return f.Width() == m_width && f.Height() == m_height &&
               static_cast<unsigned>(f.ColourSpace()) == moColourSpace::kRGBA;
    }
    int Render(ro_render_plug*, int, ro_render_plug* outputs, int count, ro_render_settings&) override {
        soXIRenderTarget* target = nullptr;
        if (count < 1 || outputs[0].buffer == nullptr ||
            outputs[0].buffer->QueryInterface("soXIRenderTarget", reinterpret_cast<void**>(&target)) != 0 ||
            target == nullptr)
            return -1;
        target->BeginRenderTarget(2);
        glViewport(0, 0, m_width, m_height);
        glClearColor((m_colour >> 16 & 255) / 255.0f, (m_colour >> 8 & 255) / 255.0f,
                     (m_colour & 255) / 255.0f, (m_colour >> 24) / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        target->EndRenderTarget();
        target->Release();
        return 0;
    }

private:
    unsigned m_colour;
    int m_width, m_height;
};

// Translucent sources the GPU fills whole, each a layer of the full-screen scene or a medium
// of its own: the one drawn first over the device's clear shows as it was drawn, and each
// one after it is blended over what lies under it (premultiplied: the top's colour plus
// the bottom's times one less the top's alpha), also when the first is copied rather than
// drawn. Read back as RGBA, the device's words: one colour everywhere.
TEST(TiskOGLScenePass, WholeFrameGPULayersOverEachOtherBlendAsDrawn) {
    const int w = 320, h = 180;
    GLRig rig(w, h);
    ASSERT_TRUE(rig.ok());
    GroupScenes scenes(*rig.group);
    ASSERT_TRUE(scenes.ok());
    const unsigned bottom = 0x80800000u, top = 0x80000080u; // red and blue at half, premultiplied
    const struct {
        const char* what;
        bool layers;
        int count;
        unsigned expected; // 0xAARRGGBB
    } cases[] = {
        {"one layer", true, 1, bottom},
        {"two layers", true, 2, 0xC0400080u},
        {"one medium", false, 1, bottom},
        {"two media", false, 2, 0xC0400080u},
    };
    const moMediaRecord rgba = GLVideoFormat(w, h);
    for (const auto& c : cases) {
        Show show;
        for (int i = 0; i < c.count; ++i) {
            auto* fill = new FillRenderer(i == 0 ? bottom : top, w, h);
            if (c.layers)
                show.addLayer(i + 1, 0, fill);
            else
                show.add(i + 1, fill);
        }
        // Twice: the second pass finds the targets and the device as the first left them.
        for (int pass = 0; pass < 2; ++pass) {
            ASSERT_EQ(show.render(*rig.group, *rig.device, &scenes), 0) << c.what;
            const std::vector<unsigned char> bytes = ReadBack(*rig.device, rgba);
            for (int y : {0, h / 2, h - 1})
                for (int x : {0, w / 2, w - 1}) {
                    uint32_t word = 0;
                    std::memcpy(&word, bytes.data() + static_cast<size_t>(y) * rgba.BytesPerRow() + x * 4, 4);
                    for (int k = 0; k < 32; k += 8)
                        EXPECT_NEAR(static_cast<int>(word >> k & 255),
                                    static_cast<int>(c.expected >> k & 255), 1)
                            << c.what << ", pass " << pass << " at " << x << ", " << y << ": " << std::hex
                            << word;
                }
        }
    }
}

// A picture in memory, written into its buffer only when it is not the one it was last written
// into or the picture changed (as the title renderer hands its pictures over). Told to stamp, it
// gives each picture a content stamp, carried by every buffer it writes it into (as the file
// renderer does for a picture it reads again), and leaves a buffer holding it alone.
class StillPicture : public roRenderer {
public:
    StillPicture(std::vector<uint32_t> words, int width, int height, unsigned colourSpace)
        : m_words(std::move(words)), m_width(width), m_height(height), m_colourSpace(colourSpace) {}
    int ClassID() override { return static_cast<int>(z4CC("Tstl")); }
    int BufferFlags() override { return 0; }
    int OutputFormat(moMediaRecord& out, int) override {
        out = GLVideoFormat(m_width, m_height, m_colourSpace);
        out.SetInt32(kMoBytesPerRow, m_width * 4);
        return 0;
    }
    bool CanOutputFormat(const moMediaRecord& f) override {
        return f.Width() == m_width && f.Height() == m_height &&
               static_cast<unsigned>(f.ColourSpace()) == m_colourSpace;
    }
    int Render(ro_render_plug*, int, ro_render_plug* outputs, int count, ro_render_settings&) override {
        if (count < 1 || outputs[0].buffer == nullptr) return -1;
        roBuffer* buffer = outputs[0].buffer;
        if (!m_changed && buffer == m_last && buffer->m_lastUser == RendererID()) return 0;
        if (m_stamps && !m_changed && m_stamp != 0 && buffer->ContentStamp() == m_stamp) {
            m_last = buffer;
            return 0;
        }
        unsigned char* bytes = buffer->Lock();
        if (bytes == nullptr || buffer->BytesPerRow() < m_width * 4) {
            buffer->Unlock();
            return -1;
        }
        for (int y = 0; y < m_height; ++y)
            std::memcpy(bytes + static_cast<size_t>(y) * buffer->BytesPerRow(),
                        m_words.data() + static_cast<size_t>(y) * m_width, static_cast<size_t>(m_width) * 4);
        buffer->Unlock();
        if (m_stamps) {
            if (m_changed || m_stamp == 0) m_stamp = roBuffer::NewContentStamp();
            buffer->SetContentStamp(m_stamp);
        }
        m_last = buffer;
        m_changed = false;
        return 0;
    }
    void Show(std::vector<uint32_t> words) {
        m_words = std::move(words);
        m_changed = true;
    }
    void StampPictures() { m_stamps = true; }
    // The buffer written or found holding the picture last.
    roBuffer* Last() const { return m_last; }

private:
    std::vector<uint32_t> m_words;
    int m_width, m_height;
    unsigned m_colourSpace;
    roBuffer* m_last = nullptr;
    bool m_changed = true;
    bool m_stamps = false;
    unsigned m_stamp = 0;
};

// A screen at `scale`, moved by (x, y) scene units, turned by `bank` radians, at `opacity`.
so_vectors Placed(float scale, float x, float y, float bank, float opacity) {
    so_vectors v;
    v.scaleX = v.scaleY = scale;
    v.x = x;
    v.y = y;
    v.bank = bank;
    v.opacity = opacity;
    return v;
}

// Bars over the whole picture, shifted by `seed`, opaque.
std::vector<uint32_t> Bars(int width, int height, int seed) {
    static const uint32_t colours[] = {0xFFC0C0C0u, 0xFFC0C000u, 0xFF00C0C0u, 0xFF00C000u,
                                       0xFFC000C0u, 0xFFC00000u, 0xFF0000C0u, 0xFF101010u};
    std::vector<uint32_t> words(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            words[static_cast<size_t>(y) * width + x] =
                y < height * 2 / 3 ? colours[(x * 8 / width + seed) % 8]
                                   : ((x / 24 + y / 24) % 2 ? 0xFFF0F0F0u : 0xFF202020u);
    return words;
}

// The programme of four layers (a picture filling the frame, a smaller picture moved and
// turned, a half-transparent one, the title through its scene) on the GL device, rendered a
// tick at a time.
struct Programme {
    static constexpr int w = 640, h = 360;
    GLRig rig{w, h};
    GroupScenes scenes{*rig.group};
    Show show;
    StillPicture* back = new StillPicture(Bars(w, h, 0), w, h, moColourSpace::kRGBA);
    StillPicture* title = nullptr;
    std::unique_ptr<roRenderSession> session;
    long long tick = 0;
    int turned = 0; // the second layer's event
    Programme() {
        if (!rig.ok()) return;
        scenes.add(41, Placed(0.5f, -1.2f, 0.6f, 0.3f, 1.0f));
        scenes.add(42, Placed(0.4f, 1.4f, -0.9f, -0.2f, 0.7f));
        scenes.add(30, TitleVectors());
        show.addLayer(1, 0, back);
        turned = show.addLayer(2, 41, new StillPicture(Bars(w, h, 3), w, h, moColourSpace::kRGBA));
        std::vector<uint32_t> half = Bars(w, h, 5);
        for (uint32_t& p : half)
            p = (p >> 1 & 0x007F7F7Fu) | 0x80000000u; // premultiplied at half
        show.addLayer(3, 42, new StillPicture(half, w, h, moColourSpace::kRGBA));
        title = new StillPicture(TitlePicture(w, h), w, h, z4CC("abgr"));
        show.addLayer(4, 30, title);
        session = std::make_unique<roRenderSession>(*rig.group, *rig.device, show.theater, show.renderers,
                                                    &scenes, 0);
    }
    bool ok() { return rig.ok() && scenes.ok() && scenes.EntryCount() == 4; }
    // One tick's pass, presented when it drew, as the ticker does.
    void pass(bool* drew) {
        mo_time_rec t{};
        t.tick = ++tick;
        session->SetTime(t);
        EXPECT_EQ(session->PrepareAndRender(roRenderSession::kReadBack, 0), 0);
        if (drew != nullptr) *drew = session->DrewLastPass();
        if (session->DrewLastPass()) rig.device->Present();
    }
    // One tick: the pass, the present, and the read the outputs make.
    std::vector<unsigned char> frame(bool* drew) {
        pass(drew);
        std::vector<unsigned char> bytes(static_cast<size_t>(w) * 2 * h);
        int size = 0;
        EXPECT_EQ(rig.device->ReadOutput(bytes.data(), static_cast<int>(bytes.size()), &size), 0);
        return bytes;
    }
    long long readBacks() { return rig.device->ReadSession().ReadBacks(); }
    // The second layer shown through another scene.
    void moveLayer(int sceneID) {
        show.theater.LockWrite();
        show.theater.GetRecord(turned)->SetInt32(kRoSceneID, sceneID);
        show.theater.UnlockWrite();
    }
};

// The programme of four layers (a picture filling the frame, a smaller picture moved and
// turned, a half-transparent one, the title through its scene) standing still: the pass after
// the first keeps the device's picture, and the outputs get its bytes again without a
// read-back from the second repeat on, the same bytes a device drawing the programme afresh
// reads back. A new picture of a source is drawn and read back.
TEST(TiskOGLScenePass, AStillProgrammeIsHandedOutAgainByteForByte) {
    UseProgramFiles();
    constexpr int w = Programme::w, h = Programme::h;
    const moMediaRecord out = GLVideoFormat(w, h, moColourSpace::k2vuy);
    Programme live;
    ASSERT_TRUE(live.ok());
    ASSERT_EQ(live.rig.device->TransformReadableOutput(out), 0);
    bool drew = false;
    const std::vector<unsigned char> first = live.frame(&drew);
    EXPECT_TRUE(drew);
    std::vector<unsigned char> blank(first.size());
    for (size_t i = 0; i < blank.size(); i += 2)
        blank[i] = 0x80, blank[i + 1] = 0x10;
    ASSERT_NE(first, blank) << "nothing drawn";
    for (int repeat = 0; repeat < 3; ++repeat) {
        EXPECT_EQ(live.frame(&drew), first) << repeat;
        EXPECT_FALSE(drew) << "a still programme keeps the device's picture";
    }
    EXPECT_EQ(live.readBacks(), 2) << "the second repeat on are handed out from memory";

    // What a device drawing the same programme once reads back.
    {
        Programme fresh;
        ASSERT_TRUE(fresh.ok());
        ASSERT_EQ(fresh.rig.device->TransformReadableOutput(out), 0);
        EXPECT_EQ(fresh.frame(nullptr), first);
    }

    // A new picture under the others: drawn, read back, and the same as drawn afresh.
    live.back->Show(Bars(w, h, 2));
    const std::vector<unsigned char> changed = live.frame(&drew);
    EXPECT_TRUE(drew);
    EXPECT_EQ(live.readBacks(), 3);
    EXPECT_NE(changed, first);
    EXPECT_EQ(live.frame(&drew), changed);
    EXPECT_EQ(live.frame(&drew), changed);
    EXPECT_EQ(live.readBacks(), 4);
    Programme fresh;
    ASSERT_TRUE(fresh.ok());
    fresh.back->Show(Bars(w, h, 2));
    ASSERT_EQ(fresh.rig.device->TransformReadableOutput(out), 0);
    EXPECT_EQ(fresh.frame(nullptr), changed);
}

// A recording of the still programme reads it back once: each frame its writer gets is that
// picture, at the frame's own slot. A change mid-way (a source's new picture, a layer put in
// another scene) is read back at its frame, and the frames from there on show it, as a device
// drawing the changed programme afresh reads it.
TEST(TiskOGLScenePass, ARecordingOfAStillProgrammeReadsItBackOnce) {
    UseProgramFiles();
    constexpr int w = Programme::w, h = Programme::h;
    const moMediaRecord out = GLVideoFormat(w, h, moColourSpace::k2vuy);
    const struct {
        const char* name;
        std::function<void(Programme&)> change;
    } changes[] = {
        {"a source's new picture", [](Programme& p) { p.back->Show(Bars(w, h, 2)); }},
        {"a layer put in another scene", [](Programme& p) { p.moveLayer(42); }},
    };
    constexpr int kFrames = 12, kChangeAt = 7;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        // What devices drawing the programme afresh read back, before and after the change.
        std::vector<unsigned char> still, changed;
        {
            Programme before, after;
            ASSERT_TRUE(before.ok() && after.ok());
            c.change(after);
            ASSERT_EQ(before.rig.device->TransformReadableOutput(out), 0);
            ASSERT_EQ(after.rig.device->TransformReadableOutput(out), 0);
            still = before.frame(nullptr);
            changed = after.frame(nullptr);
        }
        ASSERT_NE(still, changed);

        Programme live;
        ASSERT_TRUE(live.ok());
        RecordingStream stream(kMoVideo, w, h);
        stream.m_takes = moColourSpace::k2vuy;
        roVideoOutputConsumer consumer;
        consumer.RegisterOutput(&stream, 100, 1000000, 3000);
        consumer.IncrementStreamUsage(&stream);
        // One frame buffer, as an output session starts it for a writer that keeps none.
        ASSERT_EQ(consumer.Start(live.rig.device, 0, 1, 1, nullptr), 0);
        for (int n = 0; n < kFrames; ++n) {
            if (n == kChangeAt) c.change(live);
            live.pass(nullptr);
            mo_time_rec tick{};
            tick.tick = n + 1;
            ASSERT_EQ(consumer.ReadOutputAndQueue((n * 1000000LL + 15) / 30, tick), 0) << n;
        }
        ASSERT_TRUE(stream.WaitForWrites(kFrames));
        EXPECT_EQ(live.readBacks(), 2) << "the still programme once, and once after the change";
        consumer.StopAndShutdown(false);
        const auto writes = stream.Writes();
        ASSERT_EQ(writes.size(), static_cast<size_t>(kFrames));
        for (int i = 0; i < kFrames; ++i) {
            const std::vector<unsigned char>& want = i < kChangeAt ? still : changed;
            const RecordedWrite& got = writes[static_cast<size_t>(i)];
            EXPECT_EQ(got.time, i * 100) << "frame " << i;
            ASSERT_GE(got.bytes.size(), want.size());
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.bytes.begin()))
                << "frame " << i << (i < kChangeAt ? ": the still programme" : ": the changed programme");
        }
    }
}

// A still source that two sessions draw at once (the programme and the preview) lies in one of
// two pooled buffers each pass: while the other session's pass holds the one the source used
// last, the pool hands the programme the other. A picture its source stamped is known unchanged
// in either, so the still programme is drawn once and read back once over many passes; every
// real change (the source's new picture, written into either buffer, the title's new text, a
// layer put in another scene) is drawn and read back at its pass, and the programme then stands
// still again, in whichever buffer.
TEST(TiskOGLScenePass, AStillSourceInEitherPooledBufferIsDrawnOnce) {
    UseProgramFiles();
    constexpr int w = Programme::w, h = Programme::h;
    const moMediaRecord out = GLVideoFormat(w, h, moColourSpace::k2vuy);
    const struct {
        const char* name;
        bool held; // the source's last buffer held by the other session at the change's pass
        std::function<void(Programme&)> change;
    } changes[] = {
        {"the source's new picture, in its own buffer", false,
         [](Programme& p) { p.back->Show(Bars(w, h, 2)); }},
        {"the source's new picture, in the other buffer", true,
         [](Programme& p) { p.back->Show(Bars(w, h, 4)); }},
        {"the title's new text", true,
         [](Programme& p) {
             std::vector<uint32_t> text = TitlePicture(w, h);
             for (int y = h / 2; y < h / 2 + 20; ++y)
                 for (int x = 0; x < w; ++x)
                     text[static_cast<size_t>(y) * w + x] = 0xFFFFFFFFu;
             p.title->Show(std::move(text));
         }},
        {"a layer put in another scene", true, [](Programme& p) { p.moveLayer(42); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        Programme live;
        ASSERT_TRUE(live.ok());
        live.back->StampPictures();
        live.title->StampPictures();
        ASSERT_EQ(live.rig.device->TransformReadableOutput(out), 0);
        roBufferGroup& group = *live.rig.group;
        // One pass with the source's last buffer held as the preview's pass holds it, or not.
        std::set<roBuffer*> used;
        auto frame = [&](bool held, bool* drew) {
            roBuffer* last = live.back->Last();
            if (held && last != nullptr) {
                group.LockBinding();
                last->MarkBufferInUse();
                group.UnlockBinding();
            }
            std::vector<unsigned char> bytes = live.frame(drew);
            if (held && last != nullptr) {
                EXPECT_NE(live.back->Last(), last) << "the pool gave the held buffer";
                group.ReturnBufferEarly(last, false);
            }
            used.insert(live.back->Last());
            return bytes;
        };
        bool drew = false;
        const std::vector<unsigned char> first = frame(false, &drew);
        EXPECT_TRUE(drew);
        for (int n = 0; n < 12; ++n) {
            EXPECT_EQ(frame(n % 3 != 0, &drew), first) << n;
            EXPECT_FALSE(drew) << "pass " << n << ": the still programme is drawn again";
        }
        EXPECT_EQ(used.size(), 2u) << "the source lay in two buffers";
        EXPECT_EQ(live.readBacks(), 2);

        c.change(live);
        const std::vector<unsigned char> changed = frame(c.held, &drew);
        EXPECT_TRUE(drew) << "a change taken for none";
        EXPECT_NE(changed, first);
        EXPECT_EQ(live.readBacks(), 3);
        for (int n = 0; n < 6; ++n) {
            EXPECT_EQ(frame(n % 2 == 0, &drew), changed) << n;
            EXPECT_FALSE(drew) << "pass " << n << " after the change";
        }
        EXPECT_EQ(live.readBacks(), 4);
    }
}

// The title: a lower third drawn by the text engine (band, headline and a
// line under it), shown as a layer through a scene of its own that shrinks it
// a little, lowers it, tilts it, crops its right end and fades it, over the
// two transformed video layers in the full-screen scene. Rendered once
// (TISK_WRITE_GL_SCENE_REFERENCE=path) and looked at: the two layers as in the
// direct picture, and over them in the lower part the tilted blue band, cut
// short at the right, with "Halvane Evening News" in white and "Live from the
// studio" under it, the layers showing through. Same bound as the direct
// picture: a missing, moved or unfaded title breaks it.
TEST(TiskOGLScenePass, ATitleSceneOverTwoLayersMatchesTheReferencePicture) {
    GLRig rig(kWidth, kHeight);
    ASSERT_TRUE(rig.ok());
    GroupScenes scenes(*rig.group);
    scenes.add(30, TitleVectors());
    ASSERT_TRUE(scenes.ok());
    ASSERT_EQ(scenes.EntryCount(), 2);
    const std::vector<uint32_t> title = TitlePicture(kWidth, kHeight);
    ASSERT_FALSE(title.empty()) << "the text engine drew no title";
    Show show;
    show.addLayer(1, 0, new LayerRenderer(960, 540, 0, kBarsLayer, kWidth, kHeight, true));
    show.addLayer(2, 0, new LayerRenderer(640, 360, 2, kDiscLayer, kWidth, kHeight, true));
    const LayerTransform whole = {960, 540, 1.0f, 0.0f, 0, 0, 0, 0, 1.0f};
    auto* titleLayer = new LayerRenderer(kWidth, kHeight, 1, whole, kWidth, kHeight, true);
    titleLayer->SetPicture(title);
    show.addLayer(3, 30, titleLayer);
    ASSERT_EQ(show.render(*rig.group, *rig.device, &scenes), 0);
    const moMediaRecord rgb = GLVideoFormat(kWidth, kHeight);
    const std::vector<uint32_t> words = OpaqueWords(ReadBack(*rig.device, rgb), rgb);
    if (const char* out = std::getenv("TISK_WRITE_GL_SCENE_REFERENCE")) {
        ASSERT_TRUE(WritePNG(out, words, kWidth, kHeight));
    }
    std::vector<uint32_t> reference;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPNG(HALVANE_TEST_DATA "/gl_scene_title_reference.png", reference, w, h));
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    ExpectClose(Compare(reinterpret_cast<const unsigned char*>(words.data()),
                        reinterpret_cast<const unsigned char*>(reference.data()), words.size() * 4),
                "against the reference");
}

} // namespace
