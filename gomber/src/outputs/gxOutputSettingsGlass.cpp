#include "gxOutputSettingsGlass.h"

#include "gxRtmpDestination.h"

#include "OutputPaneDataSource.h"
#include "OutputPaneDrawCell.h"
#include "bBeamFunctions.h"
#include "bLauncher.h"
#include "bOutputManager.h"
#include "eDialog.h"
#include "eFilePanel.h"
#include "eGridFlow_pi.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "ePopup_XI.h"
#include "ePurse.h"
#include "eResources.h"
#include "eSash.h"
#include "eView.h"
#include "gxActions.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxDestination.h"
#include "gxDestinationManager.h"
#include "gxDocument.h"
#include "gxDocumentKeys.h"
#include "gxEncoderPresets.h"
#include "gxOutputSettingsAddDestinationGlass.h"
#include "moFiles.h"
#include "moMediaIDs.h"
#include "moOutputAccessor.h"
#include "moXIQuickTimeUtils.h"
#include "zIDGenerator.h"
#include "zObserverRouterFunctor.h"
#include "zRecord.h"
#include "zURLString.h"
#include "zXML.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kWindowClassKey = z4CC("winC");
constexpr unsigned kText = z4CC("text");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kClicks = z4CC("clks");
constexpr unsigned kDoubleClick = z4CC("dclk");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kColour = z4CC("colr");
constexpr unsigned kActionItem = z4CC("miCd");
// Outputs written by output plug-ins.
constexpr int kPluginOutputType = 5;
constexpr const char* kIndexKey = "outputListIndex";
constexpr const char* kAffiliateKey = "affiliate";
// The page of the video service's live event statistics.
constexpr const char* kAnalyticsHost = "https://studio.vidmoor.invalid";

using Handler = zObserverRouterFunctor<gxOutputSettingsGlass>;

