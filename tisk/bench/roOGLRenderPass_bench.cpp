// The program on the GPU at 1080p30 on Mesa's software device: four video
// layers (each a new 1920 x 1080 picture uploaded every frame, drawn with a
// transform into its render target and blended onto the device by the
// transform mixer), presented and read back as '2vuy' for the outputs.
// 300 frames (10 s at 30 Hz): time per frame of each step (mean, p99), and how
// many frames would miss a 33 ms tick. The same show on the CPU device (the
// layers drawn by the CPU, the device converting the top one) is the peer.
// The programme as a show is drawn: the four layers in layer events of the
// full-screen scene and a lower-third title (drawn once by the text engine)
// in a scene of its own, all composed by the device's scene renderer.
#include "../test/roGLLayerRenderer.h"
#include "../test/roOGLGroupScenes.h"
#include "gl/oglContext.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "roCPUVideoOutputDevice.h"
#include "roEventKeys.h"
#include "roOGLHeadlessView.h"
#include "roOGLReadPixelSession.h"
#include "roOGLVideoBufferGroup.h"
#include "roOGLVideoOutputDevice.h"
#include "roRenderSession.h"
#include "roRendererList.h"
#include "roTheater.h"
#include "zRecord.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kLayers = 4, kFrames = 300;
constexpr double kTickMs = 1000.0 / 30.0;

moMediaRecord Format(unsigned colourSpace) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, kWidth);
    f.SetInt32(kMoHeight, kHeight);
    f.SetInt32(kMoColourSpace, static_cast<int>(colourSpace));
    f.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(kWidth, static_cast<int>(colourSpace), false));
    return f;
}

constexpr int kTitleScene = 30;

LayerTransform LayerPlacement(int l) {
    return {400.0f + 350 * (l - 1), 300.0f + 150 * (l - 1), 1.0f, 0.1f * l, 20, 10, 20, 10,
            l == 1 ? 1.0f : 0.8f};
}

struct Show {
    roTheater theater{1000000};
    roRendererList renderers;

    // Each layer a media event at the top level, mixed by the device's transform renderer.
    explicit Show(bool gpu) {
        theater.LockWrite();
        for (int l = 1; l <= kLayers; ++l) {
            auto* layer = new LayerRenderer(kWidth, kHeight, l, LayerPlacement(l), kWidth, kHeight, gpu);
            layer->SetUploadEachFrame(true);
            renderers.InstallRenderer(layer, l, 0, false);
            int media = 0;
            theater.AddEvent(kRoEventMedia, theater.LiveContainer(), &media, l);
        }
        theater.UnlockWrite();
    }
    // Each layer in a layer event of the full-screen scene, then the title
    // in its own scene, composed by the device's scene renderer.
    Show() {
        theater.LockWrite();
        const LayerTransform whole = {960, 540, 1.0f, 0.0f, 0, 0, 0, 0, 1.0f};
        const std::vector<uint32_t> picture = TitlePicture(kWidth, kHeight);
        for (int l = 1; l <= kLayers + 1; ++l) {
            const bool title = l > kLayers;
            auto* layer = new LayerRenderer(kWidth, kHeight, l, title ? whole : LayerPlacement(l), kWidth,
                                            kHeight, true);
            layer->SetUploadEachFrame(!title);
            if (title) layer->SetPicture(picture);
            renderers.InstallRenderer(layer, l, 0, false);
            int event = 0, media = 0;
            theater.AddEvent(kRoEventLayer, theater.LiveContainer(), &event);
            if (title) theater.GetRecord(event)->SetInt32(kRoSceneID, kTitleScene);
            theater.AddEvent(kRoEventMedia, event, &media, l);
            theater.GetRecord(media)->SetInt32(kRoChannelID, 1);
        }
        theater.UnlockWrite();
    }
    ~Show() { renderers.RemoveAndDeleteAll(); }
};

double Mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
}

double P99(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(0.99 * static_cast<double>(v.size() - 1))];
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void Report(benchmark::State& state, const std::vector<double>& render, const std::vector<double>& present,
            const std::vector<double>& read) {
    std::vector<double> total(render.size());
    int missed = 0;
    for (size_t i = 0; i < render.size(); ++i) {
        total[i] = render[i] + present[i] + read[i];
        missed += total[i] > kTickMs ? 1 : 0;
    }
    state.counters["render_mean_ms"] = Mean(render);
    state.counters["render_p99_ms"] = P99(render);
    state.counters["present_mean_ms"] = Mean(present);
    state.counters["present_p99_ms"] = P99(present);
    state.counters["readback_mean_ms"] = Mean(read);
    state.counters["readback_p99_ms"] = P99(read);
    state.counters["frame_mean_ms"] = Mean(total);
    state.counters["frame_p99_ms"] = P99(total);
    state.counters["frames"] = static_cast<double>(total.size());
    state.counters["frames_missing_33ms_tick"] = missed;
}

