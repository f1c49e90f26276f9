// Scenes drawn with OpenGL on the software device: textures by layer and screen, the default
// mask, render targets, blending, and a whole scene against a reference picture.
#include "gl/oglContext.h"
#include "soLWScene.h"
#include "soOGL.h"
#include "soOGLTargetPool.h"
#include "soOGLTextureManager.h"
#include "soObjectSettings.h"
#include "xCUnknown.h"
#include "zRecord.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRightHanded = 0x72687448; // 'rhtH'

// Lends nothing (as without a render session), so decorations fall back to the mask.
class NoLending : public xCUnknown, public soXIOGLDrawingFunctions {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, "soXIOGLDrawingFunctions"))
            return GetInterface(static_cast<soXIOGLDrawingFunctions*>(this), out);
        return xCUnknown::Concrete_QueryInterface(name, out);
    }
    int BorrowOpenGLTexture(int, const zRecord*, int* name, int*, float*, int, bool*, void** token) override {
        ++borrows;
        *name = 0;
        *token = nullptr;
        return -29;
    }
    int ReturnOpenGLTexture(void*) override { return -22; }
    int borrows = 0;
};

// A BGRA picture: a diagonal colour ramp with a bright square at its top left.
std::vector<unsigned> Picture(int w, int h, unsigned tint) {
    std::vector<unsigned> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned r = static_cast<unsigned>(x * 255 / (w - 1));
            const unsigned g = static_cast<unsigned>(y * 255 / (h - 1));
            const bool square = x < w / 4 && y < h / 4;
            unsigned v = 0xFF000000u | (r << 16) | (g << 8) | (tint & 0xFF);
            if (square) v = 0xFF000000u | (tint & 0xFFFFFFu);
            px[static_cast<size_t>(y) * w + x] = v;
        }
    return px;
}

unsigned MakeTexture(int w, int h, const std::vector<unsigned>& px) {
    unsigned name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_RECTANGLE, name);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, px.data());
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return name;
}

// The target's pixels as RGB rows from the top.
std::vector<unsigned char> ReadRGB(const soOGLRenderTarget& target) {
    const int w = target.Width(), h = target.Height();
    std::vector<unsigned> bgra(static_cast<size_t>(w) * h);
    glBindFramebuffer(GL_FRAMEBUFFER, target.FBOID());
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, bgra.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned p = bgra[static_cast<size_t>(h - 1 - y) * w + x];
            unsigned char* o = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            o[0] = static_cast<unsigned char>(p >> 16);
            o[1] = static_cast<unsigned char>(p >> 8);
            o[2] = static_cast<unsigned char>(p);
        }
    return rgb;
}

class SolOGL : public testing::Test {
protected:
    void SetUp() override {
        format = oglPixelFormat::Choose(oglPixelFormatAttributes{});
        ASSERT_NE(format, nullptr);
        context = oglContext::Create(format, nullptr);
        ASSERT_NE(context, nullptr) << "no OpenGL context on the software device";
        ASSERT_TRUE(oglContext::SetCurrent(context));
        objects = std::make_unique<soOGLObjectManager>(true);
        textures = objects->OGLTextureManager();
    }
    void TearDown() override {
        for (unsigned name : made)
            glDeleteTextures(1, &name);
        objects.reset();
        lending.Release();
        oglContext::SetCurrent(nullptr);
        oglContext::Destroy(context);
        oglPixelFormat::Destroy(format);
    }
    unsigned Texture(int w, int h, unsigned tint) {
        made.push_back(MakeTexture(w, h, Picture(w, h, tint)));
        return made.back();
    }
    std::unique_ptr<soScene> Scene() {
        return std::unique_ptr<soScene>(soScene::Factory(*textures, *objects));
    }
    int AddScreen(soScene& scene, int screen, const so_vectors& v) {
        soObject* object = nullptr;
        EXPECT_EQ(scene.FindObject("screen", &object), 0);
        object->LoadObject("", kRightHanded);
        const int index = scene.AddNewObject(object);
        scene.ReleaseObject(object);
        so_object_data d;
        d.screen = screen;
        so_vectors keyed = v;
        scene.ObjectVectors(index, 0.0f, true, keyed, &d, nullptr);
        return index;
    }
    std::vector<unsigned char> Render(soScene& scene, const so_screen_data* screens, int count, float t,
                                      int w, int h) {
        soOGLRenderTarget target;
        EXPECT_EQ(target.Create(nullptr, w, h), 0);
        glBindFramebuffer(GL_FRAMEBUFFER, target.FBOID());
        soOGLSceneRenderer renderer;
        EXPECT_EQ(renderer.Initalize(w, h), 0);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(renderer.Draw(&scene, screens, count, t, 1.0f, 0, &lending, 0, nullptr), 0);
        glFinish();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        auto rgb = ReadRGB(target);
        target.FreeResources(nullptr);
        return rgb;
    }

    oglPixelFormat* format = nullptr;
    oglContext* context = nullptr;
    std::unique_ptr<soOGLObjectManager> objects;
    soOGLTextureManager* textures = nullptr;
    std::vector<unsigned> made;
    NoLending& lending = *new NoLending;
};

