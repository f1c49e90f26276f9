#pragma once

#include "eDataGlass.h"
#include "roXICaptureSessionLookup.h"
#include "roXISourceGUI.h"
#include "../../tisk/ruvurer/inletta/roXISourceProperties.h"
#include "xCUnknown.h"

class roSourceGUIFunctions;

// The settings view of a capture device that the render engine exposes as a
// capture session: capture size, deinterlacing, aspect ratio and the
// device's own configuration dialog.
class gxSourceWireLegacyGlass : public eDynamicGlass {
public:
    static constexpr unsigned kSize = z4CC("wiRe");
    static constexpr unsigned kQuality = z4CC("wiQU");
    static constexpr unsigned kDeinterlace = z4CC("wiDE");
    static constexpr const char* kAspectKey = "aspect_ratio";

    gxSourceWireLegacyGlass(ePurse& purse, wiSession* session, zRecord& settings, roSourceGUIFunctions* functions);

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    void DataToScreen() override;
    void ScreenToData() override;
    bool handle_GenericChangeGUI(unsigned, zRecord*, zRecord*, zRecord*);
    bool handle_DeinterlacingChangeGUI(unsigned, zRecord*, zRecord*, zRecord*);

private:
    wiSession* fSession;
    zRecord& fSettings;
    roSourceGUIFunctions* fFunctions;
};

// "roXISourceGUI" for such a device: builds the view from
// "legacy_wire_settings_gui.xml".
class gxSourceWireLegacySourceGUI : public roXISourceGUI, public xCUnknown {
public:
    static constexpr const char* kGuiFile = "legacy_wire_settings_gui.xml";

    explicit gxSourceWireLegacySourceGUI(wiSession* session);
    ~gxSourceWireLegacySourceGUI() override;
    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override;
    int CreateSourceGUI(ePhoenix* phoenix, ePurse* purse, eView* parent, roSourceGUIFunctions* functions, int scope,
                        zRecord& configuration, eGlass** out) override;

private:
    wiSession* fSession;
};

// "roXISourceProperties" for such a device: the one property "deinterlace".
class gxSourceWireLegacyProperties : public roXISourceProperties, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override;
    bool SupportsProperty(const char* uniqueID, const zRecord& configuration, const char* name) override;
    bool GetProperty(const char* uniqueID, const zRecord& configuration, const char* name, zVariable& out) override;
    int SetProperty(const char* uniqueID, zRecord& configuration, const char* name, const zVariable& value) override;
};
