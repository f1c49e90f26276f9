#include "gx3DViewGlass.h"

#include "bBeamFunctions.h"
#include "bMediaDisplay.h"
#include "bPrefs.h"
#include "bSceneList.h"
#include "bShot.h"
#include "ePhoenix.h"
#include "eView.h"
#include "gx3DVideoView.h"
#include "gxBasket.h"
#include "gxDocument.h"
#include "gxMediaSystem.h"
#include "moSystemClock.h"
#include "roBufferGroup.h"
#include "roOutputDevice.h"
#include "roXIDisplay.h"

int gx3DViewGlass::RegisterVideoView(ePhoenix& store) {
    // Windows place "vistrel" views, which the video view module provides in the
    // program; without the module (and for the older element name) a view
    // draws off screen.
    const int older = store.RegisterView(kVideoViewKind, gx3DVideoView::Factory);
    const int vistrel = store.RegisterView(kScreenViewKind, gx3DVideoView::Factory);
    return older != 0 ? older : vistrel;
}

gx3DViewGlass::gx3DViewGlass(gxBasket& basket) : gxGlass(basket) {}

gx3DViewGlass::~gx3DViewGlass() {
    // A display still here was never taken down by RemoveHandlers.
    TakeDownDisplay();
    if (fDevice) fDevice->Release();
}

int gx3DViewGlass::Initalize(const char* viewName, bTheaterShow& show, const moMediaRecord& format,
                             moClock& clock, int displayFlags, roOutputDevice* audioDevice,
                             bMediaDisplay* display) {
    roBufferGroup* group = Basket().BufferGroup();
    gxDocument* document = Basket().document;
    bSceneList* scenes = document ? document->SceneList() : nullptr;
    eView* view = viewName ? ViewFindByName(viewName) : nullptr;
    if (!group || !scenes || !view) return -1;
    fViewID = ViewIDByName(viewName);

    roXIDisplay* surface = nullptr;
    if (view->QueryInterface("roXIDisplay", reinterpret_cast<void**>(&surface)) != 0 || !surface) return -1;
    int deviceFlags = displayFlags & 2;
    bPrefs::Advanced advanced;
    if (bBeamFunctions* beam = Basket().BeamFunctions()) beam->Prefs_GetAdvanced(advanced);
    if (advanced.Group() ? advanced.DisableVerticalSync(true) : true) deviceFlags |= 4;
    roOutputDevice* device = nullptr;
    const int made = group->CreateOutputDevice(surface, format, deviceFlags, &device);
    surface->Release();
    if (made != 0) {
        if (device) device->Release();
        return made;
    }
    if (!device) return 0;
    if (fDevice) fDevice->Release();
    fDevice = device;

    fTickerPriority = kTickerPriority;
    const char* tickerName;
    if (display) {
        fDisplay = display;
        fOwnsDisplay = false;
        fSharedDisplay = true;
        tickerName = kSharedTickerName;
    } else {
        fDisplay = new bMediaDisplay;
        fOwnsDisplay = true;
        fSharedDisplay = false;
        tickerName = kOwnTickerName;
    }
    Basket().AddView(this);
    gxMediaSystem* media = Basket().MediaSystem();
    const int result =
        fDisplay->Initalize(group, fDevice, media ? media->AudioBufferGroup() : nullptr, audioDevice, &show,
                            &clock, media ? media->AudioClock() : nullptr, scenes, displayFlags);
    if (result != 0) return result;
    fTickerName = tickerName;
    return 0;
}

void gx3DViewGlass::StartTicking() {
    if (fDisplay)
        fDisplay->StartTicking(static_cast<char>(fTickerPriority), fTickerName.Str(), fSharedDisplay);
}

void gx3DViewGlass::StopTicking() {
    if (fDisplay) fDisplay->StopTicking();
    gxMediaSystem* media = Basket().MediaSystem();
    if (media && media->AudioBufferGroup()) media->AudioBufferGroup()->ZeroAllBuffers();
}

void gx3DViewGlass::SetPlayingEvent(int eventID) {
    if (!fDisplay) return;
    if (eventID != 0)
        fDisplay->SetPlayingEvent(eventID);
    else
        fDisplay->StopPlayingEvent();
}

void gx3DViewGlass::SetPlayingShot(const bShot& shot) {
    SetPlayingEvent(shot.EventID());
}

void gx3DViewGlass::ClearVideoDisplay() {
    if (fDisplay) fDisplay->ClearVideoDisplay();
}

void gx3DViewGlass::SetAudioMutedToSpeaker(bool muted) {
    if (fDisplay) fDisplay->SetAudioMutedToSpeaker(muted);
}

void gx3DViewGlass::DocumentAspectRatioChanged() {
    gxDocument* document = Basket().document;
    int width = 0, height = 0;
    if (!document || !document->CalculateWidthHeightForAspectType(&width, &height)) return;
    if (fPreviewDimensions) {
        width /= 2;
        height /= 2;
    }
    if (fDisplay) fDisplay->ChangeViewDimensions(width, height);
    LockWrite();
    fit_view_to_document();
    UnlockWrite();
}

void gx3DViewGlass::fit_view_to_document() {
    eView* view = fViewID ? ViewByID(fViewID) : nullptr;
    gxDocument* document = Basket().document;
    if (!view || !document) return;
    const float ratio = document->AspectRatio();
    if (view->AsFloat(eView::kProportional, kDefaultProportion) != ratio) {
        view->SetFloat(eView::kProportional, ratio);
        view->SetInt32(eView::kMinWidth, static_cast<int>(ratio * kMinimumHeight));
    }
    view->ForceReLayout(0, 0);
}

void gx3DViewGlass::Activate(bool active) {
    if (fDisplay) fDisplay->SetDisplayToFront(active, active);
}

void gx3DViewGlass::RemoveHandlers() {
    TakeDownDisplay();
}

void gx3DViewGlass::TakeDownDisplay() {
    if (!fDisplay) return;
    Basket().RemoveView(this);
    fDisplay->StopTicking();
    if (fOwnsDisplay) delete fDisplay;
    fDisplay = nullptr;
}

void gx3DViewGlass::Prefs_Changed(zRecord& prefs) {
    bPrefs all(&prefs);
    bPrefs::Advanced advanced;
    all.GetAdvanced(advanced);
    if (fDisplay) {
        // The ticker copies the device's record with every pass, unlocked: it is written only
        // when the choice changed (the device starts with it on).
        roOutputDevice* video = fDisplay->VideoDevice();
        const bool gpuYUV = advanced.UseGPUCompression(true);
        if (video && video->AsBool("ro:use_gpu_yuv", true) != gpuYUV)
            video->SetBool("ro:use_gpu_yuv", gpuYUV);
        if (advanced.HighQuality(true))
            fDisplay->SetFlags(bMediaDisplay::kHighQuality, 0);
        else
            fDisplay->SetFlags(0, bMediaDisplay::kHighQuality);
    }
    bPrefs::Performance performance;
    all.GetPerformance(performance);
    LockWrite();
    if (eView* view = fViewID ? ViewByID(fViewID) : nullptr) {
        view->SetBool(kShadow, performance.DropShadows());
        gxDocument* document = Basket().document;
        if (document && view->AsFloat(eView::kProportional, kDefaultProportion) != document->AspectRatio()) {
            fit_view_to_document();
        }
    }
    UnlockWrite();
}