bool same(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

bool same_nocase(const char* a, const char* b) {
    return strcasecmp(a ? a : "", b ? b : "") == 0;
}

bool starts_with(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

const char* localised(const char* key) {
    const char* text = ePatois::Lookup(key);
    return text && *text ? text : key;
}

bool file_exists(const char* path) {
    struct stat st {};
    return path && stat(path, &st) == 0;
}

// The first element below the record (itself included) with that "name".
const zRecord* named_element(const zRecord& record, const char* name) {
    if (same(record.AsCString("name", nullptr), name)) return &record;
    for (const zRecord* child : record.ChildList())
        if (const zRecord* found = named_element(*child, name)) return found;
    return nullptr;
}

} // namespace

// ---- OutputGroupIterator

OutputGroupIterator::OutputGroupIterator(const std::vector<OutputAccessor*>& outputs) : fOutputs(outputs) {
    for (const OutputAccessor* o : outputs) {
        const moOutputAccessor access(const_cast<zRecord&>(o->record));
        const char* group = access.OutputDisplayGroupName() ? access.OutputDisplayGroupName() : "";
        bool known = false;
        for (const zString& n : fNames)
            known = known || same(n.Str(), group);
        if (!known) fNames.push_back(zString(group));
    }
    std::stable_sort(fNames.begin(), fNames.end(),
                     [](const zString& a, const zString& b) { return strcasecmp(a.Str(), b.Str()) < 0; });
}

int OutputGroupIterator::GetNextGroup(zString& name, std::vector<OutputAccessor*>& outputs) {
    outputs.clear();
    if (fNext >= fNames.size()) return -1;
    name = fNames[fNext++];
    for (OutputAccessor* o : fOutputs) {
        const moOutputAccessor access(o->record);
        if (same(access.OutputDisplayGroupName(), name.Str())) outputs.push_back(o);
    }
    return 0;
}

// ---- gxOutputSettingsGlass

gxOutputSettingsGlass::gxOutputSettingsGlass(gxBasket& basket, gxAppFunctions* app, const char* destinationID)
    : gxGlass(basket), fApp(app), fOpenerDestinationID(destinationID ? destinationID : "") {}

gxOutputSettingsGlass::~gxOutputSettingsGlass() {
    // Deleted with its window: a panel still embedded belongs to the window,
    // which deletes it (it may be gone already) with its views.
    if (fDestination && fPanelView) {
        fDestinations.erase(std::remove(fDestinations.begin(), fDestinations.end(), fDestination),
                            fDestinations.end());
    }
    fDestination = nullptr;
    fPanelView = nullptr;
    if (fGrid) fGrid->SetDataSource(nullptr);
    if (fPopup) fPopup->Release();
    if (fObserving) {
        if (gxDestinationManager* manager = gxDestinationManager::Default())
            manager->StopObserving(SashObserverID());
        if (gxEncoderPresets* presets = gxEncoderPresets::Default()) presets->StopObserving(SashObserverID());
    }
    for (OutputAccessor* o : fOutputs)
        delete o;
    fOutputs.clear();
    delete_destinations();
    delete fSource;
    delete fPanel;
}

void gxOutputSettingsGlass::delete_destinations() {
    for (gxDestination* d : fDestinations)
        delete d;
    fDestinations.clear();
    fDestination = nullptr;
}

OutputAccessor* gxOutputSettingsGlass::CurrentOutput() const {
    return outputForID(fCurrentID.Str());
}

OutputAccessor* gxOutputSettingsGlass::outputForID(const char* id) const {
    if (!id || !*id) return nullptr;
    for (OutputAccessor* o : fOutputs)
        if (same(o->id.Str(), id)) return o;
    return nullptr;
}

gxDestination* gxOutputSettingsGlass::destinationForBrand(const char* brand) const {
    for (gxDestination* d : fDestinations)
        if (same(d->DestinationBrand(), brand)) return d;
    return nullptr;
}

gxDestination* gxOutputSettingsGlass::destinationForAffiliate(const char* affiliate) const {
    for (gxDestination* d : fDestinations)
        if (same(d->AffiliateID(), affiliate)) return d;
    return nullptr;
}

bool gxOutputSettingsGlass::IsOutputDisabled(const char* id) const {
    const OutputAccessor* o = outputForID(id);
    return o && o->disabled;
}

void gxOutputSettingsGlass::GetWindowInformation(zRecord& info) {
    info.Set4CCCC(kWindowClassKey, kWindowClass);
}

// ---- opening and closing

void gxOutputSettingsGlass::InstallHandlers() {
    if (!fSource) fSource = new OutputPaneDataSource(Purse(), this);
    struct Route {
        const char* view;
        unsigned variable;
        Handler::Method method;
    };
    const Route routes[] = {
        {kGridFlowViewName, eGridFlow_pi::kSelectionChanged, &gxOutputSettingsGlass::handle_PaneSelection},
        {kGridFlowViewName, kDoubleClick, &gxOutputSettingsGlass::handle_PaneSelection},
        {kOuputPopupViewName, kSelected, &gxOutputSettingsGlass::handle_DestinationPopup},
        {kPresetPopupViewName, kSelected, &gxOutputSettingsGlass::handle_PresetPopup},
        {kAddPopupViewName, kClicks, &gxOutputSettingsGlass::handle_AddButton},
        {kPresetPopupActionViewName, kClicks, &gxOutputSettingsGlass::handle_PresetActionButton},
        {kDestinationPopupActionViewName, kClicks, &gxOutputSettingsGlass::handle_DestinationActionButton},
        {kSettingsNameViewName, kText, &gxOutputSettingsGlass::handle_NameText},
        {kStreamDelayViewName, kText, &gxOutputSettingsGlass::handle_StreamDelayText},
    };
    for (const Route& r : routes)
        AddViewHandler(new Handler(this, r.method), r.view, r.variable);
    fOutputContainer = ViewIDByName(kOuputContainerName);
    fDestinationPopup = ViewIDByName(kOuputPopupViewName);
    fPresetPopup = ViewIDByName(kPresetPopupViewName);
    fAddButton = ViewIDByName(kAddPopupViewName);
    fPresetAction = ViewIDByName(kPresetPopupActionViewName);
    fDestinationAction = ViewIDByName(kDestinationPopupActionViewName);
    fGridFlow = ViewIDByName(kGridFlowViewName);
    fBitrate = ViewIDByName(kBitrateViewName);
    fStreamDelay = ViewIDByName(kStreamDelayViewName);
    fEstimatedMemory = ViewIDByName(kStreamEstimatedMemory);
    fLocation = ViewIDByName(kLocationViewName);
    fName = ViewIDByName(kSettingsNameViewName);

    LockWrite();
    void* xi = nullptr;
    if (eView* grid = ViewByID(fGridFlow); grid && grid->QueryInterface("ewGridFlow_XI", &xi) == 0 && xi) {
        fGrid = static_cast<eGridFlow_pi*>(xi);
        OutputPaneDrawCell::RegisterWith(Purse() ? Purse()->drawCells : nullptr);
        fGrid->Initialize(Purse() ? Purse()->drawCells : nullptr);
        fGrid->SetDataSource(fSource);
    }
    xi = nullptr;
    if (eView* popup = ViewByID(fDestinationPopup);
        popup && popup->QueryInterface(ePopup_XI::kName, &xi) == 0)
        fPopup = static_cast<ePopup_XI*>(xi);
    UnlockWrite();

    if (!fObserving) {
        if (gxDestinationManager* manager = gxDestinationManager::Default())
            manager->Observe(SashObserverID());
        if (gxEncoderPresets* presets = gxEncoderPresets::Default()) presets->Observe(SashObserverID());
        fObserving = true;
    }
    refreshDestinationList();
    loadOutputsFromDocument();
    rebuildOutputPane();
    rebuildOutputPopup();
    reloadPresets();

    OutputAccessor* first = outputForID(fLastSelected.Str());
    if (!first || !destinationForBrand(moOutputAccessor(first->record).OutputBranding()))
        first = fOutputs.empty() ? nullptr : fOutputs.front();
    if (first) {
        selectOutput(destinationForBrand(moOutputAccessor(first->record).OutputBranding()), first);
        LockWrite();
        fSource->SelectRowByUniqueID(first->id.Str());
        UnlockWrite();
    }
    updateGuiVisibleEnableStates();
}

void gxOutputSettingsGlass::RemoveHandlers() {
    if (!Sash()) return;
    for (const char* view : {kGridFlowViewName, kOuputPopupViewName, kPresetPopupViewName, kAddPopupViewName,
                             kPresetPopupActionViewName, kDestinationPopupActionViewName,
                             kSettingsNameViewName, kStreamDelayViewName})
        RemoveViewHandler(view);
    unloadOutputGui();
    if (fGrid) {
        fGrid->SetDataSource(nullptr);
        fGrid = nullptr;
    }
    if (fPopup) {
        fPopup->Release();
        fPopup = nullptr;
    }
    if (fObserving) {
        if (gxDestinationManager* manager = gxDestinationManager::Default())
            manager->StopObserving(SashObserverID());
        if (gxEncoderPresets* presets = gxEncoderPresets::Default()) presets->StopObserving(SashObserverID());
        fObserving = false;
    }
}

void gxOutputSettingsGlass::WindowShown(bool shown) {
    if (!shown) return;
    gxActions* actions = Basket().Actions();
    // The warning says the document is broadcasting or recording: the virtual camera, replay and
    // plug-in outputs take nothing from these settings, and do not call for it.
    if (actions && (actions->IsOutputting(gxActionsInterface::gx_output_broadcast) ||
                    actions->IsOutputting(gxActionsInterface::gx_output_disk))) {
        eDialogOptions options(0, "warn_chg_broadcast_settings", "warn_chg_broadcast_settings2", true);
        WindowModalAlert(options);
    }
    if (fOutputs.empty()) open_add_dialog();
}

void gxOutputSettingsGlass::State_CloseRequest() {
    clearAllPanelsAndSelection();
    State_CloseResponse(true);
}

void gxOutputSettingsGlass::Ticker_Tick(long long) {
    if (!fClosePending) return;
    fClosePending = false;
    Ticker_Stop();
    TriggerCloseWindow();
}

// ---- destinations

void gxOutputSettingsGlass::refreshDestinationList() {
    unloadOutputGui();
    const zString currentAffiliate(fDestination ? fDestination->AffiliateID() : "");
    delete_destinations();
    gxDestinationManager* manager = gxDestinationManager::Default();
    if (manager && Purse()) manager->GetCompleteDestinationList(*Purse(), fDestinations);
    // The current output keeps its destination in the fresh list.
    if (currentAffiliate.Length() > 0) fDestination = nullptr;
}

void gxOutputSettingsGlass::refreshGUIForSelection() {
    OutputAccessor* output = CurrentOutput();
    if (!output) {
        rebuildOutputPopup();
        rebuildMetaData();
        return;
    }
    selectOutput(destinationForBrand(moOutputAccessor(output->record).OutputBranding()), output);
}

void gxOutputSettingsGlass::buildOutputPopupMenu(zRecord& menu, int& selected, const char* brand) {
    menu.RemoveAndDeleteAllChildren();
    eMenuRecord items(menu);
    const zString wanted(fDestination ? fDestination->DestinationBrand() : (brand ? brand : ""));
    gxDestinationManager* manager = gxDestinationManager::Default();
    selected = 0;
    auto used_by_output = [this](const char* destinationBrand) {
        for (OutputAccessor* o : fOutputs)
            if (same(moOutputAccessor(o->record).OutputBranding(), destinationBrand)) return true;
        return false;
    };
    auto add = [&](size_t index, gxDestination* d) {
        zRecord* item = items.Item_Add(d->DestinationName(), false, "", nullptr);
        item->SetInt32(kIndexKey, int(index));
        item->SetCString(kAffiliateKey, d->AffiliateID());
        if (same(d->DestinationBrand(), wanted.Str())) selected = items.ItemCount() - 1;
    };
    const int sections[] = {gxDestination::kSectionRtmpServer, gxDestination::kSectionRecordToDisk,
                            gxDestination::kSectionQtStreaming};
    for (int section : sections) {
        int added = 0;
        for (size_t i = 0; i < fDestinations.size(); ++i)
            if (fDestinations[i]->InternalType() == section) {
                add(i, fDestinations[i]);
                ++added;
            }
        if (section != gxDestination::kSectionRecordToDisk || added > 0)
            items.Item_Add("---", false, "", nullptr);
    }
    for (size_t i = 0; i < fDestinations.size(); ++i) {
        gxDestination* d = fDestinations[i];
        if (d->InternalType() != gxDestination::kSectionServices) continue;
        if ((manager && manager->IsDestinationVisible(d)) || used_by_output(d->DestinationBrand()) ||
            same(d->DestinationBrand(), wanted.Str()))
            add(i, d);
    }
}

void gxOutputSettingsGlass::set_popup(const char* viewName, const zRecord& menu, int selected) {
    LockWrite();
    eView* view = ViewFindByName(viewName);
    void* xi = nullptr;
    if (view && view->QueryInterface(ePopup_XI::kName, &xi) == 0 && xi) {
        auto* popup = static_cast<ePopup_XI*>(xi);
        popup->SetItems(menu);
        popup->SelectItem(selected);
        popup->Release();
    }
    if (view) view->SetInt32(kSelected, selected, 2);
    UnlockWrite();
}

void gxOutputSettingsGlass::rebuildOutputPopup() {
    int selected = 0;
    buildOutputPopupMenu(fDestinationMenu, selected, nullptr);
    set_popup(kOuputPopupViewName, fDestinationMenu, selected);
}

// ---- loading

void gxOutputSettingsGlass::loadOutputsFromDocument() {
    for (OutputAccessor* o : fOutputs)
        delete o;
    fOutputs.clear();
    auto* document = dynamic_cast<gxDocument*>(Document());
    if (!document || !document->HasUserAdvancedOutputSettings()) return;
    zRecord list;
    document->GetUserAdvancedOutputSettings(list);
    fLastSelected = list.AsCString(kLastSelectedOutput, "");
    for (const zRecord* child : list.ChildList()) {
        auto* output = new OutputAccessor;
        output->record.Copy(*child, true, false);
        const char* id = child->AsCString(kOutId, "");
        if (*id) {
            output->id = id;
        } else {
            zString uuid;
            zIDGenerator::GenerateUUID(uuid);
            output->id = uuid;
        }
        moOutputAccessor access(output->record);
        const bool complete = access.OutputDisplayGroupName() && *access.OutputDisplayGroupName() &&
                              access.OutputDisplayName() && *access.OutputDisplayName();
        if (!complete && !loadLegacyOutputFromRecord(*output)) {
            delete output;
            continue;
        }
        if (same_nocase(access.OutputBranding(), kDiskBrand)) access.SetOutputBranding(kDiskMP4Brand);
        const char* user = output->record.AsCString(kUserName, "");
        if (*user) output->userName = user;
        if (!destinationForBrand(access.OutputBranding())) {
            delete output;
            continue;
        }
        output->disabled = !access.OutputEnabled();
        fOutputs.push_back(output);
    }
}

bool gxOutputSettingsGlass::loadLegacyOutputFromRecord(OutputAccessor& output) {
    moOutputAccessor access(output.record);
    for (gxDestination* d : fDestinations) {
        if (!d->SupportsSettings(access, gxDestination::kModeAny)) continue;
        zRecord copy;
        copy.Copy(output.record, true, false);
        d->LoadDataGlassBeforeEmbed(copy);
        d->SetGlassSettings(copy);
        zRecord converted;
        d->GetGlassSettings(converted);
        output.record.MakeEmpty();
        output.record.Copy(converted, true, false);
        return true;
    }
    return false;
}

// ---- output pane

void gxOutputSettingsGlass::rebuildOutputPane() {
    if (!fSource) return;
    zRecord rows;
    OutputGroupIterator groups(fOutputs);
    zString group;
    std::vector<OutputAccessor*> members;
    while (groups.GetNextGroup(group, members) == 0) {
        auto* header = new zRecord;
        header->SetCString(OutputPaneDataSource::kNameKey, group.Str());
        header->SetBool(OutputPaneDataSource::kSelectableKey, false);
        rows.AddChild(header);
        for (OutputAccessor* o : members) {
            auto* row = new zRecord;
            row->SetCString(OutputPaneDataSource::kIDKey, o->id.Str());
            const char* shown = o->userName.Length() > 0 ? o->userName.Str()
                                                         : moOutputAccessor(o->record).OutputDisplayName();
            row->SetCString(OutputPaneDataSource::kNameKey, shown ? shown : "");
            rows.AddChild(row);
        }
    }
    LockWrite();
    const zString selected(fSource->SelectedID());
    fSource->SetRecord(rows);
    fSource->SelectRowByUniqueID(selected.Str());
    if (fGrid) {
        fGrid->SetDataSource(fSource);
        fGrid->DataSource_DimensionChanged();
    }
    UnlockWrite();
}

void gxOutputSettingsGlass::ToggleOutputForRow(int row) {
    if (!fSource || row < 0 || row >= fSource->Rows().ChildCount()) return;
    OutputAccessor* o =
        outputForID(fSource->Rows().Child(unsigned(row))->AsCString(OutputPaneDataSource::kIDKey, ""));
    if (o) o->disabled = !o->disabled;
}

// ---- selection

bool gxOutputSettingsGlass::loadOutputGui(gxDestination* destination, OutputAccessor* output) {
    // The destination takes the record first: a destination with a panel per output (an output
    // plug-in's) has its glass only once it knows the output.
    zRecord copy;
    copy.Copy(output->record, true, false);
    destination->LoadDataGlassBeforeEmbed(copy);
    eView* container = ViewByID(fOutputContainer);
    eDataGlass* glass = destination->GetDataGlass();
    bBeamFunctions* beam = Basket().BeamFunctions();
    ePhoenix* store = beam ? beam->GetPhoenix() : nullptr;
    if (!container || !glass || !store) return false;
    eView* view = nullptr;
    if (glass->CreateView(*store, &view) != 0 || !view) {
        delete view;
        return false;
    }
    LockWrite();
    container->AddChildView(view);
    // Labels that start a row line up.
    std::vector<eView*> walk{view};
    while (!walk.empty()) {
        eView* v = walk.back();
        walk.pop_back();
        for (int i = 0; eView* child = v->Child(i); ++i) {
            walk.push_back(child);
            if (i == 0 && same(child->TypeName(), "eStaticText")) {
                child->SetInt32(eView::kMinWidth, std::max(150, child->AsInt32(eView::kMinWidth, 0)));
                if (child->AsInt32(eView::kMaxWidth, 0) < 150) child->SetInt32(eView::kMaxWidth, 150);
                if (child->AsInt32(eView::kWidth, 0) < 150) child->SetInt32(eView::kWidth, 150);
            }
        }
    }
    view->ForceReLayout(0, 0);
    UnlockWrite();
    fPanelView = view;
    EmbedGlass(glass);
    destination->Observe(SashObserverID());
    if (Sash()) Sash()->SetupTabOrder();
    return true;
}

void gxOutputSettingsGlass::unloadOutputGui() {
    if (!fDestination) return;
    if (eDataGlass* glass = fDestination->GetDataGlass(); glass && fPanelView) RemoveGlass(glass);
    fDestination->StopObserving(SashObserverID());
    if (fPanelView) {
        LockWrite();
        fPanelView->DetachFromWindow();
        if (eView* parent = fPanelView->Parent()) parent->RemoveChildPtr(fPanelView);
        UnlockWrite();
        delete fPanelView;
        fPanelView = nullptr;
    }
    fDestination = nullptr;
    LockWrite();
    if (eView* popup = ViewByID(fDestinationPopup)) popup->SetInt32(kSelected, -1, 2);
    UnlockWrite();
}

void gxOutputSettingsGlass::selectOutput(gxDestination* destination, OutputAccessor* output) {
    if (fOutputs.empty() || !destination || !output) {
        clearAllPanelsAndSelection();
        return;
    }
    const bool keep = fDestination && fPanelView &&
                      same(fDestination->AffiliateID(), destination->AffiliateID()) &&
                      destination->DestinationType() != kPluginOutputType && !fDestination->RequiresReload();
    if (!keep) {
        unloadOutputGui();
        if (!loadOutputGui(destination, output)) return;
    }
    fCurrentID = output->id;
    fDestination = destination;
    int selected = 0;
    buildOutputPopupMenu(fDestinationMenu, selected, nullptr);
    int index = 0;
    for (int i = 0; i < fDestinationMenu.ChildCount(); ++i)
        if (same(fDestinationMenu.Child(unsigned(i))->AsCString(kAffiliateKey, nullptr),
                 destination->AffiliateID())) {
            index = i;
            break;
        }
    set_popup(kOuputPopupViewName, fDestinationMenu, index);
    LockWrite();
    DataToScreen_TextInt32(fStreamDelay, moOutputAccessor(output->record).FlashStreamingDelay());
    UnlockWrite();
    destination->SetGlassSettings(output->record);
    destination->SelectedDestinationChanged();
    rebuildPresetPopup(output->id.Str());
    rebuildActionMenu();
    rebuildMetaData();
}

void gxOutputSettingsGlass::getGlassSettings(gxDestination* destination, OutputAccessor* output) {
    if (!destination || !output) return;
    moOutputAccessor access(output->record);
    const zString preset(access.PresetName() ? access.PresetName() : "");
    const bool enabled = access.OutputEnabled();
    destination->GetGlassSettings(output->record);
    if (output->userName.Length() > 0) access.SetOutputDisplayName(output->userName.Str());
    const gxEncoderPresets* presets = gxEncoderPresets::Default();
    const gxEncoderFormatPreset* found = presets ? presets->GetPresetForName(preset.Str()) : nullptr;
    if (!found || !same(found->GroupName(), kServiceBrand)) access.SetPresetName(preset.Str());
    access.SetOutputEnabled(enabled);
}

void gxOutputSettingsGlass::rebuildMetaData() {
    LockWrite();
    OutputAccessor* output = CurrentOutput();
    if (!fDestination || !output) {
        DataToScreen_SetVisibility(ViewIDByName(kConfigStateViewName), false);
        DataToScreen_Text(fName, "");
        DataToScreen_Title(fBitrate, "");
        DataToScreen_Title(fLocation, "");
        UnlockWrite();
        return;
    }
    zString status;
    DataToScreen_Title(fLocation, fDestination->GenerateGUIStatusLine(status) ? status.Str() : "");
    const auto* rtmp = dynamic_cast<const gxRtmpDestination*>(fDestination);
    const bool notConfigured = rtmp && rtmp->StateKnown() && !rtmp->StateFirst();
    const int state = ViewIDByName(kConfigStateViewName);
    DataToScreen_Title(state, notConfigured ? ePatois::Lookup("p_output_settings_msg_not_configured") : "");
    DataToScreen_SetVisibility(state, notConfigured);
    moOutputAccessor access(output->record);
    int rate = 0;
    if (gxEncoderPresets* presets = gxEncoderPresets::Default())
        if (presets->GetBitRateForPreset(access.PresetName(), &rate) != 0) rate = 0;
    char text[64] = "";
    if (rate > 0) std::snprintf(text, sizeof text, "%ld k", long(rate / 1000));
    DataToScreen_Title(fBitrate, text);
    DataToScreen_Text(fName, output->userName.Length() > 0
                                 ? output->userName.Str()
                                 : (access.OutputDisplayName() ? access.OutputDisplayName() : ""));
    DataToScreen_SetVisibility(ViewIDByName(kFlowOutputStreamDelay), fDestination->SupportsStreamDelay());
    const int delay = access.FlashStreamingDelay();
    DataToScreen_SetVisibility(ViewIDByName(kFlowOutputEstimatedMemory), delay > 0);
    text[0] = 0;
    if (delay > 0) std::snprintf(text, sizeof text, "%lld KB", (long long)rate * delay / 8000);
    DataToScreen_Title(fEstimatedMemory, text);
    DataToScreen_Color(ViewIDByName(kCompletedPresetName), zColor(0, 0, 0, 255));
    const bool refresh = fDestination->FullyConfigured(access) && fGrid;
    if (refresh) fGrid->DataSource_DimensionChanged();
    UnlockWrite();
}

// ---- presets

void gxOutputSettingsGlass::reloadPresets() {
    fAllPresets.clear();
    if (gxEncoderPresets* presets = gxEncoderPresets::Default())
        presets->GetEncoderList(fAllPresets, false, true);
}

void gxOutputSettingsGlass::rebuildPresetPopup(const char* outputID) {
    if (!fDestination) return;
    OutputAccessor* output = outputForID(outputID);
    const char* current = output ? moOutputAccessor(output->record).PresetName() : nullptr;
    gxEncoderPresets* presets = gxEncoderPresets::Default();
    fPresetMenu.RemoveAndDeleteAllChildren();
    eMenuRecord items(fPresetMenu);
    std::vector<gxEncoderFormatPreset*> list;
    if (presets) presets->GetEncoderList(list, true, false);
    int selected = -1, firstDefault = -1;
    const gxEncoderFormatPreset* previous = nullptr;
    for (gxEncoderFormatPreset* p : list) {
        const bool isCurrent = current && same(p->Name(), current);
        if (!fDestination->SupportsPreset(p) || !(presets->IsVisible(p) || isCurrent)) continue;
        if (previous && !same(previous->GroupName(), p->GroupName()))
            items.Item_Add("---", false, "", nullptr);
        items.Item_Add(p->Name(), false, "", nullptr);
        if (isCurrent && selected < 0) selected = items.ItemCount() - 1;
        if (p->IsDefaultInGUI() && firstDefault < 0) firstDefault = items.ItemCount() - 1;
        previous = p;
    }
    if (items.ItemCount() > 0) {
        if (selected < 0) selected = firstDefault >= 0 ? firstDefault : 0;
        set_popup(kPresetPopupViewName, fPresetMenu, selected);
        LockWrite();
        DataToScreen_Ghost(fPresetPopup, false);
        UnlockWrite();
        selectPreset(items.Item_Title(selected));
        return;
    }
    if (same(fDestination->DestinationBrand(), kServiceBrand)) {
        items.Item_Add(localised("p_vidmoor_auth_for_preset_list"), false, "", nullptr);
        set_popup(kPresetPopupViewName, fPresetMenu, 0);
    } else {
        set_popup(kPresetPopupViewName, fPresetMenu, -1);
    }
    LockWrite();
    DataToScreen_Ghost(fPresetPopup, true);
    UnlockWrite();
}

void gxOutputSettingsGlass::selectPreset(const char* name) {
    OutputAccessor* output = CurrentOutput();
    if (!output || !fDestination || !name) return;
    moOutputAccessor(output->record).SetPresetName(name);
    fDestination->SetGlassSettings(output->record);
    rebuildMetaData();
}

// ---- adding and removing

void gxOutputSettingsGlass::open_add_dialog() {
    ++fAddDialogs;
    bBeamFunctions* beam = Basket().BeamFunctions();
    ePhoenix* store = beam ? beam->GetPhoenix() : nullptr;
    zString path;
    zRecord file;
    const zRecord* gui = nullptr;
    if (store && Resources() && Resources()->GetResourcePath(kGuiFile, path) == 0 &&
        zXML::ParseFile(zXML::kAttributes, &file, path.Str()) == 0)
        gui = named_element(file, gxOutputSettingsAddDestinationGlass::kGuiName);
    if (gui && Purse()) {
        auto* dialog = new gxOutputSettingsAddDestinationGlass(fApp, *Purse(), SashObserverID(), this,
                                                               fOpenerDestinationID.Str());
        if (WindowModalCustom_Request(kAddDialogKind, gxOutputSettingsAddDestinationGlass::kWindowName,
                                      gxOutputSettingsAddDestinationGlass::kGuiName, dialog, gui) != 0)
            delete dialog;
    }
    fOpenerDestinationID = "";
}

void gxOutputSettingsGlass::WindowModalCustom_Response(int kind, const zRecord& result) {
    if (kind != kAddDialogKind || !result.ExistsID(gxOutputSettingsAddDestinationGlass::kDestinationId))
        return;
    const char* id = result.AsCString(gxOutputSettingsAddDestinationGlass::kDestinationId, "");
    if (same(id, gxOutputSettingsAddDestinationGlass::kCancelled)) {
        fClosePending = true;
        if (Ticker_Start(100) != 0) {
            fClosePending = false;
            TriggerCloseWindow();
        }
        return;
    }
    addDestination(id);
}

unsigned gxOutputSettingsGlass::assignUniqueID() const {
    auto* document = dynamic_cast<gxDocument*>(Document());
    unsigned highest = document ? unsigned(std::max(0, document->GetAdvancedSettingMaxUniqueID())) : 0;
    for (const OutputAccessor* o : fOutputs)
        highest = std::max(highest, moOutputAccessor(const_cast<zRecord&>(o->record)).OutputUniqueID());
    return highest + 1;
}

void gxOutputSettingsGlass::addDestination(const char* affiliateID) {
    if (fDestinationMenu.ChildCount() == 0) rebuildOutputPopup();
    const zRecord* item = nullptr;
    for (const zRecord* i : fDestinationMenu.ChildList())
        if (i->ExistsName(kAffiliateKey)) {
            if (!item) item = i;
            if (same(i->AsCString(kAffiliateKey, ""), affiliateID)) {
                item = i;
                break;
            }
        }
    if (!item) return;
    const int index = item->AsInt32(kIndexKey, -1);
    if (index < 0 || size_t(index) >= fDestinations.size()) return;
    gxDestination* destination = fDestinations[size_t(index)];
    auto* output = new OutputAccessor;
    destination->GetGlassSettings(output->record);
    moOutputAccessor access(output->record);
    zString guid;
    zIDGenerator::GenerateUUID(guid);
    access.SetOutputGUID(guid.Str());
    access.SetOutputUniqueID(assignUniqueID());
    zString id;
    zIDGenerator::GenerateUUID(id);
    output->id = id;
    access.SetOutputEnabled(true);
    fOutputs.push_back(output);
    selectOutput(destination, output);
    rebuildOutputPane();
    LockWrite();
    fSource->SelectRowByUniqueID(output->id.Str());
    UnlockWrite();
    updateGuiVisibleEnableStates();
}

void gxOutputSettingsGlass::removeSelectedOutput() {
    if (!fSource) return;
    const zString id(fSource->SelectedID());
    if (id.Length() == 0) return;
    auto it = std::find_if(fOutputs.begin(), fOutputs.end(),
                           [&](OutputAccessor* o) { return same(o->id.Str(), id.Str()); });
    if (it == fOutputs.end()) return;
    const size_t at = size_t(it - fOutputs.begin());
    if (same(fCurrentID.Str(), id.Str())) {
        unloadOutputGui();
        fCurrentID = "";
    }
    delete *it;
    fOutputs.erase(it);
    OutputAccessor* next = fOutputs.empty() ? nullptr : fOutputs[std::min(at, fOutputs.size() - 1)];
    fCurrentID = next ? next->id : zString("");
    rebuildOutputPane();
    if (fOutputs.empty()) open_add_dialog();
    LockWrite();
    fSource->SelectRowByUniqueID(fCurrentID.Str());
    UnlockWrite();
    if (next) {
        selectOutput(destinationForBrand(moOutputAccessor(next->record).OutputBranding()), next);
    } else {
        clearAllPanelsAndSelection();
    }
    updateGuiVisibleEnableStates();
}

// ---- saving

void gxOutputSettingsGlass::saveOutputsToDocument() {
    auto* document = dynamic_cast<gxDocument*>(Document());
    if (!document) return;
    zRecord list(kDocTag);
    int bestWidth = 0, bestHeight = 0;
    gxEncoderPresets* presets = gxEncoderPresets::Default();
    for (OutputAccessor* o : fOutputs) {
        o->record.SetCString(zRecord::kXMLTagID, kOutTag);
        moOutputAccessor access(o->record);
        if (o->userName.Length() > 0) {
            o->record.SetCString(kUserName, o->userName.Str());
            access.SetOutputDisplayName(o->userName.Str());
        }
        access.SetOutputEnabled(!o->disabled);
        o->record.SetBool(kRecIsComplete, !o->disabled);
        o->record.SetCString(kOutId, o->id.Str());
        if (same(o->id.Str(), fCurrentID.Str())) list.SetCString(kLastSelectedOutput, o->id.Str());
        auto* copy = new zRecord(o->record);
        list.AddChild(copy);
        if (o->disabled || !presets) continue;
        zRecord track;
        if (presets->GetTrackForPreset(access.PresetName(), kMoVideo, track) != 0) continue;
        const int w = track.AsInt32(kMoWidth, 0), h = track.AsInt32(kMoHeight, 0);
        if ((long long)w * h > (long long)bestWidth * bestHeight) {
            bestWidth = w;
            bestHeight = h;
        }
    }
    document->SetUserAdvancedOutputSettings(list);
    document->SetDirty(true);
    gxActions* actions = Basket().Actions();
    const bool busy = actions && (actions->IsOutputting(gxActions::gx_output_broadcast) ||
                                  actions->IsOutputting(gxActions::gx_output_disk));
    if (document->AspectRatioType() == gx_document_keys::kAspectAuto && !busy && bestWidth > 0 &&
        bestHeight > 0)
        document->SetCustomAspectRatio(bestWidth, bestHeight);
}

// ---- view states

void gxOutputSettingsGlass::updateGuiVisibleEnableStates() {
    LockWrite();
    DataToScreen_SetVisibility(ViewIDByName("btn_add_destination"), true);
    DataToScreen_SetVisibility(ViewIDByName("destination_popup_parent"), true);
    DataToScreen_SetVisibility(ViewIDByName("output_settings_container"), !fOutputs.empty());
    // A panel embedded while the container was hidden got no room: lay it out again.
    if (eView* container = ViewFindByName("output_settings_container"); container && !fOutputs.empty())
        container->ForceReLayout(0, 0);
    const int remove = ViewIDByName("btn_remove_destination");
    DataToScreen_SetVisibility(remove, true);
    const bool selected = fSource && fSource->SelectedID()[0] != 0;
    DataToScreen_Ghost(remove, fOutputs.empty() || !selected);
    UnlockWrite();
}

void gxOutputSettingsGlass::clearAllPanelsAndSelection() {
    fPresetMenu.RemoveAndDeleteAllChildren();
    set_popup(kPresetPopupViewName, fPresetMenu, -1);
    unloadOutputGui();
    LockWrite();
    if (fSource) fSource->Select_DeselectAll();
    UnlockWrite();
    fCurrentID = "";
    rebuildMetaData();
}

// ---- actions and stream descriptions

void gxOutputSettingsGlass::rebuildActionMenu() {
    fActionMenu.RemoveAndDeleteAllChildren();
    eMenuRecord items(fActionMenu);
    OutputAccessor* output = CurrentOutput();
    if (output) {
        moOutputAccessor access(output->record);
        if (access.IsRTSPAnnounceTransport()) {
            items.Item_Add("open_in_quicktime_player", false, "cmd_open_in_qt_player", nullptr);
            items.Item_Add("enc_save_movie", false, "cmd_save_rtsp_movie", nullptr);
            bool any = false;
            for (OutputAccessor* o : fOutputs)
                any = any || (!o->disabled && moOutputAccessor(o->record).IsRTSPAnnounceTransport());
            if (any) {
                items.Item_Add("---", false, "", nullptr);
                items.Item_Add("enc_save_reference_movie", false, "cmd_save_reference_movie", nullptr);
            }
        }
        const int transport = access.StreamingTransport();
        if (transport == 3 || transport == 4) items.Item_Add("enc_save_sdp", false, "cmd_save_sdp", nullptr);
    }
    for (zRecord* item : fActionMenu.ChildList())
        if (!same(item->AsCString(kTitle, ""), "---")) item->SetBool(kActionItem, true);
    if (items.ItemCount() == 0) {
        items.Item_Add("no_actions", false, "", nullptr);
        items.Item_SetDimmed(0, true);
    }
}

void gxOutputSettingsGlass::Menu_RebuildItem(zRecord& item, const char*, const char* command) {
    if (starts_with(command, "cmd_open_webpage_for_active_broadcast") ||
        starts_with(command, "cmd_open_webpage_for_vod_last_broadcast") ||
        starts_with(command, "cmd_open_webpage_for_control_room"))
        eMenuRecord(item).SetDimmed(true);
}

void gxOutputSettingsGlass::ask_save_file(unsigned what, const char* filterName, const char* extension,
                                          const char* fileName) {
    if (!fPanel) fPanel = eFilePanel::Factory(SashObserverID(), nullptr);
    if (!fPanel) return;
    fPanel->EmptyFilters();
    fPanel->AddFilter(filterName, extension);
    zRecord reply;
    reply.Set4CCCC(zRecord::kWhatID, what);
    fPanel->SaveFile(reply, fileName, nullptr, nullptr);
}

void gxOutputSettingsGlass::write_sdp(const char* path) {
    OutputAccessor* output = CurrentOutput();
    gxEncoderPresets* presets = gxEncoderPresets::Default();
    if (output && presets && path) {
        zRecord result;
        presets->GenerateSDPFileNameForPreset(moOutputAccessor(output->record).PresetName(), output->record,
                                              result, path);
    }
    fPendingSDPPath = "";
}

void gxOutputSettingsGlass::WindowModalAlert_Response(int what, int button, bool) {
    if (what != kOverwriteAlert) return;
    if (button == 1) write_sdp(fPendingSDPPath.Str());
    fPendingSDPPath = "";
}

void gxOutputSettingsGlass::answer_save_panel(const zRecord& answer) {
    const unsigned what = answer.As4CCCC(zRecord::kWhatID, 0);
    const char* path = eFilePanelRecord::GetFile(answer, 0, nullptr);
    if (!path || !*path) return;
    OutputAccessor* output = CurrentOutput();
    if (what == kSaveSDP) {
        fPendingSDPPath = path;
        if (!output) return;
        if (file_exists(path)) {
            std::string message(localised("save_file_overwrite_1"));
            const size_t at = message.find("%s");
            if (at != std::string::npos) message.replace(at, 2, path);
            eDialogOptions options(unsigned(kOverwriteAlert), message.c_str(), "save_file_overwrite_2", true);
            options.button1 = "save_file_replace";
            options.button2 = "dialog_cancel";
            options.defaultButton = 2;
            options.cancelButton = 2;
            WindowModalAlert(options);
        } else {
            write_sdp(path);
        }
        return;
    }
    void* xi = nullptr;
    if (what == kSaveRTSPMovie && output) {
        moOutputAccessor access(output->record);
        zString rtsp;
        if (access.OutputType() != moOutputAccessor::kNetworkStream ||
            bOutputManager::CreateRTSPString(access, rtsp) != 0 || rtsp.Length() == 0)
            return;
        if (moFiles::QueryInterface(moXIQuickTimeUtils::kName, &xi) != 0 || !xi) return;
        auto* utils = static_cast<moXIQuickTimeUtils*>(xi);
        zRecord result, track;
        gxEncoderPresets* presets = gxEncoderPresets::Default();
        const bool hasTrack =
            presets && presets->GetTrackForPreset(access.PresetName(), kMoVideo, track) == 0;
        utils->CreateRTSPMovie(rtsp.Str(), path, result, hasTrack ? &track : nullptr);
        utils->Release();
        return;
    }
    if (what == kSaveReferenceMovie) {
        std::vector<moXIQuickTimeUtils::Reference> references;
        gxEncoderPresets* presets = gxEncoderPresets::Default();
        for (OutputAccessor* o : fOutputs) {
            moOutputAccessor access(o->record);
            zString rtsp;
            if (access.OutputType() != moOutputAccessor::kNetworkStream ||
                bOutputManager::CreateRTSPString(access, rtsp) != 0 || rtsp.Length() == 0 || !presets)
                continue;
            moXIQuickTimeUtils::Reference ref;
            if (presets->GetMediaRecordForName(access.PresetName(), ref.media) != 0) continue;
            ref.url = rtsp.Str();
            references.push_back(std::move(ref));
        }
        if (references.empty()) return;
        if (moFiles::QueryInterface(moXIQuickTimeUtils::kName, &xi) != 0 || !xi) return;
        auto* utils = static_cast<moXIQuickTimeUtils*>(xi);
        utils->CreateReferenceMovie(references, path);
        utils->Release();
    }
}

void gxOutputSettingsGlass::open_url(const char* url) {
    bLauncher::OpenURL(url);
}

// ---- commands and messages

bool gxOutputSettingsGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (starts_with(command, kCmdAddOutput)) {
        std::string id(command + std::strlen(kCmdAddOutput));
        const size_t space = id.find_first_of(" \t\r\n");
        if (space != std::string::npos) id.resize(space);
        if (id.size() > 255) id.resize(255);
        addDestination(id.c_str());
        return true;
    }
    if (same(command, "cmd_flash_destination_list_edit")) {
        if (gxDestinationManager* manager = gxDestinationManager::Default(); manager && Purse())
            manager->ShowEditDialog(*Purse());
        return true;
    }
    if (same(command, kCmdAdd)) {
        open_add_dialog();
        return true;
    }
    if (same(command, kCmdRemoveOutput)) {
        removeSelectedOutput();
        return true;
    }
    if (same(command, kCmdCancel)) {
        TriggerCloseWindow();
        return true;
    }
    if (same(command, kCmdOk)) {
        saveOutputsToDocument();
        TriggerCloseWindow();
        return true;
    }
    if (same(command, kCmdPresetEdit) || same(command, kCmdPresetNew)) {
        const bool isNew = same(command, kCmdPresetNew);
        zString name;
        if (!isNew) {
            const int index = ScreenToData_Popup(fPresetPopup, -1);
            if (index >= 0 && index < fPresetMenu.ChildCount())
                name = eMenuRecord(fPresetMenu).Item_Title(index);
        }
        if (fApp) fApp->OpenEncoderPresetWindow(isNew ? nullptr : name.Str(), isNew, fDestination);
        return true;
    }
    if (same(command, kCmdPresetFilter)) {
        if (fApp) fApp->OpenVisiblePresetsFilter();
        return true;
    }
    if (same(command, "cmd_open_in_qt_player")) {
        if (OutputAccessor* o = CurrentOutput())
            if (moOutputAccessor(o->record).OutputType() == moOutputAccessor::kNetworkStream)
                bOutputManager::OpenStreamInQuickTimePlayer(moOutputAccessor(o->record));
        return true;
    }
    if (same(command, "cmd_save_reference_movie")) {
        ask_save_file(kSaveReferenceMovie, "QuickTime Movie", "mov", "reference.mov");
        return true;
    }
    if (same(command, "cmd_save_rtsp_movie")) {
        ask_save_file(kSaveRTSPMovie, "QuickTime Movie", "mov", "stream.mov");
        return true;
    }
    if (same(command, "cmd_save_sdp")) {
        OutputAccessor* o = CurrentOutput();
        const int transport = o ? moOutputAccessor(o->record).StreamingTransport() : 0;
        ask_save_file(kSaveSDP, "SDP File", "sdp",
                      transport == 3   ? "unicast.sdp"
                      : transport == 4 ? "multicast.sdp"
                                       : "broadcast.sdp");
        return true;
    }
    if (starts_with(command, kCmdOpenUrl)) {
        open_url(command + std::strlen(kCmdOpenUrl));
        return true;
    }
    if (starts_with(command, "cmd_open_webpage_for_control_room")) {
        for (OutputAccessor* o : fOutputs) {
            if (!same_nocase(moOutputAccessor(o->record).OutputBranding(), kServiceBrand)) continue;
            const char* event = o->record.AsCString("event_id", "");
            // The id comes from the service: it is one query value, never more of the address.
            zString value;
            if (*event)
                open_url((std::string(kAnalyticsHost) +
                          "/live_event_analytics?v=" + zURLString::Encode(value, event))
                             .c_str());
            break;
        }
        return true;
    }
    return false;
}

