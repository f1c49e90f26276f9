// The application with the shot editor open at launch on a shot of the new
// document, for the test that looks at the editor on a display server. The
// shot gets three layers; the first shows the picture file named by
// GXSE_PROBE_MEDIA. The tab named by GXSE_PROBE_TAB is shown. With
// GXSE_PROBE_TITLE the top layer holds a title of one line and is selected;
// GXSE_PROBE_ROW selects the layer of that row (0 is the top one).
// GXSE_PROBE_WATCH makes the probe trace, whenever they change, the screen
// rectangles of the views it names (comma separated), the fonts and
// justification of the shot's title lines, the chroma key configurations,
// whether the chroma key is on together with the number of windows open and
// the scaling warning's show-again box, the time tab's monitor of the
// shot's sound, and the tags and row height of the layer list, so the test
// can wait for each.
// GXSE_PROBE_POSITION set, the position of the first layer's picture, read
// from the shot, goes to the trace log each time it changes.
#include "HalvaneApp.h"
#include "gxProbeMain.h"

#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bShot.h"
#include "bShotEditShow.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "ePhoenix.h"
#include "gx3DViewGlass.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxseChromaGlass.h"
#include "gxseTimeGlass.h"
#include "gxseWindowGlass4.h"
#include "bMediaTicker.h"
#include "eGlass.h"
#include "eGridList_pi.h"
#include "eView.h"
#include "zRecord.h"
#include "foundation/fdRunLoop.h"
#include "roPositionSettings.h"
#include "roTheater.h"
#include "zFloatPoint.h"
#include "zTable.h"
#include "zTrace.h"
#include "zXML.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr unsigned kLineID = z4CC("txID");

// A title of one centred white line, as the text tab edits it.
int add_title(gxDocument& doc, bShot::Channel& channel) {
    int title = 0;
    if (bAssetUtils::AddEmptyVeilAsset(doc.AssetManager(), "Probe Title", nullptr, &title) != 0) return 0;
    zRecord parsed;
    zXML::ParseBuffer(
        zXML::kAttributes, &parsed,
        "<veil_graphic width=\"640\" height=\"360\"><text text_id=\"1\" rect=\"20,120,619,239\" "
        "text=\"HALVANE\" font_family=\"DejaVu Sans\" font_size=\"24\" color=\"#FFFFFF\" "
        "justification=\"hv\" /></veil_graphic>");
    if (parsed.ChildCount() != 1 || parsed.Child(0)->AsInt32(kLineID, 0) != 1) return 0;
    doc.LiveShow()->SetAssetToChannel(title, channel, 6);
    if (channel.SetVeilRecord(parsed) != 0) return 0;
    // Placed as the program places a title it adds: over the whole
    // programme, in the programme's shape.
    if (bShotUtils::PositionVeilInChannel(parsed, channel, doc.LiveShow()->OutputAspectRatio(), false,
                                          1.0f) != 0)
        return 0;
    channel.IncrementTimestamp();
    return title;
}

