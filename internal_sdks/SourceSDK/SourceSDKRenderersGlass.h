#pragma once

#include "SDKBaseGlass.h"

class SourceSDKRenderersFactory;
class roSourceGUIFunctions;
class roSourcesPluginMethods;

// The settings glass of one source-SDK source in the source settings window: the generated view
// of the description's root "gui" section in "SourceGlass.xml", the source's name and the
// plug-in's version, and a button that saves the source's settings into the document.
class SourceSDKRenderersGlass : public SDKBaseGlass {
public:
    static constexpr const char* kResourceName = "SourceGlass.xml";

    // Loads the GUI record; LoadResult tells whether that worked.
    SourceSDKRenderersGlass(ePurse& purse, roSourceGUIFunctions* functions, roSourcesPluginMethods* methods,
                            SourceSDKRenderersFactory* factory, SDKParameterValidValues& values, const char* uniqueID);
    ~SourceSDKRenderersGlass() override;

    // The description file from the resources, then the generated tables and dialog buttons: 0,
    // or -1 when the file is missing or does not parse.
    int LoadGuiRecord() override;
    int LoadResult() const { return fLoadResult; }

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;

private:
    roSourceGUIFunctions* fFunctions;
    roSourcesPluginMethods* fMethods;
    SourceSDKRenderersFactory* fFactory;
    int fObserving = 0;
    int fLoadResult = -1;
};
