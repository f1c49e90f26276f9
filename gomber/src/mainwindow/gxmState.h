#pragma once

#include "gxMasterLayer.h"

class zRecord;
class zString;
class zTable;

// The main window's per-document layout and panel choices, kept in one record
// of the document table so that they are saved and observed like the other
// settings. The view holds nothing but the table and the record's id: every
// access takes the table's lock and finds the record again, so a view whose
// record went away reads as unbound instead of touching freed memory.
class gxmState {
public:
    // The transition buttons: the selected button and the popup menus, one
    // child record per popup, one grandchild per menu item ('runi' its
    // transition's unique id, 'sele' of the popup the chosen item's index).
    class Transition {
    public:
        Transition() = default;

        // 'sele' of the transition part, or the default.
        int Selected(int def) const;
        // 0, or -1 when unbound.
        int SetSelected(int n);

        // A full copy of popup i (variables, children and, when the out
        // record is in no table, record ids): 0, or -1 when missing.
        int Popup_GetMenu(int i, zRecord& out) const;
        // Replaces popup i's menu by a copy of the menu, keeping the popup's
        // chosen index (-1 for a popup made here). Missing popups up to i are
        // made empty. 0, or -1 when unbound or i is negative.
        int Popup_SetMenu(int i, const zRecord& menu);
        // The popup's chosen index; 0 when the popup or the value is missing.
        int Popup_ItemSelected(int i) const;
        // 0, or -1 when unbound or the popup is missing.
        int Popup_SetItemSelected(int i, int n);
        // A full copy of the chosen item: 0, or -1 when the popup or item is
        // missing.
        int Popup_ItemSelectedInfo(int i, zRecord& out) const;
        // The chosen item's 'runi' (the default when it has none) and 0;
        // the default and -1 when unbound or the popup or item is missing.
        int Popup_ItemSelectedUniqueID(int i, zString& out, const char* def) const;
        // Chooses the first item whose 'runi' is exactly the text: 0, or -1
        // when unbound, the text is null, the popup is missing or no item
        // matches.
        int Popup_SetItemSelectedByUniqueID(int i, const char* uniqueID);

        bool IsBound() const { return fTable != nullptr; }

    private:
        friend class gxmState;
        zTable* fTable = nullptr;
        int fRecordID = 0;
    };

    // One master layer's part; its first child is the layer's filter state.
    class Layer {
    public:
        Layer() = default;

        bool HasFilterState() const;
        // A full copy of the filter state: 0, or -1 when there is none.
        int GetFilterState(zRecord& out) const;
        // Stores a copy as the filter state: 0, or -1 when unbound.
        int SetFilterState(const zRecord& state);

        bool IsBound() const { return fTable != nullptr; }

    private:
        friend class gxmState;
        zTable* fTable = nullptr;
        int fRecordID = 0;
    };

    gxmState() = default;

    // Binds the view to a record of the table; unbound when either is null
    // or the record is not in that table.
    void Set(zTable* table, zRecord* record);
    bool IsBound() const { return fTable != nullptr; }
    zTable* Table() const { return fTable; }
    // The state record's id (observers register with it); 0 when unbound.
    int RecordID() const { return fRecordID; }

    // Panels and monitors. Setters report only real changes and do nothing
    // when unbound; getters answer the default when unbound or unset.
    void SetShowLayerPanel(bool on);
    bool IsLayerPanelShown(bool def) const;
    void SetHideShotList(bool on);
    bool IsShotListHidden(bool def) const;
    void SetShowLayerHelpers(bool on);
    bool AreLayerHelpersShown(bool def) const;
    void SetShowPreview(bool on);
    bool IsPreviewShown(bool def) const;
    void SetShowStats(bool on);
    void SetShowMasterAudio(bool on);
    bool IsMasterAudioShown(bool def) const;
    void SetMasterAudioMonitor(bool on);
    bool IsMasterAudioMonitorOn(bool def) const;
    void SetPreviewAudioMonitor(bool on);

    bool HasTransition() const;
    // Binds the view to the transition part, made first when missing: 0, or
    // -1 when unbound.
    int GetTransition(Transition& out);
    // Binds the view to the layer's part, made first when missing: 0, or -1
    // when unbound.
    int GetLayer(gx_master_layer id, Layer& out);

    // The state's variables as saved: the selected button and the unique ids
    // of the popups' chosen items in place of the menus. 0, or -1 when
    // unbound.
    int PrepareForDisk(zRecord& out);
    // After the menus were rebuilt: chooses again the saved button and the
    // saved items that are still in the menus. 0, or -1 when unbound.
    int ConvertFromDisk();

private:
    zTable* fTable = nullptr;
    int fRecordID = 0;
};
