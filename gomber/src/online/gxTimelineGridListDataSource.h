#pragma once

#include "eGridDataSource.h"

#include <atomic>
#include <mutex>

class ePurse;

// The timeline grid's rows: copies of the shown grid entries, guarded by a
// lock of their own (the worker replaces them while the grid draws). A row
// is drawn selected while its post is in the titles; the tick, live and
// delete columns draw their pictures.
class gxTimelineGridListDataSource : public eRecordDataSource {
public:
    explicit gxTimelineGridListDataSource(ePurse* purse) : fPurse(purse) {}

    void LockRead() override;
    void UnlockRead() override;
    void LockWrite() override;
    void UnlockWrite() override;
    int Nesting() const { return fNesting; }

    bool Select_IsRow(int row) override;
    int Select_GetFocus(int& row) override {
        row = -1;
        return -1;
    }
    bool Cursor_GetCheckbox(unsigned dataID, bool def) override;
    // The glass handles the clicks.
    void Cursor_SetCheckbox(unsigned, bool) override {}
    clPicture* Cursor_GetPictureBegin(unsigned dataID, clPicture* hint, void** token) override;
    void Cursor_GetPictureEnd(void* token) override;

    // The cell last pressed (row, column), drawn pressed in the delete column.
    void SetPressedCell(int row, int column) {
        fPressedRow = row;
        fPressedColumn = column;
    }
    // The picture name a cell shows (empty: none); the drawing's own choice.
    const char* PictureName(int row, unsigned dataID);

    int SortKey() const { return fSortKey; }
    int SortOrder() const { return fSortOrder; }
    void SetSort(int key, int order) {
        fSortKey = key;
        fSortOrder = order;
    }

private:
    ePurse* fPurse;
    std::recursive_mutex fLock;
    int fNesting = 0;
    int fPressedRow = -1;
    int fPressedColumn = -1;
    // Read by the worker's fetches too.
    std::atomic<int> fSortKey{0};
    std::atomic<int> fSortOrder{1};
};
