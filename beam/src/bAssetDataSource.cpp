#include "bAssetDataSource.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bAssetUtils.h"
#include "bIcon.h"
#include "bLauncher.h"
#include "bMediaIcons.h"
#include "bShowKeys.h"
#include "clPicture.h"
#include "eDragRecord.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "roEventKeys.h"
#include "zFSPath.h"
#include "zRecord.h"

#include <cstring>
#include <strings.h>

namespace {
constexpr const char* kVisible = "visible";
constexpr const char* kSourceID = "source_id";
// The drop action that tells the platform the drag is not for us.
constexpr e_drag_action kDropRefused = static_cast<e_drag_action>(4);
const zColor kUnlinkedColor(200, 0, 0, 255);
} // namespace

bAssetDataSource::bAssetDataSource(ePurse* purse, bAssetManager* assets, bMediaIcons* icons)
    : fIcons(icons), fPurse(purse), fAssets(assets) {
    fDropFeedback = false;
    set_drag_over(false);
    Select_DeselectAll();
}

bAssetDataSource::~bAssetDataSource() {
    if (fFilter) fFilter->Release();
    delete fSample;
}

void bAssetDataSource::SetFilter(bAssetFilter* filter) {
    if (filter) filter->AddRef();
    if (fFilter) fFilter->Release();
    fFilter = filter;
}

void bAssetDataSource::SetApplicationDocumentExtension(const char* extension) {
    if (extension) fDocumentExtension = extension;
}

// ---- rows

int bAssetDataSource::AssetCount() {
    return fFilter ? fFilter->CountAssets() : 0;
}

int bAssetDataSource::AssetIDAtIndex(int row) {
    return fFilter ? fFilter->AssetAt(row) : 0;
}

int bAssetDataSource::IndexForAssetID(int assetID) {
    // Without a filter nothing is shown, so no asset has a row.
    return fFilter ? fFilter->IndexForAsset(assetID) : -1;
}

int bAssetDataSource::GetIconForAssetID(int assetID, bIcon** icon) {
    if (icon) *icon = nullptr;
    if (!fIcons) return -1;
    return fIcons->GetIconFor(assetID, icon, true);
}

// ---- selection

int bAssetDataSource::GetSelectedAssetID(int& assetID) {
    assetID = 0;
    if (fSelectedRow < 0 || fSelectedRow >= RowCount()) return -1;
    assetID = AssetIDAtIndex(fSelectedRow);
    return assetID == 0 ? -1 : 0;
}

int bAssetDataSource::SetSelectedAssetID(int assetID) {
    const int row = IndexForAssetID(assetID);
    if (row < 0) {
        fSelectedRow = -1;
        fSelectedAsset = 0;
        return -1;
    }
    fSelectedRow = row;
    fSelectedAsset = assetID;
    return 0;
}

int bAssetDataSource::GetRowColForAssetID(int assetID, int& row, int& col) {
    row = IndexForAssetID(assetID);
    col = 0;
    return row < 0 ? -1 : 0;
}

int bAssetDataSource::GetSelectedAssetIndex(int& row) {
    row = fSelectedRow;
    return fSelectedRow < 0 ? -1 : 0;
}

void bAssetDataSource::Select_DeselectAll() {
    fSelectedRow = -1;
    fSelectedAsset = 0;
    fDragRow = -1;
    fDragAsset = 0;
}

void bAssetDataSource::Select_Row(int row, bool on) {
    fSelectedAsset = 0;
    if (row < 0 || row >= RowCount()) {
        fSelectedRow = -1;
        return;
    }
    if (on) {
        fSelectedRow = row;
        fSelectedAsset = AssetIDAtIndex(row);
    } else if (row == fSelectedRow) {
        fSelectedRow = -1;
    }
}

void bAssetDataSource::SelectDrag_Row(int row) {
    if (row < 0 || row >= RowCount()) {
        fDragRow = -1;
        fDragAsset = 0;
        return;
    }
    fDragRow = row;
    fDragAsset = AssetIDAtIndex(row);
}

