// The source-SDK renderer factory and its renderers over the real test plug-in, loaded by the real
// source-SDK manager; frames go through the renderers into buffers of the render engine's group.
// The test plug-ins are found under HALVANE_BINARY_DIR (SourceSDKTestRig.h).
#include "HVPSourceSDKBuffers.h"
#include "SDKParameterValidValues.h"
#include "SourceSDKAudioRenderer.h"
#include "SourceSDKLibrary.h"
#include "SourceSDKManager.h"
#include "SourceSDKOGLVideoBuffer.h"
#include "SourceSDKRenderersFactory.h"
#include "SourceSDKTestRig.h"
#include "SourceSDKVideoRenderer.h"
#include "corevideo/pxSurface.h"
#include "gl/oglContext.h"
#include "gxAppFunctions.h"
#include "moMediaIDs.h"
#include "roBuffer.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roBufferingManager.h"
#include "roProcessingBufferingManager.h"
#include "roSourcesPluginMethods.h"
#include "roXIOGLTexture.h"
#include "zList.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zString.h"
#include "zTime.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sdk_rig;

class RenderersTest : public testing::Test {
protected:
    void TearDown() override { Stop(); }
    // Loads the plug-in with the real factory: the factory, or null.
    SourceSDKRenderersFactory* Start(int bufferingMs = 120, bool dynamic = true) {
        SourceSDKManager::SetFactoryMaker(&SourceSDKRenderersFactory::Make);
        plugins = std::make_unique<Plugins>(bufferingMs, dynamic);
        zList<zString*> folders;
        folders.Append(new zString(plugins->Root().c_str()));
        const int result = SourceSDKManager::Startup(host, 1, nullptr, folders);
        folders.RemoveAndDeleteAll();
        EXPECT_EQ(result, 0);
        SourceSDKManager* manager = SourceSDKManager::Default();
        if (!manager || manager->FactoryCount() != 1) return nullptr;
        factory = dynamic_cast<SourceSDKRenderersFactory*>(manager->GetFactoryByIndex(0));
        return factory;
    }
    // The sources manager's part: the factory goes before the plug-ins.
    void Stop() {
        for (roRenderer2* renderer : renderers)
            renderer->Release();
        renderers.clear();
        if (factory) factory->Release();
        factory = nullptr;
        SourceSDKManager::Shutdown();
        if (host.methods) host.methods->Release();
        host.methods = nullptr;
        if (group) group->Release();
        group = nullptr;
    }
    template <class R> R* Renderer(const char* uid, int kind) {
        if (!group) group = new roBufferGroup2;
        roRenderer2* made = nullptr;
        EXPECT_EQ(factory->CreateRendererFromSourceID(uid, zRecord(), kind, *group, &made), 0);
        if (made) renderers.push_back(made);
        return dynamic_cast<R*>(made);
    }

    Hooks cam;
    Host host;
    std::unique_ptr<Plugins> plugins;
    SourceSDKRenderersFactory* factory = nullptr;
    roBufferGroup2* group = nullptr;
    std::vector<roRenderer2*> renderers;
};

std::string Name(const ro_source_description& d) {
    return d.uniqueID;
}

// A 'rgb3' picture: each pixel's word tells its frame, row and column.
struct Picture {
    // The pixels lie at the given stride, or at the row size where the stride is too small for it.
    Picture(int w, int h, int stride, int tag)
        : width(w), height(h), bytes(static_cast<size_t>(std::max(stride, w * 4)) * h, 0xEE) {
        const int pitch = std::max(stride, w * 4);
        record.pixelFormat = z4CC("rgb3");
        record.width = w;
        record.height = h;
        record.lineStride = stride;
        record.pixelAspectRatio = 1.0f;
        record.flags = HVP_BufferFlagContinues;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t word = Word(tag, x, y);
                std::memcpy(bytes.data() + static_cast<size_t>(y) * pitch + x * 4, &word, 4);
            }
        record.data = bytes.data();
    }
    static uint32_t Word(int tag, int x, int y) { return 0xFF000000u | (tag << 16) | (y << 8) | x; }
    int width, height;
    std::vector<unsigned char> bytes;
    HVP_VideoBuffer record{};
};

