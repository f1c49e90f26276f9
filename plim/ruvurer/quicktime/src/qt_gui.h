#pragma once

// The plug-in object of the QuickTime export bundle: the settings panel of
// QuickTime encoder presets, handed out through "moXIExportGUI".
#include "jigXIPluginInfo.h"
#include "moXIExportGUI.h"
#include "xCUnknown.h"

class QTExportGlass;

class qt_gui : public jigXIPluginInfo, public xCUnknown, public moXIExportGUI {
public:
    enum : int { kErrNoGlass = -3032, kErrNoView = -3033 };
    // Codec flags of GetOrimViewInterface.
    static constexpr unsigned kShowPacketizer = 4;

    qt_gui() = default;

    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override;
    int Info(const char** name, const char** author, const char** rights) override;
    int Version(const char** text, unsigned* major, unsigned* minor, unsigned* bugfix) override;

    bool HasOrimViewInterface() override { return true; }
    void SetOrimViewInterface(eView* view, eDataGlass* glass) override;
    int GetOrimViewInterface(const zRecord& settings, unsigned flags, ePhoenix& store, ePurse& purse,
                             const zRecord* appInfo, eView** view, eDataGlass** glass) override;
    int GetOrimViewSettings(zRecord& out) override;
    int ChangeOrimViewSettings(const zRecord& settings) override;

    QTExportGlass* Glass() const { return fGlass; }

private:
    ~qt_gui() override = default;

    QTExportGlass* fGlass = nullptr; // the caller owns it
};
