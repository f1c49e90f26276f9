// The audio mixer window built from its description over the frontmost
// document: short names made from source names, the master slider setting the
// document's volume, the strip area's groups without live shots, and following
// another document.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "eAppInfo.h"
#include "eFlow.h"
#include "ePhoenix.h"
#include "eView.h"
#include "gxActions.h"
#include "gxApp.h"
#include "gxAudioGlass.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "gxSourcesManager.h"
#include "eMenuRecord.h"
#include "roSourcesPluginMethods.h"
#include "moMediaIDs.h"
#include "roBufferGroup.h"
#include "roOutputDevice.h"
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bShot.h"
#include "bShowKeys.h"
#include "roAudioSettings.h"
#include "ewAudioMeter_XI.h"
#include "xCUnknown.h"
#include "zBoot.h"
#include "zXML.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

const fs::path kAppResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kDecibels = z4CC("dBvl");
constexpr unsigned kName = z4CC("name");

class AudioBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gAudioBootEnv = testing::AddGlobalTestEnvironment(new AudioBootEnv);

TEST(gxAudioGlassShortNames, SourceNamesAreCutAtAWordOrCaseBoundaryWithinEightCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"Built-in Microphone", "Micropho"},
        {"Blue Snowball Pro", "Snowball"},
        {"USB Audio CODEC", "USB"},
        {"iPhone Mic", "iPhone"},
        {"Line In", "Line"},
        {"Mic", "Mic"},
        {"", ""},
        {"Built-in Blue Snowball", "Snowball"},
        {"FaceTimeHD Camera", "Face"},
        // Multi-byte characters count once and are never cut in two.
        {"Mikrofon\xC3\xA4ndern", "Mikrofon"},
        // Every character that is no ASCII letter is a boundary.
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC",
         "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4"},
        {"Studio-Mixer 2", "Studio"},
        // A boundary at the start counts as none.
        {"2Channels", "2Channel"},
    };
    for (const auto& c : cases) {
        zString out;
        gxAudioGlass::GenerateShortName(c.first, out);
        EXPECT_STREQ(out.Str() ? out.Str() : "", c.second) << c.first;
    }
}

// An audio group whose output devices exist, so that the documents have one.
class AudioGroup : public roBufferGroup {
public:
    int CreateOutputDevice(xIUnknown*, const moMediaRecord&, int, roOutputDevice** out) override {
        auto* device = new roOutputDevice;
        device->SetInt32(kMoType, static_cast<int>(kMoAudio));
        device->SetInt32(kMoSampleRate, 48000);
        *out = device;
        return 0;
    }
};

// A level meter view that answers the meter interface, as the widget does.
class TestMeter : public ewAudioMeter_XI, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, ewAudioMeter_XI::kName))
            return GetInterface(static_cast<ewAudioMeter_XI*>(this), out);
        return xCUnknown::Concrete_QueryInterface(name, out);
    }
    void Reset() override {}
    void SetLevel(bool, float) override {}
};

class TestMeterView : public eView {
public:
    TestMeterView(ePurse* purse, const zRecord& element) : eView(purse, element) {}
    int QueryInterface(const char* name, void** out) override {
        if (name && std::string(name) == ewAudioMeter_XI::kName) {
            *out = static_cast<ewAudioMeter_XI*>(new TestMeter); // the asker's reference
            return 0;
        }
        return eView::QueryInterface(name, out);
    }
    static eView* Make(ePurse* purse, const char*, const zRecord& element) {
        return new TestMeterView(purse, element);
    }
};

// The panel with its clock in the test's hands.
class ClockedAudioGlass : public gxAudioGlass {
public:
    using gxAudioGlass::gxAudioGlass;
    long long now_milliseconds() override { return now; }
    long long now = 50000;
};

class AudioApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    ePhoenix* GetPhoenix() override { return store; }
    gxSourcesManager* SourceManager() override { return sources; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    ePhoenix* store = nullptr;
    gxSourcesManager* sources = nullptr;
};

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class gxAudioGlassTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kAppResources / "audio_inspector_gui.xml"))
            << "the application's resources are not built";
        app = std::make_unique<AudioApp>();
        wm = std::make_unique<TestWindowManager>(app.get(), app->Purse());
        store.RegisterView("eView", eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        for (const char* kind : {"eButton", "eStaticText", "eTextField", "ewTransport"})
            store.RegisterView(kind, eView::Factory);
        store.RegisterView("ewAudioMeter", TestMeterView::Make);
        // The description store holds the file, as the application loads it at start.
        ASSERT_EQ(store.Load((kAppResources / "audio_inspector_gui.xml").c_str(), nullptr), 0);
        app->store = &store;
        group = new AudioGroup;
        media = std::make_unique<gxMediaSystem>(nullptr, group, 0);
        first = new gxBasket(*app->Purse(), *media, new_document(), *app, *app, nullptr);
        second = new gxBasket(*app->Purse(), *media, new_document(), *app, *app, nullptr);
        app->SetFrontmostBasket(first);
        Open();
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        app->SetFrontmostBasket(nullptr);
        first->Release();
        second->Release();
        media.reset();
        group->Release();
        wm.reset();
        app.reset();
    }
    gxDocument* new_document() {
        gxDocument::RegisterKeyNames();
        eAppInfo* info = new eAppInfo;
        info->Record().SetCString("documentExtension", "hlvd");
        auto* doc = new gxDocument(info);
        info->Release();
        roBufferGroup* buffers = new roBufferGroup;
        EXPECT_EQ(doc->Initialize(buffers, &factory.factory, nullptr), 0);
        buffers->Release();
        return doc;
    }
    void Open() {
        const std::string xml = read_text(kAppResources / "audio_inspector_gui.xml");
        const size_t open = xml.find("<eFlow name=\"audio_inspector\"");
        const size_t end = xml.find("</gui>");
        ASSERT_NE(open, std::string::npos);
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='760' height='320'/></window>");
        window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        eView* top = nullptr;
        ASSERT_EQ(store.NewGUIFromXML(app->Purse(), xml.substr(open, end - open).c_str(), &top), 0);
        sash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        glass = new ClockedAudioGlass(*app->Purse(), *app, *app);
        window->EmbedGlass(glass);
        wm->Drain();
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    // What the user does to a view: a change the window's observers hear of.
    template <class F> void User(F&& change) {
        sash->LockWrite();
        change();
        sash->UnlockWrite();
        wm->Drain();
    }
    std::vector<std::string> ContainerNames() {
        std::vector<std::string> names;
        if (eView* container = View("meter_container"))
            for (zRecord* child : container->ChildList())
                names.emplace_back(child->AsCString(kName, ""));
        return names;
    }

    std::unique_ptr<AudioApp> app;
    std::unique_ptr<TestWindowManager> wm;
    ePhoenix store;
    assets_test::FactoryRig factory;
    AudioGroup* group = nullptr;
    std::unique_ptr<gxMediaSystem> media;
    gxBasket* first = nullptr;
    gxBasket* second = nullptr;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;
    ClockedAudioGlass* glass = nullptr;
};

TEST_F(gxAudioGlassTest, WithoutLiveShotsOnlyTheLiveInputGroupWithItsPlaceholderAndTheFillerShow) {
    ASSERT_EQ(glass->CurrentBasket(), first);
    ASSERT_NE(first->AudioOutputDevice(), nullptr);
    EXPECT_TRUE(glass->Sources().empty());
    EXPECT_EQ(ContainerNames(), (std::vector<std::string>{"live_shot_container", "empty_space"}));
    eView* group = static_cast<eView*>(View("meter_container")->Child(0));
    bool placeholder = false;
    std::vector<zRecord*> pending{group};
    while (!pending.empty()) {
        zRecord* r = pending.back();
        pending.pop_back();
        if (std::string(r->AsCString(kName, "")) == "no_live_input") placeholder = true;
        for (zRecord* c : r->ChildList())
            pending.push_back(c);
    }
    EXPECT_TRUE(placeholder) << "the placeholder sits in the group's shot_parent";
    // A rebuild makes the same area again, not a second copy.
    EXPECT_TRUE(glass->HandleCommand("cmd_reload_panel"));
    EXPECT_EQ(ContainerNames(), (std::vector<std::string>{"live_shot_container", "empty_space"}));
}

TEST_F(gxAudioGlassTest, TheMasterSliderSetsTheFollowedDocumentsVolume) {
    User([&] { View("gxm_master_audio_slider")->SetFloat(kDecibels, -6.0206f); });
    EXPECT_NEAR(first->document->GetVolume(), 0.5f, 1e-3f);
    EXPECT_NEAR(second->document->GetVolume(), 1.0f, 1e-3f) << "only the followed document";
}

