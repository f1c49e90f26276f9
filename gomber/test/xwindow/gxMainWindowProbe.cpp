// The application with a document's main window open at launch, its window
// glass embedded over shot bins made as the program makes them, for the test
// that looks at the whole window on a display server. The trace log says
// when the window is open, which panels it holds and whether its video views
// got their output devices.
#include "HalvaneApp.h"
#include "gxProbeMain.h"

#include "appkit/akWindow.h"

#include <QWidget>

#include "bAssetManager.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "eDialog.h"
#include "eResources.h"
#include "eView.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "eWindow_desktop.h"
#include "foundation/fdRunLoop.h"
#include "gx3DViewGlass.h"
#include "gxActions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxmShotGlass.h"
#include "gxActions.h"
#include "gxmWindowGlass.h"
#include "roAudioMixer.h"
#include "roAudioOutputDevice.h"
#include "zRecord.h"
#include "zRect.h"
#include "zString.h"
#include "zTrace.h"

#include <cstdlib>

#include <unistd.h>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The height of the window's menu bar, above the views, once the window is open
// (main thread only).
int gMenuBarHeight = 0;

// The window glass with its alerts noted in the trace rather than waiting on screen.
class ProbeWindowGlass : public gxmWindowGlass {
public:
    using gxmWindowGlass::gxmWindowGlass;

    // The window may grow to its least size after it shows: the preview's
    // button is told again wherever the layout moves it.
    void Ticker_Tick(long long now) override {
        gxmWindowGlass::Ticker_Tick(now);
        LockRead();
        const eView* button = ViewFindByName("wb_preview");
        const zRect b = button ? button->Frame() : zRect();
        UnlockRead();
        if (b == fButton) return;
        fButton = b;
        zTrace::Default()->TraceNote("main window preview button=%d,%d\n", (b.left + b.right) / 2,
                                     (b.top + b.bottom) / 2 + gMenuBarHeight);
    }

protected:
    int show_alert(eDialogOptions& options) override {
        zTrace::Default()->TraceNote("main window alert %s\n", options.message.Str());
        // Quitting with a changed document: its changes are not kept.
        if (std::strcmp(options.message.Str(), "app_ask_close_dirty") == 0)
            WindowModalAlert_Response(static_cast<int>(options.what), 3, false);
        return 0;
    }

private:
    zRect fButton;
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
        const eView* meter = glass->ViewFindByName("gxm_master_audio_left");
        const zRect m = meter ? meter->Frame() : zRect();
        const eView* liveView = glass->ViewFindByName("gxm_live_vistrel");
        const eView* previewView = glass->ViewFindByName("gxm_preview_vistrel");
        const zRect lv = liveView ? liveView->Frame() : zRect();
        const zRect pv = previewView ? previewView->Frame() : zRect();
        glass->UnlockRead();
        // The views sit below the window's menu bar.
        auto* cocoa = dynamic_cast<eWindow_cocoa*>(window);
        akWindow* native = cocoa ? cocoa->NativeWindow() : nullptr;
        const int top = native ? native->Widget()->height() - int(native->ContentRect().height) : 0;
        gMenuBarHeight = top;
        zTrace::Default()->TraceNote("main window program meter=%d,%d,%d,%d\n", m.left, m.top + top, m.right,
                                     m.bottom + top);
        zTrace::Default()->TraceNote("main window monitors live=%d,%d,%d,%d preview=%d,%d,%d,%d\n", lv.left,
                                     lv.top + top, lv.right, lv.bottom + top, pv.left, pv.top + top, pv.right,
                                     pv.bottom + top);
        zTrace::Default()->TraceNote("main window preview button=%d,%d label=%d,%d,%d,%d\n",
                                     (b.left + b.right) / 2, (b.top + b.bottom) / 2 + top, l.left,
                                     l.top + top, l.right, l.bottom + top);
        zTrace::Default()->TraceNote(
            "main window open missing=[%s] bins=%d live_output=%d preview_output=%d\n", missing.c_str(),
            configured, live ? 1 : 0, preview ? 1 : 0);
        start_tone(*basket);
        return 0;
    }

