#pragma once

#include "eDialog.h"

#include <string>
#include <vector>

class bAssetFilter;
class bSilentRPC;
class eGridList_pi;
class gxAssetGlassDataSrc;
class gxBasket;
class zRecord;

// The asset manager dialog: the document's media and sources, where a
// missing asset gets a replacement, a capture device its picture's pixel
// size, and assets are deleted. Nothing changes the document before apply;
// cancel discards every choice.
class gxAssetManagerGlass : public eDialogGlass {
public:
    static constexpr unsigned kDialogID = z4CC("gxAM");
    // Mode 1 lists only the assets that need attention.
    gxAssetManagerGlass(gxBasket& basket, int replyObserverID, unsigned mode);
    ~gxAssetManagerGlass() override;

    void State_CloseRequest() override { State_CloseResponse(true); }
    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    // Every 300 ms: tests the next typed companion-program address and shows the status.
    void Ticker_Tick(long long milliseconds) override;

    // The cache: one row per asset with the working keys.
    const zRecord& Cache() const { return *fCache; }
    gxAssetGlassDataSrc& Source() const { return *fSource; }
    const zRecord& ReplacementMenu() const { return *fMenu; }
    // The grid's selection moved.
    void SelectionChanged();
    // The address field of a companion-program source changed.
    void AddressTyped();
    // A connection check is under way.
    bool Checking() const { return fCheck != nullptr; }
    // A row is changed when its replacement or its pixel size differs.
    static bool IsChanged(const zRecord& row);

protected:
    // A replay recording still being made cannot be deleted: the operator is told.
    virtual void recording_alert();
    // Whether the operator agrees to delete a replay recording's asset.
    virtual bool confirm_replay_delete();

private:
    void delete_marked();
    zRecord* selected_row();
    zRecord* cached(int assetID);
    void add_to_cache(int assetID);
    void refresh();
    void fill_popup(bool empty);
    void choose_replacement(int assetID);
    void ghosting(bool selected);
    // Shows or hides an area of the dialog, the dialog growing or shrinking by it.
    void show_area(const char* name, bool visible);
    void apply();
    void apply_addresses();

    gxBasket& fBasket;
    unsigned fMode;
    zRecord* fCache;
    zRecord* fMenu;
    gxAssetGlassDataSrc* fSource;
    eGridList_pi* fGrid = nullptr;
    std::vector<int> fDeleted;
    bool fObserving = false;
    bSilentRPC* fCheck = nullptr;
    // The assets the dialog lists, by the named criteria of the resources; sorted by link state.
    bAssetFilter* fFilter = nullptr;
    std::string fStatus;
};