TEST_F(SolOGL, TexturesAreFoundByLayerThenByScreen) {
    so_surface surface;
    textures->SetTexture(7, 0, 11, so_alpha_opaque, 720, 1, 1, 480, GL_TEXTURE_RECTANGLE);
    textures->SetTexture(7, 1, 12, so_alpha_straight, 640, 1, 1, -360, GL_TEXTURE_RECTANGLE);
    EXPECT_EQ(textures->EntryCount(), 1) << "one layer registered twice is one entry";
    textures->SetTexture(8, 2, 13, so_alpha_premultiplied, 100, 1, 1, 50, GL_TEXTURE_RECTANGLE);
    const struct {
        int id, screen;
        unsigned name; // 0: no texture
    } cases[] = {{7, 5, 12}, {8, 0, 13}, {0, 2, 13}, {0, 1, 12}, {9, 3, 0}, {0, 15, 0}, {0, 40, 0}};
    for (const auto& c : cases) {
        so_object_data d;
        d.id = c.id;
        d.screen = c.screen;
        const auto* found = textures->find_texture(d);
        EXPECT_EQ(found ? found->name : 0u, c.name) << c.id << "/" << c.screen;
        EXPECT_EQ(textures->HasTexture(surface, d), c.name != 0);
    }
    EXPECT_EQ(textures->UnbindAll(), 2);
    so_object_data seven;
    seven.id = 7;
    EXPECT_FALSE(textures->HasTexture(surface, seven));
    textures->SetTexture(9, 0, 14, so_alpha_opaque, 10, 1, 1, 10, GL_TEXTURE_RECTANGLE);
    EXPECT_EQ(textures->EntryCount(), 2) << "a new layer takes over a freed entry";
    so_object_data onScreen;
    EXPECT_TRUE(textures->HasTexture(surface, onScreen));
}

TEST_F(SolOGL, DefaultMaskHasATransparentFrame) {
    for (bool premultiplied : {true, false}) {
        soOGLTextureManager& manager = *new soOGLTextureManager(premultiplied);
        float coords[6 * 10] = {};
        int name = 0;
        ASSERT_EQ(manager.GetMaskTexture(coords, 40, &name), 0);
        ASSERT_NE(name, 0);
        EXPECT_FLOAT_EQ(coords[0], 720.0f);
        EXPECT_FLOAT_EQ(coords[10], 0.0f);
        EXPECT_FLOAT_EQ(coords[21], 480.0f) << "third pair (0, 480)";
        EXPECT_FLOAT_EQ(coords[50], 0.0f);
        EXPECT_FLOAT_EQ(coords[51], 480.0f);
        int again = 0;
        manager.GetMaskTexture(nullptr, 40, &again);
        EXPECT_EQ(again, name) << "made once";

        std::vector<unsigned char> alpha(720 * 480);
        glBindTexture(GL_TEXTURE_RECTANGLE, static_cast<unsigned>(name));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        const struct {
            int x, y;
            unsigned char a;
        } pixels[] = {{0, 0, 0}, {719, 10, 0}, {10, 479, 0}, {1, 1, 255}, {718, 478, 255}, {360, 240, 255}};
        for (const auto& p : pixels)
            EXPECT_EQ(alpha[static_cast<size_t>(p.y) * 720 + p.x], p.a)
                << p.x << "," << p.y << " " << premultiplied;
        manager.Release();
    }
}

TEST_F(SolOGL, RenderTargetsKeepTheirNamesAtTheSameSize) {
    soOGLRenderTarget target;
    ASSERT_EQ(target.Create(nullptr, 320, 240), 0);
    const unsigned texture = target.TextureID(), fbo = target.FBOID();
    EXPECT_NE(texture, 0u);
    EXPECT_EQ(target.Resize(nullptr, 320, 240), 0);
    EXPECT_EQ(target.TextureID(), texture);
    EXPECT_EQ(target.FBOID(), fbo);
    ASSERT_EQ(target.Resize(nullptr, 64, 48), 0);
    EXPECT_EQ(target.Width(), 64);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0) << "the binding is restored";
    target.FreeResources(nullptr);
    EXPECT_EQ(target.TextureID(), 0u);
    EXPECT_EQ(target.FBOID(), 0u);
}

