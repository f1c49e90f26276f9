#include "bAssetGlass.h"

#include "bAssetDataSource.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bFilterStateAccessor.h"
#include "bShowKeys.h"
#include "eGridFlow_pi.h"
#include "ePopup_XI.h"
#include "eView.h"
#include "zMemoryStream.h"
#include "zObserverRouterBase.h"
#include "zRecord.h"
#include "zTable.h"
#include "zXML.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kText = z4CC("text");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kClicks = z4CC("clks");
constexpr unsigned kValue = z4CC("valu");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr const char* kDragSource = "drag_source";
constexpr const char* kRevealCommand = "cmd_reveal_file";
constexpr const char* kOpenCommand = "cmd_open_media_file";

constexpr float kZoomStep = 0.05f;
constexpr float kMaxScale = 2.0f;

class ViewHandler : public zObserverRouterBase {
public:
    using Call = void (bAssetGlass::*)();
    ViewHandler(bAssetGlass* glass, Call call) : fGlass(glass), fCall(call) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override {
        (fGlass->*fCall)();
        return true;
    }

private:
    bAssetGlass* fGlass;
    Call fCall;
};

std::string as_xml(const zRecord& record) {
    zMemoryStream stream(4096);
    zXML::WriteStream(zXML::kAttributes | zXML::kText, record, stream, "");
    char* data = nullptr;
    unsigned size = 0;
    if (stream.ReadAll(&data, &size) != 0 || !data) return std::string();
    std::string text(data, size);
    delete[] data;
    return text;
}

bool same(const char* a, const zString& b) {
    return a && b.Length() > 0 && std::strcmp(a, b.Str()) == 0;
}

} // namespace

bAssetGlass::bAssetGlass(ePurse* purse) : eGlass(purse) {}

bAssetGlass::~bAssetGlass() {
    if (fPopup) fPopup->Release();
    delete fFilterState;
}

int bAssetGlass::Initialize(bAssetFilter* filter, bAssetDataSource* source, const char* gridName,
                            const char* searchName, const char* popupName, const char* zoomInName,
                            const char* zoomOutName, const char* helpName, const char* sizeSliderName,
                            const char* rateSliderName) {
    fFilter = filter;
    fSource = source;
    fGridName = gridName ? gridName : "";
    fSearchName = searchName ? searchName : "";
    fPopupName = popupName ? popupName : "";
    fZoomInName = zoomInName ? zoomInName : "";
    fZoomOutName = zoomOutName ? zoomOutName : "";
    fHelpName = helpName ? helpName : "";
    fSizeSliderName = sizeSliderName ? sizeSliderName : "";
    fRateSliderName = rateSliderName ? rateSliderName : "";
    return 0;
}

// ---- set-up

void bAssetGlass::InstallHandlers() {
    if (fSearchName.Length())
        AddViewHandler(new ViewHandler(this, &bAssetGlass::search_changed), fSearchName, kText);
    if (fPopupName.Length())
        AddViewHandler(new ViewHandler(this, &bAssetGlass::popup_selected), fPopupName, kSelected);
    if (fHelpName.Length())
        AddViewHandler(new ViewHandler(this, &bAssetGlass::help_clicked), fHelpName, kClicks);
    if (fSizeSliderName.Length())
        AddViewHandler(new ViewHandler(this, &bAssetGlass::size_changed), fSizeSliderName, kValue);

    LockWrite();
    if (eView* grid = fGridName.Length() ? ViewFindByName(fGridName) : nullptr) {
        void* xi = nullptr;
        if (grid->QueryInterface("ewGridFlow_XI", &xi) == 0 && xi) {
            fGridFlow = static_cast<eGridFlow_pi*>(xi);
            fGridFlow->SetDataSource(fSource);
        }
        if (fSource) {
            grid->DragSink_Register(fSource);
            if (grid->AsBool(kDragSource, false)) grid->DragSource_Register(fSource);
        }
        fGridID = grid->RecordID();
    }
    if (eView* popup = fPopupName.Length() ? ViewFindByName(fPopupName) : nullptr) {
        void* xi = nullptr;
        if (popup->QueryInterface(ePopup_XI::kName, &xi) == 0 && xi) {
            if (fPopup) fPopup->Release();
            fPopup = static_cast<ePopup_XI*>(xi);
        }
    }
    if (eView* in = fZoomInName.Length() ? ViewFindByName(fZoomInName) : nullptr)
        fZoomInCommand = in->AsCString(kCommand, "");
    if (eView* out = fZoomOutName.Length() ? ViewFindByName(fZoomOutName) : nullptr)
        fZoomOutCommand = out->AsCString(kCommand, "");
    UnlockWrite();
}