bool gxOutputSettingsGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0,
                                           zRecord* child1) {
    if (what == gxEncoderPresets::kMessage && message) {
        const int kind = message->AsInt32("exportPresetMsg", 0);
        if (kind == 111 || kind == 222 || kind == 333) {
            reloadPresets();
            rebuildPresetPopup(fCurrentID.Str());
        }
        return true;
    }
    if (what == gxDestinationManager::kMessage && message) {
        if (message->AsInt32(gxDestinationManager::kMessageName, 0) ==
            gxDestinationManager::kDestinationsChanged)
            rebuildOutputPopup();
        return true;
    }
    if (int(what) == moDestination::kChangedWhat && message) {
        if (message->AsInt32(moDestination::kMessageName, 0) == moDestination::kSettingsChanged) {
            getGlassSettings(fDestination, CurrentOutput());
            rebuildMetaData();
            rebuildPresetPopup(fCurrentID.Str());
        }
        return true;
    }
    if (message && (what == kSaveSDP || what == kSaveRTSPMovie || what == kSaveReferenceMovie ||
                    message->As4CCCC(zRecord::kWhatID, 0) == kSaveSDP ||
                    message->As4CCCC(zRecord::kWhatID, 0) == kSaveRTSPMovie ||
                    message->As4CCCC(zRecord::kWhatID, 0) == kSaveReferenceMovie)) {
        answer_save_panel(*message);
        return true;
    }
    return gxGlass::handle_Default(what, message, child0, child1);
}