// The pool's targets through frames of two takes each: kept and taken again at the same size,
// freed as idle when a new size is asked for, made for one drawing and freed after it in another
// context, and freed (or in another context only forgotten) at the end.
TEST_F(SolOGL, PooledTargetsAreKeptForTheirSizeAndContext) {
    soOGLTargetPool pool;
    int contexts[2] = {};
    struct Step {
        const char* what;
        int context; // index into contexts
        int width, height, takes;
        int held;
        long long made;
        int sameAs;   // the step whose targets were taken again, -1 for new ones
        bool dropped; // the targets of the step before are gone
    };
    const Step steps[] = {
        {"the first frame makes two", 0, 96, 64, 2, 2, 2, -1, false},
        {"the next frame takes the same two", 0, 96, 64, 2, 2, 2, 0, false},
        {"a new size frees the idle ones of the old", 0, 128, 80, 2, 2, 4, -1, true},
        {"one take finds the first of them", 0, 128, 80, 1, 2, 4, 2, false},
        {"another context gets its own, freed when given back", 1, 128, 80, 2, 2, 6, -1, false},
        {"the pool's context finds its targets as they were", 0, 128, 80, 2, 2, 6, 2, false},
    };
    std::vector<std::vector<unsigned>> names;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(s.what);
        void* context = &contexts[s.context];
        std::vector<const soOGLTargetPool::target*> taken;
        names.emplace_back();
        for (int k = 0; k < s.takes; ++k) {
            const soOGLTargetPool::target* t = pool.Take(context, s.width, s.height, GL_RGBA8);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->width, s.width);
            EXPECT_EQ(t->height, s.height);
            glBindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
            EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            taken.push_back(t);
            names.back().push_back(t->texture);
        }
        GLint bound = -1;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0) << "the binding is left as it was";
        for (const soOGLTargetPool::target* t : taken)
            pool.Give(context, t);
        EXPECT_EQ(pool.Held(), s.held);
        EXPECT_EQ(pool.BytesHeld(), 4LL * s.held * s.width * s.height);
        EXPECT_EQ(pool.Made(), s.made);
        if (s.sameAs >= 0) {
            for (size_t k = 0; k < names.back().size(); ++k) {
                EXPECT_EQ(names.back()[k], names[static_cast<size_t>(s.sameAs)][k]);
            }
        }
        if (s.context != 0) {
            for (unsigned name : names.back()) {
                EXPECT_FALSE(glIsTexture(name)) << "a target of another context outlived its drawing";
            }
        }
        if (s.dropped) {
            for (unsigned name : names[i - 1]) {
                if (std::find(names.back().begin(), names.back().end(), name) == names.back().end()) {
                    EXPECT_FALSE(glIsTexture(name)) << "a target of the old size was kept";
                }
            }
        }
    }
    const std::vector<unsigned> last = names.back();
    pool.Free(&contexts[1]);
    EXPECT_EQ(pool.Held(), 0);
    for (unsigned name : last)
        EXPECT_TRUE(glIsTexture(name)) << "freed outside its context";
    made.insert(made.end(), last.begin(), last.end());

    ASSERT_NE(pool.Take(&contexts[1], 8, 8, GL_RGBA8), nullptr) << "the pool goes to the next context";
    EXPECT_EQ(pool.Held(), 1);
    const unsigned second = pool.Take(&contexts[1], 8, 8, GL_RGBA8)->texture;
    EXPECT_EQ(pool.Held(), 2) << "a taken target is not handed out again";
    pool.Free(&contexts[1]);
    EXPECT_EQ(pool.Held(), 0);
    EXPECT_FALSE(glIsTexture(second)) << "not freed in its own context";
}