void bAssetDataSource::FilterChanged() {
    const int row = fSelectedAsset ? IndexForAssetID(fSelectedAsset) : -1;
    if (row < 0) {
        Select_DeselectAll();
        return;
    }
    fSelectedRow = row;
}

// ---- the drawing cursor

int bAssetDataSource::cursor_asset() {
    if (fCursorRow < 0 || fCursorRow >= RowCount()) return 0;
    return AssetIDAtIndex(fCursorRow);
}

int bAssetDataSource::Cursor_Set(int row, int) {
    fCursorRow = row;
    return row >= 0 && row < RowCount() ? 0 : -1;
}

int bAssetDataSource::Cursor_Get(int& row, int& col) {
    row = fCursorRow;
    col = 0;
    return fCursorRow < 0 || fCursorRow >= RowCount() ? -1 : 0;
}

int bAssetDataSource::Cursor_Next(unsigned order) {
    int col = 0;
    return Do_CursorNext(order, fCursorRow, col, RowCount(), 1);
}

const char* bAssetDataSource::Cursor_GetString(unsigned dataID, const char* def) {
    const int asset = cursor_asset();
    if (!asset || !fAssets) return def;
    zTableAutoLockRead lock(fAssets);
    const zRecord* record = fAssets->GetRecord(asset);
    const char* text = record ? record->AsCString(dataID, nullptr) : nullptr;
    if (!text) return def;
    fText = text;
    return fText.Str();
}

zColor bAssetDataSource::Cursor_GetColor(unsigned, const zColor& def) {
    const int asset = cursor_asset();
    if (!asset || !fAssets) return def;
    zTableAutoLockRead lock(fAssets);
    const zRecord* record = fAssets->GetRecord(asset);
    return record && record->AsBool(kBeIsUnlinked, false) ? kUnlinkedColor : def;
}

clPicture* bAssetDataSource::Cursor_GetPictureBegin(unsigned dataID, clPicture*, void** token) {
    if (token) *token = nullptr;
    if (dataID == kSampleCell) {
        const int width = fIcons ? static_cast<int>(static_cast<float>(fIcons->IconWidth()) * fScale) : 0;
        const int height = fIcons ? static_cast<int>(static_cast<float>(fIcons->IconHeight()) * fScale) : 0;
        if (!fSample || width != fSampleWidth || height != fSampleHeight) {
            delete fSample;
            fSample = new clPicture;
            fSample->Create(width, height, 0, nullptr, 1.0f);
            fSampleWidth = width;
            fSampleHeight = height;
        }
        return fSample;
    }
    const int asset = cursor_asset();
    if (!asset) return nullptr;
    bIcon* icon = nullptr;
    GetIconForAssetID(asset, &icon);
    if (!icon) return nullptr;
    clPicture* picture = icon->LockPicture();
    if (token) {
        *token = icon;
    } else {
        icon->UnlockPicture();
        icon->Release();
        return nullptr;
    }
    return picture;
}

void bAssetDataSource::Cursor_GetPictureEnd(void* token) {
    if (!token) return;
    bIcon* icon = static_cast<bIcon*>(token);
    icon->UnlockPicture();
    icon->Release();
}

bool bAssetDataSource::Cursor_IsVisible(bool def) {
    const int asset = cursor_asset();
    if (!asset || !fAssets) return def;
    zTableAutoLockRead lock(fAssets);
    const zRecord* record = fAssets->GetRecord(asset);
    return record ? record->AsBool(kVisible, false) : false;
}

void bAssetDataSource::Cursor_SetVisible(bool visible) {
    const int asset = cursor_asset();
    if (!asset || !fAssets) return;
    zTableAutoLockWrite lock(fAssets);
    zRecord* record = fAssets->GetRecord(asset);
    if (record && (!record->ExistsName(kVisible) || record->AsBool(kVisible, false) != visible))
        record->SetBool(kVisible, visible);
}

