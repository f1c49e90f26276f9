// The scene renderer on OpenGL: picture registration, lending of decoration textures, and a
// layer composed through its scene on the software device.
#include "gl/oglContext.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roOGLSolSceneRenderer.h"
#include "roOGLVideoRenderer.h"
#include "roRenderPlug.h"
#include "roRendererFunctions.h"
#include "roSceneList.h"
#include "roXIOGLTexture.h"
#include "roXIOGLTextureContent.h"
#include "roXISolAssets.h"
#include "soOGL.h"
#include "soOGLTargetPool.h"
#include "soOGLTextureManager.h"
#include "soScene.h"
#include "soXIRenderTarget.h"
#include "zRecord.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {

void Describe(moMediaRecord& r, int w, int h, unsigned pixelFormat) {
    r.SetInt32(kMoWidth, w);
    r.SetInt32(kMoHeight, h);
    r.SetInt32(kMoColourSpace, static_cast<int>(pixelFormat));
}

// A picture in a rectangle texture.
class GLPicture : public roBuffer, public roXIOGLTexture {
public:
    GLPicture(int w, int h, unsigned pixelFormat, unsigned colour, bool upsideDown = false)
        : m_upsideDown(upsideDown) {
        Describe(*this, w, h, pixelFormat);
        std::vector<unsigned> px(static_cast<size_t>(w) * h, colour);
        glGenTextures(1, &m_name);
        glBindTexture(GL_TEXTURE_RECTANGLE, m_name);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     px.data());
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    }
    ~GLPicture() override { glDeleteTextures(1, &m_name); }
    int QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, "roXIOGLTexture"))
            return GetInterface(static_cast<roXIOGLTexture*>(this), out);
        return roBuffer::QueryInterface(name, out);
    }
    int AddRef() override { return roBuffer::AddRef(); }
    int Release() override { return roBuffer::Release(); }
    unsigned GetTextureID() override { return m_name; }
    bool HasTextureID() override { return true; }
    unsigned GetSurfaceTextureID() override { return m_name; }
    oglPixelFormat* GetSurfaceFormat() override { return nullptr; }
    bool isGPUBuffer() override { return true; }
    void SetGPUBuffer(bool) override {}
    void SetTextureUpsideDown(bool u) override { m_upsideDown = u; }
    bool IsTextureUpsideDown() override { return m_upsideDown; }
    int GetUpdatedYUVasRGBTexture(unsigned* out) override {
        *out = m_name;
        return 0;
    }

private:
    unsigned m_name = 0;
    bool m_upsideDown;
};

// A premultiplied picture of its own words that tells (or not) where it holds anything.
class ContentPicture : public roBuffer, public roXIOGLTexture, public roXIOGLTextureContent {
public:
    ContentPicture(int w, int h, const std::vector<unsigned>& words, const int* content) {
        Describe(*this, w, h, moColourSpace::kabgr);
        m_known = content != nullptr;
        for (int i = 0; i < 4 && content; ++i)
            m_content[i] = content[i];
        glGenTextures(1, &m_name);
        glBindTexture(GL_TEXTURE_RECTANGLE, m_name);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     words.data());
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    }
    ~ContentPicture() override { glDeleteTextures(1, &m_name); }
    int QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, "roXIOGLTexture"))
            return GetInterface(static_cast<roXIOGLTexture*>(this), out);
        if (m_known && CompareInterfaceName(name, "roXIOGLTextureContent"))
            return GetInterface(static_cast<roXIOGLTextureContent*>(this), out);
        return roBuffer::QueryInterface(name, out);
    }
    int AddRef() override { return roBuffer::AddRef(); }
    int Release() override { return roBuffer::Release(); }
    unsigned GetTextureID() override { return m_name; }
    bool HasTextureID() override { return true; }
    unsigned GetSurfaceTextureID() override { return m_name; }
    oglPixelFormat* GetSurfaceFormat() override { return nullptr; }
    bool isGPUBuffer() override { return false; }
    void SetGPUBuffer(bool) override {}
    void SetTextureUpsideDown(bool) override {}
    bool IsTextureUpsideDown() override { return false; }
    int GetUpdatedYUVasRGBTexture(unsigned*) override { return -1; }
    bool GetContentRect(int rect[4]) override {
        for (int i = 0; i < 4; ++i)
            rect[i] = m_content[i];
        return true;
    }

private:
    unsigned m_name = 0;
    bool m_known = false;
    int m_content[4] = {};
};

