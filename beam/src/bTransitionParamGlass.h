#pragma once

#include "eDataGlass.h"
#include "zRecord.h"

#include <vector>

class bBeamFunctions;
class bDocument;
class bFilterGlassHelper;
class bMediaDisplay;
class bShot;
class bTheaterShow;
class ePhoenix;
class moClock;
class roBufferGroup;
class roTheater;

// The transition window: the operator picks one of the document's
// transitions from the popup "b_transition_popup", sets its parameters with
// controls built from the transition's own description, and watches it run
// between two sample pictures on the window's video view, in a theater and
// show of the window's own. The parameters go into one shot's transition
// record (shot mode) or into a copy of the document's transition data
// (document mode), which OK writes back, marking the document changed;
// cancel drops it. Main thread only.
class bTransitionParamGlass : public eDynamicGlass {
public:
    static constexpr const char* kWindowName = "transition_selector";
    static constexpr const char* kViewName = "b_transition_view";
    static constexpr const char* k3DViewName = "b_transition_3dview";
    static constexpr const char* kContainerName = "b_transition_container";
    static constexpr unsigned kWindowClass = z4CC("bTRe");
    static constexpr const char* kCommandPrefix = "cmd_trans_";
    static constexpr const char* kClockName = "transition display clock";
    // How long the sample transition runs, in microseconds.
    static constexpr long long kSampleDuration = 2500000;
    // The master layer the sample plays on.
    static constexpr int kSampleLayer = 2;
    // Where the choice goes.
    enum Mode { kShotMode = 1, kDocumentMode = 2 };
    // What is offered (bits): transition assets, and the cut and the smooth.
    enum Kinds { kTransitionAssets = 2, kSpecialTransitions = 4 };

    bTransitionParamGlass(bBeamFunctions& beam, ePurse& purse, ePhoenix* factory, bDocument& document,
                          int mode, int kinds);
    ~bTransitionParamGlass() override;

    // The pictures the sample runs between (0: the window's own), the shot
    // and property a chosen transition goes to, and the transition to select
    // first (dropped when it is not of a kind offered).
    void SetAssets(int sourceA, int sourceB, int shotID, int transition, int propertyID);

    bool WindowPositionIsPointInPrefs() override { return true; }
    void GetWindowInformation(zRecord& out) override;
    void Activate(bool front) override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    // The controls into the parameters; then the sample follows them.
    void ScreenToData() override;
    // Keeps the choice and closes the window.
    bool OkayClicked();

    // Whether an asset of that media type is offered.
    bool Offers(int mediaType) const;
    // The offered transitions in the document's order.
    void OfferedTransitions(std::vector<int>& out) const;
    int Transition() const { return fTransition; }
    int Preselected() const { return fPreselected; }
    const zRecord& TransitionData() const { return fTransitionData; }
    // The edited transition's parameters and their controls' description.
    const zRecord& Values() const { return fValues; }
    const zRecord& Description() const { return fDescription; }
    // The window's own show, where the sample runs.
    bTheaterShow* SampleShow() const { return fShow; }
    bMediaDisplay* SampleDisplay() const { return fDisplay; }
    // How often the sample was started.
    int SampleRuns() const { return fRuns; }

    // Live tracking on the video view ('trkP' and 'mods' of its record): the
    // tracked point sets the position parameter picked by the keys held.
    bool TrackInView();

private:
    void fill_popup();
    void stop_observing();
    // Builds the controls for the transition (nothing when it is already
    // the one edited).
    void select_transition(int transition);
    void build_controls();
    // The chosen transition's entry of the transition data (mode 2).
    void store_values();
    // The chosen transition's id into the shot's property, when both are set.
    void write_into_shot();
    void update_or_run();
    void run_sample();
    // A trace line with the numbers the sample runs with (ran, or updated as it runs).
    void trace_sample(const char* how);
    // Source A (false) or B (true) into the shot's first layer.
    void load_source(bShot& shot, bool b);
    void create_3d_view();
    int media_type(int asset) const;
    const char* unique_id(int asset, zString& out) const;

    bBeamFunctions& fBeam;
    ePhoenix* fFactory;
    bDocument& fDocument;
    int fMode;
    int fKinds;
    roBufferGroup* fGroup = nullptr; // one reference
    roTheater* fTheater = nullptr;
    bTheaterShow* fShow = nullptr;
    bMediaDisplay* fDisplay = nullptr;
    moClock* fClock = nullptr; // one reference
    bFilterGlassHelper* fPanel = nullptr;
    int fSourceA = 0;
    int fSourceB = 0;
    int fShotID = 0;
    int fPropertyID = 0;
    int fPreselected = 0;
    int fTransition = 0;
    int fTrackingHandler = 0;
    bool fObserving = false;
    bool fDisplayMade = false;
    int fRuns = 0;
    int fTraced = 0;
    zRecord fDescription;
    zRecord fValues;
    zRecord fTransitionData;
};
