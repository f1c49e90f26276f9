#pragma once

#include "SDKCoreGui.h"
#include "eDataGlass.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

class SDKParameterValidValues;

// The glass of a generated settings view: its GUI record holds the tables and dialog buttons
// made from one section of a plug-in's description; it moves values between the widgets and its
// own copy of the parameter values and sends every change to the plug-in.
class SDKBaseGlass : public eDynamicGlass {
public:
    static constexpr int kDialogEnded = static_cast<int>(0x67696E72); // 'ginr'

    SDKBaseGlass(ePurse& purse, SDKParameterValidValues& values, const char* id);
    SDKBaseGlass(ePurse& purse, SDKParameterValidValues& values, const char* id, const char* section);
    ~SDKBaseGlass() override;

    virtual int loadGlobalParameterXml();
    virtual int loadSpecificParameterXml();
    virtual int loadExternalDialogXml();
    virtual void updateGuiState();
    virtual void buildIDMap();
    virtual void createHandler(const zString& name);
    virtual void buildPopupMenu(const zString& name);
    virtual bool handleGenericChangeGUI(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);
    virtual int paramDataToScreen(const zString& name);
    virtual int paramScreenToData(const zString& name);

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    bool TooltipForView(eView&, zString&, zRect&, zPoint&) override { return false; }
    void WindowModalAlert_Response(int id, int response, bool) override;
    void DataToScreen() override;
    void ScreenToData() override;

    // For the owners and tests.
    SDKParameterValidValues& Values() { return *fValues; }
    const SDKCoreGui::NameList& Names() const { return fNames; }
    int KindOf(const char* name) const;
    const std::vector<SDKCoreGui::ExternalDialog>& Dialogs() const { return fDialogs; }
    SDKCoreGui::ExtGuiWrapper* Runner(int index);
    const char* ID() const { return fID.Str(); }

protected:
    // A refused write: the plug-in's text for the code in a window-modal alert.
    void show_error(int code);

    std::unique_ptr<SDKParameterValidValues> fValues;
    zString fID;
    zString fSection;
    SDKCoreGui::NameList fNames;
    SDKCoreGui::KindMap fKinds;
    std::map<zString, int> fViewIDs;
    std::map<zString, zString> fPendingTexts;
    // Discrete parameters with no value allowed now.
    std::set<zString> fEmptyPopups;
    std::vector<SDKCoreGui::ExternalDialog> fDialogs;
    std::vector<std::unique_ptr<SDKCoreGui::ExtGuiWrapper>> fRunners;
};