void bAssetGlass::WindowShown(bool) {
    update_sliders();
}

float bAssetGlass::ScaleForSlider(double value) {
    return static_cast<float>(2.0 * (0.9 * value + 0.1));
}

float bAssetGlass::SliderForScale(float scale) {
    return (0.5f * scale - 0.1f) / 0.9f;
}

float bAssetGlass::SliderForIconRate(unsigned fps) {
    return (static_cast<float>(fps) - 3.0f) / 27.0f;
}

void bAssetGlass::update_sliders() {
    if (!fSource) return;
    LockWrite();
    if (fSizeSliderName.Length())
        DataToScreen_Slider(ViewIDByName(fSizeSliderName), SliderForScale(fSource->Scale()));
    if (fRateSliderName.Length())
        DataToScreen_Slider(ViewIDByName(fRateSliderName), SliderForIconRate(fSource->iconUpdateFPS()));
    UnlockWrite();
}

// ---- view handlers

void bAssetGlass::search_changed() {
    LockRead();
    eView* field = ViewFindByName(fSearchName);
    const zString text(field ? field->AsCString(kText, "") : "");
    UnlockRead();
    bFilterStateAccessor(fFilterState).SearchString_SetCurrent(text.Str());
    rebuild_from_state(false);
}

void bAssetGlass::popup_selected() {
    LockRead();
    eView* popup = ViewFindByName(fPopupName);
    const int index = popup ? popup->AsInt32(kSelected, -1) : -1;
    UnlockRead();
    bFilterStateAccessor(fFilterState).PopupData_SetItemSelected(index, bFilterStateAccessor::kToggle);
    rebuild_from_state(true);
}

void bAssetGlass::help_clicked() {
    if (fPopup) fPopup->PopupNow();
}

void bAssetGlass::size_changed() {
    if (!fSource) return;
    LockRead();
    eView* slider = ViewFindByName(fSizeSliderName);
    const double value = slider ? slider->AsDouble(kValue, 0.0) : 0.0;
    UnlockRead();
    fSource->SetScale(ScaleForSlider(value));
    relayout();
}

// ---- the filter's state

void bAssetGlass::SetFilterState(const zRecord& state) {
    zRecord* copy = new zRecord(state);
    delete fFilterState;
    fFilterState = copy;
    rebuild_from_state(true);
}

void bAssetGlass::GetFilterState(zRecord& out) {
    if (fFilterState) out.Copy(*fFilterState, true, false);
}

void bAssetGlass::rebuild_from_state(bool updateSearchText) {
    bFilterStateAccessor state(fFilterState);
    if (fPopup) {
        zRecord menu;
        state.PopupData_BuildMenu(menu);
        fPopup->SetItems(menu);
    }
    zRecord criteria;
    zString caption;
    if (state.BuildCompositeCriteria(criteria, caption) == 0 && fFilter) {
        zRecord current;
        fFilter->GetFilterCriteria(current);
        current.RemoveID(kBeFilterChanged);
        if (as_xml(current) != as_xml(criteria)) fFilter->ChangeFilterCriteria(criteria);
    }
    // Written quietly: the search field must not hear its own text again.
    LockWrite();
    if (fHelpName.Length()) DataToScreen_Title(ViewIDByName(fHelpName), caption.Str());
    if (updateSearchText && fFilterState && fSearchName.Length())
        DataToScreen_Text(ViewIDByName(fSearchName), state.SearchString_Current(""));
    UnlockWrite();
    if (fSource) fSource->Filter_Resort();
}

