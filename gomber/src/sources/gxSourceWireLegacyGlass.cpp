#include "gxSourceWireLegacyGlass.h"

#include "ePatois.h"
#include "ePhoenix.h"
#include "ePopup_XI.h"
#include "eResources.h"
#include "eView.h"
#include "zObserverRouterFunctor.h"
#include "zRecord.h"
#include "zVariable.h"
#include "zXML.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kTitle = z4CC("titl");
constexpr const char* kSizePopup = "pref_capture_device_size";
constexpr const char* kDeinterlacePopup = "pref_device_deinterlacing";
constexpr const char* kAspectPopup = "amgr_capture_aspect_ratio";
const zPoint kDefaultSize(320, 240);

using Handler = zObserverRouterFunctor<gxSourceWireLegacyGlass>;

bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

// The popup's items (empty without the popup or its interface).
void items_of(eView* view, zRecord& out) {
    void* xi = nullptr;
    if (view && view->QueryInterface(ePopup_XI::kName, &xi) == 0 && xi) {
        static_cast<ePopup_XI*>(xi)->CopyItems(out);
        static_cast<ePopup_XI*>(xi)->Release();
    }
}

void set_items(eView* view, const zRecord& items) {
    void* xi = nullptr;
    if (view && view->QueryInterface(ePopup_XI::kName, &xi) == 0 && xi) {
        static_cast<ePopup_XI*>(xi)->SetItems(items);
        static_cast<ePopup_XI*>(xi)->Release();
    }
}

// Items with an int value each, for a popup the description leaves empty.
void default_items(eView* view, const char* key, const char* const* titles, int count) {
    zRecord items;
    items_of(view, items);
    if (!view || items.ChildCount() > 0) return;
    for (int i = 0; i < count; ++i) {
        auto* item = new zRecord;
        item->SetCString(kTitle, titles[i]);
        item->SetInt32(key, i);
        items.AddChild(item);
    }
    set_items(view, items);
}

} // namespace

// ---- glass

gxSourceWireLegacyGlass::gxSourceWireLegacyGlass(ePurse& purse, wiSession* session, zRecord& settings,
                                                 roSourceGUIFunctions* functions)
    : eDynamicGlass(purse), fSession(session), fSettings(settings), fFunctions(functions) {}

void gxSourceWireLegacyGlass::InstallHandlers() {
    LockWrite();
    DataToScreen_SetVisibility(ViewIDByName("pref_configure"), fSession && fSession->HasConfigurationDialog());
    std::vector<zPoint> sizes;
    if (fSession && fSession->SupportedCaptureSizes(sizes)) {
        zRecord items;
        for (const zPoint& size : sizes) {
            char title[64];
            std::snprintf(title, sizeof title, "%d x %d", int(size.x), int(size.y));
            auto* item = new zRecord;
            item->SetCString(kTitle, title);
            item->SetPoint("resolution", size);
            items.AddChild(item);
        }
        set_items(ViewFindByName(kSizePopup), items);
    }
    static const char* const kDeinterlaceTitles[] = {"pref_deinterlacing_off", "pref_deinterlacing_blend",
                                                     "pref_deinterlacing_hardware"};
    static const char* const kAspectTitles[] = {"amgr_aspect_auto", "amgr_aspect_4_3", "amgr_aspect_16_9"};
    default_items(ViewFindByName(kDeinterlacePopup), "wire_value", kDeinterlaceTitles, 3);
    default_items(ViewFindByName(kAspectPopup), "value", kAspectTitles, 3);
    UnlockWrite();
    AddViewHandler(new Handler(this, &gxSourceWireLegacyGlass::handle_GenericChangeGUI), kSizePopup, kSelected);
    AddViewHandler(new Handler(this, &gxSourceWireLegacyGlass::handle_GenericChangeGUI), kAspectPopup, kSelected);
    AddViewHandler(new Handler(this, &gxSourceWireLegacyGlass::handle_DeinterlacingChangeGUI), kDeinterlacePopup,
                   kSelected);
    DataToScreen();
}

void gxSourceWireLegacyGlass::RemoveHandlers() {
    ScreenToData();
    for (const char* view : {kSizePopup, kAspectPopup, kDeinterlacePopup})
        RemoveViewHandler(view);
}

void gxSourceWireLegacyGlass::DataToScreen() {
    zPoint size(0, 0);
    bool known = false;
    if (!fSession || fSettings.ExistsID(kSize)) {
        if (fSettings.ExistsID(kSize)) {
            size = fSettings.AsPoint(kSize, kDefaultSize);
            known = true;
        }
    } else {
        size = fSession->CaptureSizeForQuality(fSettings.AsInt32(kQuality, 0));
        known = size.x != 0 || size.y != 0;
    }
    if (!known) size = kDefaultSize;
    LockWrite();
    zRecord items;
    eView* sizes = ViewFindByName(kSizePopup);
    items_of(sizes, items);
    for (int i = 0; sizes && i < items.ChildCount(); ++i) {
        const zPoint p = items.Child(unsigned(i))->AsPoint("resolution", zPoint(-1, -1));
        if (p.x == size.x && p.y == size.y) {
            sizes->SetInt32(kSelected, i, 2);
            break;
        }
    }
    const struct {
        const char* popup;
        const char* key;
        int value;
    } choices[] = {{kDeinterlacePopup, "wire_value", fSettings.AsInt32(kDeinterlace, 0)},
                   {kAspectPopup, "value", fSettings.AsInt32(kAspectKey, 0)}};
    for (const auto& c : choices) {
        eView* view = ViewFindByName(c.popup);
        zRecord list;
        items_of(view, list);
        for (int i = 0; view && i < list.ChildCount(); ++i)
            if (list.Child(unsigned(i))->AsInt32(c.key, -1) == c.value) {
                view->SetInt32(kSelected, i, 2);
                break;
            }
    }
    UnlockWrite();
}

