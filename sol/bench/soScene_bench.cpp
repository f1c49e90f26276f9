// Scenes per frame: evaluating a transition's keyed objects, reading a scene
// file, and drawing a 1080p layout of four layers on the software device,
// alone and with the read-back of the picture (mean and p99 per frame).
#include "gl/oglContext.h"
#include "soLWScene.h"
#include "soOGL.h"
#include "soOGLTextureManager.h"
#include "soObjectManager.h"
#include "soTextureManager.h"
#include "xCUnknown.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRightHanded = 0x72687448; // 'rhtH'

int AddScreen(soScene& scene, int screen, float x, float y, float scale) {
    soObject* object = nullptr;
    scene.FindObject("screen", &object);
    object->LoadObject("", kRightHanded);
    const int index = scene.AddNewObject(object);
    scene.ReleaseObject(object);
    so_object_data d;
    d.screen = screen;
    so_vectors v;
    v.x = x;
    v.y = y;
    v.scaleX = v.scaleY = scale;
    scene.ObjectVectors(index, 0.0f, true, v, &d, nullptr);
    return index;
}

// A full-screen layer under three insets, moving to a layout of the same layers re-arranged.
void BM_EvaluateTransition(benchmark::State& state) {
    soTextureManager* textures = new soTextureManager;
    {
        soObjectManager objects(textures);
        std::unique_ptr<soScene> from(soScene::Factory(*textures, objects));
        std::unique_ptr<soScene> to(soScene::Factory(*textures, objects));
        std::unique_ptr<soScene> transition(soScene::Factory(*textures, objects));
        for (int i = 0; i < 4; ++i) {
            AddScreen(*from, i, i == 0 ? 0.0f : 2.4f, 1.6f - 1.2f * i, i == 0 ? 1.0f : 0.25f);
            AddScreen(*to, i, i == 3 ? 0.0f : -2.4f, 1.6f - 1.2f * i, i == 3 ? 1.0f : 0.25f);
        }
        const so_screen_data a[] = {
            {0, 1, nullptr, 0}, {1, 2, nullptr, 0}, {2, 3, nullptr, 0}, {3, 4, nullptr, 0}};
        const so_screen_data b[] = {
            {0, 1, nullptr, 1}, {1, 2, nullptr, 1}, {2, 3, nullptr, 1}, {3, 4, nullptr, 1}};
        transition->Interpolate(from.get(), a, 4, 0.0f, to.get(), b, 4, 0.0f, false);
        float t = 0.0f;
        for (auto _ : state) {
            so_vectors v;
            for (int i = 0; i < transition->ObjectCount(); ++i)
                transition->ObjectVectors(i, t, false, v, nullptr, nullptr);
            benchmark::DoNotOptimize(v);
            t = t >= 2.0f ? 0.0f : t + 1.0f / 30.0f;
        }
    }
    textures->Release();
}
BENCHMARK(BM_EvaluateTransition);

void BM_OpenSceneFile(benchmark::State& state) {
    std::string text = "LWSC\n3\n\n";
    for (int i = 0; i < 8; ++i) {
        text += "LoadObjectLayer 1 Objects/screen.lwo\nShowObject 8 " + std::to_string(i) + "\n";
        for (int c = 0; c < 9; ++c) {
            text += "Channel " + std::to_string(c) + "\n{ Envelope\n  3\n";
            for (int k = 0; k < 3; ++k)
                text += "  Key " + std::to_string(0.5 * (i + c + k)) + " " + std::to_string(k) +
                        " 0 0 0 0 0 0 0\n";
            text += "}\n";
        }
    }
    text += "AddLight\nLightType 1\nAddCamera\nEnd\n";
    const std::string path = "/tmp/sol_bench_" + std::to_string(getpid()) + ".lws";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    soTextureManager* textures = new soTextureManager;
    {
        soObjectManager objects(textures);
        for (auto _ : state) {
            soLWScene scene(*textures, objects);
            benchmark::DoNotOptimize(scene.Open(path.c_str(), kRightHanded));
        }
    }
    textures->Release();
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_OpenSceneFile);

class Lending : public xCUnknown, public soXIOGLDrawingFunctions {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, "soXIOGLDrawingFunctions"))
            return GetInterface(static_cast<soXIOGLDrawingFunctions*>(this), out);
        return xCUnknown::Concrete_QueryInterface(name, out);
    }
    int BorrowOpenGLTexture(int, const zRecord*, int* name, int*, float*, int, bool*, void** token) override {
        *name = 0;
        *token = nullptr;
        return -29;
    }
    int ReturnOpenGLTexture(void*) override { return -22; }
};

// arg 0: draw only; 1: draw and read the picture back as BGRA.
void BM_DrawLayout1080p(benchmark::State& state) {
    const bool readBack = state.range(0) != 0;
    oglPixelFormat* format = oglPixelFormat::Choose(oglPixelFormatAttributes{});
    oglContext* context = format != nullptr ? oglContext::Create(format, nullptr) : nullptr;
    if (context == nullptr || !oglContext::SetCurrent(context)) {
        state.SkipWithError("no OpenGL context");
        oglContext::Destroy(context);
        oglPixelFormat::Destroy(format);
        return;
    }
    constexpr int w = 1920, h = 1080;
    auto* objects = new soOGLObjectManager(true);
    soOGLTextureManager* textures = objects->OGLTextureManager();
    std::unique_ptr<soScene> scene(soScene::Factory(*textures, *objects));
    AddScreen(*scene, 1, 2.4f, 1.2f, 0.3f);
    AddScreen(*scene, 2, 2.4f, -0.4f, 0.3f);
    AddScreen(*scene, 3, 2.4f, -2.0f, 0.3f);
    AddScreen(*scene, 0, 0.0f, 0.0f, 1.0f);
    std::vector<unsigned> pixels(static_cast<size_t>(w) * h, 0xFF336699u);
    std::vector<unsigned> names(4);
    glGenTextures(4, names.data());
    for (unsigned name : names) {
        glBindTexture(GL_TEXTURE_RECTANGLE, name);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                     pixels.data());
    }
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    soOGLRenderTarget target;
    target.Create(nullptr, w, h);
    soOGLSceneRenderer renderer;
    renderer.Initalize(w, h);
    Lending* lending = new Lending;
    const so_screen_data screens[] = {
        {0, 1, nullptr, 0}, {1, 2, nullptr, 0}, {2, 3, nullptr, 0}, {3, 4, nullptr, 0}};
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 4; ++i)
            textures->SetTexture(i + 1, i, names[i], so_alpha_opaque, w, 1, 1, h, GL_TEXTURE_RECTANGLE);
        glBindFramebuffer(GL_FRAMEBUFFER, target.FBOID());
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.Draw(scene.get(), screens, 4, 0.0f, 1.0f, 0, lending, 0, nullptr);
        textures->UnbindAll();
        if (readBack)
            glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        else
            glFinish();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
        state.counters["over_33ms"] = static_cast<double>(
            std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 33.0; }));
    }
    target.FreeResources(nullptr);
    glDeleteTextures(4, names.data());
    scene.reset();
    delete objects;
    lending->Release();
    oglContext::SetCurrent(nullptr);
    oglContext::Destroy(context);
    oglPixelFormat::Destroy(format);
}
BENCHMARK(BM_DrawLayout1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

} // namespace
