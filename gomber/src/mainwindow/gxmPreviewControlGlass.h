#pragma once

#include "gxmReplayCallbackInterface.h"

#include "gxGlass.h"
#include "gxShotUtils.h"
#include "zList.h"

#include <vector>

class bShot;
class ewRangeSlider_XI;
class gxmPreviewZoomGlass;


// The transport under the preview: it shows and sets the play position and
// the in and out marks of the media files the preview shots play, either of
// one selected media asset or of all of them together, with a play button,
// a slow-motion rate menu, the marked length and a zoom popup.
class gxmPreviewControlGlass : public gxGlass {
public:
    static constexpr unsigned kZoomPopup = 0x704D7A57; // 'pMzW'
    static constexpr long long kTickerIntervalMs = 500;

    // The state the glass keeps; also the replay callback.
    class Variables : public gxmReplayCallbackInterface {
    public:
        explicit Variables(gxmPreviewControlGlass* glass) : fGlass(glass) {}
        void NewReplayShotCreated(bShot& shot, int assetID) override;
        // Narrows the span the range slider shows around the marks; the zoom
        // value actually used.
        float adjustSliderZoom(float zoom);
        void showZoomSliderPopup();

        gxmPreviewControlGlass* fGlass;
        gxmPreviewZoomGlass* fZoom = nullptr;
        gxShotUtils::ShotAssetStruct fSelection;
        float fPreviousZoom = 0.0f;
        bool fPlaying = false;
        long long fLastTick = 0;
        bool fHadAudio = false;
        bool fTickedOnce = false;
        // The render events of the selection whose changes the window is told of.
        std::vector<int> fObserved;
    };

    explicit gxmPreviewControlGlass(gxBasket& basket);
    ~gxmPreviewControlGlass() override;

    gxmReplayCallbackInterface* ReplayCallbackInterface() { return fVars; }
    Variables& Vars() { return *fVars; }
    const gxShotUtils::ShotAssetStruct& Selection() const { return fVars->fSelection; }

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    void Ticker_Tick(long long now) override;
    void State_CloseRequest() override;
    void PopupWindowCustom_Response(int what, const zRecord& data) override;
    // Changes of the observed render events made elsewhere (playback
    // stopped or sought, marks or rate edited) reach the slider and the menu.
    bool handle_Default(unsigned what, zRecord* message, zRecord* changed, zRecord* old) override;

    // 0 when the selection's shot is in preview and shows its asset, 1 when
    // the shot is not there, 2 when it no longer shows the asset.
    int isSelectedPreviewAssetInPreview();
    // Binds the preview shot of a layer index (following a linked slot).
    bool preview_shot(int layerIndex, bShot& shot);
    bool getPreviewMediaState(long long& length, long long& position, float& rate, bool& playing,
                              float& lengthRate);
    bool setPreviewMediaState(const float* rate, const bool* playing);
    void selectAllPreviewMediaControlAsset();
    void updatePreviewMediaControls(bool changed, bool observe);
    // Asks the theater to tell the window of changes to the render events of
    // the channel that shows the entry's media asset.
    void observeAssetRenderInfo(const gxShotUtils::ShotAssetStruct& entry);
    void clearAssetRenderInfoObserver();
    const std::vector<int>& ObservedRenderEvents() const { return fVars->fObserved; }
    void updateSlowMotionMenu(float rate);
    void updateSliderDuration(long long duration, long long in, long long out);
    // The asset selector's items.
    void BuildAssetMenu(zRecord& menu);
    // The slider moved: the message names what it carries.
    void slider_moved(bool position, bool in, bool out);

    // The view handlers.
    void handle_selector(zRecord* message, zRecord* changed);
    void handle_slider(zRecord* message, zRecord* changed);
    void handle_bin(zRecord* message, zRecord* changed);
    // Sets the range the slider shows for the zoom value around the span
    // [a, e] of a medium of that duration; the zoom value actually used.
    static float ZoomSpan(Variables& vars, float zoom, long long a, long long e, long long duration);

    // The slider's values (through its interface, else the view's own).
    double SliderGet(unsigned id);
    void SliderSet(unsigned id, double value, int quiet);

protected:
    void preview_media(zList<gxShotUtils::ShotAssetStruct*>& out);
    void select(const gxShotUtils::ShotAssetStruct& entry);

    Variables* fVars;
    ewRangeSlider_XI* fSlider = nullptr;
    int fSliderID = 0;
};