// A picture with alpha (straight 'rgba' or premultiplied 'RGBA') of its own words that tells (or
// not) that it is opaque throughout.
class OpaquePicture : public roBuffer, public roXIOGLTexture, public roXIOGLTextureContent {
public:
    OpaquePicture(int w, int h, unsigned colourSpace, const std::vector<unsigned>& words, bool tells)
        : m_tells(tells) {
        Describe(*this, w, h, colourSpace);
        glGenTextures(1, &m_name);
        glBindTexture(GL_TEXTURE_RECTANGLE, m_name);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     words.data());
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    }
    ~OpaquePicture() override { glDeleteTextures(1, &m_name); }
    int QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, "roXIOGLTexture"))
            return GetInterface(static_cast<roXIOGLTexture*>(this), out);
        if (CompareInterfaceName(name, "roXIOGLTextureContent"))
            return GetInterface(static_cast<roXIOGLTextureContent*>(this), out);
        return roBuffer::QueryInterface(name, out);
    }
    int AddRef() override { return roBuffer::AddRef(); }
    int Release() override { return roBuffer::Release(); }
    unsigned GetTextureID() override { return m_name; }
    bool HasTextureID() override { return true; }
    unsigned GetSurfaceTextureID() override { return m_name; }
    oglPixelFormat* GetSurfaceFormat() override { return nullptr; }
    bool isGPUBuffer() override { return false; }
    void SetGPUBuffer(bool) override {}
    void SetTextureUpsideDown(bool) override {}
    bool IsTextureUpsideDown() override { return false; }
    int GetUpdatedYUVasRGBTexture(unsigned*) override { return -1; }
    bool GetContentRect(int[4]) override { return false; }
    bool IsOpaque() override { return m_tells; }

private:
    unsigned m_name = 0;
    bool m_tells;
};

