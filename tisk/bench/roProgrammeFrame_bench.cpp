// The whole programme frame at 1080p30 on Mesa's software OpenGL: a colour
// filling the frame, a looping 1080p30 H.264 clip decoded by the movie-file
// plug-in (the media library's reader and decoder) shown at three quarters,
// a still picture through the picture plug-in in the top right, and a
// lower-third title drawn once by the text engine and handed over as the title
// renderer hands its pictures (premultiplied 'abgr' words in memory, built
// again only when they change); each a layer event of a scene of its own,
// composed by the device's scene renderer and read back as '2vuy'. 300 frames:
// mean and p99 time per frame, frames over a 33.3 ms tick.
//
// The peer, in the same run: the studio program from Debian's obs-studio
// showing the same four sources in the same places under Xvfb, recording the
// programme with x264's fastest preset for ten seconds. Its counters: its
// statistics panel, asked through its remote-control server as the ten
// seconds begin and end (the average time to render a frame, the frames
// skipped for rendering lag), and the log it writes when it stops (its
// profiler's median and p99 of the whole tick, of the output frame and of
// composing, and the frames the recording lagged). It runs in a network
// namespace of its own, since it looks for updates of its service list.
//
// HALVANE_BENCH_FRAME_PNG=path writes our last read-back frame there, and
// HALVANE_BENCH_PEER_PNG=path a frame near the end of the peer's recording.
#include "../test/roOGLGroupScenes.h"
#include "HalvaneProcess.h"
#include "KivcoreRegistration.h"
#include "jigManager.h"
#include "jigPlugin.h"
#include "moAppFunctions.h"
#include "moColourSpace.h"
#include "moFiles.h"
#include "moMediaIDs.h"
#include "moMovie.h"
#include "moStream.h"
#include "roEventKeys.h"
#include "roOGLHeadlessView.h"
#include "roOGLReadPixelSession.h"
#include "roOGLVideoBufferGroup.h"
#include "roOGLVideoOutputDevice.h"
#include "roPlimRenderer.h"
#include "roRenderPlug.h"
#include "roRenderSession.h"
#include "roRendererList.h"
#include "roTheater.h"
#include "soXIRenderTarget.h"
#include "zBoot.h"
#include "zRecord.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 300, kClipSeconds = 10, kPeerSeconds = 10;
constexpr double kTickMs = 1000.0 / 30.0;
constexpr int kStatsPort = 4455; // in the peer's own network namespace
constexpr long long kTheaterScale = 1000000;

// Where each source sits, in output pixels (top-left corner and shown size).
struct Place {
    int x, y, width, height;
};
constexpr Place kClipPlace = {60, 60, 1440, 810};
constexpr Place kPicturePlace = {1220, 100, 640, 360};
constexpr int kPictureWidth = 640, kPictureHeight = 360;
constexpr uint8_t kColour[3] = {0x20, 0x30, 0x50}; // red, green, blue

// The clip and the picture, made once by ffmpeg in a temporary folder that goes at exit.
struct Media {
    std::string folder, clip, picture, error;
};

const Media& Files() {
    static const Media media = [] {
        Media m;
        std::string pattern = (fs::temp_directory_path() / "programme-frame-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            m.error = "no temporary folder";
            return m;
        }
        m.folder = pattern;
        static std::string gone = pattern;
        std::atexit([] { fs::remove_all(gone); });
        m.clip = m.folder + "/clip.mp4";
        m.picture = m.folder + "/picture.png";
        const std::string clip =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -t " +
            std::to_string(kClipSeconds) + " -c:v libx264 -preset veryfast -g 30 -bf 2 -pix_fmt yuv420p " +
            m.clip;
        const std::string picture =
            "ffmpeg -nostdin -v error -y -f lavfi -i smptehdbars=size=" + std::to_string(kPictureWidth) +
            "x" + std::to_string(kPictureHeight) + " -frames:v 1 " + m.picture;
        if (std::system(clip.c_str()) != 0 || std::system(picture.c_str()) != 0) m.error = "ffmpeg failed";
        return m;
    }();
    return media;
}

class NoApp : public moAppFunctions {
public:
    int DrawPlimResourceImage(int, void*, unsigned, int32_t, int32_t, int32_t) override { return 0; }
};

// The movie-file and picture plug-ins of the application's plug-in folder, loaded once.
bool LoadPlugins() {
    static const bool loaded = [] {
        zBoot::Startup();
        Orvelle::Kiv::AddHalvaneComponentDependancies(nullptr);
        static jigManager* manager = new jigManager;
        for (const char* bundle : {HALVANE_PLUGINS "/Spoolet.bundle", HALVANE_PLUGINS "/Imagrin.bundle"}) {
            auto* plugin = new jigPlugin;
            if (plugin->Open(bundle) != 0) {
                delete plugin;
                return false;
            }
            manager->Add(plugin);
        }
        return moFiles::LoadAddons(*manager) == 0;
    }();
    return loaded;
}

// The file's first track as a file renderer, as the timeline makes it; null when it does not open.
roRenderer* FileRenderer(const std::string& path) {
    static NoApp app; // a movie may keep it
    zRecord settings;
    moMovie* movie = nullptr;
    if (moFiles::LoadFile(path.c_str(), &movie, settings, app) != 0 || movie == nullptr) return nullptr;
    moStream* stream = nullptr;
    if (movie->CreateReadStream(0, &stream) != 0 || stream == nullptr) {
        movie->Release();
        return nullptr;
    }
    return new roPlimRenderer(0, stream, movie, nullptr);
}

