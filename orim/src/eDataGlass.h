#pragma once

#include <vector>

#include "eGlass.h"
#include "zRecord.h"
#include "zString.h"

class ePhoenix;
class eView;

// A glass that carries the GUI description of its views and can build them
// into a view of another window or as a free-standing view. DataToScreen
// and ScreenToData are where a concrete glass moves its data.
class eDataGlass : public eGlass {
public:
    explicit eDataGlass(ePurse& purse) : eGlass(&purse) {}

    virtual void DataToScreen() {}
    virtual void ScreenToData() {}
    // Builds the views of the GUI record into the parent (and joins the host
    // glass's sash when given): 0, or the store's error with the parent unchanged.
    virtual int EmbedIntoView(ePhoenix& store, eView& parent, eGlass* host);
    // Builds the views of the GUI record for the caller: the store's result.
    virtual int CreateView(ePhoenix& store, eView** out);
    virtual int LoadGuiRecord() { return -1; }

    zRecord& GuiRecord() { return fGuiRecord; }

private:
    zRecord fGuiRecord;
};

// A data glass that builds property widgets at run time from a widget
// description (children of 'type' 'popu', 'slid' or 'posn'): one labelled
// row per property; a changed popup or slider calls DynGUI_handle_Slider.
class eDynamicGlass : public eDataGlass {
public:
    explicit eDynamicGlass(ePurse& purse) : eDataGlass(purse) {}
    ~eDynamicGlass() override;

    virtual bool DynGUI_handle_Slider(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);

    void DynGUI_build(ePhoenix& store, eView& container, zRecord& widgets);
    eView* DynGUI_add_slider(ePhoenix& store, const char* name, float min, float max, float value);
    eView* DynGUI_add_popup(ePhoenix& store, const char* name, int selected);
    eView* DynGUI_add_static_text(ePhoenix& store, const char* name, const char* text);
    void DynGUI_add_desc_widget_pair(ePhoenix& store, zRecord& parent, const char* title, zRecord* widget);
    void DynGUI_add_no_properties_static_text(ePhoenix& store, zRecord& parent, const char* text);
    void add_handler(const zString& viewName, int variable);
    void DynGUI_clear_all(eView& container);
    eView* DynGUI_add_widget(ePhoenix& store, eView& container, zRecord& description, int index);
    eView* DynGUI_remove_widget(eView& container, eView* widget);
    void DynGUI_ForceReLayout(eView& container);

    // The names of the views whose changes are handled.
    const std::vector<zString>* HandledNames() const { return fNames; }

private:
    bool _dyngui_handle_Slider(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) {
        return DynGUI_handle_Slider(what, message, child0, child1);
    }
    void attach_row(eView* row);

    std::vector<zString>* fNames = nullptr;
};
