#pragma once

#include "eDataGlass.h"
#include "zRecord.h"

#include <vector>

class bBeamFunctions;
class bDocument;
class ePhoenix;

// The transition window: the operator picks one of the document's
// transitions from the popup "b_transition_popup"; in document mode the
// choice is kept in a copy of the document's transition data, which OK
// writes back (marking the document changed) and cancel drops. The sample
// playback and the parameter controls are not part of this window yet.
// Main thread only.
class bTransitionParamGlass : public eDynamicGlass {
public:
    static constexpr const char* kWindowName = "transition_selector";
    static constexpr const char* kViewName = "b_transition_view";
    static constexpr unsigned kWindowClass = z4CC("bTRe");
    static constexpr const char* kCommandPrefix = "cmd_trans_";
    // Where the choice goes.
    enum Mode { kShotMode = 1, kDocumentMode = 2 };
    // What is offered (bits): transition assets, and the cut and the smooth.
    enum Kinds { kTransitionAssets = 2, kSpecialTransitions = 4 };

    bTransitionParamGlass(bBeamFunctions& beam, ePurse& purse, ePhoenix* factory, bDocument& document, int mode,
                          int kinds);
    ~bTransitionParamGlass() override;

    // The pictures the sample runs between, the shot and property a chosen
    // transition goes to, and the transition to select first (dropped when
    // it is not of a kind offered).
    void SetAssets(int sourceA, int sourceB, int shotID, int transition, int propertyID);

    bool WindowPositionIsPointInPrefs() override { return true; }
    void GetWindowInformation(zRecord& out) override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    // Keeps the choice and closes the window.
    bool OkayClicked();

    // Whether an asset of that media type is offered.
    bool Offers(int mediaType) const;
    // The offered transitions in the document's order.
    void OfferedTransitions(std::vector<int>& out) const;
    int Transition() const { return fTransition; }
    int Preselected() const { return fPreselected; }
    const zRecord& TransitionData() const { return fTransitionData; }

private:
    void fill_popup();
    void select_transition(int transition);
    // The chosen transition's entry of the transition data (mode 2).
    void store_values();

    bBeamFunctions& fBeam;
    bDocument& fDocument;
    int fMode;
    int fKinds;
    int fSourceA = 0;
    int fSourceB = 0;
    int fShotID = 0;
    int fPropertyID = 0;
    int fPreselected = 0;
    int fTransition = 0;
    zRecord fValues;
    zRecord fTransitionData;
};
