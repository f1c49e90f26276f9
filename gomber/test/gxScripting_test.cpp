// The scripting object model driven through the event layer in this process,
// with the events another program would send: documents of the application,
// their layers and shots, properties and commands, and what reaches the
// document windows and the show.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "appleevents/aeEvents.h"
#include "appleevents/aeObjectPath.h"
#include "eAEClass.h"
#include "eResources.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxScriptedShow.h"
#include "gxScripting.h"
#include "zBoot.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orimapp_test::Log;

const fs::path kScriptResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";

class ScriptingBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
testing::Environment* const gScriptingBootEnv = testing::AddGlobalTestEnvironment(new ScriptingBootEnv);

// A show of five layers and a handful of shots; what scripts did to it is logged.
class FakeShow : public gxScriptedShow {
public:
    FakeShow() {
        const char* names[] = {"Cameras", "Titles", "Graphics", "Lower", "Overlay"};
        for (int i = 0; i < 5; ++i)
            layers.push_back({0x6d737430u + unsigned(i), names[i]});
    }
    struct Layer {
        unsigned code;
        std::string name;
    };
    std::vector<Layer> layers;
    std::map<int, std::string> assets;            // id -> name
    std::map<unsigned, std::vector<int>> onLayer; // layer -> shots
    std::map<unsigned, int> live, active;         // layer -> shot
    std::set<int> playlists;
    std::set<unsigned> hidden;
    std::map<std::string, int> paths;
    bool autoLive = false, muted = false, broadcasting = false, recording = false;
    int streams = 1, files = 1; // outputs a start would start
    std::vector<std::string> log;

    int LayerCount() override { return int(layers.size()); }
    unsigned LayerByIndex(int i) override { return i >= 0 && i < LayerCount() ? layers[size_t(i)].code : 0; }
    unsigned LayerByName(const char* name) override {
        for (const Layer& l : layers)
            if (l.name == name) return l.code;
        return 0;
    }
    bool GetLayerName(unsigned layer, std::string& name) override {
        for (const Layer& l : layers)
            if (l.code == layer) name = l.name;
        return !name.empty();
    }
    bool IsLayerVisible(unsigned layer) override { return !hidden.count(layer); }
    void SetLayerVisible(unsigned layer, bool visible) override {
        if (visible)
            hidden.erase(layer);
        else
            hidden.insert(layer);
    }
    int ShotOnLayerCount(unsigned layer) override { return int(onLayer[layer].size()); }
    int ShotOnLayerByIndex(unsigned layer, int i) override {
        return i >= 0 && i < ShotOnLayerCount(layer) ? onLayer[layer][size_t(i)] : 0;
    }
    int ShotOnLayerByName(unsigned layer, const char* name) override {
        for (int id : onLayer[layer])
            if (assets[id] == name) return id;
        return 0;
    }
    int LiveShotOnLayer(unsigned layer) override { return live.count(layer) ? live[layer] : 0; }
    int ActiveShotOnLayer(unsigned layer) override {
        if (active.count(layer)) return active[layer];
        return onLayer[layer].empty() ? 0 : onLayer[layer].front();
    }
    void SetShotOnLayer(unsigned layer, int shot) override {
        active[layer] = shot;
        log.push_back("active:" + std::to_string(shot));
    }
    bool AssetExists(int shot) override { return assets.count(shot) > 0; }
    bool AssetName(int shot, std::string& name) override {
        if (!assets.count(shot)) return false;
        name = assets[shot];
        return true;
    }
    void SetAssetPrettyName(int shot, const char* name) override { assets[shot] = name; }
    int AssetByPath(const char* path) override { return paths.count(path) ? paths[path] : 0; }
    void RemoveAssetAndReferences(int shot) override {
        log.push_back("remove_asset:" + std::to_string(shot));
    }
    void RemoveShotByID(int shot) override { log.push_back("remove_shot:" + std::to_string(shot)); }
    int AddShotWithMedia(unsigned, const char* path) override {
        log.push_back(std::string("add:") + path);
        return 0;
    }
    bool IsPlaylist(int shot) override { return playlists.count(shot) > 0; }
    bool PlaylistMemberLive(int) override { return true; }
    bool PlaylistMemberInPreview(int) override { return false; }
    bool PlaylistStep(int shot, bool next) override {
        log.push_back(std::string(next ? "next:" : "previous:") + std::to_string(shot));
        return true;
    }
    bool AutoLive() override { return autoLive; }
    void AutoLive_UserClickedCheckbox(bool on) override {
        autoLive = on;
        log.push_back(on ? "autolive:1" : "autolive:0");
    }
    bool HasExportOrAdvancedOutputSettings() override { return true; }
    int OutputsToStart(int type) override { return type == 1 ? streams : files; }
    bool IsMutedToSpeakers() override { return muted; }
    int ActiveTransition() override { return 2; }
    bool IsOutputting(int type) override { return type == 1 ? broadcasting : recording; }
    void Go(unsigned, bool flag) override { log.push_back(flag ? "go:async_add" : "go:auto_live"); }
    void GoPreview() override { log.push_back("preview"); }
    void EmbedHRef(const char* href) override { log.push_back(std::string("href:") + href); }
    int SaveSnapshotOfStreamToFile(const char* path) override {
        log.push_back(std::string("snap:") + path);
        // A folder that is not there cannot take the picture.
        return std::string(path).rfind("/missing/", 0) == 0 ? -1 : 0;
    }
};

class ScriptApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    int OpenDocumentWindow(gxBasket* basket) override {
        orimapp_test::TestWindow* window = windows->Open("<window name='doc'><rect left='0' top='0' "
                                                         "width='200' height='100'/></window>");
        if (!window) return -1;
        basket->SetWindowID(window->WindowID());
        return 0;
    }
    eWindowManager* window_manager() const override { return windows; }
    orimapp_test::TestWindowManager* windows = nullptr;
};

struct Reply {
    int status = 0;
    std::string result = "(none)";
};

Reply send(const char* eventClass, const char* eventID, const char* path,
           const std::vector<std::vector<std::string>>& params = {}) {
    AppleEvent event, reply;
    AECreateAppleEvent(aeCodeFromText(eventClass), aeCodeFromText(eventID), &event);
    if (path) {
        // "-": the application itself.
        AEDesc object;
        if (std::string(path) == "-")
            AECreateDesc(typeNull, nullptr, 0, &object);
        else
            EXPECT_TRUE(aeObjectFromPath(path, &object)) << path;
        AEPutParamDesc(&event, keyDirectObject, &object);
        AEDisposeDesc(&object);
    }
    for (const auto& p : params) {
        AEDesc value;
        if (p[1] == "path") {
            EXPECT_TRUE(aeObjectFromPath(p[2], &value)) << p[2];
        } else {
            EXPECT_TRUE(aeValueFromText(p[1], p[2], &value));
        }
        AEPutParamDesc(&event, aeCodeFromText(p[0]), &value);
        AEDisposeDesc(&value);
    }
    AECreateAppleEvent(typeAppleEvent, kAEAnswer, &reply);
    Reply r;
    r.status = AEProcessAppleEvent(&event, &reply);
    AEDesc result;
    if (AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &result) == 0) {
        r.result = aeDescribe(result);
        AEDisposeDesc(&result);
    }
    AEDisposeDesc(&event);
    AEDisposeDesc(&reply);
    return r;
}

Reply get(const std::string& path) {
    return send("core", "getd", path.c_str());
}

Reply set(const std::string& path, const char* type, const std::string& value) {
    return send("core", "setd", path.c_str(), {{"data", type, value}});
}

Reply count(const char* path, const char* what) {
    return send("core", "cnte", path, {{"kocl", "type", what}});
}

class gxScriptingTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gxscripting_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fDir = tmpl;
        ASSERT_TRUE(fs::exists(kScriptResources / "halvane.xml"))
            << "the application's resources are not built";
        setenv("XDG_CONFIG_HOME", fDir.c_str(), 1);
        bPrefs::RegisterKeyNames();
        eResources::Default()->SetBasePaths(kScriptResources.c_str(), (fDir / "PlugIns").c_str());
        Log().clear();
        app = std::make_unique<ScriptApp>();
        windows = std::make_unique<orimapp_test::TestWindowManager>(app.get(), app->Purse());
        app->windows = windows.get();
        remote = std::make_unique<eRiroz_RemoteAccess_ae>();
        app->Scripting_Startup();
        remote->Run(windows.get(), nullptr);
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(app->OpenEmptyDocument(false), 0);
            gxBasket* basket = nullptr;
            ASSERT_EQ(app->BasketByIndex(i, &basket), 0);
            basket->SetPrettyName(i == 0 ? "Morning Show" : "Evening Show");
            baskets.push_back(basket);
        }
        // The first document's show: shots 11 and 12 on Cameras, 13 a playlist on Titles; 14 is
        // media the show holds and 15 a transition, in no bin. Shot 12 also stands on Overlay.
        show.assets = {{11, "Wide"}, {12, "Close"}, {13, "Rundown"}, {14, "Spare"}, {15, "Cut"}};
        show.onLayer[show.layers[0].code] = {11, 12};
        show.onLayer[show.layers[1].code] = {13};
        show.onLayer[show.layers[4].code] = {12};
        show.live[show.layers[0].code] = 12;
        show.playlists = {13};
        show.paths["/media/spare.mov"] = 14;
        baskets[0]->SetScriptedShow(&show);
        baskets[1]->SetScriptedShow(&other);
        other.assets = {{21, "Other"}};
        other.streams = other.files = 0;
    }
    void TearDown() override {
        remote.reset(); // the class manager goes with it
        app->Scripting_Shutdown();
        while (eWindow* w = windows->WindowByIdx(0)) {
            windows->prepare_close(w);
            delete w;
        }
        app.reset();
        windows.reset();
        fs::remove_all(fDir);
    }
    std::string id(int i) const { return std::to_string(baskets[size_t(i)]->BasketID()); }
    std::string doc(int i) const { return "obj:docu:ID  :long:" + id(i); }
    // How an answered specifier reads: a document by ID, a shot of one by ID.
    std::string docSpec(int i) const {
        return "{'want': 'docu', 'from': null, 'form': 'ID  ', 'seld': " + id(i) + "}";
    }
    std::string shotSpec(int i, int shot) const {
        return "{'want': 'hSht', 'from': " + docSpec(i) +
               ", 'form': 'ID  ', 'seld': " + std::to_string(shot) + "}";
    }
    // Commands the windows of the documents received, in order.
    static std::vector<std::string> commands() {
        std::vector<std::string> out;
        for (const std::string& line : Log())
            if (line.rfind("win", 0) == 0) out.push_back(line.substr(line.find(':') + 1));
        Log().clear();
        return out;
    }

    fs::path fDir;
    std::unique_ptr<ScriptApp> app;
    std::unique_ptr<orimapp_test::TestWindowManager> windows;
    std::unique_ptr<eRiroz_RemoteAccess_ae> remote;
    std::vector<gxBasket*> baskets;
    FakeShow show, other;
};

TEST_F(gxScriptingTest, DocumentsByIDNameAndPositionAndTheirCounts) {
    struct Case {
        std::string path;
        int status;
        std::string result;
    } cases[] = {
        {"obj:docu:name:utf8:Evening Show/prop:ID  ", 0, id(1)},
        {"obj:hDoc:indx:long:1/prop:pnam", 0, "Morning Show"},
        {"obj:docu:indx:long:-1/prop:pnam", 0, "Evening Show"},
        {"obj:docu:indx:long:0/prop:pnam", 0, "Morning Show"},
        {doc(1) + "/prop:pnam", 0, "Evening Show"},
        {"obj:docu:name:utf8:Evening/prop:pnam", -1728, "(none)"}, // a name is matched whole
        {"obj:docu:name:utf8:Late Show/prop:pnam", -1728, "(none)"},
        {"obj:docu:indx:long:3/prop:pnam", -1728, "(none)"},
        {"obj:docu:ID  :long:99999/prop:pnam", -1728, "(none)"},
        {"obj:docu:rang:long:1/prop:pnam", -1726, "(none)"},
        {doc(0) + "/prop:hTPp", 0, "2"},
        {doc(0) + "/prop:hHBs", 0, "true"},
        {doc(0) + "/prop:zzzz", -1728, "(none)"},
        {doc(1) + "/obj:hLay:indx:long:1/prop:pnam", 0, "Cameras"},
    };
    for (const Case& c : cases) {
        Reply r = get(c.path);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.result, c.result) << c.path;
    }
    // The document itself answers a specifier that finds it again; "all" documents one each.
    EXPECT_EQ(get(doc(0)).result, docSpec(0));
    EXPECT_EQ(get("obj:docu:name:utf8:Evening Show").result, docSpec(1));
    EXPECT_EQ(get("obj:docu:indx:hex:abso:206c6c61").result, "[" + docSpec(0) + ", " + docSpec(1) + "]");

    EXPECT_EQ(count("-", "docu").result, "2");
    EXPECT_EQ(count("-", "hDoc").result, "2");
    EXPECT_EQ(count("-", "cwin").result, "2");
    EXPECT_EQ(count("-", "hSht").status, -1728);
    EXPECT_EQ(count(doc(0).c_str(), "hLay").result, "5");
    // A document's shots are those of its bins, each once.
    EXPECT_EQ(count(doc(0).c_str(), "hSht").result, "3");
    EXPECT_EQ(count(doc(0).c_str(), "cwin").status, -1728);

    EXPECT_EQ(send("core", "doex", doc(1).c_str()).result, "true");
    EXPECT_EQ(send("core", "doex", "obj:docu:ID  :long:99999").status, -1728);
}

