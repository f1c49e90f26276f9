#include "bFilterGlassHelper.h"

#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bShot.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "ePatois.h"
#include "ePopup_XI.h"
#include "eView.h"
#include "roEventAccessor.h"
#include "roEventKeys.h"
#include "roFilterAccessor.h"
#include "roTheater.h"
#include "roXICoreImageAccess.h"
#include "zGUIAccessor.h"
#include "zPoint.h"
#include "zRecord.h"
#include "zRect.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned kParamType = z4CC("type");
constexpr unsigned kFloatParam = z4CC("flot");
constexpr unsigned kImageParam = z4CC("imag");
constexpr unsigned kItemTitle = z4CC("titl");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kTrackPoint = z4CC("trkP");
constexpr unsigned kModifiers = z4CC("mods");

// Modifier bits of the GUI framework.
constexpr unsigned kModShift = 2;
constexpr unsigned kModCommand = 4;
constexpr unsigned kModControl = 1;

// The picture choices a transition has besides the document's assets.
struct transition_image {
    const char* key;
    int id;
};
constexpr transition_image kTransitionImages[] = {
    {"capture_none", 0},
    {"transition_left_side", 1},
    {"transition_right_side", 2},
    {"transition_default_shading", 3},
};

constexpr const char* kPositionHints[] = {"mouse_in_preview", "mouse_in_preview_shift",
                                          "mouse_in_preview_alt", "mouse_in_preview_ctrl"};

// Holds a theater's write lock for a scope; nothing without a theater.
class theater_write {
public:
    explicit theater_write(roTheater* theater) : fTheater(theater) {
        if (fTheater) fTheater->LockWrite();
    }
    ~theater_write() {
        if (fTheater) fTheater->UnlockWrite();
    }
    theater_write(const theater_write&) = delete;
    theater_write& operator=(const theater_write&) = delete;

private:
    roTheater* fTheater;
};

roTheater* theater_of(bShot& shot, roEventAccessor& event) {
    return shot.Theater() ? shot.Theater() : event.Theater();
}

// Calls visit(parameter) for every image parameter of every entry.
template <class Visit> void for_each_image_parameter(zRecord& list, Visit&& visit) {
    for (zRecord* entry : list.ChildList())
        for (zRecord* parameter : entry->ChildList())
            if (parameter->As4CCCC(kParamType, 0) == kImageParam) visit(*parameter);
}

bool is_text(const zRecord& record, unsigned key) {
    return record.VariableTypeByID(key) == zVariable::kText;
}

// The popup view of that name below the view, with one reference; null when
// there is none.
ePopup_XI* popup_named(eView* view, const char* name) {
    eView* child = view ? view->ChildByName(name, true) : nullptr;
    void* found = nullptr;
    if (!child || child->QueryInterface(ePopup_XI::kName, &found) != 0) return nullptr;
    return static_cast<ePopup_XI*>(found);
}

// The position widget at index k accepts these held modifiers.
unsigned position_mask(int k) {
    switch (k) {
    case 0:
        return 0;
    case 1:
        return kModShift;
    case 2:
        return kModCommand;
    case 3:
        return kModControl;
    default:
        return ~0u;
    }
}

} // namespace

bFilterGlassHelper::bFilterGlassHelper(bTheaterShow* show, const char* commandPrefix, bool transitionMode)
    : fShow(show), fAssets(show ? &show->AssetManager() : nullptr), fTransitionMode(transitionMode),
      fCommandPrefix(commandPrefix ? commandPrefix : "") {
    if (!fAssets) return;
    fCoreImageAsset = fAssets->FindAssetForURL(kCoreImageFilterAsset);
    zRecord criteria;
    criteria.SetInt32(kBeFilterOperator, 1); // "or"
    for (int type : {1, 2, 4}) {
        auto* one = new zRecord;
        one->SetInt32(kBeMediaType, type);
        criteria.AddChild(one);
    }
    fImageAssets = bAssetUtils::create_filter_for_criteria(fAssets, criteria);
}