// Whether the buffer holds the picture of that tag, rows without padding.
::testing::AssertionResult Holds(roBuffer2* buffer, int tag, int w, int h) {
    if (!buffer || !buffer->GetStorage()) return ::testing::AssertionFailure() << "no buffer";
    if (buffer->Width() != w || buffer->Height() != h)
        return ::testing::AssertionFailure() << buffer->Width() << "x" << buffer->Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t word;
            std::memcpy(&word, buffer->GetStorage() + static_cast<size_t>(y) * buffer->BytesPerRow() + x * 4, 4);
            if (word != Picture::Word(tag, x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " = " << std::hex << word;
        }
    return ::testing::AssertionSuccess();
}

bool Blank(roBuffer2* buffer) {
    if (!buffer || !buffer->GetStorage() || buffer->StorageSize() < 4) return false;
    for (int at = 0; at + 4 <= buffer->StorageSize(); at += 4) {
        uint32_t word;
        std::memcpy(&word, buffer->GetStorage() + at, 4);
        if (word != roBufferingManager::kBlankColor) return false;
    }
    return true;
}

// ---- the factory

TEST_F(RenderersTest, AnnouncesEverySourceAndDescribesThePlugin) {
    cam.Set("display_name", std::string(300, 'n').c_str());
    ASSERT_NE(Start(), nullptr);
    ASSERT_NE(host.methods, nullptr);
    ASSERT_EQ(host.methods->announced.size(), 2u);
    EXPECT_EQ(Name(host.methods->announced[0]), "cam1~cam1-main");
    EXPECT_EQ(Name(host.methods->announced[1]), "cam2~cam2-main");
    EXPECT_EQ(host.methods->configurations, (std::vector<std::string>{"cam1|cam1-main", "cam2|cam2-main"}));
    const ro_source_description& first = host.methods->announced[0];
    EXPECT_EQ(first.hasVideo, 1);
    EXPECT_EQ(first.hasAudio, 0);
    EXPECT_STREQ(first.localizedGroupingName, "Test cameras EN");
    // A name longer than its field is cut, never run past it.
    EXPECT_EQ(std::strlen(first.localizedDisplayName), 254u);
    EXPECT_EQ(cam.Count("ConnectDevice"), 2);
    EXPECT_EQ(cam.Count("RegisterDeviceStateChangedCallback"), 2);
    EXPECT_EQ(cam.Count("RegisterSourceChangedCallback"), 2);

    ro_factory_description description{};
    EXPECT_EQ(factory->GetDescription(description), 0);
    EXPECT_STREQ(description.name, "Test cameras EN");
    EXPECT_EQ(description.userCanAdd, 1);
    EXPECT_STREQ(description.factoryGUID, first.groupGUID);
    EXPECT_EQ(std::strlen(description.factoryGUID), 36u);
    EXPECT_EQ(factory->DataFlowState("cam1~cam1-main"), 0);

    void* gui = nullptr;
    EXPECT_EQ(factory->QueryInterface("roXISourceGUI", &gui), 0);
    ASSERT_NE(gui, nullptr);
    static_cast<roXISourceGUI*>(gui)->Release();
    zRecord noIds;
    eGlass* glass = nullptr;
    EXPECT_EQ(static_cast<roXISourceGUI*>(gui)->CreateSourceGUI(nullptr, nullptr, nullptr, nullptr, 0, noIds, &glass),
              -1);
    EXPECT_EQ(glass, nullptr);

    // Shot events and build-out go to the plug-in under the source's ids.
    factory->SendShotEvent("cam2~cam2-main", 3);
    EXPECT_STREQ(cam.Get("shot_event"), "cam2~cam2-main:3");
    EXPECT_EQ(factory->GetBuildOutDuration("cam1~cam1-main"), 1500000);
    EXPECT_TRUE(factory->HasSource("cam2~anything", true));
    EXPECT_FALSE(factory->HasSource("cam3~cam3-main", true));
    EXPECT_TRUE(factory->HasSource("cam1~cam1-main", false));
    EXPECT_FALSE(factory->HasSource("cam1~other", false));
}

TEST_F(RenderersTest, SourcesWithoutAKindAreAnnouncedWithBothAndBufferAudio) {
    cam.Set("property_ProvidesVideo", "0");
    ASSERT_NE(Start(), nullptr);
    ASSERT_EQ(host.methods->announced.size(), 2u);
    EXPECT_EQ(host.methods->announced[0].hasVideo, 1);
    EXPECT_EQ(host.methods->announced[0].hasAudio, 1);
    ASSERT_NE(Renderer<SourceSDKVideoRenderer>("cam1~cam1-main", kVido), nullptr);
    ASSERT_NE(factory->BufferingManager("cam1~cam1-main"), nullptr);
    EXPECT_TRUE(factory->BufferingManager("cam1~cam1-main")->GetIsAudioEnabled());
}

TEST_F(RenderersTest, BufferingTimesBelowTheMinimumAreRaised) {
    struct Case {
        int described, used;
    };
    for (const Case c : {Case{50, 120}, Case{0, 0}, Case{500, 500}, Case{119, 120}, Case{120, 120}}) {
        cam.Reset();
        ASSERT_NE(Start(c.described), nullptr);
        SourceSDKAudioRenderer* audio = Renderer<SourceSDKAudioRenderer>("cam1~cam1-main", kAudo);
        ASSERT_NE(audio, nullptr);
        // Both renderers of a source share its manager; asking again gives the same renderer.
        SourceSDKVideoRenderer* video = Renderer<SourceSDKVideoRenderer>("cam1~cam1-main", kVido);
        EXPECT_EQ(Renderer<SourceSDKVideoRenderer>("cam1~cam1-main", kVido), video);
        EXPECT_EQ(factory->BufferingManager("cam1~cam1-main")->GetMillisecondsToBuffer(), c.used) << c.described;
        // The described overrun only serves direct sources.
        EXPECT_EQ(audio->AudioOverrun(), c.used == 0 ? 3 : SourceSDKAudioRenderer::kDefaultAudioOverrun);
        EXPECT_FALSE(factory->BufferingManager("cam1~cam1-main")->GetIsAudioEnabled());
        roRenderer2* none = reinterpret_cast<roRenderer2*>(1);
        EXPECT_EQ(factory->CreateRendererFromSourceID("cam1~cam1-main", zRecord(), z4CC("text"), *group, &none), 0);
        EXPECT_EQ(none, nullptr);
        Stop();
    }
}

TEST_F(RenderersTest, OpeningLoadsSettingsOnceAndOnlyRemovingDisconnects) {
    ASSERT_NE(Start(), nullptr);
    zRecord stored;
    stored.SetInt32("gain", 7);
    host.app.SaveSourceSettings("cam1", "cam1-main", stored);
    SourceSDKLibrary& library = *factory->Library();
    EXPECT_EQ(library.ConnectionCount("cam1"), 1);

    zRecord out;
    EXPECT_EQ(factory->OpenSource("cam1~cam1-main", zRecord(), out), 0);
    EXPECT_EQ(cam.Count("SetSourceSettings"), 1);
    EXPECT_EQ(cam.Get("set_uid"), std::string("cam1~cam1-main"));
    EXPECT_NE(std::string(cam.Get("set_settings")).find("gain"), std::string::npos) << cam.Get("set_settings");
    EXPECT_EQ(factory->OpenSource("cam1~cam1-main", zRecord(), out), 0);
    EXPECT_EQ(cam.Count("SetSourceSettings"), 1);
    EXPECT_EQ(factory->OpenCount("cam1~cam1-main"), 2);
    EXPECT_EQ(library.ConnectionCount("cam1"), 3);

    // The factory interface's close leaves the device as it is.
    factory->CloseSource("cam1~cam1-main");
    EXPECT_EQ(factory->OpenCount("cam1~cam1-main"), 2);
    EXPECT_EQ(library.ConnectionCount("cam1"), 3);

    // Saving asks the plug-in and stores in the preferences (no document saving here).
    cam.Set("settings_reply", "<settings><gain value=\"9\"/></settings>");
    factory->SaveSourceState("cam1~cam1-main");
    EXPECT_EQ(host.app.saves, 2);

    factory->RemoveSource("cam1~cam1-main");
    EXPECT_EQ(factory->OpenCount("cam1~cam1-main"), 0);
    EXPECT_EQ(library.ConnectionCount("cam1"), 2);
    EXPECT_FALSE(factory->HasSource("cam1~cam1-main", false));
}

TEST_F(RenderersTest, AFailedConnectIsReturnedAndLeavesTheOpenCount) {
    ASSERT_NE(Start(120, false), nullptr);
    EXPECT_EQ(cam.Count("ConnectDevice"), 0);
    cam.Set("connect_result", "5");
    zRecord out;
    EXPECT_EQ(factory->OpenSource("cam2~cam2-main", zRecord(), out), -1);
    EXPECT_EQ(cam.Count("ConnectDevice"), 1);
    EXPECT_EQ(factory->OpenCount("cam2~cam2-main"), 0);
    EXPECT_EQ(host.app.loads, 0);
}

TEST_F(RenderersTest, DynamicSourcesNeedOneDevice) {
    ro_source_description description{};
    zRecord configuration;
    ASSERT_NE(Start(), nullptr);
    EXPECT_EQ(factory->CreateSourceConfigurationSettings(description, configuration), -1);
    Stop();

    cam.Reset();
    cam.Set("device_count", "1");
    cam.Set("sources_cam1", "cam1-main,studio");
    ASSERT_NE(Start(), nullptr);
    const size_t announced = host.methods->announced.size();
    // A source the plug-in has already: described, nothing added.
    EXPECT_EQ(factory->CreateNamedSourceConfigurationSettings(description, configuration, "studio"), 0);
    EXPECT_STREQ(description.uniqueID, "cam1~studio");
    EXPECT_STREQ(configuration.AsCString("sourceId", ""), "studio");
    EXPECT_EQ(factory->KnownSources().size(), 2u);
    EXPECT_STREQ(cam.Get("created_named"), "");
    // A new named one is made by the plug-in, known, and not announced.
    EXPECT_EQ(factory->CreateNamedSourceConfigurationSettings(description, configuration, "stage"), 0);
    EXPECT_STREQ(cam.Get("created_named"), "cam1~stage");
    EXPECT_STREQ(description.uniqueID, "cam1~stage");
    EXPECT_EQ(factory->KnownSources().size(), 3u);
    EXPECT_EQ(host.methods->announced.size(), announced);

    // A source of the factory's own loses its renderers when removed.
    EXPECT_EQ(factory->CreateSourceConfigurationSettings(description, configuration), 0);
    EXPECT_STREQ(description.uniqueID, "cam1~new1");
    SourceSDKVideoRenderer* video = Renderer<SourceSDKVideoRenderer>("cam1~new1", kVido);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->RefCount(), 2);
    factory->RemoveSource("cam1~new1");
    EXPECT_EQ(video->RefCount(), 1);
    EXPECT_EQ(factory->BufferingManager("cam1~new1"), nullptr);
    EXPECT_EQ(factory->OpenCount("cam1~new1"), -1);
}

