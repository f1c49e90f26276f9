#pragma once

#include "eGridDataSource.h"
#include "zString.h"

class bAssetFilter;
class bAssetManager;
class bIcon;
class bMediaIcons;
class clPicture;
struct ePurse;

// The grid data source over an asset filter: one cell per asset in the
// filter's order, drawn with the asset's icon, with selection, tooltips, a
// context menu for media files, file drops that add media assets and drag
// reordering that rewrites a sort key in the asset records. Grids derive
// their own sources from it and override drops, badges and drawing.
// Main thread only; the lock operations only count nesting.
class bAssetDataSource : public eGridDataSource {
public:
    // The grid's sample cell, asked for when it sizes its cells.
    static constexpr unsigned kSampleCell = 0x73616D70; // 'samp'

    bAssetDataSource(ePurse* purse, bAssetManager* assets, bMediaIcons* icons);
    ~bAssetDataSource() override;

    // Keeps one reference of the filter (null shows nothing).
    void SetFilter(bAssetFilter* filter);
    bAssetFilter* Filter() const { return fFilter; }
    bAssetManager* AssetManager() const { return fAssets; }
    bMediaIcons* MediaIcons() const { return fIcons; }
    ePurse* Purse() const { return fPurse; }
    // Dropped files with this extension are refused; null is ignored.
    void SetApplicationDocumentExtension(const char* extension);
    void SetScale(float scale) { fScale = scale; }
    float Scale() const { return fScale; }
    void SetIconUpdateFPS(unsigned fps) { fIconUpdateFPS = fps; }
    unsigned iconUpdateFPS() const { return fIconUpdateFPS; }

    // eDragSink
    int Drag_Enter(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point, int modifiers,
                   bool& accept) override;
    int Drag_Over(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point, int modifiers,
                  bool& accept, int insertIndex, eShotDragEdgePositionEnum& edge) override;
    int Drag_Leave(int viewID, zRecord& drag, const zPoint& point, int modifiers) override;
    int Drag_Drop(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point, int modifiers,
                  int insertIndex) override;

    void LockRead() override { ++fLockCount; }
    void UnlockRead() override { --fLockCount; }
    void LockWrite() override { ++fLockCount; }
    void UnlockWrite() override { --fLockCount; }
    int RowCount() override { return AssetCount(); }
    int ColCount() override { return 1; }
    bool TooltipForCell(int row, zString& text) override;
    void Select_DeselectAll() override;
    void Select_Row(int row, bool on) override;
    void SelectDrag_Row(int row) override;
    bool Select_IsRow(int row) override { return row == fSelectedRow; }
    int Cursor_Set(int row, int col) override;
    int Cursor_Get(int& row, int& col) override;
    int Cursor_Next(unsigned order) override;
    const char* Cursor_GetString(unsigned dataID, const char* def) override;
    zColor Cursor_GetColor(unsigned dataID, const zColor& def) override;
    clPicture* Cursor_GetPictureBegin(unsigned dataID, clPicture* hint, void** token) override;
    void Cursor_GetPictureEnd(void* token) override;
    int Cursor_GetContextMenu(zRecord& menu) override;
    bool Cursor_IsVisible(bool def) override;
    void Cursor_SetVisible(bool visible) override;

    // eDragSource
    int Drag_Begin(int viewID, const zPoint& point, zPoint& offset, zRecord*& drag,
                   clPicture*& image) override;
    void Drag_End(int viewID, zRecord* drag, clPicture* image, e_drag_action action) override;

    virtual void Filter_Resort() {}
    virtual int AssetCount();
    virtual int AssetIDAtIndex(int row);
    virtual int IndexForAssetID(int assetID);
    // The media icons' quick answer (one reference, the caller's).
    virtual int GetIconForAssetID(int assetID, bIcon** icon);
    // Called for every file a drop added.
    virtual void drag_drop_added_file(const char* path) { (void)path; }

    // 0, or -1 when the selected row is outside the rows or holds no asset.
    int GetSelectedAssetID(int& assetID);
    // -1 when the asset is not shown.
    int SetSelectedAssetID(int assetID);
    int GetRowColForAssetID(int assetID, int& row, int& col);
    int GetSelectedAssetIndex(int& row);
    // Finds the remembered asset's new row; deselects all when it is gone.
    void FilterChanged();

    // Opens (kOpenFile) or reveals (kRevealFile) the selected media file.
    enum : int { kRevealFile = 1, kOpenFile = 2 };
    int FinderActionSelectedAsset(int action);

    // Reorders by writing new positions into the sort key, then re-sorts.
    int Drag_DropReorder(unsigned sortKey, int dropRow);
    int Drag_DropReorderGroup(unsigned sortKey, int firstRow, int dropRow, int count);
    void do_reorder(int dropRow, int firstRow, int count, unsigned sortKey);

    int SelectedRow() const { return fSelectedRow; }
    int SelectedAsset() const { return fSelectedAsset; }
    int DragRow() const { return fDragRow; }
    int DragAsset() const { return fDragAsset; }
    bool DropFeedback() const { return fDropFeedback; }
    bool IsDragging() const { return fDragging; }
    int LockCount() const { return fLockCount; }

protected:
    // The cursor row's asset id, or 0 when the cursor is outside the rows.
    int cursor_asset();
    bool is_application_document(const char* path) const;

    bAssetFilter* fFilter = nullptr;
    bMediaIcons* fIcons;
    ePurse* fPurse;
    bAssetManager* fAssets;
    int fCursorRow = 0;
    zString fText;
    int fSelectedRow = -1;
    int fSelectedAsset = 0;
    int fDragRow = -1;
    int fDragAsset = 0;
    float fScale = 0.5f;
    unsigned fIconUpdateFPS = 15;
    zString fDocumentExtension;
    clPicture* fSample = nullptr;
    int fSampleWidth = -1;
    int fSampleHeight = -1;
    bool fDropFeedback = false;
    bool fDragging = false;
    zPoint fDragStart;
    int fLockCount = 0;
};