bFilterGlassHelper::~bFilterGlassHelper() {
    if (fImageAssets) fImageAssets->Release();
}

// ---------------------------------------------------------------------------
// Image parameters in saved documents

int bFilterGlassHelper::ResolveImageAssetsIntoUniqueIDs(zRecord& filterList, bAssetManager& assets) {
    zTableAutoLockRead lock(&assets);
    for_each_image_parameter(filterList, [&](zRecord& parameter) {
        if (is_text(parameter, kRoValue)) return; // already a unique id
        const int id = parameter.AsInt32(kRoValue, 0);
        const zRecord* named = id > 0 ? assets.GetRecord(id) : nullptr;
        if (named) parameter.SetCString(kRoValue, named->AsCString(kRoUniqueID, ""));
    });
    return 0;
}

int bFilterGlassHelper::ResolveUniqueIDsIntoImageAssets(zRecord& filterList, bAssetManager& assets) {
    for_each_image_parameter(filterList, [&](zRecord& parameter) {
        if (!is_text(parameter, kRoValue)) return;
        const int id = assets.FindAssetForUniqueID(parameter.AsCString(kRoValue, ""));
        if (id) parameter.SetInt32(kRoValue, id);
    });
    return 0;
}

// ---------------------------------------------------------------------------
// The filter menu and GUI descriptions

roXICoreImageAccess* bFilterGlassHelper::core_image_access() {
    if (!fAssets || fCoreImageAsset == 0) return nullptr;
    void* found = nullptr;
    if (fAssets->RendererQueryInterface(fCoreImageAsset, 0, roXICoreImageAccess::kName, &found) != 0)
        return nullptr;
    return static_cast<roXICoreImageAccess*>(found);
}

int bFilterGlassHelper::Menu_Build(zRecord& menu) {
    roXICoreImageAccess* access = core_image_access();
    if (!access) return -1;
    int count = 0;
    if (access->FilterCount(&count) != 0) count = 0;
    for (int i = 0; i < count; ++i) {
        zString name, pretty;
        if (access->FilterNameAt(i, name) != 0 || access->FilterPrettyNameAt(i, pretty) != 0) continue;
        auto* item = new zRecord;
        item->SetCString(kItemTitle, pretty.Str());
        zString command(fCommandPrefix);
        command += name;
        item->SetCString(eView::kCommand, command.Str());
        item->SetCString(kRoName, name.Str());
        menu.AddChild(item);
    }
    access->Release();
    return 0;
}

int bFilterGlassHelper::Menu_FindByName(const zRecord& menu, const char* name) {
    if (!name) return -1;
    int index = 0;
    for (const zRecord* item : menu.ChildList()) {
        if (std::strcmp(item->AsCString(kRoName, ""), name) == 0) return index;
        ++index;
    }
    return -1;
}

zRecord* bFilterGlassHelper::DataToScreen_filter(const char* filterName) {
    roXICoreImageAccess* access = filterName ? core_image_access() : nullptr;
    if (!access) return nullptr;
    zRecord* gui = nullptr;
    int count = 0;
    if (access->FilterCount(&count) != 0) count = 0;
    for (int i = 0; i < count && !gui; ++i) {
        zString name;
        if (access->FilterNameAt(i, name) != 0 || std::strcmp(name.Str(), filterName) != 0) continue;
        gui = new zRecord;
        if (access->FilterGetGUIRecordAt(i, *gui) != 0) {
            delete gui;
            gui = nullptr;
        }
    }
    access->Release();
    return gui;
}

// ---------------------------------------------------------------------------
// Widgets

