// The application with a window of shot bins open at launch over a new
// document holding a few shots, for the tests that look at the bins on a
// display server. The trace log says when the window is open and how many
// bins and shots it shows.
#include "HalvaneApp.h"
#include "gxProbeMain.h"

#include "bAssetManager.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxmShotGlass.h"
#include "zString.h"
#include "zTrace.h"

namespace {

class ShotBinProbeApp : public HalvaneApp {
public:
    int OpenEmptyDocument(bool) override {
        gxBasket* basket = create_empty_document();
        zString path;
        if (!basket || eResources::Default()->GetResourcePath("gxm_layer_gui.xml", path) != 0 ||
            GetPhoenix()->Load(path.Str(), AppTypeString()) != 0) {
            zTrace::Default()->TraceNote("shot bin window failed\n");
            return -1;
        }
        gxDocument& document = *basket->document;
        // Named blank shots: three on the normal layer, one on the text layer.
        const struct {
            gx_master_layer layer;
            const char* name;
        } shots[] = {{kgxMasterLayerNormal, "Wide"},
                     {kgxMasterLayerNormal, "Close"},
                     {kgxMasterLayerNormal, "Guest"},
                     {kgxMasterLayerTitle, "Lower third"}};
        for (const auto& s : shots) {
            const be_master_layer layer =
                static_cast<be_master_layer>(gxDocument::DocLayerToTheaterLayer(s.layer));
            int shotID = 0, asset = 0;
            bShotUtils::CreateBlankShot(*document.AssetManager(), *document.LiveShow(), &shotID, &asset,
                                        document.GetDefaultSceneID(), &layer, false, false);
            if (asset) document.AssetManager()->SetAssetPrettyName(asset, s.name);
        }
        auto* glass = new gxmShotGlass(*basket, "probe", true);
        int made = 0;
        if (open_single_window(made, "gxm_layer_win", "gxm_layer_gui", 0, 0, false, glass, true) != 0) {
            zTrace::Default()->TraceNote("shot bin window failed\n");
            return -1;
        }
        if (eWindow* window = Windows() ? Windows()->WindowByID(made) : nullptr) window->Show(true);
        int bins = 0;
        for (int n = 0; n < gxmShotGlass::kBinCount; ++n)
            bins += glass->GetValidMasterLayer(n) ? 1 : 0;
        gxmShotGlass::MasterLayer* normal = glass->GetValidMasterLayer(2);
        zTrace::Default()->TraceNote("shot bin window open bins=%d normal=%d\n", bins,
                                     normal ? normal->source->AssetCount() : -1);
        return 0;
    }
};

} // namespace

int main(int argc, char** argv) {
    return RunProbeApp(argc, argv, "halvane_shotbin_probe.txt",
                       [] { return static_cast<HalvaneApp*>(new ShotBinProbeApp); });
}