TEST_F(SolOGL, OpacityBlendingAndMissingTextures) {
    // One flat opaque picture filling the view, at several opacities over black.
    const int w = 72, h = 48;
    std::vector<unsigned> flat(static_cast<size_t>(w) * h, 0xFFC86432u); // r 200, g 100, b 50
    made.push_back(MakeTexture(w, h, flat));
    const struct {
        const char* what;
        so_alpha_type alpha;
        float opacity;
        bool registered;
        int r, g, b;
    } cases[] = {
        {"opaque", so_alpha_opaque, 1.0f, true, 200, 100, 50},
        {"opaque at half: premultiplied blending", so_alpha_opaque, 0.5f, true, 100, 50, 25},
        {"straight alpha at half", so_alpha_straight, 0.5f, true, 100, 50, 25},
        {"no texture: the screen object is not drawn", so_alpha_opaque, 1.0f, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto scene = Scene();
        so_vectors v;
        v.opacity = c.opacity;
        AddScreen(*scene, 0, v);
        textures->UnbindAll();
        if (c.registered) textures->SetTexture(5, 0, made.back(), c.alpha, w, 1, 1, h, GL_TEXTURE_RECTANGLE);
        const so_screen_data screen{0, 5, nullptr, 0};
        const auto rgb = Render(*scene, &screen, 1, 0.0f, 180, 120);
        const unsigned char* centre = &rgb[(60 * 180 + 90) * 3];
        EXPECT_NEAR(centre[0], c.r, 2) << c.what;
        EXPECT_NEAR(centre[1], c.g, 2) << c.what;
        EXPECT_NEAR(centre[2], c.b, 2) << c.what;
        // In place, unmoved: the picture reaches the corners.
        if (c.registered && c.opacity == 1.0f) {
            EXPECT_NEAR(rgb[0], 200, 2) << c.what;
            EXPECT_NEAR(rgb[(120 * 180 - 1) * 3], 200, 2) << c.what;
        }
    }
}

// Preparing the drawing draws into a target of its own: the bound target keeps its pixels,
// the context its state, and the pictures drawn after it are those drawn without it, bit for
// bit (an opaque layer through the edge mask, a premultiplied one over it, a faded one).
TEST_F(SolOGL, PreparingTheDrawingLeavesTheTargetTheStateAndThePicturesAsTheyWere) {
    const int w = 120, h = 80;
    auto draw = [&](bool prepare) {
        auto scene = Scene();
        so_vectors moved;
        moved.x = 0.3f;
        moved.scaleX = moved.scaleY = 0.6f;
        AddScreen(*scene, 0, moved);
        so_vectors faded;
        faded.opacity = 0.5f;
        AddScreen(*scene, 1, faded);
        textures->UnbindAll();
        textures->SetTexture(1, 0, Texture(90, 60, 0x2080C0), so_alpha_opaque, 90, 1, 1, 60,
                             GL_TEXTURE_RECTANGLE);
        std::vector<unsigned> band(static_cast<size_t>(w) * h, 0u);
        for (int y = h / 2; y < h * 3 / 4; ++y)
            for (int x = 0; x < w; ++x)
                band[static_cast<size_t>(y) * w + x] = 0x80604020u; // premultiplied at half
        made.push_back(MakeTexture(w, h, band));
        textures->SetTexture(2, 1, made.back(), so_alpha_premultiplied, w, 1, 1, h, GL_TEXTURE_RECTANGLE);
        zRecord layer;
        const so_screen_data screens[] = {{0, 1, &layer, 0}, {1, 2, nullptr, 0}};

        soOGLRenderTarget target;
        EXPECT_EQ(target.Create(nullptr, w, h), 0);
        glBindFramebuffer(GL_FRAMEBUFFER, target.FBOID());
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 1);
        soOGLSceneRenderer renderer;
        EXPECT_EQ(renderer.Initalize(w, h), 0);
        std::vector<unsigned char> before;
        if (prepare) {
            // State a caller may have: a texture on each unit, blending, a colour, matrices.
            const unsigned unit0 = Texture(8, 8, 0x102030), unit1 = Texture(8, 8, 0x405060);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_RECTANGLE, unit1);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_RECTANGLE, unit0);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
            GLfloat projection[16], modelview[16], colour[4];
            GLint viewport[4], framebuffer = 0, bound = 0, src = 0, dst = 0;
            glGetFloatv(GL_PROJECTION_MATRIX, projection);
            glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
            before = ReadRGB(target);
            glBindFramebuffer(GL_FRAMEBUFFER, target.FBOID());
            renderer.PrepareDrawing();
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
            EXPECT_EQ(static_cast<unsigned>(framebuffer), target.FBOID());
            glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound);
            EXPECT_EQ(static_cast<unsigned>(bound), unit0);
            glActiveTexture(GL_TEXTURE1);
            glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &bound);
            EXPECT_EQ(static_cast<unsigned>(bound), unit1);
            glActiveTexture(GL_TEXTURE0);
            EXPECT_TRUE(glIsEnabled(GL_BLEND));
            glGetIntegerv(GL_BLEND_SRC_RGB, &src);
            glGetIntegerv(GL_BLEND_DST_RGB, &dst);
            EXPECT_EQ(src, GL_SRC_ALPHA);
            EXPECT_EQ(dst, GL_ONE);
            glGetFloatv(GL_CURRENT_COLOR, colour);
            EXPECT_FLOAT_EQ(colour[1], 0.5f);
            glGetIntegerv(GL_VIEWPORT, viewport);
            EXPECT_EQ(viewport[2], w);
            EXPECT_EQ(viewport[3], h);
            GLfloat after[16];
            glGetFloatv(GL_PROJECTION_MATRIX, after);
            EXPECT_TRUE(std::equal(after, after + 16, projection)) << "the projection";
            glGetFloatv(GL_MODELVIEW_MATRIX, after);
            EXPECT_TRUE(std::equal(after, after + 16, modelview)) << "the model-view matrix";
            EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
            EXPECT_EQ(ReadRGB(target), before) << "the bound target's pixels";
            glBindFramebuffer(GL_FRAMEBUFFER, target.FBOID());
            glDisable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ZERO);
            glColor4f(1, 1, 1, 1);
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
            glActiveTexture(GL_TEXTURE0);
        }
        EXPECT_EQ(renderer.Draw(scene.get(), screens, 2, 0.0f, 1.0f, 0, &lending, 0, nullptr), 0);
        glFinish();
        auto rgb = ReadRGB(target);
        target.FreeResources(nullptr);
        return rgb;
    };
    const auto plain = draw(false);
    const auto prepared = draw(true);
    EXPECT_EQ(prepared, plain);
    // The scene drew something over the clear: the comparison is of pictures, not of nothing.
    size_t differ = 0;
    for (size_t i = 0; i < plain.size(); i += 3)
        differ += plain[i] != 26 || plain[i + 1] != 51 ? 1 : 0;
    EXPECT_GT(differ, plain.size() / 3 / 4);
}

