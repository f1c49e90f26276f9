#pragma once

#include "eDataGlass.h"

class roInletta;
class roSourceGUIFunctions;
class zRecord;

// The settings panel of a card input: the display mode (as the card found it,
// or chosen from a popup on cards that do not detect it), its size and rate,
// and the deinterlace box.
class roInlettaRenderersGlass : public eDynamicGlass {
public:
    static constexpr unsigned kUpdateWhat = 0x64327363; // 'd2sc'

    roInlettaRenderersGlass(ePurse& purse, roSourceGUIFunctions* functions, zRecord& configuration,
                            roInletta* input);

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void Ticker_Tick(long long) override;
    bool TooltipForView(eView&, zString&, zRect&, zPoint&) override { return false; }
    void WindowModalAlert_Response(int, int, bool) override {}
    void DataToScreen() override;
    void ScreenToData() override;

    void RequestUpdates() { DataToScreen_InterlaceCheckBox(); }
    int GetObserverID() { return Sash() ? SashObserverID() : 0; }
    void ScreenToData_InterlaceCheckBox(bool checked);
    void SetInterlaceGhosting(bool ghosted, bool takeLock);
    void SetDisplayFormat(const char* name);
    void SetDeInterlaceOption(int setting);

private:
    bool handle_GenericChangeGUI(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);
    bool handle_GenericChangeCBValue(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);
    void DataToScreen_InterlaceCheckBox();
    void SetMoreDisplayInfo(bool takeLock);
    // The mode's name in the panel's mode view.
    void ShowModeName(const char* name);

    zRecord& m_configuration;
    roSourceGUIFunctions* m_functions;
    roInletta* m_input;
};
