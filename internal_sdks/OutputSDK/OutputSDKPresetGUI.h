#pragma once

#include "SDKBaseGlass.h"
#include "moXIExportGUI.h"
#include "xCUnknown.h"

#include <memory>

class OutputSDKLibrary;
class SDKParameterValidValues;
class ePhoenix;
class eView;
struct ePurse;

// The settings glass of an encoder preset whose format is an output plug-in's: the "preset"
// section, over a copy of the preset's format record.
class OutputSDKPresetGUIGlass : public SDKBaseGlass {
public:
    static constexpr const char* kResourceName = "OutputPresetGlass.xml";

    OutputSDKPresetGUIGlass(ePurse& purse, const zRecord* appInfo, const zRecord& preset,
                            SDKParameterValidValues& values, const char* id);
    int LoadGuiRecord() override;
    int LoadResult() const { return fLoadResult; }
    void GetFormat(zRecord& out) const { out.Copy(fFormat, true, false); }
    void UpdateFormat(const zRecord& format);
    bool HandleCommand(const char* command) override;

private:
    zRecord fFormat;
    int fLoadResult = -1;
};

// What the encoder-preset dialog asks of a plug-in format: the preset's settings view,
// through "moXIExportGUI".
class OutputSDKPresetGUI : public moXIExportGUI, public xCUnknown {
public:
    // The plug-in's settings under this id back the view.
    static constexpr const char* kID = "test";
    static constexpr int kNoView = -4005;

    explicit OutputSDKPresetGUI(OutputSDKLibrary& library);

    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override;

    bool HasOrimViewInterface() override { return true; }
    // A glass that is not this host's preset glass detaches the panel.
    void SetOrimViewInterface(eView*, eDataGlass* glass) override;
    // Makes the glass and its view: 0, or the store's failure.
    int GetOrimViewInterface(const zRecord& preset, unsigned codecFlags, ePhoenix& store, ePurse& purse,
                             const zRecord* appInfo, eView** view, eDataGlass** glass) override;
    int GetOrimViewInterface(const zRecord& preset, int index, ePhoenix& store, ePurse& purse, const zRecord* appInfo,
                             eView** view, OutputSDKPresetGUIGlass** glass);
    // Both -4005 before a view was made.
    int GetOrimViewSettings(zRecord& out) override;
    int ChangeOrimViewSettings(const zRecord& format) override;

private:
    ~OutputSDKPresetGUI() override;

    OutputSDKLibrary& fLibrary;
    std::unique_ptr<SDKParameterValidValues> fValues;
    OutputSDKPresetGUIGlass* fGlass = nullptr;
};
