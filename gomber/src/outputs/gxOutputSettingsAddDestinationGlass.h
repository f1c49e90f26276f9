#pragma once

#include "eDialog.h"
#include "zString.h"

class gxAppFunctions;
class gxOutputSettingsGlass;

// The dialog in which the user chooses the destination of a new output.
// Its answer carries the chosen destination's affiliate id under 'dtID'
// ("NONE" when cancelled).
class gxOutputSettingsAddDestinationGlass : public eDialogGlass {
public:
    static constexpr unsigned kDestinationId = z4CC("dtID");
    static constexpr const char* kWindowName = "add_dialog_window";
    static constexpr const char* kGuiName = "add_dialog_gui";
    static constexpr const char* kCancelled = "NONE";

    gxOutputSettingsAddDestinationGlass(gxAppFunctions* app, ePurse& purse, int replyObserverID,
                                        gxOutputSettingsGlass* opener, const char* brand);
    ~gxOutputSettingsAddDestinationGlass() override;

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    zRecord* BuildResultRecord() override;

    void rebuildOutputPopup();
    const zRecord& Menu() const { return fMenu; }
    bool Cancelled() const { return fCancelled; }

private:
    gxAppFunctions* fApp;
    gxOutputSettingsGlass* fOpener;
    bool fCancelled = false;
    zString fBrand;
    zRecord fMenu;
    bool fObserving = false;
};