// ---- view handlers

void gxOutputSettingsGlass::paneSelectionChanged() {
    const bool allowed = !fDestination || fDestination->AllowChangingDestination();
    const zString id(fSource ? fSource->SelectedID() : "");
    OutputAccessor* output = outputForID(id.Str());
    if (allowed && output) {
        selectOutput(destinationForBrand(moOutputAccessor(output->record).OutputBranding()), output);
        rebuildMetaData();
    } else {
        LockWrite();
        if (fSource) fSource->SelectRowByUniqueID(fCurrentID.Str());
        if (fGrid) fGrid->DataSource_DimensionChanged();
        UnlockWrite();
    }
    updateGuiVisibleEnableStates();
}

bool gxOutputSettingsGlass::handle_PaneSelection(unsigned, zRecord*, zRecord*, zRecord*) {
    paneSelectionChanged();
    return true;
}

bool gxOutputSettingsGlass::handle_DestinationPopup(unsigned, zRecord*, zRecord*, zRecord*) {
    if (fOutputs.empty()) return true;
    LockRead();
    const int selected = ScreenToData_Popup(fDestinationPopup, -1);
    UnlockRead();
    const zRecord* item = selected >= 0 && selected < fDestinationMenu.ChildCount()
                              ? fDestinationMenu.Child(unsigned(selected))
                              : nullptr;
    const int index = item ? item->AsInt32(kIndexKey, -1) : -1;
    OutputAccessor* output = CurrentOutput();
    if (index < 0 || size_t(index) >= fDestinations.size() || !output) {
        LockWrite();
        if (eView* popup = ViewByID(fDestinationPopup)) popup->SetInt32(kSelected, -1, 2);
        UnlockWrite();
        return true;
    }
    gxDestination* destination = fDestinations[size_t(index)];
    if (destination == fDestination) return true;
    getGlassSettings(destination, output);
    selectOutput(destination, output);
    rebuildOutputPane();
    return true;
}