void RunFrames(benchmark::State& state, roBufferGroup& group, roOutputDevice& device, Show& show, int frames,
               roSceneList* scenes = nullptr) {
    const moMediaRecord out = Format(moColourSpace::k2vuy);
    if (device.TransformReadableOutput(out) != 0) {
        state.SkipWithError("the read-back transform could not be made");
        return;
    }
    std::vector<unsigned char> destination(static_cast<size_t>(out.BytesPerRow()) * kHeight);
    roRenderSession session(group, device, show.theater, show.renderers, scenes, 0);
    std::vector<double> render, present, read;
    mo_time_rec tick{};
    for (auto _ : state) {
        for (int f = 0; f < frames; ++f) {
            ++tick.tick;
            tick.media_time += 33333;
            session.SetTime(tick);
            const auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(session.PrepareAndRender(roRenderSession::kReadBack, 0));
            const auto t1 = std::chrono::steady_clock::now();
            device.Present();
            const auto t2 = std::chrono::steady_clock::now();
            int size = 0;
            benchmark::DoNotOptimize(
                device.ReadOutput(destination.data(), static_cast<int>(destination.size()), &size));
            const auto t3 = std::chrono::steady_clock::now();
            render.push_back(Ms(t0, t1));
            present.push_back(Ms(t1, t2));
            read.push_back(Ms(t2, t3));
        }
    }
    Report(state, render, present, read);
    // A pass that drew nothing would time well: the last frame must show the layers.
    size_t lit = 0;
    for (size_t i = 1; i < destination.size(); i += 2)
        lit += destination[i] > 40 ? 1 : 0;
    if (lit < destination.size() / 20) state.SkipWithError("the frame read back is black");
}

void BM_GPU1080p30FourLayers(benchmark::State& state) {
    roOGLReadPixelSession::SetResourcesPath(HALVANE_SOURCE_RESOURCES);
    auto* group = new roOGLVideoBufferGroup;
    auto* view = new roOGLHeadlessView;
    roOutputDevice* device = nullptr;
    if (group->Initalize() != 0 || group->CreateOutputDevice(static_cast<roXIDisplay*>(view),
                                                             Format(moColourSpace::kRGBA), 0, &device) != 0) {
        state.SkipWithError("no OpenGL device");
    } else {
        Show show(true);
        RunFrames(state, *group, *device, show, kFrames);
        device->Release();
    }
    group->Release();
    view->Release();
}
BENCHMARK(BM_GPU1080p30FourLayers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GPU1080p30FourLayersAndATitleThroughScenes(benchmark::State& state) {
    roOGLReadPixelSession::SetResourcesPath(HALVANE_SOURCE_RESOURCES);
    auto* group = new roOGLVideoBufferGroup;
    auto* view = new roOGLHeadlessView;
    roOutputDevice* device = nullptr;
    if (group->Initalize() != 0 || group->CreateOutputDevice(static_cast<roXIDisplay*>(view),
                                                             Format(moColourSpace::kRGBA), 0, &device) != 0) {
        state.SkipWithError("no OpenGL device");
    } else {
        GroupScenes scenes(*group);
        scenes.add(kTitleScene, TitleVectors());
        roRenderer* sceneRenderer = device->GetSceneRenderer();
        if (!scenes.ok() || sceneRenderer == nullptr) {
            state.SkipWithError("the device has no scene renderer or the group no scene managers");
        } else {
            Show show;
            RunFrames(state, *group, *device, show, kFrames, &scenes);
        }
        if (sceneRenderer != nullptr) sceneRenderer->Release();
        device->Release();
    }
    group->Release();
    view->Release();
}
BENCHMARK(BM_GPU1080p30FourLayersAndATitleThroughScenes)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peer: 30 frames, as the CPU draws the layers far slower.
void BM_CPU1080p30FourLayers(benchmark::State& state) {
    auto* group = new roCPUVideoBufferGroup;
    roOutputDevice* device = nullptr;
    if (group->CreateOutputDevice(nullptr, Format(moColourSpace::k2vuy), 0, &device) == 0) {
        Show show(false);
        RunFrames(state, *group, *device, show, 30);
        device->Release();
    }
    group->Release();
}
BENCHMARK(BM_CPU1080p30FourLayers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
