#pragma once

#include "eDataGlass.h"
#include "zRecord.h"
#include "zString.h"

#include <mutex>
#include <vector>

class bAudioMeterUpdater;
class bBeamFunctions;
class bDecibelConverter;
class eView;
class gxAppFunctions;
class gxBasket;

// The audio mixer window: the programme's master meters, volume and mutes,
// and one strip per audio source of the shots live on the live-input layer
// and layers 1 to 5, with meters, a volume slider, a mute button, a short
// name and, for live inputs, an audio delay. It follows the frontmost
// document. Volume and mute go to the live channel (heard at once) and to the
// stored shot's channel (kept with the document).
class gxAudioGlass : public eDynamicGlass {
public:
    static constexpr unsigned kWindowClass = 0x61756457; // 'audW'
    static constexpr const char* kWindowName = "audio_inspector_window";
    static constexpr const char* kGuiName = "audio_inspector";
    static constexpr int kLiveInputLayer = 7;
    // A delay edit is committed this long after its last change.
    static constexpr long long kDelayCommitMs = 3000;

    // One strip.
    struct AudioSource {
        int liveChannelEventID = 0;
        int storedChannelEventID = 0;
        zString title;
        int masterLayer = -1;
        int assetID = 0;
        int sourceID = 0;
        int sliderViewID = 0, delayViewID = 0, shortNameViewID = 0, muteViewID = 0;
        zString shortName;
        zString name;
        float volume = 1.0f;
        bool mute = false;
    };

    gxAudioGlass(ePurse& purse, gxAppFunctions& app, bBeamFunctions& beam);
    ~gxAudioGlass() override;

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void Ticker_Tick(long long milliseconds) override;
    void Menu_RebuildItem(zRecord& menu, const char* menuName, const char* command) override;
    bool TooltipForView(eView&, zString&, zRect&, zPoint&) override { return false; }
    void GetWindowInformation(zRecord& info) override;
    void SetWindowInformation(const zRecord&) override {}

    // A short name of at most eight characters made from a source's name.
    static void GenerateShortName(const char* name, zString& out);

    void switchToBasket(gxBasket* basket);
    void reloadPanel();
    // Reads the delay field (seconds, 0 to 10), applies it to the source's
    // renderer and, with save, keeps it in the source's saved configuration.
    void DelayTextChanged(int fieldID, bool save);
    // The popup items of live inputs, child n being item n.
    void SetSourceList(const zRecord& list) { fSourceList.Copy(list, true, false); }
    void ToggleLiveInput(int index);
    // The live-input popup: every source with sound, the ones on the
    // live-input shot ticked; the source list is filled to match.
    void BuildLiveInputMenu(zRecord& menu);

    gxBasket* CurrentBasket() const { return fBasket; }
    const std::vector<AudioSource>& Sources() const { return fSources; }
    int PendingDelayField() const { return fPendingDelay; }

protected:
    // Milliseconds now (the ticker's clock), replaceable by tests.
    virtual long long now_milliseconds();

private:
    void load_descriptions();
    void install_master();
    void liveShotChanged();
    void updateSourcesForLayer(int layer);
    void remove_strip_handlers();
    void set_slider(eView* slider, float linear);
    void strip_volume(eView* slider);
    void strip_changed(int storedChannel);
    void strip_mute(eView* button);
    void strip_short_name(eView* field);
    void master_volume(eView* slider);
    void volume_changed();
    void add_live_input(const char* uniqueID);
    void remove_live_input(const char* uniqueID);
    void go_live_input_shot(int shotID);
    eView* add_widget(eView& container, zRecord& description);
    gxBasket* frontmost() const;

    gxAppFunctions& fApp;
    bBeamFunctions& fBeam;
    bAudioMeterUpdater* fMeters;
    zRecord fStereo, fLiveShotContainer, fShotContainer, fEmptySpace, fNoLiveInput;
    zRecord fSourceList;
    std::recursive_mutex fLock;
    gxBasket* fBasket = nullptr;
    int fLastLiveShot[8] = {};
    std::vector<AudioSource> fSources;
    bDecibelConverter* fConverter;
    bool fDragging = false;
    bool fReloadPending = false;
    int fPendingDelay = 0;
    long long fDelayDue = 0;
    std::vector<int> fHandledViews;
};
