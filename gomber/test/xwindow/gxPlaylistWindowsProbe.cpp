// The application with one of the playlist and replay windows open over an
// empty document at launch, for the display tests: HALVANE_PROBE_WINDOW
// names it ("canvas", "replay", "duration", "editor").
#include "HalvaneApp.h"
#include "gxProbeMain.h"

#include "bOrimUtils.h"
#include "eWindow.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "gxCustomCanvasSizeDialog.h"
#include "gxDocument.h"
#include "gxInstantReplayDialog.h"
#include "gxPlaylistDurationDialogGlass.h"
#include "gxPlaylistEditorGlass.h"
#include "gxPlaylistShot.h"
#include "gxShotUtils.h"
#include "zRecord.h"
#include "zTrace.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

class PlaylistProbeApp : public HalvaneApp {
public:
    int OpenEmptyDocument(bool atLaunch) override {
        const int result = HalvaneApp::OpenEmptyDocument(atLaunch);
        gxBasket* basket = nullptr;
        if (result != 0 || BasketByIndex(0, &basket) != 0 || !basket) {
            zTrace::Default()->TraceNote("probe window failed: no document\n");
            return result;
        }
        const char* which = std::getenv("HALVANE_PROBE_WINDOW");
        const bool opened = open(which ? which : "", *basket);
        zTrace::Default()->TraceNote("probe window %s\n", opened ? "open" : "failed");
        return result;
    }

private:
    bool open_from(const char* file, const char* window, const char* gui, eGlass* glass) {
        std::unique_ptr<zRecord> description(bOrimUtils::LoadXMLFileFromResources(Purse(), file));
        if (!description) return false;
        eWindow* made = NewWindow(window, gui, nullptr, 0, false, description.get());
        if (!made) return false;
        made->EmbedGlass(glass);
        made->Show(true);
        return true;
    }
    bool open(const char* which, gxBasket& basket) {
        gxDocument& document = *basket.document;
        if (std::strcmp(which, "canvas") == 0)
            return open_from("canvas_size_dialog.xml", "dialog_alert", "canvas_size",
                             new gxCustomCanvasSizeDialog(basket, 0));
        if (std::strcmp(which, "replay") == 0) {
            zRecord settings;
            basket.Actions()->GetReplaySettings(settings, true);
            return open_from("instant_replay_dialog.xml", "dialog_alert", "instant_replay",
                             new gxInstantReplayDialog(basket, 0, settings));
        }
        int playlist = 0, event = 0;
        if (gxShotUtils::CreatePlaylistShot(document, &playlist, &event, 2) != 0) return false;
        // Members: shots of the media files HALVANE_PROBE_MEDIA lists (colon-separated).
        int shot = 0;
        gxPlaylistShot members(document, basket.Actions(), playlist);
        std::string media = std::getenv("HALVANE_PROBE_MEDIA") ? std::getenv("HALVANE_PROBE_MEDIA") : "";
        for (size_t at = 0; at < media.size();) {
            const size_t end = media.find(':', at) == std::string::npos ? media.size() : media.find(':', at);
            int made = 0;
            if (document.AddShotWithMedia(kgxMasterLayerNormal, media.substr(at, end - at).c_str(), &made) ==
                    0 &&
                members.AddShotAssetToPlaylist(made) == 0 && shot == 0)
                shot = made;
            at = end + 1;
        }
        if (std::strcmp(which, "duration") == 0)
            return open_from("playlist_duration_gui.xml", "dialog_alert", "gui_request",
                             new gxPlaylistDurationDialogGlass(basket, 0, shot ? shot : playlist));
        if (std::strcmp(which, "editor") == 0)
            return open_from("playlist_editor_gui.xml", "playlist_editor_window", "playlist_editor_gui",
                             new gxPlaylistEditorGlass(basket, playlist, kgxMasterLayerNormal, nullptr));
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    return RunProbeApp(argc, argv, "halvane_playlist_probe.txt",
                       []() -> HalvaneApp* { return new PlaylistProbeApp; });
}