TEST_F(gxScriptingTest, LayersAndShotsByNameIndexAndID) {
    const std::string cameras = doc(0) + "/obj:hLay:name:utf8:Cameras";
    struct Case {
        std::string path;
        int status;
        std::string result;
    } cases[] = {
        {cameras + "/prop:ID  ", 0, std::to_string(0x6d737430)},
        {doc(0) + "/obj:hLay:indx:long:2/prop:pnam", 0, "Titles"},
        {doc(0) + "/obj:hLay:name:utf8:Nope/prop:pnam", -1728, "(none)"},
        {doc(0) + "/obj:hLay:ID  :long:1/prop:pnam", -1726, "(none)"},
        {cameras + "/prop:pVis", 0, "true"},
        {cameras + "/obj:hSht:indx:hex:abso:206c6c61", 0,
         "[" + shotSpec(0, 11) + ", " + shotSpec(0, 12) + "]"},
        {doc(0) + "/obj:hLay:name:utf8:Lower/obj:hSht:indx:hex:abso:206c6c61", 0, "[]"},
        {cameras + "/obj:hSht:name:utf8:Close/prop:ID  ", 0, "12"},
        {cameras + "/obj:hSht:name:utf8:Rundown/prop:ID  ", -1728, "(none)"}, // not on this layer
        {cameras + "/obj:hSht:indx:long:3/prop:pnam", -1728, "(none)"},
        {doc(0) + "/obj:hSht:name:utf8:Rundown/prop:plyL", 0, "true"},
        {doc(0) + "/obj:hSht:indx:long:3/prop:pnam", 0, "Rundown"},
        {doc(0) + "/obj:hSht:indx:long:4/prop:pnam", -1728,
         "(none)"}, // the media and the transition are no shots
        {doc(0) + "/obj:hSht:indx:hex:abso:206c6c61", 0,
         "[" + shotSpec(0, 11) + ", " + shotSpec(0, 12) + ", " + shotSpec(0, 13) + "]"},
        {doc(0) + "/obj:hSht:name:utf8:Cut", -1728, "(none)"},
        {doc(0) + "/obj:hSht:name:utf8:Spare", -1728, "(none)"},
        {doc(0) + "/obj:hSht:ID  :long:12/prop:live", 0, "true"},
        {doc(0) + "/obj:hSht:ID  :long:11/prop:live", 0, "false"},
        {doc(0) + "/obj:hSht:ID  :long:11/prop:prev", 0, "true"}, // first shot of its layer
        {doc(0) + "/obj:hSht:ID  :long:13/prop:live", 0, "true"}, // a playlist asks its members
        {doc(0) + "/obj:hSht:ID  :long:13/prop:prev", 0, "false"},
        {doc(0) + "/obj:hSht:ID  :long:99/prop:pnam", -1728, "(none)"},
        {doc(0) + "/obj:hSht:ID  :long:99", -1728, "(none)"},
        {doc(0) + "/obj:hSht:ID  :long:11/prop:zzzz", -1728, "(none)"},
    };
    for (const Case& c : cases) {
        Reply r = get(c.path);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.result, c.result) << c.path;
    }
    // The live shot, and the active one (the first while none was chosen).
    EXPECT_EQ(get(cameras + "/prop:lSht").result, shotSpec(0, 12));
    EXPECT_EQ(get(cameras + "/prop:pSht").result, shotSpec(0, 11));
    EXPECT_EQ(get(cameras + "/prop:vSht").result, shotSpec(0, 11));
    EXPECT_EQ(get(doc(0) + "/obj:hSht:name:utf8:Close").result, shotSpec(0, 12));
    EXPECT_EQ(get(doc(0) + "/obj:hLay:name:utf8:Lower/prop:lSht").status, -1728);
    EXPECT_EQ(count(cameras.c_str(), "hSht").result, "2");
    EXPECT_EQ(send("core", "doex", (cameras + "/obj:hSht:ID  :long:11").c_str()).result, "true");
}

