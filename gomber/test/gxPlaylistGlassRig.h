// Windows of the playlist and replay code built offscreen from the
// application's own descriptions (the built bundle's Resources), over a
// document in a basket, with a window manager that runs no event loop.
#pragma once

#include "gxPlaylistTestRig.h"

#include "eFlow.h"
#include "ePopup_XI.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eSash.h"
#include "eView.h"
#include "zBoot.h"
#include "zXML.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace playlist_test {

namespace fs = std::filesystem;

class PlaylistGlassBootEnv : public testing::Environment {
public:
    void SetUp() override { zBoot::Startup(); }
    void TearDown() override { zBoot::Shutdown(); }
};
inline testing::Environment* const gPlaylistGlassBootEnv =
    testing::AddGlobalTestEnvironment(new PlaylistGlassBootEnv);

using PopupView = orimapp_test::ItemsPopup;

// The built bundle's resources; the tests pass the build folder.
inline fs::path& AppResources() {
    static fs::path resources;
    return resources;
}

// The element named so below "gui" in a description file, as XML text.
inline std::string GuiOf(const char* file, const char* name) {
    std::ifstream in(AppResources() / file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string xml = s.str();
    const size_t at = xml.find(std::string("name=\"") + name + "\"");
    const size_t open = at == std::string::npos ? at : xml.rfind('<', at);
    const size_t end = xml.rfind("</gui>");
    if (open == std::string::npos || end == std::string::npos) return std::string();
    return xml.substr(open, end - open);
}

struct GlassRig {
    explicit GlassRig(const char* buildFolder) {
        AppResources() = fs::path(buildFolder) / "Halvane.app" / "Contents" / "Resources";
        eResources::Default()->SetBasePaths(AppResources().c_str(), AppResources().c_str());
        rig = std::make_unique<Rig>();
        wm = std::make_unique<orimapp_test::TestWindowManager>(&rig->app, rig->app.Purse());
        app().windows = wm.get();
        store.RegisterView("eView", eView::Factory);
        store.RegisterView("eFlow", eFlow::Factory);
        store.RegisterView("ePopup", PopupView::Factory);
        for (const char* kind : {"eCheckBox", "eTextField", "eButton", "eStaticText", "eRadioButton",
                                 "ewGridFlow", "ewGridList", "eSlider", "cell"})
            store.RegisterView(kind, eView::Factory);
        app().store = &store;
    }
    ~GlassRig() {
        while (eWindow* w = wm->WindowByIdx(0)) {
            wm->prepare_close(w);
            delete w;
        }
        wm->Drain();
        wm.reset();
        rig.reset();
    }
    GlassRig(const GlassRig&) = delete;
    GlassRig& operator=(const GlassRig&) = delete;

    GlassApp& app() { return static_cast<GlassApp&>(rig->app); }
    // A window with the views of the description's gui element and the glass.
    bool Open(const char* file, const char* gui, eGlass* glass) {
        const std::string xml = GuiOf(file, gui);
        if (xml.empty()) return false;
        zRecord description;
        zXML::ParseBuffer(1, &description,
                          "<window name='w'><rect left='0' top='0' width='640' height='480'/></window>");
        window = static_cast<orimapp_test::TestWindow*>(wm->NewWindow(description, zRecord(), 0));
        eView* top = nullptr;
        if (store.NewGUIFromXML(rig->app.Purse(), xml.c_str(), &top) != 0 || !top) return false;
        sash = new eSash(rig->app.Purse(), wm->SashData(), wm->SashData()->AddSash());
        sash->CreateHierarchy(top);
        wm->MainEventLoop_ObserverHandler()->AddObserver(sash);
        window->InstallSash(sash);
        window->EmbedGlass(glass);
        wm->Drain();
        return true;
    }
    eView* View(const char* name) { return sash->ViewFindByName(name); }
    void SetText(const char* view, const char* text) {
        sash->LockWrite();
        View(view)->SetCString(z4CC("text"), text);
        sash->UnlockWrite();
    }
    std::string Text(const char* view) {
        sash->LockRead();
        char buffer[64];
        const std::string text = View(view)->AsCString(z4CC("text"), "", &buffer);
        sash->UnlockRead();
        return text;
    }
    // The user picks the popup's item with the command (false: no such item).
    bool Pick(const char* popup, const char* command) {
        auto* view = dynamic_cast<PopupView*>(View(popup));
        if (!view) return false;
        for (int i = 0; i < view->items.ChildCount(); ++i)
            if (std::strcmp(view->items.Child(i)->AsCString(z4CC("cmd."), ""), command) == 0) {
                sash->LockWrite();
                view->SetInt32(z4CC("sele"), i);
                sash->UnlockWrite();
                wm->Drain();
                return true;
            }
        return false;
    }
    std::string Chosen(const char* popup) {
        auto* view = dynamic_cast<PopupView*>(View(popup));
        const zRecord* item = view ? view->CurrentItem() : nullptr;
        return item ? item->AsCString(z4CC("cmd."), "") : "";
    }
    // The user changes a value of a view ('valu', 'text').
    void Change(const char* name, unsigned variable, const char* text) {
        sash->LockWrite();
        View(name)->SetCString(variable, text);
        sash->UnlockWrite();
        wm->Drain();
    }
    void Check(const char* name, bool on) {
        sash->LockWrite();
        View(name)->SetBool(z4CC("valu"), on);
        sash->UnlockWrite();
        wm->Drain();
    }
    // Whether the window is still open after its queued messages ran.
    bool WindowOpen() {
        wm->Drain();
        for (int i = 0; eWindow* w = wm->WindowByIdx(i); ++i)
            if (w == window) return true;
        return false;
    }

    std::unique_ptr<Rig> rig;
    std::unique_ptr<orimapp_test::TestWindowManager> wm;
    ePhoenix store;
    orimapp_test::TestWindow* window = nullptr;
    eSash* sash = nullptr;
};

} // namespace playlist_test
