// The outputs that an output plug-in announces, against the test output
// plug-in loaded by the plug-in manager: the outputs and hidden presets they
// become in a real document, their menus as the plug-in gives them, their menu
// commands, the per-output items of the broadcast menus and the
// encoded-preview menu.
#include "OutputSDKLibrary.h"
#include "OutputSDKManager.h"
#include "bAssetManager.h"
#include "bEncoderFormatOutputSDK.h"
#include "bMediaDisplay.h"
#include "bTheaterShow.h"
#include "eAppInfo.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxEncoderPresets.h"
#include "gxOutputUtils.h"
#include "moMediaIDs.h"
#include "moOutputAccessor.h"
#include "roBufferGroup.h"
#include "roTestRenderers.h"
#include "asset_test_support.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zString.h"
#include "zThread.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kPluginDir = std::string(HALVANE_BINARY_DIR) + "/sdk_test_plugins";
constexpr const char* kPlugin = "OutTestDynamic";
constexpr const char* kPluginName = "Card Out";

// The test plug-in's own hooks (the loaded code the host binds).
struct PluginHooks {
    PluginHooks() {
        const std::string code = kPluginDir + "/" + kPlugin + ".bundle/Contents/Linux/" + kPlugin + ".so";
        handle = dlopen(code.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        Reset = reinterpret_cast<void (*)()>(dlsym(handle, "OutTest_Reset"));
        Set = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(handle, "OutTest_Set"));
        Get = reinterpret_cast<const char* (*)(const char*)>(dlsym(handle, "OutTest_Get"));
        Count = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "OutTest_Count"));
    }
    ~PluginHooks() {
        if (handle) dlclose(handle);
    }
    void* handle = nullptr;
    void (*Reset)() = nullptr;
    void (*Set)(const char*, const char*) = nullptr;
    const char* (*Get)(const char*) = nullptr;
    int (*Count)(const char*) = nullptr;
};

class Results : public zObserver {
public:
    void HandleMessage(unsigned what, zRecord* message, zRecord*, zRecord*) override {
        heard.emplace_back(what, message ? message->AsInt32(moOutputAccessor::kUniqueIDName, 0) : 0);
        firstErrors.emplace_back(message ? message->AsCString("first_error", "") : "");
    }
    std::vector<std::pair<unsigned, int>> heard;
    std::vector<std::string> firstErrors;
};

zRecord* output_record(int type, const char* preset, const char* group, const char* name,
                       bool enabled = true) {
    auto* r = new zRecord("output");
    moOutputAccessor a(r);
    a.SetOutputType(type);
    a.SetOutputEnabled(enabled);
    a.SetPresetName(preset);
    a.SetOutputDisplayGroupName(group);
    a.SetOutputDisplayName(name);
    return r;
}

std::vector<std::string> titles(const zRecord& menu) {
    std::vector<std::string> out;
    eMenuRecord items(const_cast<zRecord&>(menu));
    for (int i = 0; i < items.ItemCount(); ++i)
        out.emplace_back(items.Item_Title(i));
    return out;
}
std::vector<std::string> commands(const zRecord& menu) {
    std::vector<std::string> out;
    eMenuRecord items(const_cast<zRecord&>(menu));
    for (int i = 0; i < items.ItemCount(); ++i)
        out.emplace_back(items.Item_Command(i));
    return out;
}

struct OwnAssets {
    bAssetManager assets{nullptr};
};

// The programme of a display: the rig's renderers.
class RigShow : private OwnAssets, public bTheaterShow {
public:
    explicit RigShow(ShowRig& rig) : bTheaterShow(assets, nullptr, rig.theater), m_rig(rig) {}
    roRendererList& RendererList() override { return m_rig.renderers; }

private:
    ShowRig& m_rig;
};