bool gxOutputSettingsGlass::handle_PresetPopup(unsigned, zRecord*, zRecord*, zRecord*) {
    LockRead();
    const int selected = ScreenToData_Popup(fPresetPopup, -1);
    UnlockRead();
    if (selected < 0 || selected >= fPresetMenu.ChildCount()) return true;
    const char* title = eMenuRecord(fPresetMenu).Item_Title(selected);
    if (same(title, "---")) return true;
    const zString name(title);
    selectPreset(name.Str());
    return true;
}

bool gxOutputSettingsGlass::handle_AddButton(unsigned, zRecord*, zRecord*, zRecord*) {
    fAddMenu.RemoveAndDeleteAllChildren();
    eMenuRecord items(fAddMenu);
    gxDestinationManager* manager = gxDestinationManager::Default();
    for (gxDestination* d : fDestinations) {
        if (!manager || !manager->IsDestinationVisible(d)) continue;
        std::string command = std::string(kCmdAddOutput) + (d->AffiliateID() ? d->AffiliateID() : "");
        if (command.size() > 255) command.resize(255);
        // The record-to-disk destinations name themselves by their localisation key.
        items.Item_Add(
            (std::string("Add ") + localised(d->DestinationName() ? d->DestinationName() : "")).c_str(),
            false, command.c_str(), nullptr);
    }
    DoPopupNowOnButton(kAddPopupViewName, fAddMenu, true);
    return true;
}

