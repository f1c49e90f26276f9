#include "eDataGlass.h"

#include <memory>

#include "ePatois.h"
#include "ePhoenix.h"
#include "eView.h"
#include "zGUIAccessor.h"
#include "zObserverRouterFunctor.h"

namespace {

constexpr unsigned kName = z4CC("name");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kSelected = z4CC("sele");

zRecord* widget_record(const char* tag) {
    auto* r = new zRecord(tag);
    r->SetCString("size", "small");
    r->SetCString("pin.", "v");
    return r;
}

// A view from the description: null (and nothing left over) when the store fails.
eView* build(ePhoenix& store, ePurse* purse, const zRecord& description) {
    eView* view = nullptr;
    if (store.NewGUIFromXMLRecord(purse, description, &view) != 0) {
        delete view;
        return nullptr;
    }
    return view;
}

} // namespace

// ---- data glass

int eDataGlass::EmbedIntoView(ePhoenix& store, eView& parent, eGlass* host) {
    eView* view = nullptr;
    int result = store.NewGUIFromXMLRecord(Purse(), fGuiRecord, &view);
    if (result != 0 || !view) {
        delete view;
        return result != 0 ? result : -1;
    }
    parent.AddChildView(view);
    view->ForceReLayout(0, 0);
    if (host) host->EmbedGlass(this);
    return 0;
}

int eDataGlass::CreateView(ePhoenix& store, eView** out) {
    return store.NewGUIFromXMLRecord(Purse(), fGuiRecord, out);
}

// ---- dynamic glass

eDynamicGlass::~eDynamicGlass() {
    delete fNames;
}

bool eDynamicGlass::DynGUI_handle_Slider(unsigned, zRecord*, zRecord*, zRecord*) {
    ScreenToData();
    return true;
}

eView* eDynamicGlass::DynGUI_add_slider(ePhoenix& store, const char* name, float min, float max,
                                        float value) {
    std::unique_ptr<zRecord> r(widget_record("eSlider"));
    r->SetCString(kName, name ? name : "");
    r->SetFloat(z4CC("rMin"), min);
    r->SetFloat(z4CC("rMax"), max);
    r->SetFloat(kValue, value);
    eView* v = build(store, Purse(), *r);
    if (v) v->SetVisibility(true);
    return v;
}

eView* eDynamicGlass::DynGUI_add_popup(ePhoenix& store, const char* name, int selected) {
    std::unique_ptr<zRecord> r(widget_record("ePopup"));
    r->SetCString(kName, name ? name : "");
    r->SetCString("dir.", "v");
    r->SetCString("fnID", "small");
    r->SetInt32("minW", 80);
    r->SetInt32(kSelected, selected);
    eView* v = build(store, Purse(), *r);
    if (v) v->SetVisibility(true);
    return v;
}

eView* eDynamicGlass::DynGUI_add_static_text(ePhoenix& store, const char* name, const char* text) {
    std::unique_ptr<zRecord> r(widget_record("eStaticText"));
    r->SetCString(kName, name ? name : "");
    r->SetCString("fnID", "small");
    r->SetCString(kTitle, text ? text : "");
    eView* v = build(store, Purse(), *r);
    if (v) v->SetVisibility(true);
    return v;
}

void eDynamicGlass::attach_row(eView* row) {
    row->AttachToWindow();
    if (row->IsVisible(true)) row->VisibilityChanged();
}

void eDynamicGlass::DynGUI_add_desc_widget_pair(ePhoenix& store, zRecord& parent, const char* title,
                                                zRecord* widget) {
    zRecord rowDescription("eFlow");
    rowDescription.SetCString("dir.", "h");
    rowDescription.SetInt32("wght", 0);
    rowDescription.SetInt32("gap.", 8);
    std::unique_ptr<zRecord> labelDescription(widget_record("eStaticText"));
    labelDescription->SetCString("fnID", "small");
    labelDescription->SetCString("just", "r");
    labelDescription->SetInt32("wdth", 80);
    labelDescription->SetInt32("wght", 0);
    eView* row = build(store, Purse(), rowDescription);
    eView* label = build(store, Purse(), *labelDescription);
    if (!row || !label) {
        delete row;
        delete label;
        delete widget;
        return;
    }
    row->SetVisibility(true);
    label->SetVisibility(true);
    label->SetCString(kTitle, title ? title : "");
    row->AddChild(label);
    if (widget) row->AddChild(widget);
    parent.AddChild(row);
    attach_row(row);
}

