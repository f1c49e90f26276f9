// A document in a basket with a shot of several layers, and the shot
// editor opened on it offscreen from the application's own description.
#pragma once

#include "../../orim/test/orimapp_test_support.h"
#include "asset_test_support.h"
#include "bAssetManager.h"
#include "bPrefs.h"
#include "bShot.h"
#include "bShotEditShow.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eAppInfo.h"
#include "eFlow.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eView.h"
#include "gxApp.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "gxseShotGlass.h"
#include "gxseWindowGlass4.h"
#include "moMediaIDs.h"
#include "roBufferGroup.h"
#include "roPositionSettings.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zUndo.h"
#include "zXML.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace gxse_test {

namespace fs = std::filesystem;
using orimapp_test::TestWindow;
using orimapp_test::TestWindowManager;

inline const fs::path& AppResources() {
    static const fs::path path = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
    return path;
}

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The "gui" element's child of that name in a description file.
inline std::string GuiOf(const fs::path& file, const char* name) {
    const std::string xml = ReadText(file);
    const size_t gui = xml.find("<gui>");
    const size_t begin = xml.find(std::string("name=\"") + name + "\"", gui);
    const size_t open = begin == std::string::npos ? begin : xml.rfind('<', begin);
    const size_t end = xml.rfind("</gui>");
    if (open == std::string::npos || end == std::string::npos) return std::string();
    return xml.substr(open, end - open);
}

class EditorApp : public gxApp {
public:
    bool LoadPhoenixXML() override { return true; }
    void AddObserverToMainThread(zObserver*) override {}
    void RemoveObserverFromMainThread(zObserver*) override {}
    void SetFrontmostBasket(gxBasket* basket) override { front = basket; }
    gxBasket* FrontmostBasket() override { return front; }
    bPrefs::Advanced& Prefs_GetAdvanced(bPrefs::Advanced& view) override {
        view.SetGroup(&advanced);
        return view;
    }
    ePhoenix* GetPhoenix() override { return store; }
    void ForceRedrawWindow(int windowID) override { redrawn.push_back(windowID); }
    // Kept here, not in the user's preferences file.
    bool GetDialogCheckbox(const char* key) override { return dialogBoxes.AsBool(key, false); }
    void SetDialogCheckbox(const char* key, bool value) override { dialogBoxes.SetBool(key, value); }
    gxBasket* front = nullptr;
    std::vector<int> redrawn;
    zRecord advanced;
    zRecord dialogBoxes;
    ePhoenix* store = nullptr;
};

// The editor with what it would open outside its views recorded.
class TestEditor : public gxseWindowGlass4 {
public:
    using gxseWindowGlass4::gxseWindowGlass4;
    std::vector<std::string> opened;
    std::vector<std::string> alerts;

protected:
    void open_template_chooser() override { opened.push_back("templates"); }
    void open_media_panel() override { opened.push_back("media"); }
    void show_alert(const char* message, const char* informative) override {
        alerts.push_back(std::string(message) + "|" + informative);
    }
    void add_tabs() override { gxseWindowGlass4::add_tabs(); }
};

// The renderer factory: an optional mold asked first, then the recipe mold
// (which answers every address).
struct Molds {
    roRendererFactory factory;
    assets_test::RecipeMold* mold = new assets_test::RecipeMold;
    roXIFactoryMold* first;
    explicit Molds(roXIFactoryMold* firstMold) : first(firstMold) {
        if (first) {
            first->AddRef();
            factory.InstallRenderer(first);
        }
        mold->AddRef();
        factory.InstallRenderer(mold);
    }
    ~Molds() {
        mold->Release();
        if (first) first->Release();
    }
    Molds(const Molds&) = delete;
    Molds& operator=(const Molds&) = delete;
};

struct Rig {
    Molds factory;
    EditorApp app;
    gxMediaSystem media;
    gxDocument* doc = nullptr;
    gxBasket* basket = nullptr;
    std::unique_ptr<TestWindowManager> wm;
    ePhoenix store;
    TestWindow* window = nullptr;
    eSash* sash = nullptr;
    int shotAsset = 0;
    int shotID = 0;