// A document over a basket without one, the plug-in installed in a search
// folder of its own and loaded by the process-wide manager.
class OutputPluginOutputs : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(hooks.handle, nullptr) << "the test output plug-in is not built";
        hooks.Reset();
        char pattern[] = "/tmp/gx_output_utils_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        const fs::path folder = root / "OutputSDK" / "Dynamic";
        fs::create_directories(folder);
        std::ofstream(folder / "output_description.xml")
            << "<output name=\"" << kPluginName << "\" vendor=\"Halvane Tests\"><library name=\"" << kPlugin
            << "\" version=\"1.0\" "
               "supports_sdk=\"1.2\"/><destination><gui/></destination><preset><gui/></preset></output>";
        fs::create_directory_symlink(kPluginDir + "/" + kPlugin + ".bundle",
                                     folder / (std::string(kPlugin) + ".bundle"));
        ASSERT_EQ(OutputSDKManager::Startup(nullptr, 0, nullptr, {zString(root.c_str())}), 0);
        ASSERT_NE(OutputSDKManager::Default()->GetLibraryByPluginName(kPluginName), nullptr);
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        gxEncoderPresets::Shutdown();
        gxEncoderPresets::SetPluginFormatProc(bEncoderFormatOutputSDK::MakeForPlugin);

        eAppInfo* info = new eAppInfo;
        info->Record().SetCString("documentExtension", "hlvd");
        doc = new gxDocument(info);
        info->Release();
        roBufferGroup* group = new roBufferGroup;
        ASSERT_EQ(doc->Initialize(group, &factory.factory, nullptr), 0);
        group->Release();
        actions = std::make_unique<gxActions>(*basket);
        actions->SetDocument(doc);
        handler.AddObserver(&results);
    }
    void TearDown() override {
        handler.RemoveObserver(results.ObserverID());
        actions.reset();
        delete doc;
        basket->Release();
        gxEncoderPresets::Shutdown();
        gxEncoderPresets::SetPluginFormatProc(nullptr);
        OutputSDKManager::Shutdown();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    zRecord outputs() {
        zRecord list;
        doc->GetAdvancedOutputSettings(list);
        return list;
    }
    // Polls a condition the plug-in's other threads make true, within a generous deadline.
    static bool wait_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            zThread::MicroSleep(1000);
        }
        return true;
    }
    bool wait_for_result(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (results.heard.size() < count) {
            if (handler.ObserveOneMessage() == 0) continue;
            if (std::chrono::steady_clock::now() > deadline) return false;
            zThread::MicroSleep(1000);
        }
        return true;
    }

    PluginHooks hooks;
    fs::path root;
    assets_test::FactoryRig factory;
    gxDocument* doc = nullptr;
    gxBasket* basket = new gxBasket();
    std::unique_ptr<gxActions> actions;
    zObserverHandler handler{"output plug-in outputs test"};
    Results results;
};

