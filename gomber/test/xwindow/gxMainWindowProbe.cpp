// The application with a document's main window open at launch, its window
// glass embedded over shot bins made as the program makes them, for the test
// that looks at the whole window on a display server. The trace log says
// when the window is open, which panels it holds and whether its video views
// got their output devices.
#include "HalvaneApp.h"

#include "bAssetManager.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eCocoa.h"
#include "eDialog.h"
#include "eResources.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "foundation/fdRunLoop.h"
#include "gx3DViewGlass.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxmShotGlass.h"
#include "gxmWindowGlass.h"
#include "zBoot.h"
#include "zCmdLine.h"
#include "zRecord.h"
#include "zRect.h"
#include "zString.h"
#include "zTrace.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t gQuit = 0;

void ask_quit(int) {
    gQuit = 1;
}

// The window glass with its alerts noted in the trace rather than waiting on screen.
class ProbeWindowGlass : public gxmWindowGlass {
public:
    using gxmWindowGlass::gxmWindowGlass;

protected:
    int show_alert(eDialogOptions& options) override {
        zTrace::Default()->TraceNote("main window alert %s\n", options.message.Str());
        // Quitting with a changed document: its changes are not kept.
        if (std::strcmp(options.message.Str(), "app_ask_close_dirty") == 0)
            WindowModalAlert_Response(static_cast<int>(options.what), 3, false);
        return 0;
    }
};

class MainWindowProbeApp : public HalvaneApp {
public:
    int OpenEmptyDocument(bool) override {
        gxBasket* basket = create_initalized_document();
        if (!basket) {
            zTrace::Default()->TraceNote("main window failed: no document\n");
            return -1;
        }
        configureDevicesForDocument(basket);
        gxDocument& document = *basket->document;
        // Named blank shots, so that the bins show something.
        const struct {
            gx_master_layer layer;
            const char* name;
        } named[] = {{kgxMasterLayerNormal, "Wide"},
                     {kgxMasterLayerNormal, "Close"},
                     {kgxMasterLayerNormal, "Guest"},
                     {kgxMasterLayerTitle, "Lower third"}};
        for (const auto& s : named) {
            const be_master_layer layer =
                static_cast<be_master_layer>(gxDocument::DocLayerToTheaterLayer(s.layer));
            int shotID = 0, asset = 0;
            bShotUtils::CreateBlankShot(*document.AssetManager(), *document.LiveShow(), &shotID, &asset,
                                        document.GetDefaultSceneID(), &layer, false, false);
            if (asset) document.AssetManager()->SetAssetPrettyName(asset, s.name);
        }
        // A movie the test made, as a shot of the layer its tracks suggest.
        const char* media = std::getenv("GXM_PROBE_MEDIA");
        if (media && *media) {
            int shotAsset = 0;
            const int made = bShotUtils::LoadIntoShot(media, *document.LiveShow(), &shotAsset,
                                                      document.GetDefaultSceneID(), basket->Purse(), nullptr,
                                                      true, nullptr, false, nullptr);
            zTrace::Default()->TraceNote("main window media shot %d (%d)\n", shotAsset, made);
            fMediaShot = shotAsset;
        }
        eWindow* window = NewWindow("main_win", "main_gui", nullptr, 0, false, nullptr);
        if (!window) {
            zTrace::Default()->TraceNote("main window failed: no window\n");
            return -1;
        }
        basket->SetWindowID(window->WindowID());
        auto* bins = new gxmShotGlass(*basket, "probe", true);
        auto* glass = new ProbeWindowGlass(*basket, bins, nullptr);
        window->EmbedGlass(glass);
        window->Show(true);
        bins->RestoreBinState();
        // The movie's shot waits in the preview for the test's Go.
        if (fMediaShot != 0 && basket->Actions())
            basket->Actions()->SendShotToLayer(fMediaShot, kgxMasterLayerNormal);
        std::string missing;
        for (const char* name : glass->MissingPanels())
            missing += std::string(missing.empty() ? "" : ",") + name;
        int configured = 0;
        for (int n = 0; n < gxmShotGlass::kBinCount; ++n)
            configured += bins->GetValidMasterLayer(n) ? 1 : 0;
        const bool live = glass->LiveView() && glass->LiveView()->OutputDevice();
        const bool preview = glass->PreviewView() && glass->PreviewView()->OutputDevice();
        // Where the preview's button and label are, in the window.
        glass->LockRead();
        const eView* button = glass->ViewFindByName("wb_preview");
        const eView* label = glass->ViewFindByName("gxm_preview_label");
        const zRect b = button ? button->Frame() : zRect();
        const zRect l = label ? label->Frame() : zRect();
        glass->UnlockRead();
        zTrace::Default()->TraceNote("main window preview button=%d,%d label=%d,%d,%d,%d\n",
                                     (b.left + b.right) / 2, (b.top + b.bottom) / 2, l.left, l.top, l.right,
                                     l.bottom);
        zTrace::Default()->TraceNote(
            "main window open missing=[%s] bins=%d live_output=%d preview_output=%d\n", missing.c_str(),
            configured, live ? 1 : 0, preview ? 1 : 0);
        return 0;
    }

private:
    int fMediaShot = 0;
};

} // namespace

int main(int argc, char** argv) {
    eCocoa::Initialize();
    const char* traceName = std::getenv("HALVANE_TRACE_LOG_NAME");
    zTrace::Initialize(traceName && *traceName ? traceName : "halvane_mainwin_probe.txt");
    zBoot::Startup();
    auto* app = new MainWindowProbeApp;
    zRecord commandLine;
    zCmdLine::Parse(commandLine, argc, argv, true);
    app->Initialize(&commandLine);
    app->Version_SetCurrentVersionString("6.0.4", "604");
    eResources::Default()->SetBasePaths(HALVANE_APP_DIR "/Resources", HALVANE_APP_DIR "/PlugIns");

    struct sigaction quit {};
    quit.sa_handler = ask_quit;
    sigemptyset(&quit.sa_mask);
    sigaction(SIGTERM, &quit, nullptr);
    fdTimer watch([app] {
        if (gQuit) {
            gQuit = 0;
            app->Quit_Request();
        }
    });
    watch.Schedule(fdRunLoop::Main(), 0.1, 0.1);
    app->Run(true, &commandLine);
    delete app;
    zBoot::Shutdown();
    return 0;
}