void gxSourceWireLegacyGlass::ScreenToData() {
    if (!fSession) return;
    LockRead();
    auto chosen = [this](const char* popup, zRecord& out) {
        eView* view = ViewFindByName(popup);
        zRecord list;
        items_of(view, list);
        const int index = view ? view->AsInt32(kSelected, -1) : -1;
        if (index < 0 || index >= list.ChildCount()) return false;
        out.Copy(*list.Child(unsigned(index)), true, false);
        return true;
    };
    zRecord item;
    const zPoint size = chosen(kSizePopup, item) ? item.AsPoint("resolution", kDefaultSize) : kDefaultSize;
    fSettings.SetPoint(kSize, size);
    fSettings.SetInt32(kQuality, fSession->QualityForCaptureSize(size));
    item.MakeEmpty();
    fSettings.SetInt32(kDeinterlace, chosen(kDeinterlacePopup, item) ? item.AsInt32("wire_value", 0) : 0);
    item.MakeEmpty();
    fSettings.SetInt32(kAspectKey, chosen(kAspectPopup, item) ? item.AsInt32("value", 0) : 0);
    UnlockRead();
    if (fFunctions) fFunctions->CommitSettings();
}

bool gxSourceWireLegacyGlass::handle_GenericChangeGUI(unsigned, zRecord*, zRecord*, zRecord*) {
    ScreenToData();
    return true;
}

bool gxSourceWireLegacyGlass::handle_DeinterlacingChangeGUI(unsigned, zRecord*, zRecord*, zRecord*) {
    LockWrite();
    const int note = ViewIDByName("deinterlace_notification");
    const char* warning = ePatois::Lookup("p_deinterlace_warning");
    DataToScreen_Title(note, warning && *warning ? warning : "p_deinterlace_warning");
    DataToScreen_SetVisibility(note, true);
    UnlockWrite();
    ScreenToData();
    return true;
}

bool gxSourceWireLegacyGlass::HandleCommand(const char* command) {
    if (!same(command, "cmd_configure") || !fSession || !fSession->HasConfigurationDialog()) return false;
    const int button = ViewIDByName("pref_configure");
    LockWrite();
    DataToScreen_Ghost(button, true);
    UnlockWrite();
    fSession->ShowConfigurationDialog();
    LockWrite();
    DataToScreen_Ghost(button, false);
    UnlockWrite();
    return true;
}

// ---- settings view interface

gxSourceWireLegacySourceGUI::gxSourceWireLegacySourceGUI(wiSession* session) : fSession(session) {
    if (fSession) fSession->AddRef();
}

gxSourceWireLegacySourceGUI::~gxSourceWireLegacySourceGUI() {
    if (fSession) fSession->Release();
}

int gxSourceWireLegacySourceGUI::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXISourceGUI")) return GetInterface(static_cast<roXISourceGUI*>(this), out);
    return xCUnknown::Concrete_QueryInterface(name, out);
}

int gxSourceWireLegacySourceGUI::CreateSourceGUI(ePhoenix* phoenix, ePurse* purse, eView* parent,
                                                 roSourceGUIFunctions* functions, int, zRecord& configuration,
                                                 eGlass** out) {
    if (out) *out = nullptr;
    zString path;
    zRecord file;
    if (!phoenix || !purse || !parent || !eResources::Default() ||
        eResources::Default()->GetResourcePath(kGuiFile, path) != 0 ||
        zXML::ParseFile(zXML::kAttributes, &file, path.Str()) != 0)
        return -1;
    const zRecord& element = file.ChildCount() == 1 ? *file.Child(0) : file;
    eView* view = nullptr;
    if (phoenix->NewGUIFromXMLRecord(purse, element, &view) != 0 || !view) {
        delete view;
        return -1;
    }
    parent->AddChildView(view);
    view->ForceReLayout(0, 0);
    auto* glass = new gxSourceWireLegacyGlass(*purse, fSession, configuration, functions);
    if (out) *out = glass;
    return 0;
}

// ---- properties

int gxSourceWireLegacyProperties::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXISourceProperties"))
        return GetInterface(static_cast<roXISourceProperties*>(this), out);
    return xCUnknown::Concrete_QueryInterface(name, out);
}

bool gxSourceWireLegacyProperties::SupportsProperty(const char*, const zRecord&, const char* name) {
    return same(name, "deinterlace");
}

bool gxSourceWireLegacyProperties::GetProperty(const char*, const zRecord& configuration, const char* name,
                                               zVariable& out) {
    out.Clear();
    if (!same(name, "deinterlace")) return false;
    out.SetInt32(gxSourceWireLegacyGlass::kDeinterlace, configuration.AsInt32(gxSourceWireLegacyGlass::kDeinterlace, 0));
    return true;
}

int gxSourceWireLegacyProperties::SetProperty(const char*, zRecord& configuration, const char* name,
                                              const zVariable& value) {
    if (!same(name, "deinterlace")) return -1;
    configuration.SetInt32(gxSourceWireLegacyGlass::kDeinterlace, value.AsInt32(0));
    return 0;
}