TEST_F(RenderersTest, DeviceChangesRemoveAndRestoreExactlyTheMissingSources) {
    cam.Set("device_count", "1");
    cam.Set("sources_cam1", "a,b,c");
    ASSERT_NE(Start(), nullptr);
    SourceSDKVideoRenderer* video = Renderer<SourceSDKVideoRenderer>("cam1~b", kVido);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(cam.Count("RegisterVideo"), 1);

    cam.Set("sources_cam1", "a,c");
    ASSERT_EQ(cam.DeviceState("cam1", z4CC("kdsr")), 0);
    std::vector<std::string> known;
    for (const zString& uid : factory->KnownSources())
        known.push_back(uid.Str());
    EXPECT_EQ(known, (std::vector<std::string>{"cam1~a", "cam1~c"}));
    EXPECT_EQ(host.methods->flows, (std::vector<std::string>{"cam1~b=1"}));
    EXPECT_EQ(host.deleted, (std::vector<std::string>{"cam1~b"}));
    // A source of the plug-in keeps its stopped renderer.
    EXPECT_EQ(cam.Count("UnregisterVideo"), 1);
    EXPECT_EQ(video->RefCount(), 2);
    roBuffer2* frame = nullptr;
    EXPECT_EQ(video->Cue(&frame, ro_renderer_params{1}), 0);
    EXPECT_TRUE(Blank(frame));
    if (frame) frame->Release();

    // Back again: announced, the same renderer restarts; the others are not added twice.
    cam.Set("sources_cam1", "a,b,c");
    ASSERT_EQ(cam.DeviceState("cam1", z4CC("kdsa")), 0);
    EXPECT_EQ(factory->KnownSources().size(), 3u);
    EXPECT_EQ(Name(host.methods->announced.back()), "cam1~b");
    EXPECT_EQ(host.methods->announced.size(), 4u);
    EXPECT_EQ(cam.Count("RegisterVideo"), 2);
    EXPECT_EQ(Renderer<SourceSDKVideoRenderer>("cam1~b", kVido), video);
}