TEST_F(gxAudioGlassTest, AVolumeChangedElsewhereMovesTheMasterSliderOfAnInactiveWindow) {
    ASSERT_FALSE(glass->IsWindowActive());
    first->document->SetVolume(0.25f);
    wm->Drain();
    EXPECT_NEAR(View("gxm_master_audio_slider")->AsFloat(kDecibels, 0.0f), -12.0412f, 1e-3f);
}

TEST_F(gxAudioGlassTest, ThePanelFollowsTheFrontmostDocumentAtItsNextTick) {
    app->SetFrontmostBasket(second);
    glass->Ticker_Tick(1000);
    EXPECT_EQ(glass->CurrentBasket(), second);
    User([&] { View("gxm_master_audio_slider")->SetFloat(kDecibels, -20.0f); });
    EXPECT_NEAR(second->document->GetVolume(), 0.1f, 1e-3f);
    EXPECT_NEAR(first->document->GetVolume(), 1.0f, 1e-3f);

    // Without a document nothing is handled, the reload included.
    app->SetFrontmostBasket(nullptr);
    glass->Ticker_Tick(1033);
    EXPECT_EQ(glass->CurrentBasket(), nullptr);
    EXPECT_FALSE(glass->HandleCommand("cmd_reload_panel"));
    EXPECT_FALSE(glass->HandleCommand("cmd_anything_else"));
    EXPECT_TRUE(ContainerNames().empty());
}

} // namespace

namespace {

TEST_F(gxAudioGlassTest, ALiveInputIsAddedSilentRemovedAndItsDelayClampedAndCommitted) {
    bAssetManager* assets = first->document->AssetManager();
    factory.mold->Set("mic://one", assets_test::SourceRecipe{{assets_test::Audio()}, 0});
    zRecord description = assets_test::Describe("file", "mic://one", "Built-in Microphone", "mic-unique-1");
    description.SetInt32(kMoAudioTracks, 1);
    int asset = 0;
    ASSERT_EQ(assets->AddAsset(description, &asset, nullptr, false), 0);
    zRecord list;
    auto* item = new zRecord("item");
    item->SetCString("unique_id", "mic-unique-1");
    list.AddChild(item);
    list.AddChild(new zRecord("item")); // an item without a source
    glass->SetSourceList(list);

    glass->HandleCommand("cmd_toggle_source_1");
    glass->HandleCommand("cmd_toggle_source_9");
    EXPECT_TRUE(glass->Sources().empty()) << "items without a source change nothing";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(glass->HandleCommand("cmd_toggle_source_0"));
        wm->Drain();
        ASSERT_EQ(glass->Sources().size(), 1u) << "added once";
        const gxAudioGlass::AudioSource& strip = glass->Sources()[0];
        EXPECT_EQ(strip.masterLayer, gxAudioGlass::kLiveInputLayer);
        EXPECT_EQ(strip.assetID, asset);
        EXPECT_FLOAT_EQ(strip.volume, 0.0f) << "a new live input starts silent";
        EXPECT_STREQ(strip.shortName.Str(), "Micropho");
        EXPECT_STREQ(strip.name.Str(), "Built-in Microphone");
        zRecord info;
        ASSERT_EQ(assets->GetAssetInformation(asset, info), 0);
        EXPECT_STREQ(info.AsCString("short_name", ""), "Micropho")
            << "the made short name is kept with the asset";
        EXPECT_EQ(ContainerNames().front(), "live_shot_container");
        ASSERT_NE(strip.delayViewID, 0) << "a complete live-input strip is wired";

        // The delay: clamped to 0..10 seconds, shown with three decimals,
        // committed 3 s after the last change, at once on the default button.
        const int field = strip.delayViewID;
        const struct Case {
            const char* typed;
            const char* shown;
            bool byButton;
        } cases[] = {{"12", "10.000", false}, {"-1", "0.000", true}, {"2.5", "2.500", false}};
        for (const Case& c : cases) {
            User([&] { glass->ViewByID(field)->SetCString(z4CC("text"), c.typed); });
            EXPECT_EQ(glass->PendingDelayField(), field);
            if (c.byButton) {
                EXPECT_TRUE(glass->HandleCommand("cmd_win_dflt_button"));
            } else {
                glass->Ticker_Tick(glass->now + gxAudioGlass::kDelayCommitMs - 1);
                EXPECT_STREQ(glass->ViewByID(field)->AsCString(z4CC("text"), ""), c.typed) << "not yet";
                glass->Ticker_Tick(glass->now + gxAudioGlass::kDelayCommitMs);
            }
            EXPECT_STREQ(glass->ViewByID(field)->AsCString(z4CC("text"), ""), c.shown) << c.typed;
            EXPECT_EQ(glass->PendingDelayField(), 0);
        }

        // The strip's slider and mute reach the live channel and the stored one.
        const int slider = strip.sliderViewID, mute = strip.muteViewID;
        const int live = strip.liveChannelEventID, stored = strip.storedChannelEventID;
        ASSERT_NE(live, 0);
        ASSERT_NE(stored, 0);
        ASSERT_NE(live, stored) << "the live copy and the stored shot's channel";
        first->document->SetDirty(false);
        User([&] { glass->ViewByID(slider)->SetFloat(kDecibels, -6.0206f); });
        User([&] { glass->ViewByID(mute)->SetBool(kValue, true); });
        for (int id : {live, stored}) {
            bShot::Channel channel(id, first->document->Theater(), roEventAccessor::kLockNone, nullptr);
            zRecord* record = channel.LockRead();
            ASSERT_NE(record, nullptr);
            roAudioSettings settings(record, nullptr);
            EXPECT_NEAR(settings.Volume(), 0.5f, 1e-3f) << id;
            EXPECT_TRUE(settings.MuteOn()) << id;
            channel.UnlockRead();
        }
        EXPECT_TRUE(first->document->IsDirty()) << "the stored shot changed";

        // Toggling the source again takes it off the live-input shot.
        EXPECT_TRUE(glass->HandleCommand("cmd_toggle_source_0"));
        wm->Drain();
        EXPECT_TRUE(glass->Sources().empty());
    }
}