// ---- grid upkeep

void bAssetGlass::relayout() {
    if (!fGridFlow) return;
    fGridFlow->DataSource_DimensionChanged();
    fGridFlow->NeedsRedraw();
}

void bAssetGlass::redraw_asset(int assetID) {
    if (!fGridFlow || !fSource || fSource->IndexForAssetID(assetID) < 0) return;
    fGridFlow->NeedsRedraw();
}

void bAssetGlass::FilterChanged(int filterID) {
    if (filterID != 0 && (!fFilter || filterID != fFilter->FilterID())) return;
    if (fSource) fSource->FilterChanged();
    relayout();
}

void bAssetGlass::AssetListChanged(int assetID) {
    if (!fGridFlow) return;
    if (assetID == 0) {
        relayout();
        return;
    }
    redraw_asset(assetID);
}

// ---- selection

int bAssetGlass::GetSelectedAssetID(int& assetID) {
    assetID = 0;
    if (!fSource) return -1;
    return fSource->GetSelectedAssetID(assetID);
}

int bAssetGlass::SetSelectedAssetID(int assetID) {
    if (!fSource || !fGridFlow) return -1;
    int previous = 0;
    const bool hadSelection = fSource->GetSelectedAssetID(previous) == 0;
    const int result = fSource->SetSelectedAssetID(assetID);
    if (hadSelection) redraw_asset(previous);
    if (result != 0) return result;
    redraw_asset(assetID);
    return 0;
}

// ---- commands, messages, tooltips

bool bAssetGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (fSource && (same(command, fZoomInCommand) || same(command, fZoomOutCommand))) {
        float scale = fSource->Scale();
        if (same(command, fZoomInCommand)) {
            scale = std::min(scale + kZoomStep, kMaxScale);
        } else {
            scale -= kZoomStep;
            if (scale < 0.1f) scale = 0.05f;
        }
        fSource->SetScale(scale);
        relayout();
        update_sliders();
        return true;
    }
    const bool reveal = std::strcmp(command, kRevealCommand) == 0;
    const bool open = std::strcmp(command, kOpenCommand) == 0;
    if (!reveal && !open) return false;
    LockRead();
    eView* grid = fGridName.Length() ? ViewFindByName(fGridName) : nullptr;
    const bool shown = grid && grid->IsVisible(true);
    UnlockRead();
    if (!shown || !fSource) return false;
    fSource->FinderActionSelectedAsset(reveal ? bAssetDataSource::kRevealFile : bAssetDataSource::kOpenFile);
    return true;
}

bool bAssetGlass::handle_Default(unsigned what, zRecord* message, zRecord* changed, zRecord* old) {
    if (!message) return eGlass::handle_Default(what, message, changed, old);
    const int recordID = zTable::Msg_RecordID(message);
    if (what == zTable::kNewRecord || what == zTable::kDeleted) {
        if (fFilter && fFilter->Manager() &&
            message->AsInt32(zRecord::kTableIDVar, 0) == fFilter->Manager()->TableID())
            relayout();
    } else if (what == zTable::kModified && changed) {
        if (changed->ExistsID(kBeFilterChanged)) {
            FilterChanged(recordID);
            return true;
        }
        if (changed->ExistsID(kBeIconChanged)) {
            AssetListChanged(recordID);
            return true;
        }
        if (changed->ExistsID(kBeCreatedForLayer) || changed->ExistsID(kBeDefaultAsset)) relayout();
    }
    return eGlass::handle_Default(what, message, changed, old);
}

bool bAssetGlass::TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point) {
    if (!fGridFlow || !fSource || !same(view.AsCString(eView::kName, nullptr), fGridName)) return false;
    const zRect& frame = fGridFlow->Frame();
    int index = -1;
    if (fGridFlow->CellForPoint(zPoint(point.x - frame.left, point.y - frame.top), &index, nullptr) != 0 ||
        index < 0)
        return false;
    zRect cell;
    if (fGridFlow->GetCellRect(&cell, frame, index) == 0) rect = cell;
    return fSource->TooltipForCell(index, text);
}
