// The settings panel of one companion source: the sender's address, the sound
// box, the size of the received picture, apply and the offsets reset.
#pragma once

#include "eDataGlass.h"

class roPresenter;
class roPresenterRenderersFactory;
class roSourceGUIFunctions;
class zRecord;

class roPresenterRenderersGlass : public eDynamicGlass {
public:
    static constexpr unsigned kUpdateWhat = 0x64327363; // 'd2sc'

    roPresenterRenderersGlass(ePurse& purse, roSourceGUIFunctions* functions, zRecord& configuration,
                              roPresenter* presenter, roPresenterRenderersFactory* factory);

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    bool TooltipForView(eView&, zString&, zRect&, zPoint&) override { return false; }
    void WindowModalAlert_Response(int, int, bool) override {}
    void DataToScreen() override;
    void ScreenToData() override;

    void UpdateFramesDims(int width, int height);
    int GetObserverID() { return Sash() ? SashObserverID() : 0; }
    void SetPresenter(roPresenter* presenter) { m_presenter = presenter; }
    roPresenter* Presenter() const { return m_presenter; }

private:
    bool handle_GenericChangeGUI(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);
    bool handle_GenericChangeCBValue(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);
    void Apply();
    void GhostSizeFields(bool ghosted);

    zRecord& m_configuration;
    roSourceGUIFunctions* m_functions;
    roPresenter* m_presenter;
    roPresenterRenderersFactory* m_factory;
};