// A rebuild tears the strips down: one asked for while a strip slider is
// dragged waits for the drag to end and then runs once, and a delay edit not
// yet committed is dropped by it.
TEST_F(gxAudioGlassTest, ARebuildWaitsForTheDragAndDropsAnUncommittedDelay) {
    bAssetManager* assets = first->document->AssetManager();
    factory.mold->Set("mic://one", assets_test::SourceRecipe{{assets_test::Audio()}, 0});
    zRecord description = assets_test::Describe("file", "mic://one", "Built-in Microphone", "mic-unique-1");
    description.SetInt32(kMoAudioTracks, 1);
    int asset = 0;
    ASSERT_EQ(assets->AddAsset(description, &asset, nullptr, false), 0);
    zRecord list;
    auto* item = new zRecord("item");
    item->SetCString("unique_id", "mic-unique-1");
    list.AddChild(item);
    glass->SetSourceList(list);
    ASSERT_TRUE(glass->HandleCommand("cmd_toggle_source_0"));
    wm->Drain();
    ASSERT_EQ(glass->Sources().size(), 1u);
    const auto strip = [&] { return glass->Sources().at(0); };
    ASSERT_NE(strip().sliderViewID, 0);
    ASSERT_NE(strip().delayViewID, 0);

    // A typed delay, then a rebuild before its three seconds are up.
    User([&] { glass->ViewByID(strip().delayViewID)->SetCString(z4CC("text"), "4"); });
    ASSERT_EQ(glass->PendingDelayField(), strip().delayViewID);
    const int oldSlider = strip().sliderViewID;
    EXPECT_TRUE(glass->HandleCommand("cmd_reload_panel"));
    wm->Drain();
    ASSERT_EQ(glass->Sources().size(), 1u);
    EXPECT_NE(strip().sliderViewID, oldSlider) << "the strip was made again";
    EXPECT_EQ(glass->PendingDelayField(), 0) << "the edit went with the old field";
    glass->Ticker_Tick(glass->now + gxAudioGlass::kDelayCommitMs + 1);
    EXPECT_STREQ(glass->ViewByID(strip().delayViewID)->AsCString(z4CC("text"), ""), "0.000")
        << "the saved delay is shown, the dropped edit is not applied";

    // During a drag the rebuild waits; the slider under the pointer stays.
    const int dragged = strip().sliderViewID;
    User([&] { glass->ViewByID(dragged)->SetBool(z4CC("trkB"), true); });
    EXPECT_TRUE(glass->HandleCommand("cmd_reload_panel"));
    EXPECT_TRUE(glass->HandleCommand("cmd_reload_panel"));
    wm->Drain();
    ASSERT_EQ(glass->Sources().size(), 1u);
    EXPECT_EQ(strip().sliderViewID, dragged);
    ASSERT_NE(glass->ViewByID(dragged), nullptr);
    // The drag ends: the one rebuild that waited runs.
    User([&] { glass->ViewByID(dragged)->SetBool(z4CC("trkE"), true); });
    wm->Drain();
    ASSERT_EQ(glass->Sources().size(), 1u);
    const int rebuilt = strip().sliderViewID;
    EXPECT_NE(rebuilt, dragged);
    // A later drag with nothing asked for rebuilds nothing.
    User([&] { glass->ViewByID(rebuilt)->SetBool(z4CC("trkB"), true); });
    User([&] { glass->ViewByID(rebuilt)->SetBool(z4CC("trkE"), true); });
    wm->Drain();
    EXPECT_EQ(strip().sliderViewID, rebuilt);
}