TEST_F(OutputPluginOutputs, AnAnnouncedOutputBecomesAnEnabledOutputWithAHiddenPresetOfItsOwn) {
    actions->LoadOutputSDKOutputs();
    // The plug-in was registered with the user's language; the create callback
    // answered 1 and the delete callback 0 (removing nothing).
    EXPECT_EQ(std::string(hooks.Get("register")),
              std::string(ePatois::Default()->GetUserLanguage("en")) + "|1|0");
    ASSERT_EQ(actions->OutputSDKContexts().size(), 1u);
    EXPECT_EQ(actions->OutputSDKContexts()[0]->library,
              OutputSDKManager::Default()->GetLibraryByPluginName(kPluginName));

    const zRecord list = outputs();
    ASSERT_EQ(list.ChildCount(), 1);
    moOutputAccessor made(list.Child(0));
    EXPECT_EQ(made.OutputType(), 5);
    EXPECT_TRUE(made.OutputEnabled());
    EXPECT_STREQ(made.OutputGUID(), "dyn-1");
    EXPECT_STREQ(made.OutputDisplayName(), "Dynamic One");
    EXPECT_STREQ(made.OutputSDKDescription(), "<destination/>");
    EXPECT_EQ(std::string(made.OutputDisplayGroupName()).rfind("Test Outputs (", 0), 0u);
    EXPECT_STREQ(made.PresetName(), "dyn-1");
    EXPECT_NE(made.OutputUniqueID(), 0u);

    gxEncoderFormatPreset* preset = gxEncoderPresets::Default()->GetPresetForName("dyn-1");
    ASSERT_NE(preset, nullptr);
    EXPECT_FALSE(preset->ShowInGui());
    EXPECT_FALSE(preset->SaveToDisk());
    EXPECT_STREQ(preset->GroupName(), kPluginName);
    auto* format = dynamic_cast<bEncoderFormatOutputSDK*>(preset->GetFormat());
    ASSERT_NE(format, nullptr);
    EXPECT_TRUE(format->IsDynamic());
    EXPECT_STREQ(format->PresetSettings(), "<preset/>");
    EXPECT_STREQ(format->OutputSystem(), kPluginName);
    EXPECT_EQ(format->GetVideoFormat(0)->Width(), 100u);
    EXPECT_EQ(format->GetVideoFormat(0)->Height(), 100u);
    EXPECT_TRUE(format->GetAudioFormat(0)->IsAudioEnabled());

    // The dynamic output is counted among the plug-in outputs of the document.
    EXPECT_EQ(actions->GetCountOfStreamToOutput(gxActionsInterface::gx_output_sdk), 1);
}

TEST_F(OutputPluginOutputs, WithoutADocumentTheCreateCallbackRefusesTheOutput) {
    actions->SetDocument(nullptr);
    actions->LoadOutputSDKOutputs();
    EXPECT_EQ(std::string(hooks.Get("register")),
              std::string(ePatois::Default()->GetUserLanguage("en")) + "|0|0");
    actions->SetDocument(doc);
    EXPECT_EQ(outputs().ChildCount(), 0);
}

TEST_F(OutputPluginOutputs, TheOutputsMenuListsEnabledPluginOutputsOnceAfterASeparator) {
    actions->LoadOutputSDKOutputs();
    zRecord list = outputs();
    list.AddChild(output_record(5, "dyn-1", "G", "Switched Off", false));
    list.AddChild(output_record(2, "dyn-1", "G", "A Broadcast"));
    doc->SetAdvancedOutputSettings(list);

    zRecord menu;
    eMenuRecord items(menu);
    items.Item_Add("menu_ToggleBroadcast", false, "cmd_broadcast_toggle", nullptr);
    items.Item_Add("Stale", false, "cmd_output_sdk_menu-gone", nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        actions->OutputSDKRebuildOutputMenus(menu);
        EXPECT_EQ(titles(menu), (std::vector<std::string>{"menu_ToggleBroadcast", "---", "Dynamic One"}));
        EXPECT_EQ(commands(menu)[2], "cmd_output_sdk_menu-dyn-1");
        // A rebuild removes only the plug-in items: the separator is the previous one's.
        if (pass == 0) delete menu.RemoveChild(1);
    }
}

TEST_F(OutputPluginOutputs, AnOutputsOwnMenuIsThePluginsAnswer) {
    actions->LoadOutputSDKOutputs();
    zRecord menu;
    eMenuRecord(menu).Item_Add("old", false, "cmd_old", nullptr);
    ASSERT_EQ(actions->OutputSDKRebuildMenuForOutput(menu, "dyn-1"), 0);
    EXPECT_EQ(std::string(hooks.Get("menu_request")), "dyn-1|<preset/>|<destination/>");
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Start", "---", "720p"}));
    EXPECT_EQ(commands(menu)[0], "cmd_output_sdk_item-dyn-1 action start");
    EXPECT_EQ(commands(menu)[2], "cmd_output_sdk_item-dyn-1 action mode_720p");
    eMenuRecord items(menu);
    EXPECT_FALSE(items.Item_Checked(0));
    EXPECT_TRUE(items.Item_Checked(2));

    // A plug-in that refuses the request, and an unknown output: -1 and an empty menu.
    hooks.Set("menu_result", "0");
    EXPECT_EQ(actions->OutputSDKRebuildMenuForOutput(menu, "dyn-1"), -1);
    EXPECT_EQ(menu.ChildCount(), 0);
    hooks.Set("menu_result", "1");
    EXPECT_EQ(actions->OutputSDKRebuildMenuForOutput(menu, "dyn-9"), -1);
    EXPECT_EQ(menu.ChildCount(), 0);
}