// A solid colour over the whole frame, filled by the GPU into its render target each frame (or,
// once, only when the target is not the one it filled last).
class ColourRenderer : public roRenderer {
public:
    explicit ColourRenderer(int width = kWidth, int height = kHeight, bool once = false)
        : m_width(width), m_height(height), m_once(once) {}
    int ClassID() override { return static_cast<int>(z4CC("Tcol")); }
    int BufferFlags() override { return 2; }
    int OutputFormat(moMediaRecord& out, int) override {
        out.SetInt32(kMoType, static_cast<int>(kMoVideo));
        out.SetInt32(kMoWidth, m_width);
        out.SetInt32(kMoHeight, m_height);
        out.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::kRGBA));
        out.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(m_width, moColourSpace::kRGBA, false));
        return 0;
    }
    bool CanOutputFormat(const moMediaRecord& format) override {
        return format.Width() == m_width && format.Height() == m_height &&
               static_cast<unsigned>(format.ColourSpace()) == moColourSpace::kRGBA;
    }
    int Render(ro_render_plug*, int, ro_render_plug* outputs, int count, ro_render_settings&) override {
        if (count < 1 || outputs[0].buffer == nullptr) return -1;
        if (m_once && outputs[0].buffer == m_last && outputs[0].buffer->m_lastUser == RendererID()) return 0;
        m_last = outputs[0].buffer;
        soXIRenderTarget* target = nullptr;
        if (outputs[0].buffer->QueryInterface("soXIRenderTarget", reinterpret_cast<void**>(&target)) != 0 ||
            target == nullptr)
            return -1;
        target->BeginRenderTarget(2);
        glViewport(0, 0, m_width, m_height);
        glClearColor(kColour[0] / 255.0f, kColour[1] / 255.0f, kColour[2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        target->EndRenderTarget();
        target->Release();
        return 0;
    }

private:
    int m_width, m_height;
    bool m_once;
    roBuffer* m_last = nullptr;
};

// The title as the title renderer gives it: its words written into the buffer
// when it is not the one they were last written into, else left as they are.
class TitleRenderer : public roRenderer {
public:
    explicit TitleRenderer(std::vector<uint32_t> words) : m_words(std::move(words)) {}
    int ClassID() override { return static_cast<int>(z4CC("Tttl")); }
    int BufferFlags() override { return 0; }
    int OutputFormat(moMediaRecord& out, int) override {
        out.SetInt32(kMoType, static_cast<int>(kMoVideo));
        out.SetInt32(kMoWidth, kWidth);
        out.SetInt32(kMoHeight, kHeight);
        out.SetInt32(kMoColourSpace, static_cast<int>(z4CC("abgr")));
        out.SetInt32(kMoBytesPerRow, kWidth * 4);
        return 0;
    }
    bool CanOutputFormat(const moMediaRecord& format) override {
        return format.Width() == kWidth && format.Height() == kHeight &&
               static_cast<unsigned>(format.ColourSpace()) == z4CC("abgr");
    }
    int Render(ro_render_plug*, int, ro_render_plug* outputs, int count, ro_render_settings&) override {
        if (count < 1 || outputs[0].buffer == nullptr) return -1;
        roBuffer* buffer = outputs[0].buffer;
        if (buffer == m_last && buffer->m_lastUser == RendererID()) return 0;
        unsigned char* bytes = buffer->Lock();
        if (bytes == nullptr || buffer->BytesPerRow() < kWidth * 4) {
            buffer->Unlock();
            return -1;
        }
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(bytes + static_cast<size_t>(y) * buffer->BytesPerRow(),
                        m_words.data() + static_cast<size_t>(y) * kWidth, kWidth * 4);
        buffer->Unlock();
        m_last = buffer;
        return 0;
    }

private:
    std::vector<uint32_t> m_words;
    roBuffer* m_last = nullptr;
};

// The screen object's frame spans the output at scale 1: 7.2 units across, 4.8 down.
so_vectors Vectors(const Place& p, int width = kWidth, int height = kHeight) {
    so_vectors v;
    v.x = (p.x + p.width / 2.0f - width / 2.0f) * 7.2f / width;
    v.y = (height / 2.0f - (p.y + p.height / 2.0f)) * 4.8f / height;
    v.scaleX = static_cast<float>(p.width) / width;
    v.scaleY = static_cast<float>(p.height) / height;
    return v;
}

constexpr int kClipScene = 31, kPictureScene = 32;

// The four sources, bottom first, each a layer event with its media event on screen 0.
struct Programme {
    roTheater theater{kTheaterScale};
    roRendererList renderers;
    std::string error;

    // still: nothing moves (a second still picture where the clip plays, the colour filled
    // once), as a live programme between changes. dissolve: the clip dissolves into a second
    // copy of the picture in its place over the 300 frames (a transition of no renderer).
    explicit Programme(bool still = false, bool dissolve = false) {
        roRenderer* clip = FileRenderer(still ? Files().picture : Files().clip);
        roRenderer* incoming = dissolve ? FileRenderer(Files().picture) : nullptr;
        roRenderer* picture = FileRenderer(Files().picture);
        const std::vector<uint32_t> words = TitlePicture(kWidth, kHeight);
        if (words.empty()) error = "the text engine did not draw the title";
        auto* title = new TitleRenderer(words);
        if (clip == nullptr || picture == nullptr || (dissolve && incoming == nullptr))
            error = "the clip or the picture did not open";
        struct {
            roRenderer* renderer;
            int scene;
            bool loops;
        } layers[] = {{new ColourRenderer(kWidth, kHeight, still), 0, false},
                      {clip, kClipScene, !still},
                      {incoming, kClipScene, false},
                      {picture, kPictureScene, false},
                      {title, 0, false}};
        theater.LockWrite();
        // The dissolve and its two layers in a container of their own, as a show lays a
        // transition out.
        int key = 0, mixed = 0, outgoingLayer = 0, transition = 0;
        for (auto& l : layers) {
            ++key;
            if (l.renderer == nullptr) continue;
            renderers.InstallRenderer(l.renderer, key, 0, false);
            int event = 0, media = 0;
            if (l.renderer == incoming) {
                theater.AddEvent(kRoEventTransition, mixed, &transition);
                theater.StartAction(transition, 0, kFrames * kTheaterScale / 30, 0x04);
            }
            const bool side = dissolve && (l.renderer == clip || l.renderer == incoming);
            if (side && mixed == 0) theater.AddEvent(kRoEventGroup, theater.LiveContainer(), &mixed);
            theater.AddEvent(kRoEventLayer, side ? mixed : theater.LiveContainer(), &event);
            if (l.renderer == clip) outgoingLayer = event;
            if (l.renderer == incoming) {
                const int sides[2] = {outgoingLayer, event};
                theater.AssociateEvents(transition, sides, 2);
            }
            if (l.scene != 0) theater.GetRecord(event)->SetInt32(kRoSceneID, l.scene);
            theater.AddEvent(kRoEventMedia, event, &media, key);
            zRecord* record = theater.GetRecord(media);
            record->SetInt32(kRoChannelID, 1);
            if (l.loops) {
                // Played from the start and looped, as the peer's media source is.
                record->SetInt64(kRoActionTime, 0);
                record->SetInt64(kRoActionDuration, kClipSeconds * kTheaterScale);
                record->SetInt32(kRoActionFlags, 0x02);
            }
        }
        theater.UnlockWrite();
    }
    ~Programme() { renderers.RemoveAndDeleteAll(); }
};

moMediaRecord Format(unsigned colourSpace) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, kWidth);
    f.SetInt32(kMoHeight, kHeight);
    f.SetInt32(kMoColourSpace, static_cast<int>(colourSpace));
    f.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(kWidth, static_cast<int>(colourSpace), false));
    return f;
}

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