TEST_F(SolOGL, MovedObjectsGetOutsetCoordinatesAndTheMask) {
    auto scene = Scene();
    so_vectors still;
    AddScreen(*scene, 0, still);
    so_vectors moved;
    moved.x = 0.01f;
    AddScreen(*scene, 1, moved);
    textures->SetTexture(1, 0, Texture(64, 32, 0x112233), so_alpha_opaque, 64, 1, 1, 32,
                         GL_TEXTURE_RECTANGLE);
    textures->SetTexture(2, 1, made.back(), so_alpha_opaque, 64, 1, 1, 32, GL_TEXTURE_RECTANGLE);
    zRecord layer;
    layer.SetRect(kSoCropRect, zRect(8, 0, 0, 0));
    const so_screen_data screens[] = {{0, 1, &layer, 0}, {1, 2, &layer, 0}};
    Render(*scene, screens, 2, 0.0f, 96, 64);
    // Both objects share one surface: the last drawn (object 0, in place) has no outset.
    so_surface* s = scene->ObjectAt(0)->SurfaceAt(0);
    ASSERT_NE(s->textureCoords, nullptr);
    EXPECT_FALSE(s->outset);
    EXPECT_FLOAT_EQ(s->textureCoords->pairs[0], 64.0f);
    EXPECT_FLOAT_EQ(s->textureCoords->pairs[2], 8.0f) << "the left crop";
    EXPECT_EQ(lending.borrows, 0) << "no decoration asset named";

    // Object 1 alone (moved): outset coordinates and the mask in its slot.
    auto alone = Scene();
    AddScreen(*alone, 1, moved);
    Render(*alone, screens, 2, 0.0f, 96, 64);
    EXPECT_TRUE(s->outset);
    EXPECT_FLOAT_EQ(s->textureCoords->pairs[0], 65.0f);
    EXPECT_FLOAT_EQ(s->textureCoords->pairs[1], -1.0f);
    EXPECT_FLOAT_EQ(s->textureCoords->pairs[2], 8.0f) << "a cropped edge stays";
    EXPECT_FLOAT_EQ(s->interleaved[8], 720.0f) << "the mask's coordinates for vertex 0";
    layer.SetInt32(kSoBorderDecor, 77);
    Render(*alone, screens, 2, 0.0f, 96, 64);
    EXPECT_EQ(lending.borrows, 1) << "a named decoration is asked for, then the mask stands in";

    // Without multitexturing neither the decoration nor the mask is drawn.
    const float maskBefore = s->interleaved[8];
    s->interleaved[8] = -5.0f;
    objects->SetMultitexturing(false);
    Render(*alone, screens, 2, 0.0f, 96, 64);
    EXPECT_EQ(lending.borrows, 1) << "no decoration asked for";
    EXPECT_FLOAT_EQ(s->interleaved[8], -5.0f) << "no mask coordinates written";
    objects->SetMultitexturing(true);
    Render(*alone, screens, 2, 0.0f, 96, 64);
    EXPECT_EQ(lending.borrows, 2);
    EXPECT_FLOAT_EQ(s->interleaved[8], maskBefore);
}

// A picture of fixed RGBA8 storage (as a pbuffer's) that fills a target of the same
// storage texel for pixel is copied into it when blending would leave its texels as they
// are; whatever is copied shows what drawing it shows. Each case draws into a target of
// fixed storage holding `under`, counting the fragments the drawing shades (none when
// the picture was copied), and compares the picture with the same texels drawn from a
// texture of changeable storage, which is never copied.
TEST_F(SolOGL, PicturesFillingTheTargetTexelForPixelAreCopiedAsTheyWouldBeDrawn) {
    const int w = 96, h = 64;
    std::vector<unsigned> opaque = Picture(w, h, 0x40A0E0);
    std::vector<unsigned> translucent(opaque.size());
    for (size_t i = 0; i < opaque.size(); ++i) {
        // Premultiplied at half: every channel halved, alpha 128.
        const unsigned p = opaque[i];
        translucent[i] = 0x80000000u | ((p >> 17) & 0x7F) << 16 | ((p >> 9) & 0x7F) << 8 | ((p >> 1) & 0x7F);
    }
    auto fixed_texture = [&](const std::vector<unsigned>& px) {
        unsigned name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_RECTANGLE, name);
        glTexStorage2D(GL_TEXTURE_RECTANGLE, 1, GL_RGBA8, w, h);
        glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, px.data());
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        made.push_back(name);
        return name;
    };
    // Draws the picture (layer 5, screen 0) into a fresh target of fixed storage holding
    // `under`: the target's words (rows from the bottom) and the fragments shaded.
    auto draw = [&](unsigned name, so_alpha_type alpha, const so_vectors& v, unsigned under, bool fresh,
                    std::vector<unsigned>& words) {
        unsigned target = 0, fbo = 0;
        glGenTextures(1, &target);
        glBindTexture(GL_TEXTURE_RECTANGLE, target);
        glTexStorage2D(GL_TEXTURE_RECTANGLE, 1, GL_RGBA8, w, h);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, target, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        soOGLSceneRenderer renderer;
        EXPECT_EQ(renderer.Initalize(w, h), 0);
        glClearColor((under >> 16 & 255) / 255.0f, (under >> 8 & 255) / 255.0f, (under & 255) / 255.0f,
                     (under >> 24) / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 1);
        auto scene = Scene();
        AddScreen(*scene, 0, v);
        textures->UnbindAll();
        textures->SetTexture(5, 0, name, alpha, w, 1, 1, h, GL_TEXTURE_RECTANGLE);
        textures->SetTargetFresh(fresh);
        const so_screen_data screen{0, 5, nullptr, 0};
        unsigned query = 0;
        glGenQueries(1, &query);
        glBeginQuery(GL_SAMPLES_PASSED, query);
        EXPECT_EQ(renderer.Draw(scene.get(), &screen, 1, 0.0f, 1.0f, 0, &lending, 0, nullptr), 0);
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint shaded = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &shaded);
        glDeleteQueries(1, &query);
        EXPECT_FALSE(textures->TargetFresh()) << "drawing ends the target's freshness";
        words.assign(static_cast<size_t>(w) * h, 0);
        glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, words.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &target);
        return shaded;
    };
    so_vectors inPlace, faded, moved;
    faded.opacity = 0.5f;
    moved.scaleX = moved.scaleY = 0.5f;
    const struct {
        const char* what;
        const std::vector<unsigned>* texels;
        so_alpha_type alpha;
        const so_vectors* v;
        unsigned under;
        bool fresh;
        bool copied;
    } cases[] = {
        {"opaque, in place, over anything", &opaque, so_alpha_opaque, &inPlace, 0xFF204060u, false, true},
        {"premultiplied over a fresh target", &translucent, so_alpha_premultiplied, &inPlace, 0, true, true},
        {"premultiplied over what lies under it", &translucent, so_alpha_premultiplied, &inPlace, 0xFF204060u,
         false, false},
        {"straight alpha", &translucent, so_alpha_straight, &inPlace, 0, true, false},
        {"faded", &opaque, so_alpha_opaque, &faded, 0, true, false},
        {"moved", &opaque, so_alpha_opaque, &moved, 0, true, false},
    };
    for (const auto& c : cases) {
        std::vector<unsigned> got, drawn;
        const GLuint shaded = draw(fixed_texture(*c.texels), c.alpha, *c.v, c.under, c.fresh, got);
        EXPECT_EQ(shaded == 0, c.copied) << c.what << ": " << shaded << " fragments shaded";
        made.push_back(MakeTexture(w, h, *c.texels)); // changeable storage: always drawn
        EXPECT_GT(draw(made.back(), c.alpha, *c.v, c.under, c.fresh, drawn), 0u) << c.what;
        // The full-screen camera shows the picture a hair smaller than the target: drawn,
        // pixels near the square's edges mix neighbours a little.
        double total = 0;
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            for (int k = 0; k < 32; k += 8) {
                const int d =
                    std::abs(static_cast<int>(got[i] >> k & 255) - static_cast<int>(drawn[i] >> k & 255));
                total += d;
                worst = std::max(worst, d);
            }
        EXPECT_LT(total / (got.size() * 4.0), 1.0) << c.what;
        EXPECT_LT(worst, 64) << c.what;
        if (c.copied) {
            // Texel for pixel, the texture's first row at the top as the scene shows it.
            for (int y : {0, h / 2, h - 1})
                for (int x : {0, w / 3, w - 1})
                    EXPECT_EQ(got[static_cast<size_t>(h - 1 - y) * w + x],
                              (*c.texels)[static_cast<size_t>(y) * w + x])
                        << c.what << " at " << x << ", " << y;
        }
    }
}