void bFilterGlassHelper::BuildImagePopupMenu(zRecord& menu) {
    if (fTransitionMode) {
        for (const transition_image& image : kTransitionImages) {
            auto* item = new zRecord;
            item->SetCString(kItemTitle, ePatois::Lookup(image.key));
            item->SetInt32(kRoSourceID, image.id);
            menu.AddChild(item);
        }
        auto* separator = new zRecord;
        separator->SetCString(kItemTitle, "---");
        menu.AddChild(separator);
    }
    if (!fImageAssets) return;
    const int count = fImageAssets->CountAssets();
    for (int i = 0; i < count; ++i) {
        const int asset = fImageAssets->AssetAt(i);
        zRecord info;
        if (asset == 0 || fAssets->GetAssetInformation(asset, info) != 0) continue;
        if (!info.ExistsID(kRoUniqueID)) continue;
        auto* item = new zRecord;
        item->SetCString(kItemTitle, info.AsCString(kRoName, ""));
        item->SetInt32(kRoSourceID, asset);
        menu.AddChild(item);
    }
}

void bFilterGlassHelper::FillImagePopupsWithAssets(eView* view, const zRecord& gui) {
    if (!view) return;
    zRecord menu;
    BuildImagePopupMenu(menu);
    zGUIAccessor widgets(const_cast<zRecord&>(gui));
    for (int w = 0; w < widgets.WidgetCount(); ++w) {
        zString widgetName, title;
        int selected = 0;
        if (widgets.WidgetType(w) != zGUIAccessor::kPopup ||
            widgets.GetPopupInfo(w, widgetName, title, selected) != 0)
            continue;
        const char* name = widgetName.Str();
        ePopup_XI* popup = popup_named(view, name);
        if (!popup) continue;
        popup->SetItems(menu);
        popup->Release();
        // Setting the selection again makes the popup redraw with its items.
        if (eView* child = view->ChildByName(name, true))
            child->SetInt32(kSelected, child->AsInt32(kSelected, 0), 1);
    }
}

void bFilterGlassHelper::FillValuesFromFilter(zRecord& gui, const zRecord& entry) {
    zRecord menu;
    bool menuBuilt = false;
    zGUIAccessor widgets(gui);
    roFilterAccessor filter(const_cast<zRecord&>(entry));
    const int parameters = filter.Param_Count();
    for (int w = 0; w < widgets.WidgetCount(); ++w) {
        zString name, title;
        switch (widgets.WidgetType(w)) {
        case zGUIAccessor::kPopup: {
            int selected = 0;
            widgets.GetPopupInfo(w, name, title, selected);
            for (int p = 0; p < parameters; ++p) {
                zString parameterName;
                int id = 0;
                if (filter.Param_Type(p) != kImageParam ||
                    filter.Param_GetImageID(p, parameterName, id) != 0 || parameterName != name)
                    continue;
                if (!menuBuilt) {
                    BuildImagePopupMenu(menu);
                    menuBuilt = true;
                }
                int index = 0;
                for (int i = 0; i < menu.ChildCount(); ++i) {
                    const zRecord* item = menu.Child(static_cast<unsigned>(i));
                    if (item->ExistsID(kRoSourceID) && item->AsInt32(kRoSourceID, 0) == id) {
                        index = i;
                        break;
                    }
                }
                widgets.SetPopup(name.Str(), title.Str(), index);
            }
            break;
        }
        case zGUIAccessor::kSlider: {
            float min = 0, max = 0, value = 0;
            widgets.GetSliderInfo(w, name, title, min, max, value);
            if (max == min) break;
            for (int p = 0; p < parameters; ++p) {
                zString parameterName;
                float v = 0;
                if (filter.Param_Type(p) != kFloatParam || filter.Param_GetFloat(p, parameterName, v) != 0 ||
                    parameterName != name)
                    continue;
                widgets.SetSlider(name.Str(), title.Str(), min, max, v);
                break;
            }
            break;
        }
        default:
            break;
        }
    }
    FillPositionUserInfo(gui);
}