// The luma of a '2vuy' frame at (x, y).
int Luma(const std::vector<unsigned char>& frame, int rowBytes, int x, int y) {
    return frame[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * 2 + 1];
}

// The share of luma samples inside p that differ by more than 8 between two frames.
double Changed(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int rowBytes,
               const Place& p) {
    size_t changed = 0, all = 0;
    for (int y = p.y + 8; y < p.y + p.height - 8; y += 4)
        for (int x = p.x + 8; x < p.x + p.width - 8; x += 4, ++all)
            changed += std::abs(Luma(a, rowBytes, x, y) - Luma(b, rowBytes, x, y)) > 8 ? 1 : 0;
    return all != 0 ? static_cast<double>(changed) / static_cast<double>(all) : 0;
}

// The share of luma samples inside p above 190: below the clip, only the title's letters are.
double Bright(const std::vector<unsigned char>& frame, int rowBytes, const Place& p) {
    size_t bright = 0, all = 0;
    for (int y = p.y; y < p.y + p.height; y += 2)
        for (int x = p.x; x < p.x + p.width; x += 2, ++all)
            bright += Luma(frame, rowBytes, x, y) > 190 ? 1 : 0;
    return all != 0 ? static_cast<double>(bright) / static_cast<double>(all) : 0;
}

void WritePNG(const std::vector<unsigned char>& frame, int rowBytes, const char* path) {
    const std::string raw = std::string(path) + ".uyvy";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    const std::string command = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt uyvy422 -s " +
                                std::to_string(rowBytes / 2) + "x" + std::to_string(kHeight) + " -i " + raw +
                                " -vf crop=" + std::to_string(kWidth) + ":" + std::to_string(kHeight) +
                                ":0:0 -frames:v 1 " + path;
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not write %s\n", path);
    fs::remove(raw);
}