// A moved picture is drawn through the edge mask. Where the mask is 1 a picture whose every
// texel is opaque, at full opacity, is drawn without the mask and without blending: every pixel
// must be what drawing it all through the mask gives, over a target holding a colour, for each
// alpha type, shrunk, shifted and tilted (where the picture does not lie flat and is drawn whole).
TEST_F(SolOGL, OpaquePicturesDrawnInsideTheEdgeMaskGiveWhatTheMaskGives) {
    // The target large enough that the layers are wider than the mask's 720 texels, so that its
    // transparent frame reaches the pixels along their edges.
    const int w = 96, h = 64, targetW = 1600, targetH = 1000;
    std::vector<unsigned> texels = Picture(w, h, 0x40A0E0);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] =
            0xFF000000u | ((texels[i] & 0xFFFFFFu) ^ static_cast<unsigned>((i * 2654435761u >> 8) & 0x3F3F3F));
    made.push_back(MakeTexture(w, h, texels));
    const unsigned name = made.back();
    zRecord layer; // a layer's record: the edge mask comes in
    auto draw = [&](so_alpha_type alpha, const so_vectors& v, bool opaqueTexels) {
        soOGLRenderTarget target;
        EXPECT_EQ(target.Create(nullptr, targetW, targetH), 0);
        glBindFramebuffer(GL_FRAMEBUFFER, target.FBOID());
        soOGLSceneRenderer renderer;
        EXPECT_EQ(renderer.Initalize(targetW, targetH), 0);
        glClearColor(0x20 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 1);
        auto scene = Scene();
        AddScreen(*scene, 0, v);
        textures->UnbindAll();
        textures->SetTexture(5, 0, name, alpha, w, 1, 1, h, GL_TEXTURE_RECTANGLE, nullptr, opaqueTexels);
        const so_screen_data screen{0, 5, &layer, 0};
        EXPECT_EQ(renderer.Draw(scene.get(), &screen, 1, 0.0f, 1.0f, 0, &lending, 0, nullptr), 0);
        std::vector<unsigned> words(static_cast<size_t>(targetW) * targetH);
        glReadPixels(0, 0, targetW, targetH, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, words.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        target.FreeResources(nullptr);
        return words;
    };
    so_vectors shrunk, shifted, tilted;
    shrunk.scaleX = shrunk.scaleY = 0.55f;
    shifted.scaleX = shifted.scaleY = 0.7f;
    shifted.x = 0.9f;
    shifted.y = -0.3f;
    tilted.scaleX = tilted.scaleY = 0.6f;
    tilted.bank = 0.3f;
    const struct {
        const char* what;
        const so_vectors* v;
    } layouts[] = {{"shrunk", &shrunk}, {"shifted", &shifted}, {"tilted", &tilted}};
    for (const so_alpha_type alpha : {so_alpha_opaque, so_alpha_premultiplied, so_alpha_straight})
        for (const auto& l : layouts) {
            const std::vector<unsigned> masked = draw(alpha, *l.v, false);
            const long under = std::count(masked.begin(), masked.end(), 0xFF204060u);
            ASSERT_GT(under, 0) << l.what << ": the picture covers the target";
            ASSERT_LT(under, static_cast<long>(masked.size())) << l.what << ": the picture is not drawn";
            EXPECT_EQ(draw(alpha, *l.v, true), masked) << l.what << ", alpha type " << alpha;
        }
}

