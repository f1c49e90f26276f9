#pragma once

#include "eGlass.h"
#include "eGridDataSource.h"
#include "zString.h"

#include <vector>

class eGridList_pi;

// One entry of the preferences window's page list: the localisation key of
// its title and the command that shows the page.
class bPrefsPage {
public:
    bPrefsPage(const char* title, const char* command);
    virtual ~bPrefsPage() = default;
    const char* Title() const { return fTitle.Str(); }
    const char* Command() const { return fCommand.Str(); }

private:
    zString fTitle;
    zString fCommand;
};

// The page list's rows: one page a row, three columns, a single selected row.
class bPrefsPageDataSource : public eGridDataSource {
public:
    bPrefsPageDataSource() = default;
    ~bPrefsPageDataSource() override;

    void LockRead() override { ++fLockCount; }
    void UnlockRead() override { --fLockCount; }
    void LockWrite() override { ++fLockCount; }
    void UnlockWrite() override { --fLockCount; }
    int RowCount() override { return static_cast<int>(fPages.size()); }
    int ColCount() override { return kColumns; }
    void Select_DeselectAll() override;
    void Select_Row(int row, bool on) override;
    void SelectDrag_Row(int row) override { fDragRow = row; }
    bool Select_IsRow(int row) override { return row == fSelectedRow; }
    int Cursor_Set(int row, int col) override;
    int Cursor_Get(int& row, int& col) override;
    int Cursor_Next(unsigned order) override;
    // Column 0: the page's localised title; others: the cell's position.
    // The text stays valid until the next call.
    const char* Cursor_GetString(unsigned column, const char* def) override;
    clPicture* Cursor_GetPictureBegin(unsigned, clPicture*, void**) override { return nullptr; }

    // Takes ownership of the page.
    void AddPage(bPrefsPage* page);
    bPrefsPage* PageByIdx(int index) const;
    bPrefsPage* GetSelectedPage() const { return PageByIdx(fSelectedRow); }
    int SelectedRow() const { return fSelectedRow; }
    int DragRow() const { return fDragRow; }
    int LockCount() const { return fLockCount; }

private:
    static constexpr int kColumns = 3;
    std::vector<bPrefsPage*> fPages;
    int fCursorRow = 0;
    int fCursorCol = 0;
    bool fCursorValid = false;
    int fSelectedRow = -1;
    int fDragRow = -1;
    int fLockCount = 0;
    zString fBuffer;
};

// Binds the view "prefs_pagelist" to the pages and turns a selected row
// into its page's command.
class bPrefsPageGlass : public eGlass {
public:
    static constexpr const char* kListView = "prefs_pagelist";

    explicit bPrefsPageGlass(ePurse* purse);
    ~bPrefsPageGlass() override;

    void InstallHandlers() override;
    void RemoveHandlers() override;
    void AddPage(bPrefsPage* page) { fSource->AddPage(page); }
    // Selects the first row of the page with that command; nothing when none has it.
    void PageChanged(const char* command);
    bPrefsPageDataSource* DataSource() const { return fSource; }
    // The list's selection changed: the selected page's command goes to the window.
    void selection_changed();

private:
    bPrefsPageDataSource* fSource;
    eGridList_pi* fList = nullptr;
};
