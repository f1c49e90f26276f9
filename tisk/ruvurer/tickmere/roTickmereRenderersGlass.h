#pragma once

#include "eDataGlass.h"
#include "zString.h"

class roSourceGUIFunctions;
class roSourcesPluginMethods;
class zRecord;

// The settings panel of the sync-test source: the tone switch, and developer
// buttons that exercise the host's plug-in services.
class roTickmereRenderersGlass : public eDynamicGlass {
public:
    roTickmereRenderersGlass(ePurse& purse, roSourceGUIFunctions* functions, zRecord& configuration,
                             const char* sourceID, roSourcesPluginMethods* methods);
    ~roTickmereRenderersGlass() override;

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool TooltipForView(eView&, zString&, zRect&, zPoint&) override { return false; }
    void WindowModalAlert_Response(int, int, bool) override {}
    void DataToScreen() override;
    void ScreenToData() override;

private:
    bool handle_GenericChangeGUI(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);
    bool handle_GenericChangeCBValue(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);

    zRecord& m_configuration;
    roSourceGUIFunctions* m_functions;
    zString m_sourceID;
    roSourcesPluginMethods* m_methods;
};
