#pragma once
#include <chrono>
#include <thread>

// The output settings window over a real document, the real preset store and
// the real destination manager, in a window without a display: popups and
// the output pane are framework views that answer their interfaces.
#include <gtest/gtest.h>

#include "../../orim/test/orimapp_test_support.h"
#include "eFlow.h"
#include "eGridFlow_pi.h"
#include "eGridList_pi.h"
#include "ePhoenix.h"
#include "ePopup_XI.h"
#include "eResources.h"
#include "eView.h"
#include "gxBasket.h"
#include "gxDestinationManager.h"
#include "gxDocument.h"
#include "gxEncoderPresets.h"
#include "gxMediaSystem.h"
#include "OutputsTestApp.h"
#include "eAppInfo.h"
#include "ePrefs.h"
#include "ePurse.h"
#include "roBufferGroup.h"
#include "roRendererFactory.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zXML.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace outsettings_test {

namespace fs = std::filesystem;

inline const fs::path kAppResources = fs::path(HALVANE_BINARY_DIR) / "Halvane.app" / "Contents" / "Resources";
constexpr unsigned kSelected = z4CC("sele");

using TestPopup = orimapp_test::ItemsPopup;

class TestFlow : public eGridFlow_pi {
public:
    using eGridFlow_pi::eGridFlow_pi;
    static eView* Factory(ePurse* purse, const char*, const zRecord& element) {
        return new TestFlow(purse, element);
    }
    int QueryInterface(const char* name, void** out) override {
        if (name && std::strcmp(name, "ewGridFlow_XI") == 0) {
            *out = static_cast<eGridFlow_pi*>(this);
            return 0;
        }
        return eGridFlow_pi::QueryInterface(name, out);
    }
    void DrawInsertMark(eOSData&, const zRect&, int) override {}
    void DataSource_DimensionChanged() override { ++reloads; }
    int reloads = 0;
};

class TestList : public eGridList_pi {
public:
    using eGridList_pi::eGridList_pi;
    static eView* Factory(ePurse* purse, const char*, const zRecord& element) {
        return new TestList(purse, element);
    }
    int QueryInterface(const char* name, void** out) override {
        if (name && std::strcmp(name, "ewGridList_XI") == 0) {
            *out = static_cast<eGridList_pi*>(this);
            return 0;
        }
        return eGridList_pi::QueryInterface(name, out);
    }
    void ColumnsChanged(zRecord&) override {}
    void SetRowHeight(int) override {}
};

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The element named so of a description file, as text.
inline std::string gui_of(const fs::path& file, const char* name) {
    const std::string xml = read_text(file);
    const size_t begin = xml.find(std::string("name=\"") + name + "\"");
    if (begin == std::string::npos) return std::string();
    const size_t open = xml.rfind('<', begin);
    const size_t tagEnd = xml.find_first_of(" \t>", open);
    const std::string tag = xml.substr(open + 1, tagEnd - open - 1);
    // Nested elements of the same tag are counted.
    size_t at = open + 1;
    int depth = 1;
    while (depth > 0) {
        const size_t nextOpen = xml.find("<" + tag, at);
        const size_t nextClose = xml.find("</" + tag + ">", at);
        if (nextClose == std::string::npos) return std::string();
        if (nextOpen != std::string::npos && nextOpen < nextClose) {
            // An element that closes itself ("<eFlow .../>") holds nothing.
            const size_t end = xml.find('>', nextOpen);
            if (end == std::string::npos || xml[end - 1] != '/') ++depth;
            at = nextOpen + 1;
        } else {
            --depth;
            at = nextClose + tag.size() + 3;
        }
    }
    return xml.substr(open, at - open);
}

