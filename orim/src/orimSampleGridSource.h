#pragma once

#include "eGridDataSource.h"
#include "zString.h"

class clPicture;
class zRecord;
struct ePurse;

// A worked example of the grid protocol: rows of file names in two
// columns, two pictures shown alternately, and every selection change
// posted to an observer. SelectDrag_Row is left to a derived source.
class orimSampleGridSource : public eGridDataSource {
public:
    static constexpr int kPictureCount = 2;
    static constexpr unsigned kName = 0x6E616D65;     // 'name'
    static constexpr unsigned kSelected = 0x73656C65; // 'sele'
    // The drag record's content mask and its files bit.
    static constexpr unsigned kDragContent = 0x636F6E74; // 'cont'
    static constexpr unsigned kDragHasFiles = 0x1;

    orimSampleGridSource(ePurse& purse, int observerID, const zRecord& notification);
    ~orimSampleGridSource() override;

    void MakeEmpty();
    void AddFile(const char* path);
    bool AcceptDrag(zRecord* drag);
    clPicture* Picture(int index) const {
        return index >= 0 && index < kPictureCount ? fPictures[index] : nullptr;
    }
    int LockCount() const { return fLockCount; }
    const zRecord& Rows() const { return *fRows; }

    void LockRead() override { ++fLockCount; }
    void UnlockRead() override { --fLockCount; }
    void LockWrite() override { ++fLockCount; }
    void UnlockWrite() override { --fLockCount; }
    int RowCount() override;
    int ColCount() override { return fColumnCount; }
    int Cursor_Set(int row, int col) override;
    int Cursor_Get(int& row, int& col) override;
    int Cursor_Next(unsigned order) override;
    const char* Cursor_GetString(unsigned dataID, const char* def) override;
    clPicture* Cursor_GetPictureBegin(unsigned dataID, clPicture* hint, void** token) override;
    void Select_DeselectAll() override;
    void Select_Row(int row, bool on) override;
    bool Select_IsRow(int row) override;

private:
    zRecord* row_at(int row) const;
    void post_change();

    zString fBuffer;
    ePurse& fPurse;
    clPicture* fPictures[kPictureCount] = {nullptr, nullptr};
    zRecord* fRows;
    int fCursorRow = 0;
    int fCursorCol = 0;
    bool fCursorValid = false;
    int fColumnCount = 2;
    int fLockCount = 0;
    int fObserverID;
    zRecord* fNotification;
};