TEST_F(RenderersTest, SourceStatesReachTheHostOnlyWhenTheyChange) {
    ASSERT_NE(Start(), nullptr);
    zObserverHandler handler("sdk renderers test");
    Observer observer;
    handler.AddObserver(&observer);
    factory->Observe(observer.ObserverID());

    const char* uid = "cam1~cam1-main";
    for (unsigned code : {z4CC("kunn"), z4CC("kunn"), z4CC("ksav"), z4CC("ksav"), z4CC("kunn"), z4CC("xxxx")})
        ASSERT_EQ(cam.SourceChanged(uid, static_cast<int>(code)), 0);
    EXPECT_EQ(host.methods->flows, (std::vector<std::string>{"cam1~cam1-main=1", "cam1~cam1-main=0", "cam1~cam1-main=1"}));
    EXPECT_EQ(host.methods->thumbnails.size(), 3u);
    EXPECT_EQ(factory->DataFlowState(uid), 1);

    ASSERT_EQ(cam.SourceChanged(uid, static_cast<int>(z4CC("kset"))), 0);
    ASSERT_EQ(cam.SourceChanged(uid, static_cast<int>(z4CC("kfor"))), 0);
    while (handler.ObserveOneMessage() == 0) {
    }
    const std::string expected = std::to_string(SourceSDKRenderersFactory::kSettingsChanged) + ":" +
                                 std::to_string(SourceSDKRenderersFactory::kSettingsChangedKind);
    EXPECT_EQ(observer.heard, (std::vector<std::string>{expected, expected}));
    factory->StopObserving(observer.ObserverID());
    handler.RemoveObserver(observer.ObserverID());
}

// ---- the video renderer