TEST_F(gxScriptingTest, SettingPropertiesReachesTheShowAndTheWindow) {
    const std::string cameras = doc(0) + "/obj:hLay:name:utf8:Cameras";
    commands();
    struct Case {
        std::string path;
        const char* type;
        std::string value;
        int status;
        std::vector<std::string> windowCommands;
        std::vector<std::string> showLog;
    } cases[] = {
        {doc(0) + "/prop:hHMu", "bool", "true", 0, {"cmd_gxm_master_out_mute_1"}, {}},
        {doc(0) + "/prop:hTPp", "long", "1", 0, {"cmd_switch_1"}, {}},
        {doc(0) + "/prop:hTPp", "long", "3", 0, {}, {}},
        {doc(0) + "/prop:hTSn", "utf8", "fastest", 0, {"cmd_main_go_fastest"}, {}},
        {doc(0) + "/prop:hTSn", "utf8", "medium", 0, {}, {}},
        {doc(0) + "/prop:hALv", "bool", "true", 0, {}, {"autolive:1"}},
        {doc(0) + "/prop:ID  ", "long", "5", -1728, {}, {}},
        {doc(0) + "/prop:hHBs", "bool", "false", -1728, {}, {}},
        {cameras + "/prop:pVis", "bool", "false", 0, {}, {}},
        {cameras + "/prop:pnam", "utf8", "Renamed", 0, {}, {}},
        {cameras + "/prop:vSht", "path", doc(0) + "/obj:hSht:ID  :long:12", -1728, {}, {}},
        // With auto-live on, the new active shot goes live after the preview.
        {cameras + "/prop:pSht",
         "path",
         doc(0) + "/obj:hSht:ID  :long:12",
         0,
         {},
         {"active:12", "preview", "go:auto_live"}},
        // A shot of another document is not taken.
        {cameras + "/prop:pSht", "path", doc(1) + "/obj:hSht:ID  :long:21", 0, {}, {}},
        {doc(0) + "/obj:hSht:ID  :long:14/prop:pnam", "utf8", "Backup", 0, {}, {}},
        {doc(0) + "/obj:hSht:ID  :long:14/prop:live", "bool", "true", -1728, {}, {}},
    };
    for (const Case& c : cases) {
        show.log.clear();
        Reply r = c.type == std::string("path")
                      ? send("core", "setd", c.path.c_str(), {{"data", "path", c.value}})
                      : set(c.path, c.type, c.value);
        EXPECT_EQ(r.status, c.status) << c.path << " " << c.value;
        EXPECT_EQ(commands(), c.windowCommands) << c.path << " " << c.value;
        EXPECT_EQ(show.log, c.showLog) << c.path << " " << c.value;
    }
    EXPECT_FALSE(show.IsLayerVisible(show.layers[0].code));
    EXPECT_EQ(show.assets[14], "Backup");
    EXPECT_EQ(get(cameras + "/prop:pnam").result, "Cameras");
    EXPECT_EQ(set(doc(1) + "/prop:pnam", "utf8", "Night Show").status, 0);
    EXPECT_EQ(get("obj:docu:name:utf8:Night Show/prop:ID  ").result, id(1));
}