TEST_F(OutputPluginOutputs, MenuCommandsNameTheirOutputAndAction) {
    actions->LoadOutputSDKOutputs();
    struct Case {
        const char* command;
        bool found;
        const char* action;
    } cases[] = {
        {"cmd_output_sdk_menu-dyn-1", true, ""},
        {"cmd_output_sdk_item-dyn-1 action start", true, "start"},
        {"cmd_output_sdk_item-dyn-1 action mode 1080 action x", true, "mode 1080 action x"},
        {"cmd_output_sdk_item-dyn-1", false, "?"},
        {"cmd_output_sdk_item-dyn-2 action start", false, "start"},
        {"cmd_output_sdk_menu-", false, ""},
        {"cmd_output_sdk_menu", false, ""},
        {"cmd_broadcast_toggle_1", false, "?"},
    };
    for (const Case& c : cases) {
        zRecord out;
        zString action("?");
        EXPECT_EQ(actions->OutputForOutputSDKMenuCommand(out, c.command, action), c.found) << c.command;
        EXPECT_STREQ(action.Str() ? action.Str() : "", c.action) << c.command;
        if (c.found) {
            EXPECT_STREQ(moOutputAccessor(out).OutputGUID(), "dyn-1") << c.command;
        }
    }
}

TEST_F(OutputPluginOutputs, MenuActionsStartTheOutputDoNothingOrGoToThePlugin) {
    actions->LoadOutputSDKOutputs();
    const unsigned id = moOutputAccessor(outputs().Child(0)).OutputUniqueID();
    zRecord error;
    actions->HandleOutputSDKMenuCommand("cmd_output_sdk_item-dyn-1 action disabled", error, nullptr,
                                        results.ObserverID());
    EXPECT_EQ(hooks.Count("menu_action"), 0);
    actions->HandleOutputSDKMenuCommand("cmd_output_sdk_item-dyn-1 action mode_720p", error, nullptr,
                                        results.ObserverID());
    EXPECT_EQ(hooks.Count("menu_action"), 1);
    EXPECT_EQ(std::string(hooks.Get("menu_action")), "dyn-1|mode_720p");
    actions->HandleOutputSDKMenuCommand("cmd_output_sdk_item-dyn-1 action ", error, nullptr,
                                        results.ObserverID());
    EXPECT_EQ(hooks.Count("menu_action"), 2) << "the empty action goes to the plug-in too";
    EXPECT_EQ(std::string(hooks.Get("menu_action")), "dyn-1|");
    EXPECT_TRUE(results.heard.empty());

    // "start" queues a start of that output over the programme display: the output manager has
    // the plug-in's target factory, so the output starts and the plug-in's data function receives
    // the programme's pictures.
    ShowRig rig{true, true};
    Ref<moClock> clock;
    RigShow show{rig};
    bMediaDisplay display;
    rig.layer({1, 2});
    display.Initalize(rig.group.get(), rig.device.get(), nullptr, nullptr, &show, clock.get(), nullptr, nullptr,
                      0);
    display.StartTicking(4, "video ticker", false);
    actions->SetDisplay(&display);
    actions->HandleOutputSDKMenuCommand("cmd_output_sdk_item-dyn-1 action start", error, nullptr,
                                        results.ObserverID());
    EXPECT_EQ(hooks.Count("menu_action"), 2);
    ASSERT_TRUE(wait_for_result(1));
    EXPECT_EQ(results.heard[0].second, static_cast<int>(id));
    ASSERT_EQ(results.heard[0].first, gxActions::kOutputStarted);
    EXPECT_EQ(hooks.Count("connect"), 1);
    EXPECT_EQ(std::string(hooks.Get("connect")), "dyn-1|<preset/>|<destination/>");
    const std::string key = "video:dyn-1:first";
    for (long long t = 1; t <= 2; ++t) {
        mo_time_rec tick{};
        tick.tick = t;
        tick.media_time = t * 33333;
        tick.flags = kmoTickRender | kmoTickPresent;
        clock->ProduceTime(tick, true);
        ASSERT_TRUE(wait_until([&] { return hooks.Count(key.c_str()) >= t; })) << "picture " << t;
    }
    EXPECT_EQ(std::string(hooks.Get(key.c_str())).rfind(std::to_string(z4CC("uyvy")) + "|1920x1080|3840|", 0),
              0u)
        << hooks.Get(key.c_str());
    zRecord stopError;
    EXPECT_EQ(actions->StopOutputting(gxActionsInterface::gx_output_sdk, stopError, nullptr), 0);
    EXPECT_EQ(hooks.Count("disconnect"), 1);
    // The display goes before the document's actions would.
    actions.reset();
}