// The device's target: a framebuffer the scene is drawn into.
class GLTarget : public roBuffer, public soXIRenderTarget {
public:
    GLTarget(int w, int h) {
        set_buffer_id(3);
        Describe(*this, w, h, moColourSpace::kRGBA);
        EXPECT_EQ(target.Create(nullptr, w, h), 0);
    }
    ~GLTarget() override { target.FreeResources(nullptr); }
    int QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, "soXIRenderTarget"))
            return GetInterface(static_cast<soXIRenderTarget*>(this), out);
        return roBuffer::QueryInterface(name, out);
    }
    int AddRef() override { return roBuffer::AddRef(); }
    int Release() override { return roBuffer::Release(); }
    void BeginRenderTarget(int) override {
        glBindFramebuffer(GL_FRAMEBUFFER, target.FBOID());
        if (!keep) glClear(GL_COLOR_BUFFER_BIT);
    }
    // Fills the target with one opaque colour (0xRRGGBB), for a drawing that keeps it.
    void FillWith(unsigned rgb) {
        glBindFramebuffer(GL_FRAMEBUFFER, target.FBOID());
        glClearColor((rgb >> 16 & 255) / 255.0f, (rgb >> 8 & 255) / 255.0f, (rgb & 255) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    void EndRenderTarget() override { glBindFramebuffer(GL_FRAMEBUFFER, 0); }
    bool IsRenderTargetInitialized() override { return true; }
    unsigned Pixel(int x, int y) {
        unsigned p = 0;
        glBindFramebuffer(GL_FRAMEBUFFER, target.FBOID());
        glReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &p);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return p & 0xFFFFFFu;
    }
    std::vector<unsigned> All() {
        std::vector<unsigned> words(static_cast<size_t>(Width()) * Height());
        glBindFramebuffer(GL_FRAMEBUFFER, target.FBOID());
        glReadPixels(0, 0, Width(), Height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, words.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return words;
    }

    soOGLRenderTarget target;
    // Drawing starts over the picture the target holds instead of clearing it.
    bool keep = false;
};

class SolAssetsGroup : public roBufferGroup, public roXISolAssets {
public:
    explicit SolAssetsGroup(soOGLObjectManager* objects) : m_objects(objects) {}
    int QueryInterface(const char* name, void** out) override {
        if (m_objects && CompareInterfaceName(name, "roXISolAssets"))
            return GetInterface(static_cast<roXISolAssets*>(this), out);
        return roBufferGroup::QueryInterface(name, out);
    }
    int AddRef() override { return roBufferGroup::AddRef(); }
    int Release() override { return roBufferGroup::Release(); }
    soObjectManager* GetObjectManager() override { return m_objects; }
    soTextureManager* GetTextureManager() override {
        return m_objects ? m_objects->TextureManager() : nullptr;
    }

private:
    soOGLObjectManager* m_objects;
};

// Lends one picture for any asset and records what it was asked.
class Session : public roRendererFunctions {
public:
    roBuffer* lend = nullptr;
    std::vector<std::pair<int, int>> asked; // asset, source
    int returned = 0;
    int BorrowVideoBuffer(int asset, roBuffer** out, int source, bool* usePicture) override {
        asked.emplace_back(asset, source);
        *out = lend;
        if (usePicture) *usePicture = true;
        return lend ? 0 : -1;
    }
    int ReturnVideoBuffer(roBuffer* buffer) override {
        if (!buffer) return -22;
        ++returned;
        return 0;
    }
    bool GetTitleExpressions(long long&, zRecord&) override { return false; }
};

class SceneList : public roSceneList {
public:
    explicit SceneList(soOGLObjectManager& objects) : m_objects(objects) {}
    soScene* scene_list_create_empty() override {
        return soScene::Factory(*m_objects.TextureManager(), m_objects);
    }

private:
    soOGLObjectManager& m_objects;
};

class TiskOGLSol : public testing::Test {
protected:
    void SetUp() override {
        format = oglPixelFormat::Choose(oglPixelFormatAttributes{});
        ASSERT_NE(format, nullptr);
        context = oglContext::Create(format, nullptr);
        ASSERT_NE(context, nullptr) << "no OpenGL context on the software device";
        ASSERT_TRUE(oglContext::SetCurrent(context));
        objects = std::make_unique<soOGLObjectManager>(true);
        group = new SolAssetsGroup(objects.get());
        renderer = new roOGLSolSceneRenderer(96, 64);
        ASSERT_EQ(renderer->AttachedToBufferGroup(group), 0);
    }
    void TearDown() override {
        renderer->Release();
        group->Release();
        objects.reset();
        oglContext::SetCurrent(nullptr);
        oglContext::Destroy(context);
        oglPixelFormat::Destroy(format);
    }
    soOGLTextureManager& Textures() { return *objects->OGLTextureManager(); }

    oglPixelFormat* format = nullptr;
    oglContext* context = nullptr;
    std::unique_ptr<soOGLObjectManager> objects;
    SolAssetsGroup* group = nullptr;
    roOGLSolSceneRenderer* renderer = nullptr;
};

TEST_F(TiskOGLSol, PicturesAreRegisteredWithTheirAlphaTypeAndOrientation) {
    EXPECT_EQ(renderer->TextureManager(), objects->TextureManager());
    const struct {
        const char* what;
        unsigned pixelFormat;
        bool upsideDown;
        so_alpha_type alpha;
        int height;
    } cases[] = {
        {"premultiplied", moColourSpace::kRGBA, false, so_alpha_premultiplied, 720},
        {"a title's premultiplied words", moColourSpace::kabgr, false, so_alpha_premultiplied, 720},
        {"straight", z4CC("rgba"), false, so_alpha_straight, 720},
        {"anything else is opaque", z4CC("BGRA"), true, so_alpha_opaque, -720},
    };
    for (const auto& c : cases) {
        GLPicture* picture = new GLPicture(8, 720, c.pixelFormat, 0xFF000000u, c.upsideDown);
        ro_render_plug plug;
        plug.horizontalScale = 0.5f;
        renderer->set_texture(picture, nullptr, plug, 42, 3);
        EXPECT_EQ(renderer->LastTextureResult(), 0) << c.what;
        so_object_data d;
        d.id = 42;
        const auto* entry = Textures().find_texture(d);
        ASSERT_NE(entry, nullptr) << c.what;
        EXPECT_EQ(entry->name, picture->GetTextureID()) << c.what;
        EXPECT_EQ(entry->alpha, c.alpha) << c.what;
        EXPECT_EQ(entry->height, c.height) << c.what;
        EXPECT_EQ(entry->screenIndex, 3);
        EXPECT_FLOAT_EQ(entry->cropScaleX, 0.5f);
        renderer->unbind_all_textures();
        EXPECT_EQ(Textures().find_texture(d), nullptr) << "no registration outlives the scene";
        picture->Release();
    }
    // A picture that is no texture is not registered.
    roBuffer* plain = new roBuffer;
    renderer->set_texture(plain, nullptr, ro_render_plug{}, 43, 0);
    EXPECT_NE(renderer->LastTextureResult(), 0);
    so_object_data d;
    d.id = 43;
    d.screen = 9;
    EXPECT_EQ(Textures().find_texture(d), nullptr);
    plain->Release();

    // Without the group's scene assets nothing is registered or unbound.
    SolAssetsGroup* bare = new SolAssetsGroup(nullptr);
    renderer->AttachedToBufferGroup(bare);
    EXPECT_EQ(renderer->TextureManager(), nullptr);
    renderer->unbind_all_textures();
    renderer->DetachFromBufferGroup();
    bare->Release();
}

// A session made on another thread attaches the device's renderer to the group it holds while
// the ticker renders with it: nothing a render reads is written (the thread-sanitized build sees
// any write), and the group's references stay one.
TEST_F(TiskOGLSol, AttachingAgainToTheHeldGroupWhileRenderingChangesNothing) {
    soTextureManager* held = renderer->TextureManager();
    ASSERT_NE(held, nullptr);
    const int before = group->RefCount();
    std::atomic<bool> read{false};
    soTextureManager* seen = nullptr;
    std::thread ticker([&] {
        seen = renderer->TextureManager();
        read = true;
    });
    EXPECT_EQ(renderer->AttachedToBufferGroup(group), 0);
    ticker.join();
    EXPECT_TRUE(read);
    EXPECT_EQ(seen, held);
    EXPECT_EQ(renderer->TextureManager(), held);
    EXPECT_EQ(group->RefCount(), before);
}

TEST_F(TiskOGLSol, DecorationTexturesAreLentThroughTheSession) {
    void* found = nullptr;
    ASSERT_EQ(renderer->QueryInterface("soXIOGLDrawingFunctions", &found), 0);
    ASSERT_NE(found, nullptr);
    static_cast<soXIOGLDrawingFunctions*>(static_cast<xIUnknown*>(found))->Release();
    EXPECT_EQ(renderer->QueryInterface("noSuchInterface", &found), -1);
    EXPECT_EQ(found, nullptr);

    int name = -1, alpha = 0;
    float coords[12] = {};
    bool usePicture = false;
    void* token = nullptr;
    EXPECT_EQ(renderer->BorrowOpenGLTexture(5, nullptr, &name, &alpha, coords, 8, &usePicture, &token), -29);
    EXPECT_EQ(renderer->ReturnOpenGLTexture(&name), -29);

    // A frame gives the renderer its session.
    Session session;
    GLPicture* border = new GLPicture(64, 32, z4CC("rgba"), 0xFFFFFFFFu);
    session.lend = border;
    ro_render_settings settings;
    settings.session = &session;
    renderer->Render(nullptr, 0, nullptr, 0, settings);

    zRecord layer;
    zRecord* audio = new zRecord;
    audio->SetInt32(kRoMediaType, static_cast<int>(kMoAudio));
    audio->SetInt32(kRoSourceID, 11);
    zRecord* video = new zRecord;
    video->SetInt32(kRoMediaType, static_cast<int>(kMoVideo));
    video->SetInt32(kRoSourceID, 12);
    layer.AddChild(audio);
    layer.AddChild(video);
    ASSERT_EQ(renderer->BorrowOpenGLTexture(5, &layer, &name, &alpha, coords, 8, &usePicture, &token), 0);
    ASSERT_EQ(session.asked.size(), 1u);
    EXPECT_EQ(session.asked[0], (std::pair<int, int>{5, 12})) << "the first video child's source";
    EXPECT_EQ(static_cast<unsigned>(name), border->GetTextureID());
    EXPECT_EQ(alpha, so_alpha_straight);
    EXPECT_TRUE(usePicture);
    const float expected[12] = {64, 0, 0, 0, 0, 32, 64, 32, 64, 0, 0, 32};
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(coords[i], expected[i]) << i;
    EXPECT_EQ(token, static_cast<void*>(border));
    EXPECT_EQ(renderer->ReturnOpenGLTexture(token), 0);
    EXPECT_EQ(session.returned, 1);
    EXPECT_EQ(renderer->ReturnOpenGLTexture(nullptr), -22);

    // Nothing lent: texture 0, no token, still success.
    session.lend = nullptr;
    ASSERT_EQ(renderer->BorrowOpenGLTexture(6, nullptr, &name, &alpha, coords, 8, &usePicture, &token), 0);
    EXPECT_EQ(name, 0);
    EXPECT_EQ(token, nullptr);
    EXPECT_EQ(session.asked.back(), (std::pair<int, int>{6, 0}));
    border->Release();
}

TEST_F(TiskOGLSol, LayersAreComposedThroughTheirScene) {
    SceneList list(*objects);
    // The full-screen layout (scene 0) and a layout that shows screen 0 shrunk to the left half.
    for (float scale : {1.0f, 0.5f}) {
        soScene* scene = list.CreateEmptyScene();
        soObject* object = nullptr;
        ASSERT_EQ(scene->FindObject("screen", &object), 0);
        object->LoadObject("", 0x72687448);
        scene->AddNewObject(object);
        scene->ReleaseObject(object);
        so_vectors v;
        v.scaleX = v.scaleY = scale;
        v.x = scale == 1.0f ? 0.0f : -1.8f;
        scene->ObjectVectors(0, 0.0f, true, v, nullptr, nullptr);
        list.AddScene(scale == 1.0f ? 0 : 21, scene);
    }
    GLPicture* picture = new GLPicture(96, 64, moColourSpace::kRGBA, 0xFF2080C0u);
    GLTarget* output = new GLTarget(96, 64);
    const struct {
        int sceneID;
        unsigned left, right; // pixels at x 20 and 76, half-way up
    } cases[] = {{0, 0x2080C0, 0x2080C0}, {21, 0x2080C0, 0}};
    for (const auto& c : cases) {
        ro_render_plug input;
        input.buffer = picture;
        input.channelID = 1;
        input.sourceID = 5;
        input.sceneID = c.sceneID;
        ro_render_plug out;
        out.buffer = output;
        ro_render_settings settings;
        settings.sceneList = &list;
        ASSERT_EQ(renderer->Render(&input, 1, &out, 1, settings), 0);
        glFinish();
        EXPECT_EQ(output->Pixel(20, 32), c.left) << c.sceneID;
        EXPECT_EQ(output->Pixel(76, 32), c.right) << c.sceneID;
        so_object_data d;
        d.id = 5;
        EXPECT_EQ(Textures().find_texture(d), nullptr) << "textures are unbound after the scene";
    }

    // Half-way through a transition from the full screen to the left half, the layer spans
    // three quarters of the width from the left edge.
    ro_render_plug sides[2];
    for (int side = 0; side < 2; ++side) {
        sides[side].buffer = picture;
        sides[side].channelID = 1;
        sides[side].sourceID = 5;
        sides[side].sceneID = side == 0 ? 0 : 21;
        sides[side].transitionSide = side;
        sides[side].transitionEventID = 50;
    }
    ro_render_plug out;
    out.buffer = output;
    ro_render_settings settings;
    settings.sceneList = &list;
    settings.progress = 0.5f;
    ASSERT_EQ(renderer->Render(sides, 2, &out, 1, settings), 0);
    glFinish();
    const struct {
        int x;
        unsigned colour;
    } pixels[] = {{2, 0x2080C0}, {60, 0x2080C0}, {80, 0}, {94, 0}};
    for (const auto& p : pixels)
        EXPECT_EQ(output->Pixel(p.x, 32), p.colour) << "x " << p.x;
    output->Release();
    picture->Release();
}

// The device's mixer draws its picture as it is (the texture replacing the colour), then hands
// the context back modulating textures by the colour again: a layer faded to half in the next
// scene drawn in that context shows at half, not whole.
TEST_F(TiskOGLSol, AFadedLayerAfterTheMixerDrewShowsFaded) {
    SceneList list(*objects);
    soScene* scene = list.CreateEmptyScene();
    soObject* object = nullptr;
    ASSERT_EQ(scene->FindObject("screen", &object), 0);
    object->LoadObject("", 0x72687448);
    scene->AddNewObject(object);
    scene->ReleaseObject(object);
    so_vectors half;
    half.opacity = 0.5f;
    scene->ObjectVectors(0, 0.0f, true, half, nullptr, nullptr);
    list.AddScene(0, scene);
    GLPicture* picture = new GLPicture(96, 64, moColourSpace::k2vuy, 0xFF2080C0u);
    GLTarget* output = new GLTarget(96, 64);
    ro_render_plug input;
    input.buffer = picture;
    input.channelID = 1;
    input.sourceID = 5;
    ro_render_plug out;
    out.buffer = output;
    ro_render_settings settings;
    settings.sceneList = &list;

    auto* mixer = new roOGLTransformRenderer;
    output->BeginRenderTarget(0);
    glViewport(0, 0, 96, 64);
    EXPECT_EQ(mixer->Render(&input, 1, &out, 1, settings), 0);
    mixer->Release();
    output->EndRenderTarget();
    glFinish();
    EXPECT_EQ(output->Pixel(48, 32), 0x2080C0u) << "the mixer draws the picture whole";

    ASSERT_EQ(renderer->Render(&input, 1, &out, 1, settings), 0);
    glFinish();
    const unsigned p = output->Pixel(48, 32);
    EXPECT_NEAR(static_cast<int>(p >> 16 & 255), 0x10, 1);
    EXPECT_NEAR(static_cast<int>(p >> 8 & 255), 0x40, 1);
    EXPECT_NEAR(static_cast<int>(p & 255), 0x60, 1);
    output->Release();
    picture->Release();
}

// A picture that holds something only inside a rectangle is drawn only there, which must leave
// every pixel as drawing it whole does: full screen, shrunk, half-way through a transition and
// tilted (where the rectangle is not kept to). A later layer is drawn whole again.
TEST_F(TiskOGLSol, APictureThatTellsWhereItHoldsAnythingDrawsTheSamePicture) {
    SceneList list(*objects);
    struct Layout {
        int id;
        float scale, x, bank;
    };
    const Layout layouts[] = {{0, 1.0f, 0.0f, 0.0f}, {21, 0.5f, -1.8f, 0.0f}, {22, 0.8f, 0.4f, 0.3f}};
    for (const Layout& l : layouts) {
        soScene* scene = list.CreateEmptyScene();
        soObject* object = nullptr;
        ASSERT_EQ(scene->FindObject("screen", &object), 0);
        object->LoadObject("", 0x72687448);
        scene->AddNewObject(object);
        scene->ReleaseObject(object);
        so_vectors v;
        v.scaleX = v.scaleY = l.scale;
        v.x = l.x;
        v.bank = l.bank;
        scene->ObjectVectors(0, 0.0f, true, v, nullptr, nullptr);
        list.AddScene(l.id, scene);
    }
    // Transparent but for a block near the top left with a half-covered edge.
    constexpr int kW = 96, kH = 64;
    std::vector<unsigned> words(static_cast<size_t>(kW) * kH, 0);
    for (int y = 4; y < 16; ++y)
        for (int x = 8; x < 25; ++x)
            words[static_cast<size_t>(y) * kW + x] = x == 24 ? 0x80102040u : 0xFF2080C0u;
    const int content[4] = {8, 4, 17, 12};
    ContentPicture* known = new ContentPicture(kW, kH, words, content);
    ContentPicture* unknown = new ContentPicture(kW, kH, words, nullptr);
    GLPicture* cover = new GLPicture(kW, kH, moColourSpace::kRGBA, 0xFF406080u);
    GLTarget* output = new GLTarget(kW, kH);
    auto draw = [&](roBuffer* picture, int sceneA, int sceneB, float progress) {
        ro_render_plug sides[2];
        for (int side = 0; side < 2; ++side) {
            sides[side].buffer = picture;
            sides[side].channelID = 1;
            sides[side].sourceID = 5;
            sides[side].sceneID = side == 0 ? sceneA : sceneB;
            sides[side].transitionSide = side;
            sides[side].transitionEventID = sceneB >= 0 ? 50 : 0;
        }
        ro_render_plug out;
        out.buffer = output;
        ro_render_settings settings;
        settings.sceneList = &list;
        settings.progress = progress;
        EXPECT_EQ(renderer->Render(sides, sceneB >= 0 ? 2 : 1, &out, 1, settings), 0);
        glFinish();
        return output->All();
    };
    const struct {
        const char* what;
        int a, b;
        float progress;
    } cases[] = {{"full screen", 0, -1, 0.0f},
                 {"shrunk", 21, -1, 0.0f},
                 {"tilted", 22, -1, 0.0f},
                 {"half-way from full screen to shrunk", 0, 21, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned> whole = draw(unknown, c.a, c.b, c.progress);
        ASSERT_NE(std::count(whole.begin(), whole.end(), 0u), static_cast<long>(whole.size()))
            << "nothing drawn";
        EXPECT_EQ(draw(known, c.a, c.b, c.progress), whole);
        // Drawn after it, a picture that covers the target covers it whole.
        draw(known, c.a, c.b, c.progress);
        const std::vector<unsigned> after = draw(cover, 0, -1, 0.0f);
        EXPECT_EQ(std::count(after.begin(), after.end(), 0xFF406080u), static_cast<long>(after.size()));
    }
    output->Release();
    cover->Release();
    unknown->Release();
    known->Release();
}

// A picture with alpha that says it is opaque throughout is drawn without blending, which must
// give every pixel that blending it gives, over a picture already drawn: straight and
// premultiplied, full screen, shrunk and tilted.
TEST_F(TiskOGLSol, AnOpaquePictureWithAlphaDrawsTheSamePictureWithoutBlending) {
    SceneList list(*objects);
    struct Layout {
        int id;
        float scale, x, bank;
    };
    const Layout layouts[] = {{0, 1.0f, 0.0f, 0.0f}, {21, 0.5f, -1.8f, 0.0f}, {22, 0.8f, 0.4f, 0.3f}};
    for (const Layout& l : layouts) {
        soScene* scene = list.CreateEmptyScene();
        soObject* object = nullptr;
        ASSERT_EQ(scene->FindObject("screen", &object), 0);
        object->LoadObject("", 0x72687448);
        scene->AddNewObject(object);
        scene->ReleaseObject(object);
        so_vectors v;
        v.scaleX = v.scaleY = l.scale;
        v.x = l.x;
        v.bank = l.bank;
        scene->ObjectVectors(0, 0.0f, true, v, nullptr, nullptr);
        list.AddScene(l.id, scene);
    }
    // Opaque bars and a gradient, so that filtering mixes unlike texels.
    constexpr int kW = 96, kH = 64;
    std::vector<unsigned> words(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            words[static_cast<size_t>(y) * kW + x] =
                0xFF000000u | (x / 12 % 2 ? 0xE01000u : 0x1030F0u) | static_cast<unsigned>(y * 4) << 8;
    GLTarget* output = new GLTarget(kW, kH);
    // Drawn over what the target holds: an opaque colour.
    output->keep = true;
    auto draw = [&](roBuffer* picture, int scene) {
        output->FillWith(0x406080);
        ro_render_plug in;
        in.buffer = picture;
        in.channelID = 1;
        in.sourceID = 5;
        in.sceneID = scene;
        ro_render_plug out;
        out.buffer = output;
        ro_render_settings settings;
        settings.sceneList = &list;
        EXPECT_EQ(renderer->Render(&in, 1, &out, 1, settings), 0);
        glFinish();
        return output->All();
    };
    for (const unsigned colourSpace : {moColourSpace::krgba, moColourSpace::kRGBA}) {
        OpaquePicture* tells = new OpaquePicture(kW, kH, colourSpace, words, true);
        OpaquePicture* silent = new OpaquePicture(kW, kH, colourSpace, words, false);
        for (const Layout& l : layouts) {
            SCOPED_TRACE(std::to_string(l.id) +
                         (colourSpace == moColourSpace::krgba ? " straight" : " premultiplied"));
            const std::vector<unsigned> blended = draw(silent, l.id);
            const long under = std::count(blended.begin(), blended.end(), 0xFF406080u);
            ASSERT_NE(under, static_cast<long>(blended.size())) << "the picture is not drawn";
            if (l.id != 0) {
                ASSERT_NE(under, 0) << "the colour under the picture is not kept";
            }
            EXPECT_EQ(draw(tells, l.id), blended);
        }
        silent->Release();
        tells->Release();
    }
    output->Release();
}

// A Smooth between two layers mixes their pictures, premultiplied, and lays the mix over what is
// beneath once: two opaque stills mix to an opaque picture whatever lies under them, and where
// the incoming picture is transparent the beneath comes in as the outgoing one goes.
TEST_F(TiskOGLSol, ASmoothMixesTheTwoPicturesOverWhatIsBeneathOnce) {
    SceneList list(*objects);
    soScene* full = list.CreateEmptyScene();
    soObject* object = nullptr;
    ASSERT_EQ(full->FindObject("screen", &object), 0);
    object->LoadObject("", 0x72687448);
    full->AddNewObject(object);
    full->ReleaseObject(object);
    so_vectors v;
    full->ObjectVectors(0, 0.0f, true, v, nullptr, nullptr);
    list.AddScene(0, full);

    constexpr int kW = 96, kH = 64;
    const unsigned red = 0xE01010, blue = 0x90C8FF;
    // Transparent but for a block in the middle.
    std::vector<unsigned> band(static_cast<size_t>(kW) * kH, 0);
    for (int y = 20; y < 44; ++y)
        for (int x = 30; x < 66; ++x)
            band[static_cast<size_t>(y) * kW + x] = 0xFF000000u | blue;
    GLPicture* outgoing = new GLPicture(kW, kH, moColourSpace::kRGBA, 0xFF000000u | red);
    GLPicture* incoming = new GLPicture(kW, kH, moColourSpace::kRGBA, 0xFF000000u | blue);
    ContentPicture* title = new ContentPicture(kW, kH, band, nullptr);
    GLTarget* output = new GLTarget(kW, kH);
    output->keep = true;
    const auto channel = [](unsigned rgb, int shift) { return static_cast<int>(rgb >> shift & 255); };
    const auto mix = [&](unsigned a, unsigned b, float p) {
        unsigned out = 0;
        for (int shift : {16, 8, 0})
            out |= static_cast<unsigned>(std::lround((1 - p) * channel(a, shift) + p * channel(b, shift)))
                   << shift;
        return out;
    };
    const struct {
        const char* what;
        roBuffer* in;
        bool opaque; // the incoming picture covers the target
    } cases[] = {{"two opaque stills", incoming, true}, {"an opaque still to a title", title, false}};
    for (const auto& c : cases) {
        for (const unsigned beneath : {0x000000u, 0xFFFFFFu, 0x20E040u}) {
            // The outgoing picture alone first, as it stood before the transition.
            ro_render_plug before;
            before.buffer = outgoing;
            before.channelID = 1;
            before.sourceID = 5;
            ro_render_plug target;
            target.buffer = output;
            ro_render_settings still;
            still.sceneList = &list;
            ASSERT_EQ(renderer->Render(&before, 1, &target, 1, still), 0);
            for (const float p : {0.25f, 0.5f, 0.75f}) {
                SCOPED_TRACE(testing::Message()
                             << c.what << " over " << std::hex << beneath << std::dec << " at " << p);
                output->FillWith(beneath);
                ro_render_plug sides[2];
                for (int side = 0; side < 2; ++side) {
                    sides[side].buffer = side == 0 ? outgoing : c.in;
                    sides[side].channelID = 1;
                    sides[side].sourceID = 5 + side;
                    sides[side].transitionSide = side;
                    sides[side].transitionEventID = 50;
                }
                ro_render_plug out;
                out.buffer = output;
                ro_render_settings settings;
                settings.sceneList = &list;
                settings.progress = p;
                ASSERT_EQ(renderer->Render(sides, 2, &out, 1, settings), 0);
                glFinish();
                const struct {
                    int x, y;
                    unsigned expected;
                } pixels[] = {{48, 32, mix(red, blue, p)},
                              {5, 5, c.opaque ? mix(red, blue, p) : mix(red, beneath, p)},
                              {90, 60, c.opaque ? mix(red, blue, p) : mix(red, beneath, p)}};
                for (const auto& px : pixels) {
                    const unsigned got = output->Pixel(px.x, px.y);
                    for (int shift : {16, 8, 0})
                        EXPECT_NEAR(channel(got, shift), channel(px.expected, shift), 2)
                            << "at " << px.x << "," << px.y << ": " << std::hex << got << " for "
                            << px.expected;
                }
            }
        }
    }
    output->Release();
    title->Release();
    incoming->Release();
    outgoing->Release();
}

// One frame of a Smooth between two layers drawn by one renderer, frame after frame.
struct SmoothFrame {
    int width, height; // the target's, and the projection's
    float progress;
    bool outgoingBand, incomingBand; // a picture transparent but for a block, else an opaque one
    unsigned beneath;                // what the target holds before the frame is drawn
    // The sides' scenes, and the outgoing side's source (the incoming one's follows it): a new
    // source starts a transition of its own.
    int outgoingScene = 0, incomingScene = 0, source = 5;
};

// 64-bit FNV-1a of a picture's words, byte by byte.
uint64_t PictureHash(const std::vector<unsigned>& words) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned w : words)
        for (int b = 0; b < 4; ++b) {
            h ^= (w >> (8 * b)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

// The pictures of a Smooth stay the bytes they were when each frame made its sides' pictures
// anew: frame after frame with one renderer, with pictures that cover less of their side than
// the frame before (a side's picture left from the last frame would show around the blocks) and
// through a change of the target's size in the middle of the transition and back; then a
// transition between layers that each cover part of the frame, one turned, after the full ones
// (what the full frames left outside the parts must not show). The hashes were recorded from
// the drawing that cleared and mixed the whole viewport, on the software device. The two side
// pictures are made once for each size, the old ones going with the change, and go when the
// renderer frees them.
TEST_F(TiskOGLSol, ASmoothsPicturesKeepTheirBytesFromFrameToFrameAndThroughASizeChange) {
    SceneList list(*objects);
    soScene* full = list.CreateEmptyScene();
    soObject* object = nullptr;
    ASSERT_EQ(full->FindObject("screen", &object), 0);
    object->LoadObject("", 0x72687448);
    full->AddNewObject(object);
    full->ReleaseObject(object);
    so_vectors v;
    full->ObjectVectors(0, 0.0f, true, v, nullptr, nullptr);
    list.AddScene(0, full);
    // The screen at a part of the frame: scale, place and turn.
    const struct {
        int id;
        float scaleX, scaleY, x, y, bank;
    } parts[] = {{7, 0.45f, 0.4f, 1.6f, -1.1f, 0.0f}, {8, 0.35f, 0.5f, 0.7f, -0.5f, 0.3f}};
    for (const auto& part : parts) {
        soScene* scene = list.CreateEmptyScene();
        ASSERT_EQ(scene->FindObject("screen", &object), 0);
        object->LoadObject("", 0x72687448);
        scene->AddNewObject(object);
        scene->ReleaseObject(object);
        so_vectors placed;
        placed.scaleX = part.scaleX;
        placed.scaleY = part.scaleY;
        placed.x = part.x;
        placed.y = part.y;
        placed.bank = part.bank;
        scene->ObjectVectors(0, 0.0f, true, placed, nullptr, nullptr);
        list.AddScene(part.id, scene);
    }

    const SmoothFrame frames[] = {
        {96, 64, 0.10f, false, false, 0x000000u},
        {96, 64, 0.25f, true, true, 0x20E040u},
        {96, 64, 0.40f, false, true, 0xFFFFFFu},
        {128, 80, 0.55f, true, false, 0x000000u},
        {128, 80, 0.70f, true, true, 0x20E040u},
        {96, 64, 0.85f, false, true, 0x000000u},
        {96, 64, 0.95f, true, true, 0xFFFFFFu},
        {96, 64, 0.97f, false, false, 0x20E040u},
        {96, 64, 0.15f, false, true, 0x000000u, 7, 8, 15},
        {96, 64, 0.45f, true, true, 0x20E040u, 7, 8, 15},
        {128, 80, 0.60f, true, false, 0xFFFFFFu, 7, 8, 15},
        {128, 80, 0.80f, false, true, 0x000000u, 7, 8, 15},
    };
    const uint64_t pinned[] = {0x89d8dc11c3ea8325ull, 0x838fad0aa3e6f7f0ull, 0xab2e08aac8cf4d25ull,
                               0xa343d5de0dc31ffbull, 0x36251252bd9b8769ull, 0x11305ab1bfe381d0ull,
                               0x7a5d223c66fb04bfull, 0x98749c805e130325ull, 0xf83f2c16911bf0b9ull,
                               0xa5b56419ccd23d84ull, 0x06bad09bbed41771ull, 0xedc56ef7efe9bbe3ull};
    const bool record = std::getenv("TISK_RECORD_SMOOTH_HASHES") != nullptr;
    // A picture of the size, opaque or transparent but for a block of the colour at (x, y).
    const auto picture = [](int w, int h, bool band, unsigned rgb, int x0, int y0) -> roBuffer* {
        if (!band) return new GLPicture(w, h, moColourSpace::kRGBA, 0xFF000000u | rgb);
        std::vector<unsigned> words(static_cast<size_t>(w) * h, 0);
        for (int y = y0; y < y0 + h / 3; ++y)
            for (int x = x0; x < x0 + w / 3; ++x)
                words[static_cast<size_t>(y) * w + x] = 0xFF000000u | rgb;
        return new ContentPicture(w, h, words, nullptr);
    };
    const soOGLTargetPool& pool = renderer->Drawing().Targets();
    long long made = 0;
    for (size_t f = 0; f < std::size(frames); ++f) {
        const SmoothFrame& c = frames[f];
        if (f == 0 || c.width != frames[f - 1].width) made += 2;
        SCOPED_TRACE(testing::Message() << "frame " << f << " at " << c.width << "x" << c.height);
        renderer->UpdateProjectionSize(c.width, c.height);
        GLTarget* output = new GLTarget(c.width, c.height);
        output->keep = true;
        output->FillWith(c.beneath);
        roBuffer* outgoing = picture(c.width, c.height, c.outgoingBand, 0xE01010u, c.width / 8, c.height / 2);
        roBuffer* incoming = picture(c.width, c.height, c.incomingBand, 0x90C8FFu, c.width / 2, c.height / 6);
        ro_render_plug sides[2];
        for (int side = 0; side < 2; ++side) {
            sides[side].buffer = side == 0 ? outgoing : incoming;
            sides[side].channelID = 1;
            sides[side].sourceID = c.source + side;
            sides[side].sceneID = side == 0 ? c.outgoingScene : c.incomingScene;
            sides[side].transitionSide = side;
            sides[side].transitionEventID = 50;
        }
        ro_render_plug out;
        out.buffer = output;
        ro_render_settings settings;
        settings.sceneList = &list;
        settings.progress = c.progress;
        ASSERT_EQ(renderer->Render(sides, 2, &out, 1, settings), 0);
        glFinish();
        const uint64_t hash = PictureHash(output->All());
        if (record)
            std::printf("frame %zu: 0x%016llxull\n", f, static_cast<unsigned long long>(hash));
        else
            EXPECT_EQ(hash, pinned[f]) << std::hex << hash;
        EXPECT_EQ(pool.Made(), made) << "side pictures made anew";
        EXPECT_EQ(pool.Held(), 2);
        EXPECT_EQ(pool.BytesHeld(), 2LL * 4 * c.width * c.height) << "pictures of an old size kept";
        output->Release();
        incoming->Release();
        outgoing->Release();
    }
    renderer->FreeDrawingTargets();
    EXPECT_EQ(pool.Held(), 0);
}

} // namespace