// Records what each object would draw instead of drawing it.
class Recorder : public soDrawingCallback {
public:
    struct call {
        int screen;
        float time;
        bool last;
        const zRecord* record;
        const zRecord* second;
        int filterID;
    };
    std::vector<call> calls;
    void HandleObjectDraw(soObject&, so_drawing_state& state, bool last, const zRecord* record, int filterID,
                          float*, float*) override {
        calls.push_back({state.data.screen, state.time, last, record, state.secondRecord, filterID});
    }
};

TEST_F(SolOGL, CallbacksGetEachObjectAndSubScenesRunOnTheirOwnTimes) {
    Recorder recorder;
    soOGLSceneRenderer renderer;
    renderer.Initalize(64, 48);
    renderer.SetDrawingCallbacks(&recorder);

    // A layout of two objects; screen 0 shown by two layers, the second record is the first found.
    auto layout = Scene();
    AddScreen(*layout, 0, so_vectors{});
    AddScreen(*layout, 1, so_vectors{});
    zRecord r1, r2, r3;
    const so_screen_data screens[] = {{0, 0, &r1, 0}, {0, 0, &r2, 0}, {1, 0, &r3, 0}};
    ASSERT_EQ(renderer.Draw(layout.get(), screens, 3, 0.25f, 1.0f, 0, &lending, 9, nullptr), 0);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].screen, 1) << "the last object first";
    EXPECT_FALSE(recorder.calls[0].last);
    EXPECT_EQ(recorder.calls[0].record, &r3);
    EXPECT_EQ(recorder.calls[1].record, &r2);
    EXPECT_EQ(recorder.calls[1].second, &r1);
    EXPECT_TRUE(recorder.calls[1].last);
    EXPECT_EQ(recorder.calls[1].filterID, 9);

    // A transition of two sub-scenes at times 0.5 and 1.5, half-way: A at 1.5, B at 0.5.
    auto a = Scene();
    auto b = Scene();
    AddScreen(*a, 0, so_vectors{});
    AddScreen(*b, 0, so_vectors{});
    auto transition = Scene();
    AddScreen(*transition, 0, so_vectors{});
    AddScreen(*transition, 1, so_vectors{});
    const so_screen_data sides[] = {{0, 1, nullptr, 0}, {0, 2, nullptr, 1}};
    transition->AddSubScene(a.get(), &sides[0], 1, 0.5f, b.get(), &sides[1], 1, 1.5f);
    recorder.calls.clear();
    ASSERT_EQ(renderer.Draw(transition.get(), sides, 2, 1.0f, 1.0f, 0, &lending, 0, nullptr), 0);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_FLOAT_EQ(recorder.calls[0].time, 1.5f);
    EXPECT_FLOAT_EQ(recorder.calls[1].time, 0.5f);
}

TEST_F(SolOGL, CameraWithATargetLooksAtTheFirstObject) {
    // The picture stands to the right; a camera targeting it sees it in the middle.
    auto scene = Scene();
    so_vectors right;
    right.x = 5.0f;
    right.scaleX = right.scaleY = 0.2f;
    AddScreen(*scene, 0, right);
    made.push_back(MakeTexture(16, 16, std::vector<unsigned>(256, 0xFF40C040u)));
    textures->SetTexture(1, 0, made.back(), so_alpha_opaque, 16, 1, 1, 16, GL_TEXTURE_RECTANGLE);
    const so_screen_data screen{0, 1, nullptr, 0};
    const auto plain = Render(*scene, &screen, 1, 0.0f, 90, 60);
    EXPECT_EQ(plain[(30 * 90 + 45) * 3 + 1], 0) << "without a target the middle is empty";

    char dir[] = "/tmp/sol_cam_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/t.lws";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "LoadObjectLayer 1 screen.lwo\nChannel 0\nEnvelope\nKey 5 0\nChannel 6\nEnvelope\nKey 0.2 0\n"
        "Channel 7\nEnvelope\nKey 0.2 0\nAddCamera\nTargetItem 7\nChannel 2\nEnvelope\nKey -10 0\nEnd\n",
        f);
    std::fclose(f);
    soLWScene targeted(*textures, *objects);
    ASSERT_EQ(targeted.Open(path.c_str(), kRightHanded), 0);
    std::remove(path.c_str());
    rmdir(dir);
    ASSERT_TRUE(targeted.CameraTargetsItem());
    const auto looking = Render(targeted, &screen, 1, 0.0f, 90, 60);
    EXPECT_NEAR(looking[(30 * 90 + 45) * 3 + 1], 0xC0, 3) << "the target in the middle";
}