TEST_F(RenderersTest, DirectVideoGivesTheNewestFrameAndRepeatsIt) {
    ASSERT_NE(Start(0), nullptr);
    SourceSDKVideoRenderer* video = Renderer<SourceSDKVideoRenderer>("cam1~cam1-main", kVido);
    ASSERT_NE(video, nullptr);

    // Before any frame: a blank frame of the assumed size.
    roBuffer2* out = nullptr;
    ASSERT_EQ(video->Cue(&out, ro_renderer_params{1000}), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Width(), 640);
    EXPECT_EQ(out->Height(), 480);
    EXPECT_TRUE(Blank(out));
    EXPECT_EQ(out->DirtiedTime(), 1000);
    out->Release();

    // Three padded frames between two cues: the newest comes out, without the padding.
    for (int tag = 1; tag <= 3; ++tag) {
        Picture picture(5, 3, 5 * 4 + 12, tag);
        ASSERT_EQ(cam.PushVideo("cam1~cam1-main", &picture.record), 0);
        EXPECT_LE(video->DirectQueueSize(), 2u);
    }
    // A layout the host cannot take is dropped before it changes anything.
    Picture odd(5, 3, 32, 9);
    odd.record.pixelFormat = z4CC("v210");
    ASSERT_EQ(cam.PushVideo("cam1~cam1-main", &odd.record), 0);
    EXPECT_EQ(video->DirectQueueSize(), 2u);

    ASSERT_EQ(video->Cue(&out, ro_renderer_params{2000}), 0);
    EXPECT_TRUE(Holds(out, 3, 5, 3));
    EXPECT_EQ(out->GetDisplayWidth(), 5);
    EXPECT_EQ(out->GetDisplayHeight(), 3);
    EXPECT_EQ(video->DirectQueueSize(), 0u);
    roBuffer2* again = nullptr;
    ASSERT_EQ(video->Cue(&again, ro_renderer_params{3000}), 0);
    EXPECT_EQ(again, out);
    // The repeated frame keeps the time it was first given out at.
    EXPECT_EQ(again->DirtiedTime(), 2000);
    again->Release();
    out->Release();

    // The source's plugs.
    void* plugs = nullptr;
    ASSERT_EQ(video->QueryInterface("roXISourceSDKPlugs", &plugs), 0);
    zString uid;
    static_cast<roXISourceSDKPlugs*>(plugs)->GetSourceSDKUniqueID(uid);
    EXPECT_STREQ(uid.Str(), "cam1~cam1-main");
    EXPECT_TRUE(static_cast<roXISourceSDKPlugs*>(plugs)->WantShotEvents());
    static_cast<roXISourceSDKPlugs*>(plugs)->Release();
    EXPECT_EQ(video->QueryInterface("roXIOther", &plugs), -1);
    EXPECT_TRUE(video->BufferingRenderHasInterface("roSourceSDKBufferingVideoRenderer"));
    zRecord changed;
    EXPECT_EQ(video->ChangeConfigurationSettings(zRecord(), 0, changed), -1);
}

TEST_F(RenderersTest, FramesWithStridesTooSmallOrNoDataAreDropped) {
    ASSERT_NE(Start(0), nullptr);
    SourceSDKVideoRenderer* video = Renderer<SourceSDKVideoRenderer>("cam1~cam1-main", kVido);
    ASSERT_NE(video, nullptr);
    Picture narrow(8, 2, 16, 1); // a stride of half a row
    ASSERT_EQ(cam.PushVideo("cam1~cam1-main", &narrow.record), 0);
    Picture none(8, 2, 32, 2);
    none.record.data = nullptr;
    ASSERT_EQ(cam.PushVideo("cam1~cam1-main", &none.record), 0);
    EXPECT_EQ(video->DirectQueueSize(), 0u);
}

