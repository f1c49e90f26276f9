#pragma once

#include "zString.h"

class bAssetFilter;
class bAssetManager;
class bShot;
class bTheaterShow;
class eView;
class roEventAccessor;
class roXICoreImageAccess;
class zRecord;
class zRect;

// The logic behind a panel that edits the image filters of one timeline
// event (a layer or a channel of a shot): the entries of the event's filter
// list, each entry's parameters, and the link between parameters and the
// widgets of a GUI description (zGUIAccessor), matched by name.
//
// The filter list lives in the "filter_list" child of the event's first
// filter event (event type 7), which refers to the image filter asset (URL
// "roCoreImageFilterRenderer"). Main thread only. Operations answer 0 or -1
// unless said otherwise.
class bFilterGlassHelper {
public:
    // The URL and unique id of the image filter asset.
    static constexpr const char* kCoreImageFilterAsset = "roCoreImageFilterRenderer";

    // In transition mode image popups first offer the transition's own
    // pictures (none, left side, right side, default shading).
    bFilterGlassHelper(bTheaterShow* show, const char* commandPrefix, bool transitionMode);
    ~bFilterGlassHelper();
    bFilterGlassHelper(const bFilterGlassHelper&) = delete;
    bFilterGlassHelper& operator=(const bFilterGlassHelper&) = delete;

    // Saved documents name pictures by unique id, the running show by asset
    // id. To ids: an image parameter whose id names a record of the asset
    // table gets that record's unique id. Back: an image parameter whose
    // text is a public asset's unique id gets that asset's id; other values
    // stay as they are.
    static int ResolveImageAssetsIntoUniqueIDs(zRecord& filterList, bAssetManager& assets);
    static int ResolveUniqueIDsIntoImageAssets(zRecord& filterList, bAssetManager& assets);

    // 0 when the document has no image filter asset.
    int CoreImageAsset() const { return fCoreImageAsset; }

    // One item per image filter: title its display name, command the prefix
    // and its name, item name its name. Nothing without the filter asset.
    int Menu_Build(zRecord& menu);
    // The index of the first item with that name; -1 when none.
    static int Menu_FindByName(const zRecord& menu, const char* name);
    // A new GUI description (the caller's) of the named filter, or null.
    zRecord* DataToScreen_filter(const char* filterName);

    // The items offered by image popups: 'titl' and 'rsid' per item.
    void BuildImagePopupMenu(zRecord& menu);
    void FillImagePopupsWithAssets(eView* view, const zRecord& gui);
    // Entry values into the description, and the position widgets' hints.
    void FillValuesFromFilter(zRecord& gui, const zRecord& entry);
    static void FillPositionUserInfo(zRecord& gui);
    // Widget values back into the entry.
    void ScreenToData_filter(eView* view, const zRecord& gui, zRecord& entry);

    // The event's list, or an empty record without a filter event.
    int List_build(bShot& shot, roEventAccessor& event, zRecord& out);
    // Stores the list; without a filter event the list is emptied instead.
    int List_save(bShot& shot, roEventAccessor& event, zRecord& list);
    // Appends a copy of the last entry, or a new one typed by the command
    // after the prefix; out receives the stored list.
    int List_add(bShot& shot, roEventAccessor& event, zRecord& list, const char* name, const char* command);
    // Removes the selected entry and keeps the selection inside the list;
    // an emptied list removes the filter event.
    int List_remove(bShot& shot, roEventAccessor& event, zRecord& list, int& selected);
    // Makes the entry (a child of the list) the named filter, with no
    // parameters, and stores the list.
    int List_SelectByName(bShot& shot, roEventAccessor& event, zRecord& list, zRecord& entry,
                          const char* filterName);

    // Position widgets are dragged in the preview: the first with no key
    // held, the second with shift, the third with command, the fourth with
    // control, any further one with any keys.
    // The tracked point of the view state ('trkP', 'mods') as 0..1
    // fractions of the view, y pointing up; false when nothing is tracked.
    static bool TrackPos_GetVector(const zRecord& viewState, const zRect& viewRect, float vector[4],
                                   unsigned* modifiers);
    static bool TrackPos_FindByMods(const zRecord& gui, unsigned modifiers, zString& name, float vector[4]);
    int TracPos_SetVector(roEventAccessor& event, zRecord& list, zRecord& entry, const char* name,
                          const float vector[4]);

private:
    // The event's first filter event bound into filter; with create one is
    // made when missing and the image filter asset exists.
    int find_filter_event(roEventAccessor& event, roEventAccessor& filter, bool create);
    int store_list(roEventAccessor& filter, const zRecord& list);
    // The image filter interface (one reference), or null.
    roXICoreImageAccess* core_image_access();

    bTheaterShow* fShow;
    bAssetManager* fAssets;
    bool fTransitionMode;
    zString fCommandPrefix;
    int fCoreImageAsset = 0;
    bAssetFilter* fImageAssets = nullptr;
};