// Mean and outlier error of two RGB pictures.
struct Difference {
    double mean = 0;
    double outliers = 0; // share of channels off by more than 24
};

Difference Compare(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    Difference d;
    if (a.size() != b.size() || a.empty()) return {255, 1};
    size_t off = 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int e = std::abs(int(a[i]) - int(b[i]));
        sum += e;
        if (e > 24) ++off;
    }
    d.mean = sum / static_cast<double>(a.size());
    d.outliers = static_cast<double>(off) / static_cast<double>(a.size());
    return d;
}

std::vector<unsigned char> ReadReference(const std::string& path, int w, int h) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return {};
    char header[64] = {};
    const std::string expected = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    const bool ok = gzread(file, header, static_cast<unsigned>(expected.size())) == int(expected.size()) &&
                    expected == header &&
                    gzread(file, rgb.data(), static_cast<unsigned>(rgb.size())) == int(rgb.size());
    gzclose(file);
    return ok ? rgb : std::vector<unsigned char>{};
}

void WriteReference(const std::string& path, const std::vector<unsigned char>& rgb, int w, int h) {
    gzFile file = gzopen(path.c_str(), "wb9");
    ASSERT_NE(file, nullptr);
    const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    gzwrite(file, header.data(), static_cast<unsigned>(header.size()));
    gzwrite(file, rgb.data(), static_cast<unsigned>(rgb.size()));
    gzclose(file);
}

// A full-screen layer behind a second layer keyed to fly in from the right, scaled, turned
// and faded, with a crop, drawn half-way through its flight (scene file keys, interpolated).
// The first object of a scene file is drawn last, in front.
TEST_F(SolOGL, SceneDrawnMatchesTheReferencePicture) {
    char dir[] = "/tmp/sol_ogl_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/two.lws";
    {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("LWSC\n3\n"
                   "LoadObjectLayer 1 screen.lwo\nShowObject 1 1\n"
                   "Channel 0\n{ Envelope\n2\nKey 4.4 0 0 0 0 0 0 0 0\nKey 1.6 1 0 0 0 0 0 0 0\n}\n"
                   "Channel 1\n{ Envelope\n1\nKey 0.9 0 0 0 0 0 0 0 0\n}\n"
                   "Channel 5\n{ Envelope\n1\nKey 0.35 0 0 0 0 0 0 0 0\n}\n"
                   "Channel 6\n{ Envelope\n1\nKey 0.45 0 0 0 0 0 0 0 0\n}\n"
                   "Channel 7\n{ Envelope\n1\nKey 0.45 0 0 0 0 0 0 0 0\n}\n"
                   "Channel 9\n{ Envelope\n1\nKey 0.8 0 0 0 0 0 0 0 0\n}\n"
                   "LoadObjectLayer 1 screen.lwo\nShowObject 1 0\n"
                   "AddCamera\nChannel 2\n{ Envelope\n1\nKey -10 0 0 0 0 0 0 0 0\n}\n"
                   "End\n",
                   f);
        std::fclose(f);
    }
    soLWScene scene(*textures, *objects);
    ASSERT_EQ(scene.Open(path.c_str(), kRightHanded), 0);
    std::remove(path.c_str());
    rmdir(dir);
    ASSERT_EQ(scene.ObjectCount(), 2);

    const int w = 360, h = 240;
    textures->SetTexture(3, 0, Texture(360, 240, 0x3050A0), so_alpha_opaque, 360, 1, 1, 240,
                         GL_TEXTURE_RECTANGLE);
    textures->SetTexture(4, 1, Texture(320, 180, 0xF0C020), so_alpha_opaque, 320, 1, 1, 180,
                         GL_TEXTURE_RECTANGLE);
    zRecord second;
    second.SetRect(kSoCropRect, zRect(20, 10, 0, 0));
    const so_screen_data screens[] = {{0, 3, nullptr, 0}, {1, 4, &second, 0}};
    const auto rgb = Render(scene, screens, 2, 0.5f, w, h);

    // Plain facts first: the background layer's bright square stands at the top left, its
    // ramp grows to the right; the moved layer lies right of the centre, blended.
    const auto at = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; };
    EXPECT_NEAR(at(10, 10)[0], 0x30, 3);
    EXPECT_NEAR(at(10, 10)[2], 0xA0, 3);
    EXPECT_LT(at(100, 200)[0], at(300, 200)[0]);

    const char* source = std::getenv("SOL_TEST_DATA");
    const std::string reference = std::string(source ? source : SOL_TEST_DATA) + "/scene_two_layers.ppm.gz";
    if (const char* out = std::getenv("SOL_WRITE_REFERENCE")) WriteReference(out, rgb, w, h);
    const auto expected = ReadReference(reference, w, h);
    ASSERT_FALSE(expected.empty()) << "missing reference " << reference;
    const Difference d = Compare(rgb, expected);
    EXPECT_LT(d.mean, 1.0);
    EXPECT_LT(d.outliers, 0.005);
}

} // namespace