void Frames(benchmark::State& state, roBufferGroup& group, roOutputDevice& device, Programme& show,
            roSceneList& scenes, bool still, bool dissolve) {
    const moMediaRecord out = Format(moColourSpace::k2vuy);
    if (device.TransformReadableOutput(out) != 0) {
        state.SkipWithError("the read-back transform could not be made");
        return;
    }
    const int rowBytes = out.BytesPerRow();
    std::vector<unsigned char> frame(static_cast<size_t>(rowBytes) * kHeight), first, middle;
    roRenderSession session(group, device, show.theater, show.renderers, &scenes, 0);
    std::vector<double> total, render, read;
    mo_time_rec tick{};
    int failed = 0, drawn = 0;
    auto* gl = dynamic_cast<roOGLVideoOutputDevice_mac*>(&device);
    const long long readsBefore = gl != nullptr ? gl->ReadSession().ReadBacks() : 0;
    // The buffers the first frame made, and those it was handed from the ones made ahead.
    auto* glGroup = dynamic_cast<roOGLVideoBufferGroup*>(&group);
    const long allocatedBefore = glGroup != nullptr ? glGroup->BuffersAllocated() : 0;
    const long aheadBefore = glGroup != nullptr ? glGroup->BuffersHandedFromAhead() : 0;
    long firstAllocated = 0, firstAhead = 0;
    const double cpuBefore = halvane_test::ProcessCPUSeconds(getpid());
    for (auto _ : state) {
        for (int f = 0; f < kFrames; ++f) {
            ++tick.tick;
            tick.media_time = static_cast<long long>(f) * kTheaterScale / 30;
            session.SetTime(tick);
            const auto t0 = std::chrono::steady_clock::now();
            failed += session.PrepareAndRender(roRenderSession::kReadBack, 0) != 0 ? 1 : 0;
            // As the ticker does: a pass that kept the picture is not presented again.
            if (session.DrewLastPass()) {
                device.Present();
                ++drawn;
            }
            const auto t1 = std::chrono::steady_clock::now();
            int size = 0;
            failed += device.ReadOutput(frame.data(), static_cast<int>(frame.size()), &size) != 0 ? 1 : 0;
            const auto t2 = std::chrono::steady_clock::now();
            render.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            read.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
            total.push_back(render.back() + read.back());
            if (f == 1) first = frame;
            if (f == kFrames / 2) middle = frame;
            if (f == 0 && glGroup != nullptr) {
                firstAllocated = glGroup->BuffersAllocated() - allocatedBefore;
                firstAhead = glGroup->BuffersHandedFromAhead() - aheadBefore;
            }
        }
        double seconds = 0;
        for (double t : total)
            seconds += t / 1000.0;
        state.SetIterationTime(seconds);
    }
    int missed = 0;
    for (double t : total)
        missed += t > kTickMs ? 1 : 0;
    std::vector<double> sorted = total;
    std::sort(sorted.begin(), sorted.end());
    state.counters["frame_mean_ms"] = Mean(total);
    // The peer's log gives medians: ours beside them.
    state.counters["frame_median_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    state.counters["frame_p99_ms"] = P99(total);
    state.counters["frames"] = static_cast<double>(total.size());
    state.counters["frames_missing_33ms_tick"] = missed;
    // The first frame makes what the programme keeps (buffers, textures, compiled shaders,
    // the decoder's first picture): apart, so a late one is told from a late tick later on.
    state.counters["first_frame_ms"] = total.empty() ? 0 : total.front();
    state.counters["first_render_ms"] = render.empty() ? 0 : render.front();
    state.counters["first_readback_ms"] = read.empty() ? 0 : read.front();
    // Made when the device was set up: the first frame takes them instead of making its own.
    if (glGroup != nullptr) {
        state.counters["first_frame_buffers_made"] = static_cast<double>(firstAllocated);
        state.counters["first_frame_buffers_made_ahead"] = static_cast<double>(firstAhead);
    }
    // Passes that drew into the device, and frames read back (the rest handed out from memory).
    state.counters["frames_drawn"] = drawn;
    if (gl != nullptr)
        state.counters["frames_read_back"] = static_cast<double>(gl->ReadSession().ReadBacks() - readsBefore);
    // Cueing (the clip's decoded picture), composing and presenting, then the read-back.
    state.counters["render_mean_ms"] = Mean(render);
    state.counters["readback_mean_ms"] = Mean(read);
    // The processor time of every thread (decoder, rasteriser) a frame: less bound to the load.
    state.counters["cpu_ms_per_frame"] =
        (halvane_test::ProcessCPUSeconds(getpid()) - cpuBefore) * 1000.0 / static_cast<double>(total.size());
    if (const char* png = std::getenv("HALVANE_BENCH_FRAME_PNG")) WritePNG(frame, rowBytes, png);

    // A pass that drew less would time well: every source must be in the last frame.
    // The test picture's bars stand still; its line, checker, dots and counter move.
    const int colourLuma = (66 * kColour[0] + 129 * kColour[1] + 25 * kColour[2] + 128) / 256 + 16;
    if (failed != 0)
        state.SkipWithError("a frame did not render or read back");
    else if (std::abs(Luma(frame, rowBytes, 1900, 20) - colourLuma) > 4)
        state.SkipWithError("the colour is not behind the frame");
    else if (still && drawn != 1)
        state.SkipWithError(("a still programme drew " + std::to_string(drawn) + " passes").c_str());
    else if (const double moved = Changed(first, frame, rowBytes, kClipPlace); !still && moved < 0.01)
        state.SkipWithError(
            ("the clip does not move: " + std::to_string(moved * 100) + " % changed").c_str());
    else if (Changed(first, frame, rowBytes, {kPicturePlace.x + 8, kPicturePlace.y + 8, 300, 100}) > 0.01)
        state.SkipWithError("the picture over the clip is not still");
    else if (Bright(frame, rowBytes, {192, 895, 510, 55}) < 0.02)
        state.SkipWithError("the title's second line is missing");
    else if (dissolve && (Changed(first, middle, rowBytes, kClipPlace) < 0.5 ||
                          Changed(middle, frame, rowBytes, kClipPlace) < 0.5))
        state.SkipWithError("the dissolve's middle is not between its ends");
}

void ProgrammeFrames(benchmark::State& state, bool still, bool dissolve = false) {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (!Files().error.empty() || !LoadPlugins()) {
        state.SkipWithError(Files().error.empty() ? "the plug-ins did not load" : Files().error.c_str());
        return;
    }
    roOGLReadPixelSession::SetResourcesPath(HALVANE_SOURCE_RESOURCES);
    auto* group = new roOGLVideoBufferGroup;
    auto* view = new roOGLHeadlessView;
    roOutputDevice* device = nullptr;
    if (group->Initalize() != 0 || group->CreateOutputDevice(static_cast<roXIDisplay*>(view),
                                                             Format(moColourSpace::kRGBA), 0, &device) != 0) {
        state.SkipWithError("no OpenGL device");
    } else {
        GroupScenes scenes(*group);
        scenes.add(kClipScene, Vectors(kClipPlace));
        scenes.add(kPictureScene, Vectors(kPicturePlace));
        roRenderer* sceneRenderer = device->GetSceneRenderer();
        {
            Programme show(still, dissolve);
            if (!scenes.ok() || sceneRenderer == nullptr)
                state.SkipWithError("the device has no scene renderer or the group no scene managers");
            else if (!show.error.empty())
                state.SkipWithError(show.error.c_str());
            else
                Frames(state, *group, *device, show, scenes, still, dissolve);
        }
        if (sceneRenderer != nullptr) sceneRenderer->Release();
        device->Release();
    }
    group->Release();
    view->Release();
}
void BM_ProgrammeFrame1080p30_Halvane(benchmark::State& state) {
    ProgrammeFrames(state, false);
}
BENCHMARK(BM_ProgrammeFrame1080p30_Halvane)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same programme standing still (a still picture where the clip plays, the colour filled
// once): after the first pass nothing is drawn, and the outputs still get a frame each tick.
void BM_ProgrammeStill1080p30_Halvane(benchmark::State& state) {
    ProgrammeFrames(state, true);
}
BENCHMARK(BM_ProgrammeStill1080p30_Halvane)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// The same programme with the clip dissolving into a copy of the picture in its place over the
// 300 frames: both sides drawn apart and mixed by the progress each frame.
void BM_ProgrammeDissolve1080p30_Halvane(benchmark::State& state) {
    ProgrammeFrames(state, false, true);
}
BENCHMARK(BM_ProgrammeDissolve1080p30_Halvane)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// --- Layers and sizes -----------------------------------------------------------------------
// The same kind of programme at 720p, 1080p and 2160p with 1, 2, 4 or 8 layers: the colour
// filling the frame and, over it, that many less one looping clips of the frame's size (each
// decoded on its own), shown at a third of the frame in a grid; read back as '2vuy'. 150 frames.

// A 2 s looping clip of that size, made once by ffmpeg.
const std::string& ClipOfSize(int width, int height) {
    static std::map<std::pair<int, int>, std::string> clips;
    auto& path = clips[{width, height}];
    if (!path.empty() || !Files().error.empty()) return path;
    const std::string made = Files().folder + "/clip-" + std::to_string(height) + ".mp4";
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
        std::to_string(height) + ":rate=30 -t 2 -c:v libx264 -preset veryfast -g 30 -bf 2 -pix_fmt yuv420p " +
        made;
    if (std::system(command.c_str()) == 0) path = made;
    return path;
}

void BM_ProgrammeLayers_Halvane(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const int layers = static_cast<int>(state.range(2));
    constexpr int kLayerFrames = 150;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (!Files().error.empty() || !LoadPlugins() || (layers > 1 && ClipOfSize(width, height).empty())) {
        state.SkipWithError("the plug-ins or the clip could not be had");
        return;
    }
    roOGLReadPixelSession::SetResourcesPath(HALVANE_SOURCE_RESOURCES);
    moMediaRecord rgba(static_cast<int>(kMoVideo));
    rgba.SetInt32(kMoWidth, width);
    rgba.SetInt32(kMoHeight, height);
    rgba.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::kRGBA));
    rgba.SetInt32(kMoBytesPerRow, width * 4);
    auto* group = new roOGLVideoBufferGroup;
    auto* view = new roOGLHeadlessView;
    roOutputDevice* device = nullptr;
    if (group->Initalize() != 0 ||
        group->CreateOutputDevice(static_cast<roXIDisplay*>(view), rgba, 0, &device) != 0) {
        state.SkipWithError("no OpenGL device");
        group->Release();
        view->Release();
        return;
    }
    {
        GroupScenes scenes(*group);
        roTheater theater{kTheaterScale};
        roRendererList renderers;
        std::string error;
        theater.LockWrite();
        for (int l = 0; l < layers; ++l) {
            roRenderer* renderer =
                l == 0 ? new ColourRenderer(width, height) : FileRenderer(ClipOfSize(width, height));
            if (renderer == nullptr) {
                error = "a clip did not open";
                continue;
            }
            renderers.InstallRenderer(renderer, l + 1, 0, false);
            int event = 0, media = 0;
            theater.AddEvent(kRoEventLayer, theater.LiveContainer(), &event);
            if (l > 0) {
                // A grid of thirds, left to right, top to bottom.
                const int cell = (l - 1) % 9;
                const Place place = {cell % 3 * width / 3, cell / 3 * height / 3, width / 3, height / 3};
                scenes.add(100 + l, Vectors(place, width, height));
                theater.GetRecord(event)->SetInt32(kRoSceneID, 100 + l);
            }
            theater.AddEvent(kRoEventMedia, event, &media, l + 1);
            zRecord* record = theater.GetRecord(media);
            record->SetInt32(kRoChannelID, 1);
            if (l > 0) {
                record->SetInt64(kRoActionTime, 0);
                record->SetInt64(kRoActionDuration, 2 * kTheaterScale);
                record->SetInt32(kRoActionFlags, 0x02);
            }
        }
        theater.UnlockWrite();
        moMediaRecord out(static_cast<int>(kMoVideo));
        out.SetInt32(kMoWidth, width);
        out.SetInt32(kMoHeight, height);
        out.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::k2vuy));
        out.SetInt32(kMoBytesPerRow,
                     moColourSpace::BytesPerRow(width, static_cast<int>(moColourSpace::k2vuy), false));
        roRenderer* sceneRenderer = device->GetSceneRenderer();
        if (!error.empty() || !scenes.ok() || sceneRenderer == nullptr ||
            device->TransformReadableOutput(out) != 0) {
            state.SkipWithError(error.empty() ? "no scene renderer or read-back" : error.c_str());
        } else {
            std::vector<unsigned char> frame(static_cast<size_t>(out.BytesPerRow()) * height);
            roRenderSession session(*group, *device, theater, renderers, &scenes, 0);
            std::vector<double> total;
            int failed = 0;
            mo_time_rec tick{};
            const double cpuBefore = halvane_test::ProcessCPUSeconds(getpid());
            for (auto _ : state) {
                for (int f = 0; f < kLayerFrames; ++f) {
                    ++tick.tick;
                    tick.media_time = static_cast<long long>(f) * kTheaterScale / 30;
                    session.SetTime(tick);
                    const auto t0 = std::chrono::steady_clock::now();
                    failed += session.PrepareAndRender(roRenderSession::kReadBack, 0) != 0 ? 1 : 0;
                    device->Present();
                    int size = 0;
                    failed +=
                        device->ReadOutput(frame.data(), static_cast<int>(frame.size()), &size) != 0 ? 1 : 0;
                    total.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                            .count());
                }
                double seconds = 0;
                for (double t : total)
                    seconds += t / 1000.0;
                state.SetIterationTime(seconds);
            }
            std::vector<double> sorted = total;
            std::sort(sorted.begin(), sorted.end());
            int missed = 0;
            for (double t : total)
                missed += t > kTickMs ? 1 : 0;
            state.counters["frame_mean_ms"] = Mean(total);
            state.counters["frame_median_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
            state.counters["frame_p99_ms"] = P99(total);
            state.counters["frames_missing_33ms_tick"] = missed;
            state.counters["cpu_ms_per_frame"] = (halvane_test::ProcessCPUSeconds(getpid()) - cpuBefore) *
                                                 1000.0 /
                                                 static_cast<double>(std::max<size_t>(total.size(), 1));
            if (failed != 0) state.SkipWithError("a frame did not render or read back");
        }
        if (sceneRenderer != nullptr) sceneRenderer->Release();
        renderers.RemoveAndDeleteAll();
    }
    device->Release();
    group->Release();
    view->Release();
}
BENCHMARK(BM_ProgrammeLayers_Halvane)
    ->ArgNames({"width", "height", "layers"})
    ->ArgsProduct({{1280}, {720}, {1, 2, 4, 8}})
    ->ArgsProduct({{1920}, {1080}, {1, 2, 4, 8}})
    ->ArgsProduct({{3840}, {2160}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// --- The peer -----------------------------------------------------------------------------

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Its profile (1080p30 canvas and output, a file recording with x264's fastest
// preset into folder) and a scene collection of the same four sources.
void WritePeerSettings(const fs::path& config, const std::string& folder) {
    const fs::path obs = config / "obs-studio";
    // No first-run wizard, no preview (we draw none either), no question on exit.
    WriteText(obs / "global.ini", "[General]\nFirstRun=true\nEnableAutoUpdates=false\nConfirmOnExit=false\n\n"
                                  "[BasicWindow]\nPreviewEnabled=false\n\n"
                                  "[Basic]\nProfile=Bench\nProfileDir=Bench\nSceneCollection=Bench\n"
                                  "SceneCollectionFile=Bench\nConfigOnNewProfile=false\n\n"
                                  // Its remote-control server, for the figures of its statistics panel.
                                  "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\nServerPort=" +
                                      std::to_string(kStatsPort) +
                                      "\nAlertsEnabled=false\nAuthRequired=false\nServerPassword=\n");
    WriteText(obs / "basic/profiles/Bench/basic.ini",
              "[General]\nName=Bench\n\n[Video]\nBaseCX=1920\nBaseCY=1080\nOutputCX=1920\nOutputCY=1080\n"
              "FPSType=0\nFPSCommon=30\n\n[Output]\nMode=Simple\n\n[SimpleOutput]\nFilePath=" +
                  folder +
                  "\nRecFormat=mkv\nRecQuality=Stream\nVBitrate=2500\nPreset=ultrafast\n"
                  "StreamEncoder=x264\nRecEncoder=x264\n");
    auto item = [](const char* name, int id, const Place& p, double scale) {
        return std::string("{\"name\": \"") + name + "\", \"id\": " + std::to_string(id) +
               ", \"visible\": true, \"align\": 5, \"rot\": 0, \"pos\": {\"x\": " + std::to_string(p.x) +
               ", \"y\": " + std::to_string(p.y) + "}, \"scale\": {\"x\": " + std::to_string(scale) +
               ", \"y\": " + std::to_string(scale) + "}}";
    };
    // Colours are stored as 0xAABBGGRR.
    const unsigned colour = 0xFF000000u | kColour[2] << 16 | kColour[1] << 8 | kColour[0];
    // The headline where the text engine puts ours: a tenth in, 72 % down, 1/12 of the height.
    const std::string scene =
        "{\"name\": \"Bench\", \"current_scene\": \"Scene\", \"current_program_scene\": \"Scene\",\n"
        " \"scene_order\": [{\"name\": \"Scene\"}],\n \"sources\": [\n"
        "  {\"id\": \"scene\", \"versioned_id\": \"scene\", \"name\": \"Scene\", \"settings\": "
        "{\"id_counter\": 4, "
        "\"items\": [" +
        item("Colour", 1, {0, 0, kWidth, kHeight}, 1.0) + ", " +
        item("Clip", 2, kClipPlace, static_cast<double>(kClipPlace.width) / kWidth) + ", " +
        item("Picture", 3, kPicturePlace, 1.0) + ", " + item("Title", 4, {192, 778, 0, 0}, 1.0) +
        "]}},\n"
        "  {\"id\": \"color_source\", \"versioned_id\": \"color_source_v3\", \"name\": \"Colour\", "
        "\"settings\": {\"color\": " +
        std::to_string(colour) +
        ", \"width\": 1920, \"height\": 1080}},\n"
        "  {\"id\": \"ffmpeg_source\", \"versioned_id\": \"ffmpeg_source\", \"name\": \"Clip\", "
        "\"settings\": "
        "{\"is_local_file\": true, \"local_file\": \"" +
        Files().clip +
        "\", \"looping\": true, \"restart_on_activate\": true}},\n"
        "  {\"id\": \"image_source\", \"versioned_id\": \"image_source\", \"name\": \"Picture\", "
        "\"settings\": "
        "{\"file\": \"" +
        Files().picture +
        "\"}},\n"
        "  {\"id\": \"text_ft2_source\", \"versioned_id\": \"text_ft2_source_v2\", \"name\": \"Title\", "
        "\"settings\": {\"text\": \"Halvane Evening News\", \"font\": {\"face\": \"DejaVu Sans\", \"style\": "
        "\"Bold\", \"size\": 90, \"flags\": 1}}}\n ]}\n";
    WriteText(obs / "basic/scenes/Bench.json", scene);
}

// The newest log of the run, whole.
std::string PeerLog(const fs::path& config) {
    const fs::path logs = config / "obs-studio/logs";
    std::error_code error;
    fs::path newest;
    for (const auto& entry : fs::directory_iterator(logs, error))
        if (newest.empty() || entry.path().filename() > newest.filename()) newest = entry.path();
    return newest.empty() ? std::string() : halvane_test::ReadText(newest.string());
}

bool WaitFor(const std::function<bool()>& ready, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The figures of one profiler line, "<name>: min=a ms, median=b ms, max=c ms, 99th percentile=d ms"
// (a no-break space before each unit).
bool ProfilerLine(const std::string& log, const std::string& name, double& median, double& p99) {
    const std::regex line(name +
                          R"([^\n]*median=([0-9.]+)[^,]*, max=[0-9.]+[^,]*, 99th percentile=([0-9.]+))");
    std::smatch m;
    if (!std::regex_search(log, m, line)) return false;
    median = std::stod(m[1]);
    p99 = std::stod(m[2]);
    return true;
}

// The peer's statistics panel, asked through its remote-control server (a WebSocket carrying JSON)
// inside the peer's network namespace: a socket made by a thread that joined that namespace
// belongs to it.
class PeerStats {
public:
    ~PeerStats() {
        if (m_fd >= 0) close(m_fd);
    }
    // Connects and says hello; false (with why) when that fails.
    bool Open(pid_t pid, std::string& why) {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
        std::thread([&] {
            const int ns = open(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
                why = "cannot join the peer's network namespace";
            } else {
                m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(kStatsPort);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                    why = "the peer's remote-control server does not answer";
                    close(m_fd);
                    m_fd = -1;
                }
            }
            if (ns >= 0) close(ns);
        }).join();
        if (m_fd < 0) return false;
        timeval limit{10, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const std::string upgrade =
            "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: "
            "Upgrade\r\nSec-WebSocket-Key: aGFsdmFuZWJlbmNobWFyaw==\r\n"
            "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: obswebsocket.json\r\n\r\n";
        std::string answer;
        char c = 0;
        if (!send_all(upgrade))
            answer.clear();
        else
            while (answer.find("\r\n\r\n") == std::string::npos && recv(m_fd, &c, 1, 0) == 1)
                answer += c;
        std::string message;
        // Hello, then identified, asking for no events.
        if (answer.rfind("HTTP/1.1 101", 0) != 0 || !read_message(message) ||
            message.find("\"op\":0") == std::string::npos ||
            !send_message(R"({"op":1,"d":{"rpcVersion":1,"eventSubscriptions":0}})") ||
            !read_message(message) || message.find("\"op\":2") == std::string::npos) {
            why = "the peer's remote-control server did not take us";
            return false;
        }
        return true;
    }
    // The panel's figures by name (averageFrameRenderTime, renderSkippedFrames, ...); empty on failure.
    std::map<std::string, double> Ask() {
        std::map<std::string, double> figures;
        std::string message;
        if (!send_message(R"({"op":6,"d":{"requestType":"GetStats","requestId":"stats"}})")) return figures;
        while (read_message(message))
            if (message.find("\"op\":7") != std::string::npos) break;
        const std::regex number(R"re("([A-Za-z]+)":(-?[0-9][0-9.eE+-]*))re");
        for (std::sregex_iterator i(message.begin(), message.end(), number), end; i != end; ++i)
            figures[(*i)[1]] = std::stod((*i)[2]);
        return figures;
    }

private:
    bool send_all(const std::string& bytes) {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    bool read_exactly(void* to, size_t size) {
        for (size_t got = 0; got < size;) {
            const ssize_t n = recv(m_fd, static_cast<char*>(to) + got, size - got, 0);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }
    // One masked text frame, as a client must send.
    bool send_message(const std::string& text) {
        std::string frame(1, '\x81');
        if (text.size() < 126) {
            frame += static_cast<char>(0x80 | text.size());
        } else {
            frame += static_cast<char>(0x80 | 126);
            frame += static_cast<char>(text.size() >> 8);
            frame += static_cast<char>(text.size() & 0xFF);
        }
        const char mask[4] = {0x15, 0x2A, 0x3F, 0x54};
        frame.append(mask, 4);
        for (size_t i = 0; i < text.size(); ++i)
            frame += static_cast<char>(text[i] ^ mask[i % 4]);
        return send_all(frame);
    }
    // One unmasked frame from the server; control frames are read past.
    bool read_message(std::string& text) {
        for (;;) {
            unsigned char head[2];
            if (!read_exactly(head, 2)) return false;
            uint64_t size = head[1] & 0x7F;
            if (size == 126 || size == 127) {
                unsigned char wide[8];
                const size_t bytes = size == 126 ? 2 : 8;
                if (!read_exactly(wide, bytes)) return false;
                size = 0;
                for (size_t i = 0; i < bytes; ++i)
                    size = size << 8 | wide[i];
            }
            if (size > (1u << 20)) return false;
            text.assign(size, '\0');
            if (size != 0 && !read_exactly(text.data(), size)) return false;
            if ((head[0] & 0x0F) == 1) return true;
            if ((head[0] & 0x0F) == 8) return false;
        }
    }

    int m_fd = -1;
};

void BM_ProgrammeFrame1080p30_Peer(benchmark::State& state) {
    if (!Files().error.empty()) {
        state.SkipWithError(Files().error.c_str());
        return;
    }
    if (halvane_test::TrimmedOutputOf("command -v obs").empty()) {
        state.SkipWithError("obs is not installed (Debian's obs-studio, scripts/bench-packages.txt)");
        return;
    }
    // Its own network namespace holds it to this machine (its loopback up for its remote-control
    // server); joining it takes root.
    if (geteuid() != 0) {
        state.SkipWithError("the peer runs in a network namespace of its own, which takes root");
        return;
    }
    halvane_test::DisplayServer display;
    halvane_test::DisplayServer::Options screen;
    screen.screen = "1920x1080x24";
    screen.windowManager = true;
    if (const std::string error = display.Start(screen); !error.empty()) {
        state.SkipWithError(("no display: " + error).c_str());
        return;
    }
    const fs::path home = fs::path(Files().folder) / "peer-home", config = home / ".config";
    const std::string recordings = Files().folder + "/recordings";
    fs::create_directories(recordings);
    WritePeerSettings(config, recordings);
    const std::vector<std::string> argv = {
        "unshare", "-n", "sh", "-c",
        "ip link set lo up && exec obs --multi --disable-updater --disable-missing-files-check "
        "--minimize-to-tray --profile Bench --collection Bench --startrecording"};
    std::map<std::string, double> first, last;
    std::string statsError;
    double cpuBefore = -1, cpuAfter = -1;
    std::string log;
    for (auto _ : state) {
        pid_t pid = halvane_test::SpawnQuiet(argv, {{{"HOME", home.string()},
                                                     {"XDG_CONFIG_HOME", config.string()},
                                                     {"DISPLAY", display.Name()},
                                                     {"LIBGL_ALWAYS_SOFTWARE", "1"}},
                                                    SIGKILL});
        const bool recording =
            WaitFor([&] { return PeerLog(config).find("==== Recording Start") != std::string::npos; }, 90);
        PeerStats stats;
        const bool asked = recording && WaitFor([&] { return stats.Open(pid, statsError); }, 30);
        if (asked) first = stats.Ask();
        cpuBefore = halvane_test::ProcessCPUSeconds(pid);
        const auto start = std::chrono::steady_clock::now();
        if (recording) std::this_thread::sleep_for(std::chrono::seconds(kPeerSeconds));
        const auto stop = std::chrono::steady_clock::now();
        if (asked) last = stats.Ask();
        cpuAfter = halvane_test::ProcessCPUSeconds(pid);
        kill(pid, SIGINT);
        int status = 0;
        const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        log = PeerLog(config);
        if (const char* png = std::getenv("HALVANE_BENCH_PEER_PNG"))
            for (const auto& entry : fs::directory_iterator(recordings))
                if (std::system(("ffmpeg -nostdin -v error -y -sseof -1 -i '" + entry.path().string() +
                                 "' -frames:v 1 " + png)
                                    .c_str()) != 0)
                    std::fprintf(stderr, "could not write %s\n", png);
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        if (!recording) {
            state.SkipWithError(("the peer never started recording; its log ends: " +
                                 log.substr(log.size() > 600 ? log.size() - 600 : 0))
                                    .c_str());
            return;
        }
        if (!ended) {
            state.SkipWithError("the peer did not stop on SIGINT within 60 s");
            return;
        }
    }
    // What the log lacks is told with the log itself on the error stream.
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "%s\n--- the peer's log ---\n%s\n", what, log.c_str());
        state.SkipWithError(what);
    };
    std::smatch m;
    if (!std::regex_search(log, m, std::regex(R"(Loading up OpenGL on adapter [^\n]*llvmpipe)"))) {
        fail("the peer did not draw with Mesa's software device");
        return;
    }
    const std::regex lagged(
        R"(Number of lagged frames due to rendering lag/stalls: ([0-9]+) \(([0-9.]+)%\))");
    // Without a lagged frame the peer prints no lagged count and no attempted figure: every
    // frame it attempted was drawn.
    const std::regex drawn(R"(Total drawn frames: ([0-9]+)( \(([0-9]+) attempted\))?)");
    const std::regex below(R"(obs_graphics_thread\(33\.3333[^)]*\)[^\n]*, ([0-9.]+)% below 33\.333)");
    double graphicsMedian = 0, graphicsP99 = 0, outputMedian = 0, outputP99 = 0, mainMedian = 0, mainP99 = 0;
    const bool anyLagged = std::regex_search(log, m, lagged);
    state.counters["peer_lagged_frames"] = anyLagged ? std::stod(m[1]) : 0;
    state.counters["peer_lagged_pct"] = anyLagged ? std::stod(m[2]) : 0;
    if (!std::regex_search(log, m, drawn)) {
        fail("the peer's log has no drawn-frame count");
        return;
    }
    if (anyLagged != m[3].matched) {
        fail("the peer's log has a lagged-frame count without an attempted figure, or the other way round");
        return;
    }
    state.counters["peer_frames_drawn"] = std::stod(m[1]);
    state.counters["peer_frames_attempted"] = m[3].matched ? std::stod(m[3]) : std::stod(m[1]);
    if (!std::regex_search(log, m, below) ||
        !ProfilerLine(log, R"(obs_graphics_thread\(33\.3333[^)]*\))", graphicsMedian, graphicsP99) ||
        !ProfilerLine(log, "output_frame", outputMedian, outputP99) ||
        !ProfilerLine(log, "render_main_texture", mainMedian, mainP99)) {
        fail("the peer's log has no profiler figures for its graphics thread");
        return;
    }
    // The statistics panel over the ten seconds: its average render time and the frames it
    // skipped for rendering lag.
    if (first.count("renderTotalFrames") == 0 || last.count("averageFrameRenderTime") == 0) {
        fail(("no statistics from the peer: " + statsError).c_str());
        return;
    }
    state.counters["peer_avg_render_ms"] = last["averageFrameRenderTime"];
    state.counters["peer_render_frames"] = last["renderTotalFrames"] - first["renderTotalFrames"];
    state.counters["peer_render_skipped_frames"] = last["renderSkippedFrames"] - first["renderSkippedFrames"];
    // Its processor time (every thread: decoder, rasteriser, encoder) per frame it rendered.
    if (cpuBefore >= 0 && cpuAfter >= cpuBefore && state.counters["peer_render_frames"] > 0)
        state.counters["peer_cpu_ms_per_frame"] =
            (cpuAfter - cpuBefore) * 1000.0 / state.counters["peer_render_frames"];
    // The profiler's figures cover its whole run, start included.
    state.counters["peer_tick_below_33ms_pct"] = std::stod(m[1]);
    state.counters["peer_tick_median_ms"] = graphicsMedian;
    state.counters["peer_tick_p99_ms"] = graphicsP99;
    state.counters["peer_output_frame_median_ms"] = outputMedian;
    state.counters["peer_output_frame_p99_ms"] = outputP99;
    state.counters["peer_compose_median_ms"] = mainMedian;
    state.counters["peer_compose_p99_ms"] = mainP99;
    if (state.counters["peer_frames_attempted"] < kPeerSeconds * 30 / 2)
        state.SkipWithError("the peer attempted fewer than half the frames of its run");
}
BENCHMARK(BM_ProgrammeFrame1080p30_Peer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