private:
    // GXM_PROBE_TONE: a media shot of that file goes live and into the
    // preview; every quarter second the trace says what the meters read:
    // the program and preview levels and the live channel's own peaks.
    // Once the file GXM_PROBE_TONE_UNTIL exists and the meters were read
    // sixteen times, a blank shot replaces it (the tone stops): a test decides
    // when it has seen enough, however slowly a busy machine draws.
    void start_tone(gxBasket& basket) {
        const char* path = std::getenv("GXM_PROBE_TONE");
        if (!path || !*path || !basket.Actions()) return;
        gxDocument& document = *basket.document;
        const be_master_layer normal =
            static_cast<be_master_layer>(gxDocument::DocLayerToTheaterLayer(kgxMasterLayerNormal));
        int toneShot = 0, file = 0;
        const int loaded =
            bShotUtils::LoadIntoShot(path, *document.LiveShow(), &toneShot, document.GetDefaultSceneID(),
                                     nullptr, &normal, false, &file, false, nullptr);
        zTrace::Default()->TraceNote("tone shot %d (%d)\n", toneShot, loaded);
        if (loaded != 0 || toneShot == 0) return;
        int index = 0;
        while (index < kgxMasterLayerListCount && kgxMasterLayerList[index] != kgxMasterLayerNormal)
            ++index;
        int shots[6] = {0, 0, 0, 0, 0, 0};
        shots[index] = toneShot;
        basket.Actions()->SendShotToLayer(toneShot, kgxMasterLayerNormal);
        zTrace::Default()->TraceNote("tone live %d\n", basket.Actions()->GoLiveShot(shots, 0, 0));
        // GXM_PROBE_AUDIO_PANEL: the audio panel with a strip for the live channel.
        const char* panel = std::getenv("GXM_PROBE_AUDIO_PANEL");
        if (panel && *panel) zTrace::Default()->TraceNote("audio panel %d\n", showAudioInspector());
        const char* until = std::getenv("GXM_PROBE_TONE_UNTIL");
        if (until && *until) {
            int blankShot = 0, blankAsset = 0;
            bShotUtils::CreateBlankShot(*document.AssetManager(), *document.LiveShow(), &blankShot,
                                        &blankAsset, document.GetDefaultSceneID(), &normal, false, false);
            fStop = std::make_unique<fdTimer>([this, &basket, index, blankAsset, file = std::string(until)] {
                if (fToneStopped || fReadings < 16 || access(file.c_str(), F_OK) != 0) return;
                fToneStopped = true;
                int off[6] = {0, 0, 0, 0, 0, 0};
                off[index] = blankAsset;
                zTrace::Default()->TraceNote("tone stopped %d\n", basket.Actions()->GoLiveShot(off, 0, 0));
            });
            fStop->Schedule(fdRunLoop::Main(), 0.25, 0.25);
        }
        fMeters = std::make_unique<fdTimer>([this, &basket, normal] {
            ++fReadings;
            trace_levels(basket, normal);
        });
        fMeters->Schedule(fdRunLoop::Main(), 0.25, 0.25);
    }

    static void trace_levels(gxBasket& basket, be_master_layer normal) {
        float program[2] = {0, 0}, preview[2] = {0, 0}, source[2] = {-1, -1};
        read_levels(basket.AudioOutputDevice(), program);
        read_levels(basket.PreviewAudioOutputDevice(), preview);
        int sourceID = 0;
        bShot shot;
        if (basket.document->LiveShow()->GetLiveShot(shot, normal) == 0) {
            bShot::Layer layer;
            bShot::Channel channel;
            bShot::RenderInfo audio;
            for (int n = 0; sourceID == 0 && shot.LayerByIndex(layer, n) == 0; ++n)
                for (int c = 0; sourceID == 0 && layer.IterateChannel(channel, c) == 0; ++c)
                    if (channel.AudioInfo(audio, 0) == 0) sourceID = audio.SourceID();
        }
        roXIVolume* volume = nullptr;
        roOutputDevice* device = basket.AudioOutputDevice();
        if (sourceID != 0 && device &&
            device->QueryInterface("roXIVolume", reinterpret_cast<void**>(&volume)) == 0 && volume) {
            volume->GetPeakValueFor(sourceID, &source[0], &source[1]);
            volume->Release();
        }
        zTrace::Default()->TraceNote("meters program=%.4f,%.4f preview=%.4f,%.4f source=%d:%.4g,%.4g\n",
                                     program[0], program[1], preview[0], preview[1], sourceID, source[0],
                                     source[1]);
    }

    static void read_levels(roOutputDevice* device, float levels[2]) {
        roXIAudioLevels* read = nullptr;
        if (!device || device->QueryInterface("roXIAudioLevels", reinterpret_cast<void**>(&read)) != 0 ||
            !read)
            return;
        read->GetPeakAudio(&levels[0], &levels[1], 2);
        read->Release();
    }

    std::unique_ptr<fdTimer> fStop, fMeters;
    int fReadings = 0;
    bool fToneStopped = false;
    int fMediaShot = 0;
};

} // namespace

int main(int argc, char** argv) {
    return RunProbeApp(argc, argv, "halvane_mainwin_probe.txt",
                       [] { return static_cast<HalvaneApp*>(new MainWindowProbeApp); });
}