bool gxOutputSettingsGlass::handle_PresetActionButton(unsigned, zRecord*, zRecord*, zRecord*) {
    fPresetActionMenu.RemoveAndDeleteAllChildren();
    eMenuRecord items(fPresetActionMenu);
    LockRead();
    const int index = ScreenToData_Popup(fPresetPopup, -1);
    UnlockRead();
    const char* shown =
        index >= 0 && index < fPresetMenu.ChildCount() ? eMenuRecord(fPresetMenu).Item_Title(index) : "";
    gxEncoderPresets* presets = gxEncoderPresets::Default();
    const bool user = presets && presets->IsUserPreset(shown);
    items.Item_Add(user ? kLocalNameEdit : kLocalNameView, false, kCmdPresetEdit, nullptr);
    const bool custom = fDestination && fDestination->SupportsCustomPresets();
    items.Item_Add(kLocalNameNew, false, kCmdPresetNew, nullptr)->SetBool(z4CC("dim."), !custom);
    items.Item_Add(kLocalNameFilter, false, kCmdPresetFilter, nullptr)->SetBool(z4CC("dim."), !custom);
    DoPopupNowOnButton(kPresetPopupActionViewName, fPresetActionMenu, true);
    return true;
}

bool gxOutputSettingsGlass::handle_DestinationActionButton(unsigned, zRecord*, zRecord*, zRecord*) {
    rebuildActionMenu();
    DoPopupNowOnButton(kDestinationPopupActionViewName, fActionMenu, true);
    return true;
}

bool gxOutputSettingsGlass::handle_NameText(unsigned, zRecord*, zRecord*, zRecord*) {
    LockRead();
    char buffer[64];
    const std::string text = ScreenToData_Text(fName, "", &buffer);
    UnlockRead();
    OutputAccessor* output = CurrentOutput();
    if (text.empty() || !fDestination || !output) return true;
    output->userName = text.c_str();
    rebuildOutputPane();
    return true;
}

bool gxOutputSettingsGlass::handle_StreamDelayText(unsigned, zRecord*, zRecord*, zRecord*) {
    LockRead();
    char buffer[64];
    const std::string text = ScreenToData_Text(fStreamDelay, "", &buffer);
    UnlockRead();
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    const bool number = !text.empty() && end && *end == 0 && value >= 0 && value <= 0x7FFFFFFF;
    OutputAccessor* output = CurrentOutput();
    if (number && fDestination && output) {
        moOutputAccessor(output->record).SetFlashStreamingDelay(int(value));
        rebuildMetaData();
        return true;
    }
    if (!number) {
        LockWrite();
        DataToScreen_TextInt32(fStreamDelay, 0);
        UnlockWrite();
    }
    return true;
}
