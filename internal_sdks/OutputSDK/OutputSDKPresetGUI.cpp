#include "OutputSDKPresetGUI.h"

#include "OutputSDKDestinationGlass.h"
#include "OutputSDKLibrary.h"
#include "SDKParameterValidValues.h"
#include "eView.h"

#include <cstring>

OutputSDKPresetGUIGlass::OutputSDKPresetGUIGlass(ePurse& purse, const zRecord*, const zRecord& preset,
                                                 SDKParameterValidValues& values, const char* id)
    : SDKBaseGlass(purse, values, id, "preset") {
    fFormat.Copy(preset, true, false);
    fLoadResult = LoadGuiRecord();
}

int OutputSDKPresetGUIGlass::LoadGuiRecord() {
    return OutputSDKLoadGuiRecord(*this, kResourceName);
}

void OutputSDKPresetGUIGlass::UpdateFormat(const zRecord& format) {
    fFormat.Copy(format, true, false);
    DataToScreen();
}

bool OutputSDKPresetGUIGlass::HandleCommand(const char* command) {
    if (SDKBaseGlass::HandleCommand(command)) return true;
    return command && std::strcmp(command, "source_sdk_gui_save") == 0;
}

int OutputSDKPresetGUI::GetOrimViewInterface(const zRecord& preset, int, ePhoenix& store, ePurse& purse,
                                             const zRecord* appInfo, eView** view,
                                             OutputSDKPresetGUIGlass** glass) {
    if (view) *view = nullptr;
    if (glass) *glass = nullptr;
    fValues = std::make_unique<SDKParameterValidValues>(&fLibrary, kID);
    fValues->QueryDynamicParameters();
    auto* made = new OutputSDKPresetGUIGlass(purse, appInfo, preset, *fValues, kID);
    fGlass = made;
    eView* built = nullptr;
    const int result = made->CreateView(store, &built);
    if (result != 0) {
        delete built;
        delete made;
        fGlass = nullptr;
        return result;
    }
    if (view) *view = built;
    if (glass) *glass = made;
    return 0;
}

OutputSDKPresetGUI::OutputSDKPresetGUI(OutputSDKLibrary& library) : fLibrary(library) {}

OutputSDKPresetGUI::~OutputSDKPresetGUI() = default;

int OutputSDKPresetGUI::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "moXIExportGUI"))
        return GetInterface(static_cast<moXIExportGUI*>(this), out);
    return xCUnknown::Concrete_QueryInterface(name, out);
}

void OutputSDKPresetGUI::SetOrimViewInterface(eView*, eDataGlass* glass) {
    fGlass = dynamic_cast<OutputSDKPresetGUIGlass*>(glass);
}

int OutputSDKPresetGUI::GetOrimViewInterface(const zRecord& preset, unsigned codecFlags, ePhoenix& store,
                                             ePurse& purse, const zRecord* appInfo, eView** view,
                                             eDataGlass** glass) {
    OutputSDKPresetGUIGlass* made = nullptr;
    const int result =
        GetOrimViewInterface(preset, static_cast<int>(codecFlags), store, purse, appInfo, view, &made);
    if (glass) *glass = made;
    return result;
}

int OutputSDKPresetGUI::GetOrimViewSettings(zRecord& out) {
    if (!fGlass) return kNoView;
    fGlass->GetFormat(out);
    return 0;
}

int OutputSDKPresetGUI::ChangeOrimViewSettings(const zRecord& format) {
    if (!fGlass) return kNoView;
    fGlass->UpdateFormat(format);
    return 0;
}