TEST_F(OutputPluginOutputs, AFailedStartShowsThePluginsOwnMessage) {
    actions->LoadOutputSDKOutputs();
    hooks.Set("connect_result", "0");
    hooks.Set("error_text", "the card is busy");
    ShowRig rig{true, true};
    Ref<moClock> clock;
    RigShow show{rig};
    bMediaDisplay display;
    rig.layer({1, 2});
    display.Initalize(rig.group.get(), rig.device.get(), nullptr, nullptr, &show, clock.get(), nullptr, nullptr,
                      0);
    actions->SetDisplay(&display);
    zRecord error;
    actions->HandleOutputSDKMenuCommand("cmd_output_sdk_item-dyn-1 action start", error, nullptr,
                                        results.ObserverID());
    ASSERT_TRUE(wait_for_result(1));
    EXPECT_EQ(results.heard[0].first, gxActions::kOutputStartFailed);
    EXPECT_EQ(hooks.Count("connect"), 1);
    // The plug-in's words, not the text of an unknown error.
    EXPECT_EQ(results.firstErrors[0], "the card is busy [-61302]");
    actions.reset();
}

TEST_F(OutputPluginOutputs, TheBroadcastMenuHasOneItemPerOutputAfterItsFirst) {
    zRecord movie("movie");
    movie.SetCString("format", "Virtual Camera");
    movie.SetCString("output_system", "virtual-capture");
    for (unsigned kind : {kMoVideo, kMoAudio}) {
        auto* track = new zRecord("track");
        track->SetInt32(kMoType, static_cast<int>(kind));
        track->SetBool(kMoEnabled, true);
        movie.AddChild(track);
    }
    ASSERT_EQ(gxEncoderPresets::Default()->CreateNewPreset("Menu Test Preset", movie), 0);
    zRecord list;
    list.AddChild(output_record(2, "Menu Test Preset", "Stream", "One"));
    list.AddChild(output_record(2, "Menu Test Preset", "Stream", "Two"));
    list.AddChild(output_record(2, "No Such Preset", "Stream", "Unknown preset"));
    list.AddChild(output_record(2, "Menu Test Preset", "Stream", "Off", false));
    list.AddChild(output_record(1, "Menu Test Preset", "Disk", "A recording"));
    doc->SetAdvancedOutputSettings(list);
    const zRecord stored = outputs();
    const unsigned one = moOutputAccessor(stored.Child(0)).OutputUniqueID();
    const unsigned two = moOutputAccessor(stored.Child(1)).OutputUniqueID();

    zRecord menu;
    eMenuRecord items(menu);
    items.Item_Add("menu_ToggleBroadcast", false, "cmd_broadcast_toggle", nullptr);
    items.Item_Add("left over", false, "cmd_broadcast_toggle_77", nullptr);
    zList<unsigned> reconnecting;
    reconnecting.Append(two);
    actions->RebuildBroadcastSubMenu(menu, gxActionsInterface::gx_output_broadcast, reconnecting);
    EXPECT_EQ(titles(menu), (std::vector<std::string>{
                                "menu_ToggleBroadcast", "---",
                                std::string(ePatois::Lookup("output_start_one")) + " Stream: One",
                                std::string(ePatois::Lookup("output_stop_reconnecting")) + " Stream: Two"}));
    EXPECT_EQ(commands(menu)[2], "cmd_broadcast_toggle_" + std::to_string(one));
    EXPECT_EQ(commands(menu)[3], "cmd_broadcast_toggle_" + std::to_string(two));

    zList<unsigned> none;
    actions->RebuildBroadcastSubMenu(menu, gxActionsInterface::gx_output_disk, none);
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"menu_ToggleBroadcast", "---",
                                                      std::string(ePatois::Lookup("output_start_one")) +
                                                          " Disk: A recording"}));

    struct Case {
        std::string command;
        bool found;
    } cases[] = {
        {"cmd_broadcast_toggle_" + std::to_string(one), true},
        {"cmd_broadcast_toggle_0", false},
        {"cmd_broadcast_toggle_-3", false},
        {"cmd_broadcast_toggle_x", false},
        {"cmd_broadcast_toggle_99999", false},
        {"cmd_broadcast_toggle", false},
    };
    for (const Case& c : cases) {
        zRecord out;
        EXPECT_EQ(actions->OutputForMenuCommand(out, c.command.c_str()), c.found) << c.command;
        if (c.found) {
            EXPECT_EQ(moOutputAccessor(out).OutputUniqueID(), one);
        }
    }
}

