#include "qt_gui.h"

#include "QTExportGlass.h"
#include "QTUtils.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eResources.h"
#include "eView.h"
#include "zRecord.h"

#include <memory>

int qt_gui::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "jigXIPluginInfo"))
        return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
    if (CompareInterfaceName(name, "moXIExportGUI"))
        return GetInterface(static_cast<moXIExportGUI*>(this), out);
    return xCUnknown::Concrete_QueryInterface(name, out);
}

int qt_gui::Info(const char** name, const char** author, const char** rights) {
    if (name) *name = "Name";
    if (author) *author = "Author";
    if (rights) *rights = "Quelmark";
    return 0;
}

int qt_gui::Version(const char** text, unsigned* major, unsigned* minor, unsigned* bugfix) {
    if (text) *text = "Version";
    if (major) *major = 666;
    if (minor) *minor = 667;
    if (bugfix) *bugfix = 668;
    return 0;
}

void qt_gui::SetOrimViewInterface(eView*, eDataGlass* glass) {
    fGlass = dynamic_cast<QTExportGlass*>(glass);
}

int qt_gui::GetOrimViewInterface(const zRecord& settings, unsigned flags, ePhoenix& store, ePurse& purse,
                                 const zRecord*, eView** view, eDataGlass** glass) {
    if (view) *view = nullptr;
    if (glass) *glass = nullptr;
    zString pluginPath;
    if (!purse.resources || purse.resources->GetPluginPath(pluginPath) != 0) return kErrNoView;
    std::unique_ptr<zRecord> gui(QTUtils::LoadGUI(pluginPath.Str(), "quicktime_gui.xml"));
    eView* built = nullptr;
    // The description's root element is the panel.
    if (!gui || store.NewGUIFromXMLRecord(&purse, *gui, &built) != 0 || !built) {
        delete built;
        return kErrNoView;
    }
    gui.reset();
    auto* made = new QTExportGlass(purse, settings, (flags & kShowPacketizer) ? 2 : 1,
                                   (flags & moXIExportGUI::kWidescreen) ? 2 : 1);
    fGlass = made;
    if (view) *view = built;
    if (glass) *glass = made;
    return 0;
}

int qt_gui::GetOrimViewSettings(zRecord& out) {
    if (!fGlass) return kErrNoGlass;
    fGlass->WriteSettingsTo(out);
    return 0;
}

int qt_gui::ChangeOrimViewSettings(const zRecord& settings) {
    if (!fGlass) return kErrNoGlass;
    fGlass->UpdateFormat(settings);
    return 0;
}

#define QT_ENTRY extern "C" __attribute__((visibility("default")))

QT_ENTRY int jigPlugin_Startup(void** context) {
    if (!context) return -1;
    *context = static_cast<xCUnknown*>(new qt_gui);
    return 0;
}

QT_ENTRY void jigPlugin_Shutdown(void* context) {
    if (context) static_cast<xCUnknown*>(context)->Concrete_Release();
}

QT_ENTRY int jigPlugin_QueryInterface(void* context, const char* name, void** out) {
    if (!context) return -1;
    return static_cast<xCUnknown*>(context)->Concrete_QueryInterface(name, out);
}