TEST_F(gxScriptingTest, CommandsActOnlyWhenTheyApply) {
    const std::string cameras = doc(0) + "/obj:hLay:name:utf8:Cameras";
    commands();
    show.broadcasting = true;
    struct Case {
        const char* id;
        std::string object; // empty: none
        std::vector<std::vector<std::string>> params;
        int status;
        std::vector<std::string> windowCommands;
        std::vector<std::string> showLog;
    } cases[] = {
        {"BrN+", doc(0), {}, 0, {}, {}}, // broadcasting already
        {"BrN-", doc(0), {}, 0, {"cmd_broadcast_toggle"}, {}},
        {"BrD+", doc(0), {}, 0, {"cmd_save_to_disk_toggle"}, {}},
        {"BrD-", doc(0), {}, 0, {}, {}},
        {"BrN+", "", {}, -1715, {}, {}},
        {"BrN+", cameras, {}, -1715, {}, {}},
        {"BrN+", "obj:docu:ID  :long:99999", {}, -1728, {}, {}},
        // Nothing to start: a failure, and no window command to open Output Settings.
        {"BrN+", doc(1), {}, -10000, {}, {}},
        {"BrD+", doc(1), {}, -10000, {}, {}},
        {"BrN-", doc(1), {}, 0, {}, {}},
        {"ERef", doc(0), {{"HREF", "utf8", "https://example.org/x"}}, 0, {}, {"href:https://example.org/x"}},
        {"ERef", doc(0), {}, 0, {}, {}},
        {"SSnp", doc(0), {{"Toto", "utf8", "/tmp/frame.png"}}, 0, {}, {"snap:/tmp/frame.png"}},
        {"SSnp", doc(0), {}, 0, {}, {}},
        {"SSnp", doc(0), {{"Toto", "utf8", "/missing/frame.png"}}, -10000, {}, {"snap:/missing/frame.png"}},
        {"Med-", doc(0), {{"Path", "utf8", "/media/spare.mov"}}, 0, {}, {"remove_asset:14"}},
        {"Med-", doc(0), {{"Path", "utf8", "/media/unknown.mov"}}, 0, {}, {}},
        {"Med-", doc(0), {}, -1715, {}, {}},
        {"Gogo", doc(0), {}, 0, {"cmd_switch_go"}, {}},
        {"Gogo", cameras, {}, 0, {"cmd_switch_go"}, {}},
        {"ShM+",
         cameras,
         {{"Path", "utf8", "/media/new.mov"}},
         0,
         {},
         {"go:async_add", "add:/media/new.mov"}},
        {"ShM+", cameras, {}, -1715, {}, {}},
        {"ShM+", doc(0), {{"Path", "utf8", "/media/new.mov"}}, -1715, {}, {}},
        {"Sht-", cameras, {{"Shot", "path", doc(0) + "/obj:hSht:ID  :long:11"}}, 0, {}, {"remove_shot:11"}},
        {"Sht-", doc(0), {{"Shot", "path", doc(1) + "/obj:hSht:ID  :long:21"}}, 0, {}, {}},
        {"Sht-", doc(0), {}, -1715, {}, {}},
        {"PNxt", doc(0) + "/obj:hSht:ID  :long:13", {}, 0, {}, {"next:13"}},
        {"PPrv", doc(0) + "/obj:hSht:ID  :long:13", {}, 0, {}, {"previous:13"}},
        {"PNxt", doc(0) + "/obj:hSht:ID  :long:11", {}, 0, {}, {}}, // not a playlist
        {"PNxt", doc(0), {}, -1715, {}, {}},
    };
    for (const Case& c : cases) {
        show.log.clear();
        Reply r = send("Hlvd", c.id, c.object.empty() ? nullptr : c.object.c_str(), c.params);
        EXPECT_EQ(r.status, c.status) << c.id << " " << c.object;
        EXPECT_EQ(commands(), c.windowCommands) << c.id << " " << c.object;
        EXPECT_EQ(show.log, c.showLog) << c.id << " " << c.object;
    }
    EXPECT_TRUE(other.log.empty());
    // The tutorial opens as the menu command opens it: through the application.
    ASSERT_EQ(app->BasketCount(), 2);
    EXPECT_EQ(send("Hlvd", "Tuto", nullptr).status, 0);
    EXPECT_EQ(app->BasketCount(), 3);
}

TEST_F(gxScriptingTest, SaveSendsTheCommandAndCloseDiscardsWithoutAsking) {
    commands();
    EXPECT_EQ(send("core", "save", doc(0).c_str()).status, 0);
    EXPECT_EQ(commands(), (std::vector<std::string>{"cmd_save"}));
    // Layers and shots save and close as nothing; the application refuses.
    const std::string cameras = doc(0) + "/obj:hLay:name:utf8:Cameras";
    EXPECT_EQ(send("core", "save", cameras.c_str()).status, 0);
    EXPECT_EQ(send("core", "clos", (cameras + "/obj:hSht:ID  :long:11").c_str()).status, 0);
    EXPECT_TRUE(commands().empty());

    const int window = baskets[1]->WindowID();
    EXPECT_EQ(send("core", "clos", doc(1).c_str()).status, 0);
    windows->Drain();
    EXPECT_FALSE(windows->IsWindowOpen(window));
    EXPECT_EQ(app->BasketCount(), 1);
    // A token of the closed document no longer resolves.
    EXPECT_EQ(get("obj:docu:name:utf8:Evening Show/prop:pnam").status, -1728);
    EXPECT_EQ(count("-", "docu").result, "1");
}

} // namespace
