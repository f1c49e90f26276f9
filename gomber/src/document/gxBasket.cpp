#include "gxBasket.h"

#include "bMediaDisplay.h"
#include "bMediaIcons.h"
#include "bSceneList.h"
#include "bShotEditShow.h"
#include "bWorkerThread.h"
#include "gx3DViewGlass.h"
#include "gxActions.h"
#include "gxDocument.h"
#include "gxEventDocLog.h"
#include "gxIconUpdater.h"
#include "gxMediaSystem.h"
#include "gxScriptedShow.h"
#include "roOutputDevice.h"
#include "zIDGenerator.h"
#include "zString.h"

#include <algorithm>

gxBasket::gxBasket(ePurse& purse, gxMediaSystem& media, gxDocument* doc, gxAppFunctions& app,
                   bBeamFunctions& beam, bMediaIcons* icons)
    : document(doc), fPurse(&purse), fMedia(&media), fApp(&app), fBeam(&beam), fIcons(icons), fID(0) {
    // The program display is empty until the main window's program view
    // gives it its devices and starts it.
    fDisplay = new bMediaDisplay;
    fStartupVeilShot = 0;
    fID = static_cast<int>(zIDGenerator::Generate('b'));
    fActions = new gxActions(*this);
    fWorker = new bWorkerThread;
    fMetrics = new gxEventDocLog(fID);
    if (fIcons) fIcons->UseWorkerThread(fWorker);
    if (document && document->LiveShow() && fIcons)
        fIconUpdater = new gxIconUpdater(app, *document->LiveShow(), *fIcons);
    if (document && document->AssetManager() && document->Theater())
        fShotEditShow =
            new bShotEditShow(*document->AssetManager(), document->SceneList(), *document->Theater());
    // A failure leaves that device empty; the basket is still made.
    if (media.CreateAudioOutput(&fProgramAudio) != 0) fProgramAudio = nullptr;
    if (media.CreateAudioOutput(&fPreviewAudio) != 0) fPreviewAudio = nullptr;
    fOwnShow = gxScriptedShow::ForBasket(*this);
    fShow = fOwnShow;
}

gxBasket::gxBasket()
    : fWorker(new bWorkerThread), fID(static_cast<int>(zIDGenerator::Generate('b'))),
      fMetrics(new gxEventDocLog(fID)) {}

gxBasket::~gxBasket() {
    StopViews();
    // The worker stops before anything its queued work may use goes away.
    fWorker->StopThread();
    delete fOwnShow;
    delete fActions;
    delete fDisplay;
    delete fShotEditShow;
    delete fIconUpdater;
    delete fWorker;
    delete fIcons;
    delete document;
    fMetrics->Release();
    if (fProgramAudio) fProgramAudio->Release();
    if (fPreviewAudio) fPreviewAudio->Release();
}

roBufferGroup* gxBasket::BufferGroup() const {
    return document ? document->BufferGroup() : nullptr;
}

zMetricsXI* gxBasket::Metrics() const {
    return fMetrics;
}

void gxBasket::AddView(gx3DViewGlass* view) {
    if (view && std::find(fViews.begin(), fViews.end(), view) == fViews.end()) fViews.push_back(view);
}

void gxBasket::RemoveView(gx3DViewGlass* view) {
    fViews.erase(std::remove(fViews.begin(), fViews.end(), view), fViews.end());
}

void gxBasket::StopViews() {
    std::vector<gx3DViewGlass*> views;
    views.swap(fViews);
    // No display goes while another's ticker may still be in a pass.
    for (gx3DViewGlass* view : views)
        if (bMediaDisplay* display = view->MediaDisplay()) display->StopTicking();
    for (gx3DViewGlass* view : views)
        view->TakeDownDisplay();
}

// The window's title and the recent list read the document's names, so
// the basket keeps none of its own beside them.
const char* gxBasket::FileName() const {
    zString path;
    if (document) fFileName = document->Filename(path) == 0 && path.Str() ? path.Str() : "";
    return fFileName.c_str();
}

void gxBasket::SetFileName(const char* path) {
    fFileName = path ? path : "";
    if (document) document->SetFilename(fFileName.empty() ? nullptr : fFileName.c_str());
}

const char* gxBasket::PrettyName() const {
    zString name;
    if (document) {
        document->GetPrettyName(name);
        fPrettyName = name.Str() ? name.Str() : "";
    }
    return fPrettyName.c_str();
}

void gxBasket::SetPrettyName(const char* name) {
    fPrettyName = name ? name : "";
    if (document) document->SetPrettyName(name && *name ? name : nullptr);
}
