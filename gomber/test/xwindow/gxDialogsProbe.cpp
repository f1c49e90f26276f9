// The application with no document window at launch: it runs one application
// menu command instead (HALVANE_PROBE_COMMAND, the source settings by default),
// as a menu item's command reaches it, or with "output_settings" opens a new
// document's output settings, with "riverlet_login" the streaming service's
// login dialog on its sign-in panel and with "riverlet_channels" the same
// dialog switched to its channel panel once shown, with "encoder_preset:NAME" the
// encoder presets window showing that preset (and traces which format's panel
// it embeds), and writes the window opened to the trace log, for the tests
// that look at that window on a display server.
#include "HalvaneApp.h"
#include "gxProbeMain.h"
#include "gxBasket.h"
#include "RiverletLoginDialog.h"
#include "RiverletSession.h"

#include "eResources.h"
#include "eSash.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "zRect.h"
#include "zObserverHandler.h"
#include "zTrace.h"
#include "zXML.h"

#include <cstdlib>
#include <cstring>

namespace {

class DialogsProbeApp : public HalvaneApp {
public:
    int OpenEmptyDocument(bool) override {
        const char* command = std::getenv("HALVANE_PROBE_COMMAND");
        if (!command || !*command) command = "cmd_open_source_settings";
        eWindowManager* windows = WindowManager();
        const int before = windows ? windows->LastWindowID() : 0;
        int opened = 0;
        if (std::strcmp(command, "output_settings") == 0) {
            // A document's output settings, the document without a window of its own.
            gxBasket* basket = create_initalized_document();
            if (basket && OpenOutputSettingsWindow(basket, nullptr, nullptr) == 0)
                opened = static_cast<int>(basket->fOutputSettingsWindowID);
        } else if (std::strcmp(command, "riverlet_login") == 0 ||
                   std::strcmp(command, "riverlet_channels") == 0) {
            // The dialog as its caller opens it: its own description, two outputs and a session.
            zString path;
            zRecord description;
            if (eResources::Default()->GetResourcePath(RiverletLoginDialog::kGuiFile, path) == 0 &&
                zXML::ParseFile(zXML::kAttributes, &description, path.Str()) == 0)
                if (eWindow* made =
                        NewWindow("dialog_alert", "gui_request", nullptr, 0, false, &description)) {
                    static zRecord outputs;
                    static RiverletSession* session = new RiverletSession;
                    made->EmbedGlass(new RiverletLoginDialog(*Purse(), nullptr, 0, outputs, *session, false,
                                                             true, false, false));
                    made->Show(true);
                    opened = made->WindowID();
                    // The events answer (here an empty one) switches the shown dialog to its channel panel.
                    if (std::strcmp(command, "riverlet_channels") == 0 && made->Sash()) {
                        auto* answer = new zRecord;
                        answer->SetInt32(zRecord::kWhatID, int(RiverletLoginDialog::kEventsAnswer));
                        zObserverHandler::PostNotification(made->Sash()->ObserverID(), answer, 0);
                    }
                }
        } else if (std::strncmp(command, "encoder_preset:", 15) == 0) {
            if (OpenEncoderPresetWindow(command + 15, false, nullptr) == 0) opened = EncoderPresetWindowID();
            eWindow* made = windows && opened ? windows->WindowByID(opened) : nullptr;
            eSash* sash = made ? made->Sash() : nullptr;
            for (const char* panel : {"quicktime_gui", "encoder_settings_panel"})
                if (sash && sash->ViewFindByName(panel))
                    zTrace::Default()->TraceNote("probe panel: %s\n", panel);
        } else if (windows) {
            // A menu item's command with no window to take it goes to the application.
            windows->Cmd_Execute(0, command);
            // The first window made (a window may open a dialog of its own at once).
            for (int i = 0; eWindow* w = windows->WindowByIdx(i); ++i)
                if (w->WindowID() > before && (opened == 0 || w->WindowID() < opened)) opened = w->WindowID();
        }
        eWindow* made = windows && opened ? windows->WindowByID(opened) : nullptr;
        if (!made) {
            zTrace::Default()->TraceNote("probe window failed: %s\n", command);
            return -1;
        }
        const zRect frame = made->ContentRect();
        zTrace::Default()->TraceNote("probe window open: %s %d %d %d\n", command, made->WindowID(),
                                     frame.right - frame.left + 1, frame.bottom - frame.top + 1);
        return 0;
    }
};

} // namespace

int main(int argc, char** argv) {
    return RunProbeApp(argc, argv, "halvane_dialogs_probe.txt",
                       []() -> HalvaneApp* { return new DialogsProbeApp; });
}