bool bAssetDataSource::TooltipForCell(int row, zString& text) {
    if (row < 0 || row >= RowCount() || !fAssets) return false;
    const int asset = AssetIDAtIndex(row);
    if (asset < 1) return false;
    zRecord info;
    if (fAssets->GetAssetInformation(asset, info) != 0) return false;
    const int type = info.AsInt32(kBeMediaType, kBeMediaUndetermined);
    const char* url = info.AsCString(kBeURL, nullptr);
    if (type == kBeMediaFile && url) {
        text = url;
        return true;
    }
    if (type == kBeMediaBlank) {
        text = ePatois::Lookup("d_blank_tooltip");
        return true;
    }
    if (type == kBeMediaShot) return false;
    text = info.AsCString(kRoName, "");
    return true;
}

int bAssetDataSource::Cursor_GetContextMenu(zRecord& menu) {
    if (!fSelectedAsset || !fAssets) return -1;
    be_media_type type = kBeMediaUndetermined;
    if (fAssets->GetAssetMediaType(fSelectedAsset, &type) != 0 || type != kBeMediaFile) return -1;
    eMenuRecord items(menu);
    items.Item_Add("open_with_finder", false, "cmd_open_media_file", nullptr);
    items.Item_Add("reveal_in_finder", false, "cmd_reveal_file", nullptr);
    return 0;
}

int bAssetDataSource::FinderActionSelectedAsset(int action) {
    if (!fSelectedAsset || !fAssets) return -1;
    zRecord info;
    if (fAssets->GetAssetInformation(fSelectedAsset, info) != 0) return -1;
    const char* url = info.AsCString(kBeURL, nullptr);
    if (info.AsInt32(kBeMediaType, 0) != kBeMediaFile || !url || !*url) return -1;
    if (action == kOpenFile) return bLauncher::OpenPath(url);
    if (action == kRevealFile) return bLauncher::RevealPath(url);
    return -1;
}

// ---- drops

bool bAssetDataSource::is_application_document(const char* path) const {
    if (!path || fDocumentExtension.Length() == 0) return false;
    const char* extension = zFSPath::GetExtension(path, static_cast<int>(std::strlen(path)));
    if (!extension) return false;
    if (*extension == '.') ++extension;
    const char* wanted = fDocumentExtension.Str();
    if (*wanted == '.') ++wanted;
    return strcasecmp(extension, wanted) == 0;
}

int bAssetDataSource::Drag_Enter(int, zRecord& drag, e_drag_action& action, const zPoint& point,
                                 int modifiers, bool& accept) {
    set_drag_state(point, static_cast<unsigned>(modifiers));
    fDropFeedback = true;
    accept = true;
    const unsigned contents = eDragRecord::GetContents(drag);
    bool ok = false;
    if (!IsDragDropEnabled()) {
        ok = false;
    } else if (contents & eDragRecord::kFiles) {
        const int count = eDragRecord::GetFileCount(drag);
        for (int i = 0; i < count && !ok; ++i)
            ok = !is_application_document(eDragRecord::GetFile(drag, i, nullptr));
        if (!ok) action = kDropRefused;
    } else if ((contents & eDragRecord::kRecord) && CanReorder()) {
        ok = true;
    }
    if (!ok) {
        fDropFeedback = false;
        accept = false;
        return -1;
    }
    set_drag_over(true);
    return 0;
}

int bAssetDataSource::Drag_Over(int, zRecord& drag, e_drag_action&, const zPoint&, int, bool& accept, int,
                                eShotDragEdgePositionEnum&) {
    const unsigned contents = eDragRecord::GetContents(drag);
    accept = IsDragDropEnabled() &&
             ((contents & eDragRecord::kFiles) || ((contents & eDragRecord::kRecord) && CanReorder()));
    if (!accept) {
        fDropFeedback = false;
        return -1;
    }
    return 0;
}

int bAssetDataSource::Drag_Leave(int, zRecord&, const zPoint& point, int modifiers) {
    set_drag_state(point, static_cast<unsigned>(modifiers));
    fDropFeedback = false;
    set_drag_over(false);
    return 0;
}

