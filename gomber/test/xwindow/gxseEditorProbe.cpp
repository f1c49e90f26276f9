// The application with the shot editor open at launch on a shot of the new
// document, for the test that looks at the editor on a display server. The
// shot gets three layers; the first shows the picture file named by
// GXSE_PROBE_MEDIA. The tab named by GXSE_PROBE_TAB is shown. With
// GXSE_PROBE_WATCH set, the position of the first layer's picture, read from
// the shot, goes to the trace log each time it changes.
#include "HalvaneApp.h"
#include "gxProbeMain.h"

#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "ePhoenix.h"
#include "gx3DViewGlass.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxseWindowGlass4.h"
#include "foundation/fdRunLoop.h"
#include "roPositionSettings.h"
#include "roTheater.h"
#include "zFloatPoint.h"
#include "zTable.h"
#include "zTrace.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

class EditorProbeApp : public HalvaneApp {
public:
    int OpenEmptyDocument(bool atLaunch) override {
        const int result = HalvaneApp::OpenEmptyDocument(atLaunch);
        gxBasket* basket = nullptr;
        if (result != 0 || BasketByIndex(0, &basket) != 0 || !basket || !basket->document) {
            zTrace::Default()->TraceNote("shot editor failed: no document\n");
            return result;
        }
        gxDocument& doc = *basket->document;
        bAssetManager& assets = *doc.AssetManager();
        int shotID = 0, shotAsset = 0;
        const be_master_layer layer = kBeMasterLayerNormal;
        if (bShotUtils::CreateBlankShot(assets, *doc.LiveShow(), &shotID, &shotAsset, 0, &layer, false,
                                        false) != 0) {
            zTrace::Default()->TraceNote("shot editor failed: no shot\n");
            return -1;
        }
        int picture = 0;
        const char* media = std::getenv("GXSE_PROBE_MEDIA");
        if (media && *media)
            bAssetUtils::AddFileAsset(&assets, media, Purse(), &picture, nullptr, false, nullptr);
        bShot shot;
        doc.LiveShow()->GetShotForID(shotID, shot);
        for (int i = 0; i < 3; ++i) {
            bShot::Layer made;
            shot.CreateLayer(made);
            made.SetZOrder(5 + 10 * i, false);
            bShot::Channel channel;
            made.ChannelA(channel, true);
            if (i == 0 && picture) doc.LiveShow()->SetAssetToChannel(picture, channel, 6);
        }
        // The video view kind of the preview (the program registers it with
        // its main window's views).
        if (ePhoenix* store = GetPhoenix()) gx3DViewGlass::RegisterVideoView(*store);
        // GXSE_PROBE_OPENER: through the application's opener, over the document's window.
        const char* opener = std::getenv("GXSE_PROBE_OPENER");
        eWindow* window = nullptr;
        gxseWindowGlass4* editor = nullptr;
        if (opener && *opener) {
            if (OpenShotEditor(basket, shotAsset, false, kBeMasterLayerNormal, nullptr) == 0) {
                editor = dynamic_cast<gxseWindowGlass4*>(GetShotEditorGlass());
                window =
                    editor && WindowManager() ? WindowManager()->WindowByID(editor->WindowID()) : nullptr;
            }
        } else {
            window = NewWindow("gxseWindow", "gxseWindow", nullptr, 0, false, nullptr);
            if (window) {
                editor = new gxseWindowGlass4(*basket, shotAsset, false, kBeMasterLayerNormal);
                window->EmbedGlass(editor);
            }
        }
        if (!window || !editor) {
            zTrace::Default()->TraceNote("shot editor failed: no window\n");
            return -1;
        }
        const char* tab = std::getenv("GXSE_PROBE_TAB");
        editor->HandleCommand((std::string("cmd_gxse_tab_") + (tab && *tab ? tab : "0")).c_str());
        window->Show(true);
        zTrace::Default()->TraceNote("shot editor open: %d layers, tab %d, picture %d\n",
                                     static_cast<int>(editor->LayerSource().Rows().ChildCount()),
                                     editor->CurrentTab(), picture);
        const char* watch = std::getenv("GXSE_PROBE_WATCH");
        if (watch && *watch) watch_position(*doc.LiveShow(), shotID);
        return 0;
    }

private:
    void watch_position(bTheaterShow& show, int shotID) {
        fWatch = std::make_unique<fdTimer>([&show, shotID, last = std::string()]() mutable {
            bShot shot;
            bShot::Layer layer;
            bShot::Channel channel;
            roPositionSettings settings;
            zTableAutoLockRead lock(show.Theater().Table());
            if (show.GetShotForID(shotID, shot) != 0 || shot.LayerByIndex(layer, 0) != 0 ||
                layer.ChannelA(channel, false) != 0 || channel.AssignToPositionSettings(settings) != 0)
                return;
            const zFloatPoint p = settings.GetPosition();
            char text[64];
            std::snprintf(text, sizeof text, "%.3f %.3f", static_cast<double>(p.x), static_cast<double>(p.y));
            if (last == text) return;
            last = text;
            zTrace::Default()->TraceNote("layer position: %s\n", text);
        });
        fWatch->Schedule(fdRunLoop::Main(), 0.1, 0.1);
    }

    std::unique_ptr<fdTimer> fWatch;
};

} // namespace

int main(int argc, char** argv) {
    return RunProbeApp(argc, argv, "halvane_editor_probe.txt",
                       []() -> HalvaneApp* { return new EditorProbeApp; });
}