TEST_F(RenderersTest, BufferedVideoResynchronisesOnFormatChangesAndRestarts) {
    ASSERT_NE(Start(500), nullptr);
    SourceSDKVideoRenderer* video = Renderer<SourceSDKVideoRenderer>("cam1~cam1-main", kVido);
    ASSERT_NE(video, nullptr);
    roProcessingBufferingManager* manager = factory->BufferingManager("cam1~cam1-main");
    // The assumed starting format, continuing: no resynchronisation.
    Picture start(640, 480, 2560, 1);
    start.record.timestamp = 0;
    ASSERT_EQ(cam.PushVideo("cam1~cam1-main", &start.record), 0);
    start.record.timestamp = 33333;
    ASSERT_EQ(cam.PushVideo("cam1~cam1-main", &start.record), 0);
    EXPECT_EQ(manager->GetVideoDecompressedQSize(), 2u);
    // A new size starts the queue over.
    Picture small(4, 4, 16, 2);
    small.record.timestamp = 66666;
    ASSERT_EQ(cam.PushVideo("cam1~cam1-main", &small.record), 0);
    EXPECT_EQ(manager->GetVideoDecompressedQSize(), 1u);
    small.record.timestamp = 99999;
    ASSERT_EQ(cam.PushVideo("cam1~cam1-main", &small.record), 0);
    EXPECT_EQ(manager->GetVideoDecompressedQSize(), 2u);
    // So does a restart of the stream.
    small.record.flags = 0;
    ASSERT_EQ(cam.PushVideo("cam1~cam1-main", &small.record), 0);
    EXPECT_EQ(manager->GetVideoDecompressedQSize(), 1u);
    // The plug-in's word that the source stopped starts the queue over as well.
    small.record.flags = HVP_BufferFlagContinues;
    small.record.timestamp = 133332;
    ASSERT_EQ(cam.PushVideo("cam1~cam1-main", &small.record), 0);
    EXPECT_EQ(manager->GetVideoDecompressedQSize(), 2u);
    ASSERT_EQ(cam.SourceChanged("cam1~cam1-main", static_cast<int>(z4CC("kunn"))), 0);
    EXPECT_EQ(manager->GetVideoDecompressedQSize(), 0u);
    ASSERT_EQ(cam.PushVideo("cam1~cam1-main", &small.record), 0);
    int w = 0, h = 0;
    video->GetDimensions(w, h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    // Not synchronised yet: a blank frame of the source's size.
    roBuffer2* out = nullptr;
    ASSERT_EQ(video->Cue(&out, ro_renderer_params{roBufferingManager::GetMasterClockRealTime()}), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Width(), 4);
    EXPECT_TRUE(Blank(out));
    out->Release();
}

TEST_F(RenderersTest, BufferedVideoPlaysTheSourceOnceBuffered) {
    ASSERT_NE(Start(120), nullptr);
    SourceSDKVideoRenderer* video = Renderer<SourceSDKVideoRenderer>("cam1~cam1-main", kVido);
    ASSERT_NE(video, nullptr);
    roProcessingBufferingManager* manager = factory->BufferingManager("cam1~cam1-main");
    // Frames at their own pace, as a camera would deliver them.
    const long long first = zTime::MicroNow();
    for (int n = 0; n < 30 && !manager->IsSynchronised(); ++n) {
        Picture picture(6, 2, 24, 1 + n % 200);
        picture.record.timestamp = first + n * 33333LL;
        ASSERT_EQ(cam.PushVideo("cam1~cam1-main", &picture.record), 0);
        std::this_thread::sleep_until(std::chrono::system_clock::time_point(std::chrono::microseconds(first + (n + 1) * 33333LL)));
        roBuffer2* out = nullptr;
        video->Cue(&out, ro_renderer_params{roBufferingManager::GetMasterClockRealTime()});
        if (out) out->Release();
    }
    ASSERT_TRUE(manager->IsSynchronised());
    // Now a cue gives one of the delivered pictures, unchanged.
    roBuffer2* out = nullptr;
    bool found = false;
    for (int n = 0; n < 10 && !found; ++n) {
        Picture picture(6, 2, 24, 100 + n);
        picture.record.timestamp = first + (30 + n) * 33333LL;
        cam.PushVideo("cam1~cam1-main", &picture.record);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
        ASSERT_EQ(video->Cue(&out, ro_renderer_params{roBufferingManager::GetMasterClockRealTime()}), 0);
        ASSERT_NE(out, nullptr);
        uint32_t word;
        std::memcpy(&word, out->GetStorage(), 4);
        const int tag = static_cast<int>((word >> 16) & 0xFF);
        found = !Blank(out) && Holds(out, tag, 6, 2);
        out->Release();
    }
    EXPECT_TRUE(found);
    // The first frame given out asks the host for a new thumbnail, once.
    EXPECT_EQ(std::count(host.methods->thumbnails.begin(), host.methods->thumbnails.end(), "cam1~cam1-main"), 1);
}

// ---- the audio renderer

TEST_F(RenderersTest, DirectAudioPlaysTheDeliveredSamples) {
    ASSERT_NE(Start(0), nullptr);
    SourceSDKAudioRenderer* audio = Renderer<SourceSDKAudioRenderer>("cam1~cam1-main", kAudo);
    ASSERT_NE(audio, nullptr);
    // Two blocks of a ramp of 16-bit stereo samples.
    std::vector<int16_t> samples(2 * 4410);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i * 3 - 20000);
    for (int half = 0; half < 2; ++half) {
        HVP_AudioBuffer block{};
        block.sampleFormat = z4CC("lpcm");
        block.sampleRate = 44100;
        block.channels = 2;
        block.bitsPerSample = 16;
        block.dataSize = static_cast<int32_t>(samples.size());
        block.flags = HVP_BufferFlagContinues;
        block.data = samples.data() + half * samples.size() / 2;
        ASSERT_EQ(cam.PushAudio("cam1~cam1-main", &block), 0);
    }
    roBuffer2* out = nullptr;
    ASSERT_EQ(audio->Cue(&out, ro_renderer_params{zTime::MicroNow()}), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->StorageSize(), 1470 * 4);
    // Playback starts a fixed distance behind the newest sound.
    const size_t start = (samples.size() * 2 - roPluginAudioRenderer::kPrimeBytes) / 2;
    const auto* played = reinterpret_cast<const int16_t*>(out->GetStorage());
    int matching = 0;
    for (size_t i = 0; i < 1470 * 2 && start + i < samples.size(); ++i)
        matching += played[i] == samples[start + i];
    EXPECT_EQ(matching, static_cast<int>(std::min<size_t>(1470 * 2, samples.size() - start)));
    out->Release();
}

