#include "gxTemplateGlass.h"

#include "bAssetManager.h"
#include "bMediaIcons.h"
#include "bSceneList.h"
#include "bShotEditShow.h"
#include "bShotTemplateManager.h"
#include "eGridFlow_pi.h"
#include "ePurse.h"
#include "eView.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxTemplateGlassSrc.h"
#include "gxseInstanceData.h"
#include "zList.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"

#include <cstring>

namespace {

constexpr unsigned kDoubleClick = z4CC("dclk");
constexpr unsigned kCurrentTab = z4CC("cTab");
constexpr const char* kGrids[] = {"template_gridflow", "virtual_set_gridflow"};
constexpr int kKinds[] = {bShotTemplateManager::kWantOthers, bShotTemplateManager::kWantVirtualSets};

class Handler : public zObserverRouterBase {
public:
    using Call = void (*)(gxTemplateGlass&, zRecord*);
    Handler(gxTemplateGlass& glass, Call call) : fGlass(glass), fCall(call) {}
    bool Execute(unsigned, zRecord* message, zRecord*, zRecord*) override {
        fCall(fGlass, message);
        return true;
    }

private:
    gxTemplateGlass& fGlass;
    Call fCall;
};

} // namespace

gxTemplateGlass::gxTemplateGlass(gxBasket& basket, int replyObserverID, gxseInstanceData& data)
    : eDialogGlass(*basket.Purse(), replyObserverID), fBasket(basket), fData(data) {}

gxTemplateGlass::~gxTemplateGlass() {
    // The manager that made the preview shots (no virtual calls from here).
    bShotTemplateManager* manager = fManager;
    for (int c = 0; c < 2; ++c) {
        if (fGrids[c]) fGrids[c]->SetDataSource(nullptr);
        delete fSources[c];
        if (manager && !fShots[c].empty()) {
            zList<int> shots;
            for (int id : fShots[c])
                shots.Append(id);
            if (fBasket.MediaIcons())
                manager->CleanUpPrivateShotsAndIconsForTemplates(*fBasket.MediaIcons(), shots);
            else if (fBasket.document)
                manager->CleanUpPrivateShotsAndIconsForTemplates(*fBasket.document->LiveShow(), shots);
        }
        fShots[c].clear();
        fTemplates[c].clear();
    }
}

bShotTemplateManager* gxTemplateGlass::templates() {
    gxAppFunctions* app = fBasket.AppFunctions();
    return app ? app->TemplateManager() : nullptr;
}

void gxTemplateGlass::generate(int category) {
    bShotTemplateManager* manager = templates();
    if (!manager || !fBasket.document) return;
    fManager = manager;
    zList<int> shots, ids;
    bSceneList* scenes = fBasket.document->SceneList();
    // Without the document's icon service the preview shots are made in its show, without icons.
    if (fBasket.MediaIcons())
        manager->GeneratePrivateShotsAndIconsForTemplates(kKinds[category], *fBasket.MediaIcons(), scenes, shots, ids);
    else
        manager->GeneratePrivateShotsAndIconsForTemplates(kKinds[category], *fBasket.document->LiveShow(), scenes,
                                                          shots, ids);
    for (int id : shots)
        fShots[category].push_back(id);
    for (int id : ids)
        fTemplates[category].push_back(id);
}

void gxTemplateGlass::attach(int category, const char* view) {
    eView* grid = ViewFindByName(view);
    void* xi = nullptr;
    if (!grid || grid->QueryInterface("ewGridFlow_XI", &xi) != 0 || !xi) return;
    fGrids[category] = static_cast<eGridFlow_pi*>(xi);
    fGrids[category]->Initialize(Purse() ? Purse()->drawCells : nullptr);
    fGrids[category]->SetDataSource(fSources[category]);
    fGrids[category]->DataSource_DimensionChanged();
    fGrids[category]->NeedsRedraw();
}

void gxTemplateGlass::InstallHandlers() {
    for (const char* grid : kGrids)
        AddViewHandler(new Handler(*this, [](gxTemplateGlass& g, zRecord*) { g.TriggerCommand("cmd_apply"); }), grid,
                       kDoubleClick);
    AddViewHandler(new Handler(*this,
                               [](gxTemplateGlass& g, zRecord*) {
                                   if (eView* tabs = g.ViewFindByName("edit_tab"))
                                       g.TabChanged(tabs->AsInt32(kCurrentTab, 0));
                               }),
                   "edit_tab", kCurrentTab);
    generate(kShotTemplates);
    bAssetManager* assets = fBasket.document ? fBasket.document->AssetManager() : nullptr;
    if (!assets) return;
    for (int c = 0; c < 2; ++c)
        fSources[c] = new gxTemplateGlassSrc(*Purse(), *assets, fBasket.MediaIcons(), fShots[c]);
    LockWrite();
    for (int c = 0; c < 2; ++c)
        attach(c, kGrids[c]);
    UnlockWrite();
}

void gxTemplateGlass::TabChanged(int tab) {
    if (tab != kVirtualSets || !fShots[kVirtualSets].empty() || !fSources[kVirtualSets]) return;
    generate(kVirtualSets);
    fSources[kVirtualSets]->SetAssets(fShots[kVirtualSets]);
    if (fGrids[kVirtualSets]) {
        fGrids[kVirtualSets]->DataSource_DimensionChanged();
        fGrids[kVirtualSets]->NeedsRedraw();
    }
}

void gxTemplateGlass::RemoveHandlers() {
    for (const char* grid : kGrids)
        RemoveViewHandler(grid);
    RemoveViewHandler("edit_tab");
    eDialogGlass::RemoveHandlers();
}

void gxTemplateGlass::apply() {
    fData.Undo_Mark();
    eView* tabs = ViewFindByName("edit_tab");
    const int category = tabs && tabs->AsInt32(kCurrentTab, 0) == kVirtualSets ? kVirtualSets : kShotTemplates;
    int row = -1;
    bShotTemplateManager* manager = templates();
    if (fSources[category] && fSources[category]->GetSelectedAssetIndex(row) == 0 && row >= 0 && manager) {
        const std::vector<int>& ids = fTemplates[category];
        const int id = row < static_cast<int>(ids.size()) ? ids[static_cast<size_t>(row)] : 0;
        if (id != 0 && fData.TheaterShow()) {
            manager->ApplyTemplateTo(id, fData.Shot(), *fData.TheaterShow());
            fData.Shot_SignalChange();
            fData.Sibling_DataToScreen();
        }
    }
    TriggerCloseWindow();
}

bool gxTemplateGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "cmd_apply") == 0) {
        apply();
        return true;
    }
    if (std::strcmp(command, "cmd_cancel") == 0) {
        TriggerCloseWindow();
        return true;
    }
    return false;
}