void bFilterGlassHelper::FillPositionUserInfo(zRecord& gui) {
    zGUIAccessor widgets(gui);
    int k = 0;
    for (int w = 0; w < widgets.WidgetCount(); ++w) {
        if (widgets.WidgetType(w) != zGUIAccessor::kPosition) continue;
        zString name, title, info;
        float v[4] = {};
        widgets.GetPositionInfo(w, name, title, info, v[0], v[1], v[2], v[3]);
        const char* key = k < 4 ? kPositionHints[k] : kPositionHints[0];
        widgets.SetPosition(name.Str(), title.Str(), ePatois::Lookup(key), v[0], v[1], v[2], v[3]);
        ++k;
    }
}

void bFilterGlassHelper::ScreenToData_filter(eView* view, const zRecord& gui, zRecord& entry) {
    if (!view) return;
    zGUIAccessor widgets(const_cast<zRecord&>(gui));
    roFilterAccessor filter(entry);
    for (int w = 0; w < widgets.WidgetCount(); ++w) {
        zString name, title;
        switch (widgets.WidgetType(w)) {
        case zGUIAccessor::kPopup: {
            int selected = 0;
            widgets.GetPopupInfo(w, name, title, selected);
            ePopup_XI* popup = popup_named(view, name.Str());
            if (!popup) break;
            const zRecord* item = popup->CurrentItem();
            filter.Param_AddImageID(name.Str(), item ? item->AsInt32(kRoSourceID, 0) : 0);
            popup->Release();
            break;
        }
        case zGUIAccessor::kSlider: {
            float min = 0, max = 0, value = 0;
            widgets.GetSliderInfo(w, name, title, min, max, value);
            const eView* child = view->ChildByName(name.Str(), true);
            if (!child || max == min) break;
            const float v = child->AsFloat(kRoValue, 0.0f);
            filter.Param_AddFloat(name.Str(), min + v * (max - min));
            break;
        }
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// The filter list

int bFilterGlassHelper::find_filter_event(roEventAccessor& event, roEventAccessor& filter, bool create) {
    roTheater* theater = event.Theater();
    if (!theater) return -1;
    theater_write lock(theater);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int id = 0;
        if (theater->GetEventChildByEventType(event.EventID(), kRoEventFilter, &id) && id) {
            filter.Set(id, theater, roEventAccessor::kLockPerCall, event.Undo());
            return 0;
        }
        if (!create || fCoreImageAsset == 0 || !fShow || attempt > 0) break;
        if (fShow->AppendFilter(kCoreImageFilterAsset, event) != 0) break;
    }
    return -1;
}

int bFilterGlassHelper::store_list(roEventAccessor& filter, const zRecord& list) {
    const int result = filter.SetFilterListRecord(list);
    filter.IncrementTimestamp();
    return result;
}

int bFilterGlassHelper::List_build(bShot& shot, roEventAccessor& event, zRecord& out) {
    theater_write lock(theater_of(shot, event));
    roEventAccessor filter;
    if (find_filter_event(event, filter, false) != 0) {
        out.MakeEmpty();
        return 0;
    }
    filter.GetFilterListRecord(out);
    return 0;
}

int bFilterGlassHelper::List_save(bShot& shot, roEventAccessor& event, zRecord& list) {
    theater_write lock(theater_of(shot, event));
    roEventAccessor filter;
    if (find_filter_event(event, filter, false) != 0) {
        list.MakeEmpty();
        return 0;
    }
    return store_list(filter, list);
}

int bFilterGlassHelper::List_add(bShot& shot, roEventAccessor& event, zRecord& list, const char* name,
                                 const char* command) {
    theater_write lock(theater_of(shot, event));
    roEventAccessor filter;
    if (find_filter_event(event, filter, true) != 0) return -1;
    filter.GetFilterListRecord(list);
    auto* entry = new zRecord;
    if (list.ChildCount() > 0) {
        entry->Copy(*list.Child(static_cast<unsigned>(list.ChildCount() - 1)), true, false);
    } else {
        const char* type = "";
        const size_t prefix = fCommandPrefix.Length();
        if (command && std::strlen(command) > prefix) type = command + prefix;
        roFilterAccessor(entry).SetFilterInfo(name ? name : "", type);
    }
    list.AddChild(entry);
    return store_list(filter, list);
}

int bFilterGlassHelper::List_remove(bShot& shot, roEventAccessor& event, zRecord& list, int& selected) {
    theater_write lock(theater_of(shot, event));
    if (selected >= 0 && selected < list.ChildCount())
        delete list.RemoveChild(static_cast<unsigned>(selected));
    const int count = list.ChildCount();
    if (count == 0)
        selected = -1;
    else if (selected >= count)
        selected = count - 1;
    roEventAccessor filter;
    if (find_filter_event(event, filter, true) != 0) return -1;
    if (count > 0) return store_list(filter, list);
    const int filterID = filter.EventID();
    filter.Set(0, nullptr, roEventAccessor::kLockNone, nullptr);
    if (fShow) fShow->LockWrite();
    const int result = event.DeleteChildRecord(filterID);
    if (fShow) fShow->UnlockWrite();
    return result;
}

int bFilterGlassHelper::List_SelectByName(bShot& shot, roEventAccessor& event, zRecord& list, zRecord& entry,
                                          const char* filterName) {
    theater_write lock(theater_of(shot, event));
    entry.RemoveAndDeleteAllChildren();
    roEventAccessor filter;
    if (find_filter_event(event, filter, true) != 0) return -1;
    if (roXICoreImageAccess* access = filterName ? core_image_access() : nullptr) {
        int count = 0;
        if (access->FilterCount(&count) != 0) count = 0;
        for (int i = 0; i < count; ++i) {
            zString name, pretty;
            if (access->FilterNameAt(i, name) != 0 || std::strcmp(name.Str(), filterName) != 0) continue;
            if (access->FilterPrettyNameAt(i, pretty) != 0) pretty = name;
            roFilterAccessor(entry).SetFilterInfo(pretty.Str(), name.Str());
            break;
        }
        access->Release();
    }
    return store_list(filter, list);
}

// ---------------------------------------------------------------------------
// Position tracking

bool bFilterGlassHelper::TrackPos_GetVector(const zRecord& viewState, const zRect& viewRect, float vector[4],
                                            unsigned* modifiers) {
    if (!viewState.ExistsID(kTrackPoint)) return false;
    // An empty view has no fractions to give.
    const double width = static_cast<double>(viewRect.right) - viewRect.left + 1;
    const double height = static_cast<double>(viewRect.bottom) - viewRect.top + 1;
    if (width <= 0 || height <= 0) return false;
    if (modifiers) *modifiers = viewState.AsUInt32(kModifiers, 0);
    const zPoint point = viewState.AsPoint(kTrackPoint, zPoint());
    vector[0] = static_cast<float>(std::clamp(point.x / width, 0.0, 1.0));
    vector[1] = static_cast<float>(std::clamp(1.0 - point.y / height, 0.0, 1.0));
    vector[2] = 0;
    vector[3] = 0;
    return true;
}

bool bFilterGlassHelper::TrackPos_FindByMods(const zRecord& gui, unsigned modifiers, zString& name,
                                             float vector[4]) {
    zGUIAccessor widgets(const_cast<zRecord&>(gui));
    int k = 0;
    for (int w = 0; w < widgets.WidgetCount(); ++w) {
        if (widgets.WidgetType(w) != zGUIAccessor::kPosition) continue;
        if ((modifiers & ~position_mask(k++)) != 0) continue;
        zString title, info;
        widgets.GetPositionInfo(w, name, title, info, vector[0], vector[1], vector[2], vector[3]);
        return true;
    }
    return false;
}

int bFilterGlassHelper::TracPos_SetVector(roEventAccessor& event, zRecord& list, zRecord& entry,
                                          const char* name, const float vector[4]) {
    if (!name || !vector) return -1;
    roFilterAccessor(entry).Param_AddVector4(name, vector);
    roEventAccessor filter;
    if (find_filter_event(event, filter, true) != 0) return -1;
    return store_list(filter, list);
}