TEST(gxOutputUtils, TheEncodedPreviewMenuListsEveryOutputsPresetThenStop) {
    zRecord menu;
    eMenuRecord items(menu);
    items.Item_Add("old", false, "cmd_old", nullptr);
    items.SetDimmed(true);
    gxOutputUtils::CreateUIMenuForEncodedDisplay(zRecord(), menu);
    EXPECT_EQ(menu.ChildCount(), 0) << "no outputs, no Stop";
    EXPECT_FALSE(items.IsDimmed(true));

    const std::string longName(600, 'p');
    zRecord list;
    list.AddChild(output_record(2, "Stream HD", "", ""));
    list.AddChild(output_record(1, longName.c_str(), "", "", false));
    gxOutputUtils::CreateUIMenuForEncodedDisplay(list, menu);
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Stream HD", longName, "---", "Stop"}));
    EXPECT_EQ(commands(menu),
              (std::vector<std::string>{"cmd_encodedpreview_Stream HD", "cmd_encodedpreview_" + longName, "",
                                        "cmd_encodedpreview_stop"}));
}

TEST(gxOutputUtils, ActiveOutputsAreTheEnabledOnesOfTheType) {
    zRecord list;
    list.AddChild(output_record(2, "a", "", ""));
    list.AddChild(output_record(2, "b", "", "", false));
    list.AddChild(output_record(2, "c", "", ""));
    list.AddChild(output_record(1, "d", "", ""));
    const std::pair<int, int> cases[] = {{2, 2}, {1, 1}, {4, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(gxOutputUtils::GetActiveOutputCount(list, c.first), c.second) << c.first;
    EXPECT_EQ(gxOutputUtils::GetActiveOutputCount(zRecord(), 2), 0);
}

} // namespace