TEST_F(RenderersTest, BufferedAudioIsQueuedWholeFramesAndStoppedRenderersGiveSilence) {
    cam.Set("device_count", "1");
    cam.Set("property_ProvidesAudio", "1");
    ASSERT_NE(Start(120), nullptr);
    SourceSDKAudioRenderer* audio = Renderer<SourceSDKAudioRenderer>("cam1~cam1-main", kAudo);
    ASSERT_NE(audio, nullptr);
    roProcessingBufferingManager* manager = factory->BufferingManager("cam1~cam1-main");
    std::vector<unsigned char> bytes(4 * 100 + 3, 0x5A);
    // Blocks without whole sample frames are dropped; a new sample format restarts the queue.
    struct Case {
        int channels, bits, size;
        unsigned queued;
    };
    for (const Case c : {Case{2, 16, 403, 1}, Case{2, 16, 400, 2}, Case{0, 16, 400, 0}, Case{2, 4, 400, 0},
                         Case{2, 16, -4, 0}, Case{2, 16, 3, 0}, Case{2, 16, 400, 1}}) {
        HVP_AudioBuffer block{};
        block.sampleFormat = z4CC("lpcm");
        block.sampleRate = 44100;
        block.channels = c.channels;
        block.bitsPerSample = c.bits;
        block.dataSize = c.size;
        block.flags = HVP_BufferFlagContinues;
        block.data = bytes.data();
        ASSERT_EQ(cam.PushAudio("cam1~cam1-main", &block), 0);
        EXPECT_EQ(manager->GetAudioDecompressedQSize(), c.queued) << c.channels << " " << c.bits << " " << c.size;
    }
    roBuffer2* out = nullptr;
    ASSERT_EQ(audio->Cue(&out, ro_renderer_params{zTime::MicroNow()}), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->StorageSize(), 1470 * 4);
    out->Release();

    // Once the plug-in drops the source the renderer stops and gives silence.
    cam.Set("sources_cam1", "");
    ASSERT_EQ(cam.DeviceState("cam1", z4CC("kdsr")), 0);
    ASSERT_EQ(audio->Cue(&out, ro_renderer_params{77}), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->SampleRate(), 44100);
    EXPECT_EQ(out->Channels(), 2);
    EXPECT_EQ(out->StorageSize(), 1470 * 4);
    EXPECT_EQ(out->DirtiedTime(), 77);
    std::vector<unsigned char> silence(1470 * 4, 0);
    EXPECT_EQ(std::memcmp(out->GetStorage(), silence.data(), silence.size()), 0);
    out->Release();
    // A block after stopping does not reach the renderer.
    EXPECT_EQ(cam.Count("UnregisterAudio"), 1);
}

// ---- GPU frames

// A destination with a texture of its own, as the OpenGL buffers have.
class TextureBuffer : public roBuffer, public roXIOGLTexture {
public:
    explicit TextureBuffer(unsigned texture) : m_texture(texture) {}
    int QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, "roXIOGLTextureExtensions")) return GetInterface(static_cast<roXIOGLTexture*>(this), out);
        return roBuffer::QueryInterface(name, out);
    }
    int AddRef() override { return roBuffer::AddRef(); }
    int Release() override { return roBuffer::Release(); }
    unsigned GetTextureID() override { return m_texture; }
    bool HasTextureID() override { return true; }
    unsigned GetSurfaceTextureID() override { return m_texture; }
    oglPixelFormat* GetSurfaceFormat() override { return nullptr; }
    bool isGPUBuffer() override { return m_gpu; }
    void SetGPUBuffer(bool gpu) override { m_gpu = gpu; }
    void SetTextureUpsideDown(bool) override {}
    bool IsTextureUpsideDown() override { return false; }
    int GetUpdatedYUVasRGBTexture(unsigned*) override { return -1; }

    unsigned m_texture;
    bool m_gpu = false;
};

pxSurfaceRef MakeSurface(int w, int h, uint32_t tag) {
    pxSurfaceRef surface = nullptr;
    EXPECT_EQ(pxSurfaceCreate(w, h, pxFormatBGRA, &surface), 0);
    if (!surface) return nullptr;
    pxSurfaceLock(surface, 0, nullptr);
    auto* base = static_cast<unsigned char*>(pxSurfaceGetBaseAddress(surface));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t word = tag | (y << 8) | x;
            std::memcpy(base + static_cast<size_t>(y) * pxSurfaceGetBytesPerRow(surface) + x * 4, &word, 4);
        }
    pxSurfaceUnlock(surface, 0, nullptr);
    return surface;
}