// Traces what the display tests wait for, each time it changes.
class WatchGlass : public eGlass {
public:
    WatchGlass(HalvaneApp& app, gxBasket& basket, gxseWindowGlass4& editor, int shotID, const char* views)
        : fApp(app), fBasket(basket), fEditor(editor), fShotID(shotID) {
        std::stringstream list(views ? views : "");
        std::string name;
        while (std::getline(list, name, ','))
            if (!name.empty()) fViews.push_back(name);
    }
    void InstallHandlers() override { Ticker_Start(100); }
    void Ticker_Tick(long long) override {
        for (const std::string& name : fViews) {
            eView* view = ViewFindByName(name.c_str());
            zRect screen;
            if (!view || fApp.ConvertToScreen(WindowID(), &screen, view->Frame()) != 0) continue;
            char text[160];
            std::snprintf(text, sizeof text, "view %s screen %d %d %d %d visible %d", name.c_str(),
                          screen.left, screen.top, screen.right, screen.bottom,
                          view->IsVisible(true) ? 1 : 0);
            note(name, text);
        }
        title_fonts();
        layer_tags();
        chroma_configs();
        chroma_key();
        shot_audio();
    }

private:
    void note(const std::string& key, const std::string& text) {
        std::string& last = fLast[key];
        if (last == text) return;
        last = text;
        zTrace::Default()->TraceNote("%s\n", text.c_str());
    }
    void title_fonts() {
        bShot shot;
        if (!fBasket.document || fBasket.document->LiveShow()->GetShotForID(fShotID, shot) != 0) return;
        for (int i = 0; i < shot.LayerCount(); ++i) {
            bShot::Layer layer;
            bShot::Channel channel;
            zRecord veil;
            if (shot.LayerByIndex(layer, i) != 0 || layer.ChannelA(channel, false) != 0 ||
                channel.GetVeilRecord(veil) != 0)
                continue;
            for (const zRecord* line : veil.ChildList()) {
                const int id = line->AsInt32(kLineID, 0);
                if (id == 0) continue;
                char text[200];
                std::snprintf(text, sizeof text, "title line %d font %s style %s size %d", id,
                              line->AsCString(z4CC("FFam"), "-"), line->AsCString(z4CC("FSty"), "-"),
                              line->AsInt32(z4CC("FSiz"), 0));
                note("title" + std::to_string(id), text);
                std::snprintf(text, sizeof text, "title line %d justification %s", id,
                              line->AsCString(z4CC("just"), "-"));
                note("title justification" + std::to_string(id), text);
            }
        }
    }
    // The tag of each row of the layer list, and the list's row height.
    void layer_tags() {
        const zRecord& rows = fEditor.LayerSource().Rows();
        for (int i = 0; i < rows.ChildCount(); ++i)
            note("layer tag" + std::to_string(i),
                 "layer row " + std::to_string(i) + " tag " +
                     std::to_string(rows.Child(unsigned(i))->AsInt32(gxseLayerDataSource::kTag, 0)));
        if (auto* list = dynamic_cast<eGridList_pi*>(ViewFindByName("gxse_layer_list")))
            note("layer row height", "layer list row height " + std::to_string(list->rowHeight()));
    }
    void chroma_configs() {
        bShotEditShow* show = fBasket.ShotEditorShow();
        if (!show) return;
        show->LockRead();
        if (zRecord* all = show->GetChromaConfigRecord())
            for (const zRecord* config : all->ChildList()) {
                char text[200];
                const int encoding = config->AsInt32(z4CC("ckEn"), 0);
                std::snprintf(text, sizeof text,
                              "chroma config %d configured %d cb %.1f cr %.1f encoding %c%c%c%c",
                              config->RecordID(), config->AsBool(z4CC("ckOK"), false) ? 1 : 0,
                              config->AsFloat(z4CC("ckCb"), -1.0f), config->AsFloat(z4CC("ckCr"), -1.0f),
                              encoding ? static_cast<char>(encoding >> 24) : '-',
                              encoding ? static_cast<char>(encoding >> 16) : '-',
                              encoding ? static_cast<char>(encoding >> 8) : '-',
                              encoding ? static_cast<char>(encoding) : '-');
                note("chroma" + std::to_string(config->RecordID()), text);
            }
        show->UnlockRead();
    }
    void chroma_key() {
        auto* chroma = dynamic_cast<gxseChromaGlass*>(fEditor.TabGlass(gxseWindowGlass4::kChroma));
        eWindowManager* windows = fApp.WindowManager();
        if (!chroma || !windows) return;
        char text[160];
        // One line, so that the key and the windows are seen at the same moment.
        std::snprintf(text, sizeof text, "chroma key on %d windows %d told not to warn %d",
                      chroma->KeyIsOn() ? 1 : 0, windows->WindowCount(),
                      fApp.GetDialogCheckbox(gxseChromaGlass::kScalingWarningBox) ? 1 : 0);
        note("chroma key", text);
    }
    void shot_audio() {
        auto* time = dynamic_cast<gxseTimeGlass*>(fEditor.TabGlass(gxseWindowGlass4::kTime));
        if (!time) return;
        bMediaTicker* ticker = time->ShotAudio();
        note("shot audio", ticker ? (ticker->IsDeviceOutputMuted() ? "shot audio on, to the speakers 0"
                                                                   : "shot audio on, to the speakers 1")
                                  : "shot audio off");
    }

    HalvaneApp& fApp;
    gxBasket& fBasket;
    gxseWindowGlass4& fEditor;
    int fShotID;
    std::vector<std::string> fViews;
    std::map<std::string, std::string> fLast;
};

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
        const char* withTitle = std::getenv("GXSE_PROBE_TITLE");
        int title = 0;
        for (int i = 0; i < 3; ++i) {
            bShot::Layer made;
            shot.CreateLayer(made);
            made.SetZOrder(5 + 10 * i, false);
            bShot::Channel channel;
            made.ChannelA(channel, true);
            if (i == 0 && picture) doc.LiveShow()->SetAssetToChannel(picture, channel, 6);
            if (i == 2 && withTitle && *withTitle) title = add_title(doc, channel);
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
        // The title's layer is the top row; GXSE_PROBE_ROW selects another.
        if (title) editor->LayerCellClicked((0 << 8) | 3);
        if (const char* row = std::getenv("GXSE_PROBE_ROW"); row && *row)
            editor->LayerCellClicked((std::atoi(row) << 8) | 3);
        const char* tab = std::getenv("GXSE_PROBE_TAB");
        editor->HandleCommand((std::string("cmd_gxse_tab_") + (tab && *tab ? tab : "0")).c_str());
        const char* watch = std::getenv("GXSE_PROBE_WATCH");
        if (watch) window->EmbedGlass(new WatchGlass(*this, *basket, *editor, shotID, watch));
        window->Show(true);
        zTrace::Default()->TraceNote("shot editor open: %d layers, tab %d, picture %d, title %d, shot %d\n",
                                     static_cast<int>(editor->LayerSource().Rows().ChildCount()),
                                     editor->CurrentTab(), picture, title, shotAsset);
        if (const char* position = std::getenv("GXSE_PROBE_POSITION"); position && *position)
            watch_position(*doc.LiveShow(), shotID);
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