void eDynamicGlass::DynGUI_add_no_properties_static_text(ePhoenix& store, zRecord& parent, const char* text) {
    zRecord description("eStaticText");
    description.SetCString("fnID", "large");
    description.SetCString("pin.", "hv");
    description.SetInt32("wght", 1);
    description.SetColor("colr", zColor(128, 128, 128, 255));
    description.SetCString(kTitle, text ? text : "");
    eView* notice = build(store, Purse(), description);
    if (!notice) return;
    notice->SetVisibility(true);
    parent.AddChild(notice);
    attach_row(notice);
}

void eDynamicGlass::add_handler(const zString& viewName, int variable) {
    AddViewHandler(new zObserverRouterFunctor<eDynamicGlass>(this, &eDynamicGlass::_dyngui_handle_Slider),
                   viewName.Str(), unsigned(variable));
    if (!fNames) fNames = new std::vector<zString>;
    fNames->push_back(viewName);
}

void eDynamicGlass::DynGUI_build(ePhoenix& store, eView& container, zRecord& widgets) {
    delete fNames;
    fNames = new std::vector<zString>;
    zGUIAccessor accessor(widgets);
    for (int i = 0; i < accessor.WidgetCount(); ++i) {
        zString name, title, info;
        float min = 0, max = 0, value = 0, v[4];
        int selected = 0;
        switch (accessor.WidgetType(i)) {
        case zGUIAccessor::kPopup: {
            if (accessor.GetPopupInfo(i, name, title, selected) != 0) break;
            eView* popup = DynGUI_add_popup(store, name.Str(), selected);
            if (!popup) break; // no popup, no row, no handler
            DynGUI_add_desc_widget_pair(store, container, title.Str(), popup);
            popup->ForceReLayout(0, 0);
            add_handler(name, int(kSelected));
            break;
        }
        case zGUIAccessor::kPosition: {
            if (accessor.GetPositionInfo(i, name, title, info, v[0], v[1], v[2], v[3]) != 0) break;
            const char* text = ePatois::Lookup(info.Str());
            eView* label = DynGUI_add_static_text(store, name.Str(), text ? text : "");
            DynGUI_add_desc_widget_pair(store, container, title.Str(), label);
            if (label) label->ForceReLayout(0, 0);
            break;
        }
        case zGUIAccessor::kSlider: {
            if (accessor.GetSliderInfo(i, name, title, min, max, value) != 0 || max - min == 0) break;
            // The slider runs over the parameter's range as a fraction, which
            // is what the glasses read back from its value.
            eView* slider = DynGUI_add_slider(store, name.Str(), 0, 1, (value - min) / (max - min));
            DynGUI_add_desc_widget_pair(store, container, title.Str(), slider);
            if (slider) slider->ForceReLayout(0, 0);
            add_handler(name, int(kValue));
            break;
        }
        default:
            break;
        }
    }
    if (accessor.WidgetCount() == 0) DynGUI_add_no_properties_static_text(store, container, "no_properties");
}

void eDynamicGlass::DynGUI_clear_all(eView& container) {
    if (fNames)
        for (const zString& name : *fNames)
            RemoveViewHandler(name.Str());
    delete fNames;
    fNames = nullptr;
    while (container.ChildCount() > 0) {
        auto* child = static_cast<eView*>(container.Child(0));
        child->DetachFromWindow();
        delete container.RemoveChild(0);
    }
}

eView* eDynamicGlass::DynGUI_add_widget(ePhoenix& store, eView& container, zRecord& description, int index) {
    eView* v = build(store, Purse(), description);
    if (!v) return nullptr;
    container.AddChild(v, index);
    v->AttachToWindow();
    v->SetVisibility(true);
    v->VisibilityChanged();
    v->RecomputeMinMax();
    return v;
}

eView* eDynamicGlass::DynGUI_remove_widget(eView& container, eView* widget) {
    if (!widget) return nullptr;
    widget->DetachFromWindow();
    container.RemoveChildPtr(widget);
    eView* first = container.ChildCount() > 0 ? static_cast<eView*>(container.Child(0)) : &container;
    first->RecomputeMinMax();
    return widget;
}

void eDynamicGlass::DynGUI_ForceReLayout(eView& container) {
    if (container.ChildCount() > 0) static_cast<eView*>(container.Child(0))->ForceReLayout(0, 0);
}