// The "add live input" button lists every source with sound; the ones the
// live-input shot plays are ticked, and choosing an item toggles its source.
TEST_F(gxAudioGlassTest, TheLiveInputPopupListsSourcesWithSoundAndTicksTheLiveOnes) {
    gxSourcesManager sources(app.get(), nullptr, "");
    const auto source = [](const char* id, bool video, bool audio) {
        ro_source_description out{};
        zRecord record;
        record.SetCString("unique_id", id);
        record.SetCString("localizedDisplayName", id);
        record.SetCString("localizedGroupingName", "Devices");
        record.SetBool("hasVideo", video);
        record.SetBool("hasAudio", audio);
        gxSourcesManager::RecordToDescription(record, out);
        return out;
    };
    for (const auto& s : {source("mic-unique-1", false, true), source("camera-silent", true, false),
                          source("camera-sound", true, true)})
        sources.register_source(s, 0, false, nullptr);
    app->sources = &sources;
    bAssetManager* assets = first->document->AssetManager();
    factory.mold->Set("mic://one", assets_test::SourceRecipe{{assets_test::Audio()}, 0});
    zRecord description = assets_test::Describe("file", "mic://one", "Built-in Microphone", "mic-unique-1");
    description.SetInt32(kMoAudioTracks, 1);
    int asset = 0;
    ASSERT_EQ(assets->AddAsset(description, &asset, nullptr, false), 0);

    zRecord menu;
    glass->BuildLiveInputMenu(menu);
    // The group's header, its two sources with sound (listed by name), the settings item.
    eMenuRecord items(menu);
    ASSERT_EQ(items.ItemCount(), 5);
    EXPECT_STREQ(items.Item_Title(0), "Devices");
    EXPECT_TRUE(items.Item_Dimmed(0));
    EXPECT_STREQ(items.Item_Command(1), "cmd_toggle_source_0");
    EXPECT_STREQ(items.Item_Command(2), "cmd_toggle_source_1");
    EXPECT_STREQ(items.Item_Command(4), "cmd_open_source_settings");
    const auto item_of = [](zRecord& list, const char* unique) {
        for (int i = 0; i < list.ChildCount(); ++i)
            if (std::string(list.Child(static_cast<unsigned>(i))->AsCString("unique_id", "")) == unique) return i;
        return -1;
    };
    const int mic = item_of(menu, "mic-unique-1");
    ASSERT_GT(mic, 0);
    EXPECT_GT(item_of(menu, "camera-sound"), 0);
    EXPECT_EQ(item_of(menu, "camera-silent"), -1) << "a source without sound is not offered";
    EXPECT_FALSE(items.Item_Checked(mic));

    // The chosen item's command adds the microphone, which is ticked next time.
    EXPECT_TRUE(glass->HandleCommand(items.Item_Command(mic)));
    wm->Drain();
    ASSERT_EQ(glass->Sources().size(), 1u);
    EXPECT_EQ(glass->Sources()[0].assetID, asset);
    zRecord again;
    glass->BuildLiveInputMenu(again);
    const int micAgain = item_of(again, "mic-unique-1");
    ASSERT_GT(micAgain, 0);
    EXPECT_TRUE(eMenuRecord(again).Item_Checked(micAgain));
    EXPECT_FALSE(eMenuRecord(again).Item_Checked(item_of(again, "camera-sound")));
    EXPECT_TRUE(glass->HandleCommand(eMenuRecord(again).Item_Command(micAgain)));
    wm->Drain();
    EXPECT_TRUE(glass->Sources().empty());
    app->sources = nullptr;
}


} // namespace