int bAssetDataSource::Drag_Drop(int, zRecord& drag, e_drag_action& action, const zPoint& point, int modifiers,
                                int) {
    set_drag_state(point, static_cast<unsigned>(modifiers));
    fDropFeedback = false;
    action = e_drag_copy;
    if (!IsDragDropEnabled()) return -1;
    const int count = eDragRecord::GetFileCount(drag);
    for (int i = 0; i < count; ++i) {
        const char* path = eDragRecord::GetFile(drag, i, nullptr);
        // A document of the application is opened, never added as a medium.
        if (!path || is_application_document(path)) continue;
        int asset = 0;
        if (bAssetUtils::AddFileAsset(fAssets, path, fPurse, &asset, nullptr, false, nullptr) == 0)
            drag_drop_added_file(path);
    }
    set_drag_over(false);
    return 0;
}

// ---- drags out

int bAssetDataSource::Drag_Begin(int viewID, const zPoint& point, zPoint& offset, zRecord*& drag,
                                 clPicture*& image) {
    eGridDataSource::Drag_Begin(viewID, point, offset, drag, image);
    fDragStart = point;
    if (fDragRow < 0 || fDragAsset <= 0 || !IsDragDropEnabled()) return -1;
    fDragging = true;

    drag = new zRecord;
    zRecord carried;
    carried.SetInt32(kSourceID, fDragAsset);
    eDragRecord::SetRecord(*drag, carried);

    const zRect& cell = LastClickOnCellRect();
    offset = zPoint(cell.left - point.x, cell.top - point.y);
    const int width = cell.right + 1 - cell.left;
    const int height = cell.bottom + 1 - cell.top;
    image = new clPicture;
    image->Create(width > 0 ? width : 1, height > 0 ? height : 1, 0, nullptr, 1.0f);
    bIcon* icon = nullptr;
    GetIconForAssetID(fDragAsset, &icon);
    if (icon) {
        if (clPicture* picture = icon->LockPicture())
            image->DrawPicture(picture, zRect(0, 0, width - 1, height - 1), 0);
        icon->UnlockPicture();
        icon->Release();
    }
    return 0;
}

void bAssetDataSource::Drag_End(int viewID, zRecord* drag, clPicture* image, e_drag_action action) {
    eGridDataSource::Drag_End(viewID, drag, image, action);
    fDragging = false;
    delete drag;
    delete image;
}

// ---- reordering

int bAssetDataSource::Drag_DropReorder(unsigned sortKey, int dropRow) {
    return Drag_DropReorderGroup(sortKey, fDragRow, dropRow, 1);
}

int bAssetDataSource::Drag_DropReorderGroup(unsigned sortKey, int firstRow, int dropRow, int count) {
    fDropFeedback = false;
    if (IsDragDropEnabled() && CanReorder() && firstRow >= 0 && count > 0) {
        const int rows = RowCount();
        if (dropRow > rows) dropRow = rows;
        if (dropRow < 0) dropRow = 0;
        do_reorder(dropRow, firstRow, count, sortKey);
        if (firstRow != dropRow) fDragRow = firstRow < dropRow ? dropRow - 1 : dropRow;
    }
    if (fFilter) fFilter->Sort(sortKey);
    return 0;
}

void bAssetDataSource::do_reorder(int dropRow, int firstRow, int count, unsigned sortKey) {
    if (!fAssets) return;
    const int rows = RowCount();
    for (int i = 0; i < rows; ++i) {
        int position;
        if (i >= firstRow && i < firstRow + count) {
            position = i + dropRow - firstRow - (dropRow >= firstRow ? 1 : 0);
        } else {
            position = i;
            if (i > firstRow) position -= count;
            if (i >= dropRow) position += count;
        }
        const int asset = AssetIDAtIndex(i);
        if (!asset) continue;
        zTableAutoLockWrite lock(fAssets);
        zRecord* record = fAssets->GetRecord(asset);
        if (!record || record->AsInt32(sortKey, -1) == position) continue;
        record->SetInt32(sortKey, position);
    }
}