    // An audio group gives the basket its programme sound and the editor a
    // device for the shot's sound.
    // The level meters are plain views unless a test brings its own kind.
    explicit Rig(roXIFactoryMold* firstMold = nullptr, roBufferGroup* audioGroup = nullptr,
                 ePhoenixViewFactory meterKind = eView::Factory)
        : factory(firstMold), media(nullptr, audioGroup, 0) {
        gxDocument::RegisterKeyNames();
        eAppInfo* info = new eAppInfo;
        info->Record().SetCString("documentExtension", "hlvd");
        doc = new gxDocument(info);
        info->Release();
        roBufferGroup* group = new roBufferGroup;
        EXPECT_EQ(doc->Initialize(group, &factory.factory, nullptr), 0);
        group->Release();
        basket = new gxBasket(*app.Purse(), media, doc, app, app, nullptr);
        wm = std::make_unique<TestWindowManager>(&app, app.Purse());
        app.store = &store;
        store.RegisterView("eView", eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("ewAudioMeter", meterKind);
        for (const char* kind : {"eCheckBox", "ePopup", "eTextField", "eButton", "eStaticText", "ewGridList",
                                 "ewGridFlow", "eSlider", "eTabView", "eVideoView", "vistrel"})
            store.RegisterView(kind, eView::Factory);
        // A button whose glass pops a menu up on it.
        store.RegisterView("eHalvaneBinButton", orimapp_test::ItemsPopup::Factory);
        const be_master_layer layer = kBeMasterLayerNormal;
        EXPECT_EQ(bShotUtils::CreateBlankShot(assets(), show(), &shotID, &shotAsset, 0, &layer, false, false),
                  0);
    }
    ~Rig() {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        wm.reset();
        basket->Release();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bAssetManager& assets() { return *doc->AssetManager(); }
    bTheaterShow& show() { return *doc->LiveShow(); }
    bShot Shot(zUndo* undo = nullptr) {
        return bShot(shotID, doc->Theater(), roEventAccessor::kLockPerCall, undo);
    }
    int AddFile(const char* url, const char* name, bool withAudio = false, int width = 0, int height = 0) {
        assets_test::SourceRecipe recipe;
        recipe.renderers.push_back(assets_test::Video());
        recipe.renderers.back().squareWidth = width;
        recipe.renderers.back().squareHeight = height;
        if (withAudio) recipe.renderers.push_back(assets_test::Audio());
        factory.mold->Set(url, recipe);
        int id = 0;
        EXPECT_EQ(assets().AddAsset(assets_test::Describe("file", url, name), &id, nullptr, false), 0) << url;
        return id;
    }
    // A layer at the z-order whose channel A shows the asset (none for 0).
    int AddLayer(int asset, int z, float opacity = 1.0f) {
        bShot shot = Shot();
        bShot::Layer layer;
        EXPECT_EQ(shot.CreateLayer(layer), 0);
        layer.SetZOrder(z, false);
        layer.SetSceneID(assets().GetDefaultSceneID());
        bShot::Channel channel;
        EXPECT_EQ(layer.ChannelA(channel, true), 0);
        if (asset) {
            EXPECT_EQ(show().SetAssetToChannel(asset, channel, 6), 0);
        }
        if (opacity != 1.0f) {
            channel.LockWrite();
            roPositionSettings position;
            channel.AssignToPositionSettings(position);
            position.SetTransparency(opacity);
            channel.UnlockWrite();
        }
        return layer.EventID();
    }
    // A window of another description with the glass embedded; its sash comes back.
    eSash* OpenOther(const char* file, const char* gui, eGlass* glass) {
        const std::string xml = GuiOf(AppResources() / file, gui);
        EXPECT_FALSE(xml.empty()) << file;
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='d'><rect left='0' top='0' width='560' height='420'/></window>");
        TestWindow* made = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app.Purse(), xml.c_str(), &top), 0);
        eSash* other = new eSash(app.Purse(), wm->SashData(), wm->SashData()->AddSash());
        other->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(other);
        made->InstallSash(other);
        made->EmbedGlass(glass);
        wm->Drain();
        return other;
    }
    // The window with the editor's description, the glass embedded.
    TestEditor* Open(int asset, bool inspector = false) {
        const std::string xml = GuiOf(AppResources() / "gxseWindow4.xml", "gxseWindow");
        EXPECT_FALSE(xml.empty());
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='720' height='640'/></window>");
        window = static_cast<TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app.Purse(), xml.c_str(), &top), 0);
        sash = new eSash(app.Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        auto* editor = new TestEditor(*basket, asset, inspector, kBeMasterLayerNormal);
        window->EmbedGlass(editor);
        wm->Drain();
        return editor;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    bool Ghosted(const char* name) {
        eView* v = View(name);
        EXPECT_NE(v, nullptr) << name;
        return v && v->IsGhosted(false);
    }
    // The names of the layer rows, top first.
    std::vector<std::string> Rows(gxseWindowGlass4& editor) {
        std::vector<std::string> names;
        const zRecord& rows = editor.LayerSource().Rows();
        for (int i = 0; i < rows.ChildCount(); ++i)
            names.push_back(rows.Child(i)->AsCString(gxseLayerDataSource::kName, "?"));
        return names;
    }
    // The asset names of the shot's layers, bottom first, as the theater holds them.
    std::vector<std::string> Layers() {
        std::vector<std::string> names;
        bShot shot = Shot();
        shot.SortLayersByZOrder();
        for (int i = 0; i < shot.LayerCount(); ++i) {
            bShot::Layer layer;
            bShot::Channel channel;
            shot.LayerByIndex(layer, i);
            std::string name;
            if (layer.ChannelA(channel, false) == 0 && channel.AssetID() != 0) {
                zRecord record;
                assets().GetAssetInformation(channel.AssetID(), record);
                name = record.AsCString(kRoName, "");
            }
            names.push_back(name);
        }
        return names;
    }
};

class BootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};

} // namespace gxse_test