TEST_F(RenderersTest, GPUFramesAreReboundNotCopied) {
    ASSERT_NE(Start(0), nullptr);
    SourceSDKVideoRenderer* video = Renderer<SourceSDKVideoRenderer>("cam1~cam1-main", kVido);
    ASSERT_NE(video, nullptr);
    pxSurfaceRef one = MakeSurface(8, 4, 0xFF100000u), two = MakeSurface(8, 4, 0xFF200000u);
    pxSurfaceRef big = MakeSurface(16, 4, 0xFF300000u);
    ASSERT_TRUE(one && two && big);
    auto push = [&](pxSurfaceRef surface, uint32_t id) {
        HVP_VideoBuffer frame{};
        frame.pixelFormat = z4CC("iosr");
        frame.width = pxSurfaceGetWidth(surface ? surface : one);
        frame.height = 4;
        frame.lineStride = frame.width * 4;
        frame.pixelAspectRatio = 1.0f;
        frame.flags = HVP_BufferFlagContinues;
        frame.data = &id;
        EXPECT_EQ(cam.PushVideo("cam1~cam1-main", &frame), 0);
    };
    push(one, pxSurfaceGetID(one));
    EXPECT_EQ(pxSurfaceGetUseCount(one), 1);
    EXPECT_EQ(pxSurfaceGetRetainCount(one), 3); // ours, the helper's, the buffer's
    roBuffer2* first = nullptr;
    ASSERT_EQ(video->Cue(&first, ro_renderer_params{10}), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->AsBool(kMoLiveSequence, false));
    EXPECT_EQ(first->GetStorage(), nullptr);
    EXPECT_EQ(first->StorageSize(), -1);

    // Same size: the same working buffer, now over the second surface; the first is given up.
    push(two, pxSurfaceGetID(two));
    EXPECT_EQ(pxSurfaceGetUseCount(one), 0);
    EXPECT_EQ(pxSurfaceGetRetainCount(one), 1);
    EXPECT_FALSE(pxSurfaceIsLocked(one));
    // An id that names no surface leaves the last one bound.
    push(nullptr, 0xFFFFFFF0u);
    EXPECT_EQ(pxSurfaceGetUseCount(two), 1);
    roBuffer2* second = nullptr;
    ASSERT_EQ(video->Cue(&second, ro_renderer_params{20}), 0);
    EXPECT_EQ(second, first);
    second->Release();

    // The device copies the surface into its texture, first row first.
    oglPixelFormat* format = oglPixelFormat::Choose(oglPixelFormatAttributes{});
    ASSERT_NE(format, nullptr);
    oglContext* context = oglContext::Create(format, nullptr);
    ASSERT_NE(context, nullptr);
    {
        oglCurrentScope current(context);
        ASSERT_TRUE(current.ok());
        unsigned texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, 8, 4, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        auto* destination = new TextureBuffer(texture);
        roXIOGLSharedVideoBuffer* shared = nullptr;
        ASSERT_EQ(first->QueryInterface("roXIOGLSharedVideoBuffer", reinterpret_cast<void**>(&shared)), 0);
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->CopySurfaceToTexture(*destination, context), 0);
        EXPECT_TRUE(destination->m_gpu);
        std::vector<uint32_t> pixels(8 * 4, 0);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(pixels[static_cast<size_t>(y) * 8 + x], 0xFF200000u | (y << 8) | x) << x << "," << y;
        // A destination without a texture of its own still gets the draw.
        auto* plain = new roBuffer;
        EXPECT_EQ(shared->CopySurfaceToTexture(*plain, context), 0);
        plain->Release();
        shared->Release();
        destination->Release();
        glDeleteTextures(1, &texture);
    }

    // A new size makes a new working buffer.
    push(big, pxSurfaceGetID(big));
    roBuffer2* third = nullptr;
    ASSERT_EQ(video->Cue(&third, ro_renderer_params{30}), 0);
    EXPECT_NE(third, first);
    EXPECT_EQ(third->Width(), 16);
    third->Release();
    // The old working buffer lets go of its surface once its last holder does.
    first->Release();
    EXPECT_EQ(pxSurfaceGetUseCount(two), 0);
    EXPECT_EQ(pxSurfaceGetRetainCount(two), 1);
    // Stopping gives every surface back.
    video->StopVideo();
    EXPECT_EQ(pxSurfaceGetUseCount(big), 0);
    EXPECT_EQ(pxSurfaceGetRetainCount(big), 1);
    oglContext::Destroy(context);
    oglPixelFormat::Destroy(format);
    for (pxSurfaceRef s : {one, two, big})
        pxSurfaceRelease(s);
}

TEST(SourceSDKOGLVideoBuffer, CopiesNeedASurface) {
    SourceSDKGPUSourceHelper* helper = SourceSDKGPUSourceHelper::Factory();
    roBuffer2* none = nullptr;
    EXPECT_EQ(helper->GetWorkingBuffer(&none), -1);
    HVP_VideoBuffer frame{};
    frame.width = 4;
    frame.height = 2;
    ASSERT_EQ(helper->Initialize(frame), 0);
    EXPECT_EQ(helper->GetWorkingBuffer(nullptr), -1);
    roBuffer2* working = nullptr;
    ASSERT_EQ(helper->GetWorkingBuffer(&working), 0);
    EXPECT_EQ(working->Width(), 4);
    EXPECT_EQ(working->ColourSpace(), static_cast<int>(z4CC("rgb ")));
    EXPECT_EQ(helper->UpdateWorkingBufferFromSource(frame), -1); // no data
    auto* buffer = dynamic_cast<SourceSDKOGLVideoBuffer*>(working);
    ASSERT_NE(buffer, nullptr);
    auto* destination = new roBuffer;
    oglPixelFormat* format = oglPixelFormat::Choose(oglPixelFormatAttributes{});
    oglContext* context = oglContext::Create(format, nullptr);
    EXPECT_EQ(buffer->CopySurfaceToTexture(*destination, context), -1);
    destination->Release();
    EXPECT_EQ(buffer->SharedVideoBufferCopy(*working), -1);
    working->Release();
    delete helper;
    oglContext::Destroy(context);
    oglPixelFormat::Destroy(format);
}

} // namespace