// A temporary configuration home and resource folder (a copy of the
// application's resources, the destinations' settings panels among them), the preset store, the
// destination manager, one document in a basket and a window manager.
class GuiFixture : public testing::Test {
protected:
    void SetUp() override {
        static const bool booted = (zBoot::Startup(), true);
        (void)booted;
        char tmpl[] = "/tmp/outsettings_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_TRUE(fs::exists(kAppResources / "output_settings_gui.xml"))
            << "the application's resources are not built";
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
        fs::create_directories(dir / "config");
        fs::create_directories(dir / "Resources");
        for (const auto& entry : fs::directory_iterator(kAppResources))
            if (entry.is_regular_file())
                fs::copy_file(entry.path(), dir / "Resources" / entry.path().filename());
        eResources::Default()->SetBasePaths((dir / "Resources").c_str(), (dir / "PlugIns").c_str());

        app = std::make_unique<OutputsTestApp>();
        wm = std::make_unique<orimapp_test::TestWindowManager>(app.get(), app->Purse());
        app->windows = wm.get();
        for (const char* kind : {"eView", "eFlow", "eCheckBox", "eTextField", "eButton", "eStaticText"})
            store.RegisterView(kind, eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("ePopup", TestPopup::Factory);
        // Buttons that pop a menu.
        store.RegisterView("eHalvaneBinButton", TestPopup::Factory);
        store.RegisterView("ewGridFlow", TestFlow::Factory);
        store.RegisterView("ewGridList", TestList::Factory);
        app->store = &store;
        zRecord empty;
        ASSERT_EQ(ePrefs::SavePrefs(0, empty,
                                    app->ApplicationInfo()->AsCString("prefs", "net.orvelle.halvane.xml")),
                  0);

        gxEncoderPresets::Startup(app.get());
        gxEncoderPresets* presets = gxEncoderPresets::Default();
        presets->SetBeamFunctions(app.get());
        presets->SetFileNames("", "encoder_presets.xml");
        zRecord info;
        presets->SetAppInfo(info);
        ASSERT_EQ(presets->LoadEncoderFromResources(eResources::Default(), false), 0);
        gxDestinationManager::Startup(app.get());

        gxDocument::RegisterKeyNames();
        eAppInfo* appInfo = new eAppInfo;
        appInfo->Record().SetCString("documentExtension", "hlvd");
        document = new gxDocument(appInfo);
        appInfo->Release();
        roBufferGroup* group = new roBufferGroup;
        ASSERT_EQ(document->Initialize(group, &factory, nullptr), 0);
        group->Release();
        media = std::make_unique<gxMediaSystem>(nullptr, nullptr, 0);
        basket = new gxBasket(*app->Purse(), *media, document, *app, *app, nullptr);
    }
    void TearDown() override {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        if (basket) basket->Release();
        gxDestinationManager::Shutdown();
        gxEncoderPresets::Shutdown();
        wm.reset();
        media.reset();
        app.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // A window with the views of the description and the glass embedded.
    eSash* Open(const char* file, const char* gui, eGlass* glass) {
        const std::string xml = gui_of(dir / "Resources" / file, gui);
        EXPECT_FALSE(xml.empty()) << gui;
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='760' height='560'/></window>");
        auto* window = static_cast<orimapp_test::TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        eView* top = nullptr;
        EXPECT_EQ(store.NewGUIFromXML(app->Purse(), xml.c_str(), &top), 0);
        eSash* sash = new eSash(app->Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        window->EmbedGlass(glass);
        wm->Drain();
        return sash;
    }

    fs::path dir;
    std::unique_ptr<OutputsTestApp> app;
    std::unique_ptr<orimapp_test::TestWindowManager> wm;
    std::unique_ptr<gxMediaSystem> media;
    roRendererFactory factory;
    ePhoenix store;
    gxDocument* document = nullptr;
    gxBasket* basket = nullptr;
};

// Requests on threads of their own ("silent http session") still running when
// a test ends would outlive the objects and statics they report to: waits
// (up to ten seconds, running the drain between looks) until none runs.
template <class Drain> bool WaitForRequestThreads(Drain drain) {
    auto running = [] {
        int count = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            count += name.rfind("silent http", 0) == 0 ? 1 : 0;
        }
        return count;
    };
    for (int i = 0; i < 1000; ++i) {
        if (running() == 0) return true;
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace outsettings_test
