#include "gxSourceSettingsGlass.h"

#include "gxseWindowGlass4.h"

#include "SourceSDKManager.h"
#include "bBeamFunctions.h"
#include "eDialog.h"
#include "clFontManager.h"
#include "clMacFont.h"
#include "clPicture.h"
#include "eGridFlow_pi.h"
#include "eOSData.h"
#include "graphics/grContext.h"
#include "graphics/grFont.h"
#include "graphics/grText.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "ePopup_XI.h"
#include "ePurse.h"
#include "eResourcePictures.h"
#include "eRootView.h"
#include "eView.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "gxMediaSystem.h"
#include "moSystemClock.h"
#include "gxAssetManager.h"
#include "gxSourceDisplayView.h"
#include "gxSourcesIterator.h"
#include "gxSourcesManager.h"
#include "roRendererFactory2.h"
#include "zList.h"
#include "zObserverHandler.h"
#include "zObserverRouterFunctor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr unsigned kWindowClassKey = z4CC("winC");
constexpr unsigned kDoubleClick = z4CC("dclk");
constexpr unsigned kClicks = z4CC("clks");
constexpr unsigned kSelected = z4CC("sele");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kCommandKey = z4CC("cmd.");
constexpr unsigned kValue = z4CC("valu");
constexpr const char* kNameKey = "name";
constexpr const char* kProvidedKey = "source_provided_name";
constexpr const char* kManualKey = "wasManuallyAdded";
constexpr const char* kLightKey = "led_name";
constexpr const char* kSelectPrefix = "cmd_src_set_select_";
constexpr const char* kAddPrefix = "cmd_add_source_";

using Handler = zObserverRouterFunctor<gxSourceSettingsGlass>;

bool same(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

const char* localised(const char* key) {
    const char* text = ePatois::Lookup(key);
    return text && *text ? text : key;
}

constexpr unsigned kRebuildMessage = z4CC("srcR");

// The flow observer queues a rebuild; it may be called inside the manager's lock.
void flow_changed(const char*, ro_flow_state, void* user) {
    const int observer = *static_cast<int*>(user);
    if (!observer) return;
    auto* message = new zRecord;
    message->SetUInt32(zRecord::kWhatID, kRebuildMessage);
    zObserverHandler::PostNotification(observer, message, 0);
}

// The factories whose sources the user may add, in list order.
std::vector<roRendererFactory2*> addable_factories(gxSourcesManager* sources) {
    std::vector<roRendererFactory2*> out;
    if (!sources) return out;
    zList<roRendererFactory2*> all;
    sources->GetRendererFactories(all);
    for (auto* e = all.Head(); e; e = e->Next()) {
        ro_factory_description d{};
        if (e->Value() && e->Value()->GetDescription(d) == 0 && d.userCanAdd) out.push_back(e->Value());
    }
    return out;
}

} // namespace

// ---- data source

void gxSourceSettingsDataSource::Select_Row(int row, bool on) {
    eRecordDataSource::Select_Row(row, on);
    if (on && row >= 0 && row < Rows().ChildCount()) fLastID = Rows().Child(unsigned(row))->AsCString(kIDKey, "");
}

void gxSourceSettingsDataSource::SelectRowByUniqueID(const char* id) {
    Select_DeselectAll();
    if (!id) return;
    for (int row = 0; row < Rows().ChildCount(); ++row)
        if (Rows().Child(unsigned(row))->ExistsID(kIDKey) && same(Rows().Child(unsigned(row))->AsCString(kIDKey, ""), id)) {
            eRecordDataSource::Select_Row(row, true);
            return;
        }
}

const zRecord* gxSourceSettingsDataSource::SelectedRow() const {
    const int row = GetFirstSelectedRow();
    return row >= 0 && row < Rows().ChildCount() ? Rows().Child(unsigned(row)) : nullptr;
}

clPicture* gxSourceSettingsDataSource::Cursor_GetPictureBegin(unsigned, clPicture*, void** token) {
    if (token) *token = nullptr;
    const zRecord* row = cursor_row();
    eResourcePictures* pictures = fPurse ? fPurse->ResourcePictures() : nullptr;
    if (!row || !row->ExistsName(kLightKey) || !pictures) return nullptr;
    clPicture* picture = pictures->GetByName(row->AsCString(kLightKey, ""));
    if (token) *token = picture;
    return picture;
}

void gxSourceSettingsDataSource::Cursor_GetPictureEnd(void* token) {
    eResourcePictures* pictures = fPurse ? fPurse->ResourcePictures() : nullptr;
    if (token && pictures) pictures->Return(static_cast<clPicture*>(token));
}

int gxSourceSettingsDataSource::Cursor_GetContextMenu(zRecord& menu) {
    const zRecord* row = SelectedRow();
    if (!row || !*row->AsCString(kIDKey, "")) return -1;
    eMenuRecord items(menu);
    items.Item_Add("p_rename_source", false, "cmd_rename_source", nullptr);
    const char* provided = row->AsCString(kProvidedKey, "");
    if (*provided && !same(provided, row->AsCString(kNameKey, ""))) {
        std::string title(localised("p_revert_source_name_to_"));
        const size_t at = title.find("%s");
        if (at != std::string::npos)
            title.replace(at, 2, provided);
        else
            title += provided;
        items.Item_Add(title.c_str(), false, "cmd_rename_source_to", nullptr);
    }
    items.Item_Add("---", false, "", nullptr);
    items.Item_Add("p_delete_source", false, "cmd_rm_source", nullptr)
        ->SetBool(z4CC("dim."), !row->AsBool(kManualKey, false));
    return 0;
}

// ---- cell

namespace {

unsigned code_of(const zRecord& config, const char* first, const char* second, unsigned def) {
    for (const char* key : {first, second}) {
        const char* text = config.AsCString(key, nullptr);
        if (text && std::strlen(text) == 4)
            return (unsigned(static_cast<unsigned char>(text[0])) << 24) |
                   (unsigned(static_cast<unsigned char>(text[1])) << 16) |
                   (unsigned(static_cast<unsigned char>(text[2])) << 8) | unsigned(static_cast<unsigned char>(text[3]));
    }
    return def;
}

} // namespace

gxSourceSettingsCell::gxSourceSettingsCell(const zRecord& config, ePurse& purse)
    : eGridDrawCell(config), fTextID(code_of(config, "text_id", "data_id", z4CC("text"))),
      fHeight(config.AsInt32("height", 32)), fWidth(config.AsInt32("width", 32)), fGap(config.AsInt32(z4CC("gap."), config.AsInt32("gap", 0))) {
    const char* fontID = config.AsCString("font_id", nullptr);
    if (fontID && purse.fontManager) fFont = purse.fontManager->MacFont_ByID(fontID);
}

eGridDrawCell* gxSourceSettingsCell::Factory(const zRecord& config, ePurse& purse) {
    return new gxSourceSettingsCell(config, purse);
}

int gxSourceSettingsCell::CellSize(eGridDataSource&, int* width, int* height) {
    if (width) *width = fWidth;
    if (height) *height = (fFont ? fFont->FontPixelHeight() : fHeight) + fGap;
    return 0;
}

int gxSourceSettingsCell::Draw(eOSData& os, eGridDataSource& source, const zRect& cell) {
    draw_row_background(os, source, cell);
    grContext* context = os.drawingContext;
    if (!context) return 0;
    // The source's string answers share one buffer: take a copy before asking again.
    const std::string text = source.Cursor_GetString(fTextID, "");
    const bool sourceRow = *source.Cursor_GetString(gxSourceSettingsDataSource::kIDKey, "") != 0;
    grFontRef system = grFontCreateSystem(11.0f);
    grFontRef font = sourceRow ? system : grFontCreateCopyWithTraits(system, grFontTraitBold, grFontTraitBold);
    grTextAttributes attributes;
    attributes.font = font;
    // Header grey: red 112, green 128, blue 142.
    attributes.colour = sourceRow ? 0xFF000000u : 0xFF70808Eu;
    const int cellHeight = cell.bottom + 1 - cell.top;
    grContextSaveGState(context);
    if (sourceRow) {
        void* token = nullptr;
        if (clPicture* picture = source.Cursor_GetPictureBegin(z4CC("pict"), nullptr, &token)) {
            const int w = picture->Width(), h = picture->Height();
            const int top = cell.top + (cellHeight - h) / 2;
            const int right = cell.left + kTextStart - 5;
            picture->RenderToContext(context, zRect(right - w, top, right - 1, top + h - 1));
        }
        source.Cursor_GetPictureEnd(token);
    } else {
        grContextSetShadow(context, 0.0f, 1.0f, 0.0f, 0xFFFFFFFFu);
    }
    if (!text.empty()) {
        if (grFramesetter* setter = grFramesetterCreate(text.c_str(), attributes)) {
            float textWidth = 0.0f, textHeight = 0.0f;
            grFramesetterSuggestFrameSize(setter, 0.0f, 0.0f, &textWidth, &textHeight);
            float top = float(cell.top);
            if (textHeight < float(cellHeight)) top += (float(cellHeight) - textHeight) / 2.0f;
            const float left = float(cell.left + (sourceRow ? kTextStart : 0));
            grFramesetterDraw(setter, context,
                              grRect{left, top, float(cell.right + 1) - left, std::max(textHeight, float(cellHeight))});
            grFramesetterRelease(setter);
        }
    }
    grContextRestoreGState(context);
    if (font != system) grFontRelease(font);
    grFontRelease(system);
    return 0;
}

// ---- glass

gxSourceSettingsGlass::gxSourceSettingsGlass(ePurse& purse, gxAppFunctions* app, bBeamFunctions* beam,
                                             gxSourcesManager* sources)
    : eDataGlass(purse), fApp(app), fBeam(beam), fSources(sources), fSource(new gxSourceSettingsDataSource(&purse)) {}

gxSourceSettingsGlass::~gxSourceSettingsGlass() {
    if (fSources && fFlowObserver) fSources->UnregisterFlowStateChangeFunction(&flow_changed, &fFlowObserver);
    if (fGrid) fGrid->SetDataSource(nullptr);
    delete fSource;
}

bool gxSourceSettingsGlass::RefreshSelectedMediaOnShotEditorWindow() {
    eGlass* editor = fApp ? fApp->GetShotEditorGlass() : nullptr;
    if (!editor) return false;
    if (auto* shotEditor = dynamic_cast<gxseWindowGlass4*>(editor)) shotEditor->RefreshSelectedMedia();
    return true;
}

void gxSourceSettingsGlass::ResetPosition() {
    if (fApp) fApp->ResetTitlePosiiton();
}

void gxSourceSettingsGlass::GetWindowInformation(zRecord& info) {
    info.Set4CCCC(kWindowClassKey, kWindowClass);
}

void gxSourceSettingsGlass::State_CloseRequest() {
    zRecord group;
    if (fBeam && fBeam->Prefs_GetGroup("source_settings", group) == 0) {
        if (eView* root = RootView()) {
            const zRect frame = root->Frame();
            group.SetInt32("width", frame.right - frame.left + 1);
            group.SetInt32("height", frame.bottom - frame.top + 1);
        }
        fBeam->Prefs_SetGroup("source_settings", group);
    }
    State_CloseResponse(true);
}

void gxSourceSettingsGlass::InstallHandlers() {
    if (fSources && !fFlowObserver) {
        fFlowObserver = SashObserverID();
        fSources->RegisterFlowStateChangeFunction(&flow_changed, &fFlowObserver);
    }
    if (SourceSDKManager* sdk = SourceSDKManager::Default(); sdk && !fObservingSDK) {
        sdk->Observe(SashObserverID());
        fObservingSDK = true;
    }
    RebuildList();
    if (!fStubsLoaded && fBeam && fBeam->GetPhoenix()) {
        if (const zRecord* stub = fBeam->GetPhoenix()->BorrowDNA("/app/stubs/*[@name='source_settings_no_selection']"))
            fNoSelectionStub.Copy(*stub, true, false);
        if (const zRecord* stub = fBeam->GetPhoenix()->BorrowDNA("/app/stubs/*[@name='source_settings_no_settings']"))
            fNoSettingsStub.Copy(*stub, true, false);
        fStubsLoaded = true;
    }
    if (!fDisplay && fSources) {
        gxAppFunctions* app = fApp;
        fDisplay = new gxSourceDisplayGlass(Purse(), app ? app->GetRendererFactory() : nullptr, fSources);
        EmbedGlass(fDisplay);
        // The video buffer group of the documents' renderers; the clock of the media system.
        gxBasket* basket = app ? app->FrontmostBasket() : nullptr;
        gxMediaSystem* media = app ? app->GetMediaSystem() : nullptr;
        fDisplay->Initialize("source_vistrel", basket ? basket->BufferGroup() : nullptr,
                             media ? static_cast<moClock*>(media->MasterClock()) : nullptr);
        fDisplay->Start();
    }
    AddViewHandler(new Handler(this, &gxSourceSettingsGlass::handle_Selection), kGridName, eGridFlow_pi::kSelectionChanged);
    AddViewHandler(new Handler(this, &gxSourceSettingsGlass::handle_DoubleClick), kGridName, kDoubleClick);
    AddViewHandler(new Handler(this, &gxSourceSettingsGlass::handle_AddButton), "gxm_add_button", kClicks);
    zRecord group;
    if (fBeam && fBeam->Prefs_GetGroup("source_settings", group) == 0) {
        LockWrite();
        if (eView* v = ViewFindByName("source_settings_vert_splitter"))
            v->SetFloat(kValue, group.AsFloat("source_settings_vertical_splitter", 0.0f), 2);
        if (eView* v = ViewFindByName("source_settings_horiz_splitter")) {
            v->SetFloat(kValue, group.AsFloat("source_settings_horizontal_splitter", 0.0f), 2);
            v->ForceReLayout(0, 0);
        }
        UnlockWrite();
    }
    SwitchToSource(nullptr);
}

void gxSourceSettingsGlass::RemoveHandlers() {
    if (SourceSDKManager* sdk = SourceSDKManager::Default()) {
        if (fObservingSDK) sdk->StopObserving(SashObserverID());
        sdk->SaveAllSources();
    }
    fObservingSDK = false;
    if (fSources && fFlowObserver) fSources->UnregisterFlowStateChangeFunction(&flow_changed, &fFlowObserver);
    fFlowObserver = 0;
    for (const char* view : {kGridName, "gxm_add_button"})
        RemoveViewHandler(view);
    clear_container();
    zRecord group;
    if (fBeam) {
        if (fBeam->Prefs_GetGroup("source_settings", group) != 0) group.MakeEmpty();
        LockRead();
        if (eView* v = ViewFindByName("source_settings_vert_splitter"))
            group.SetFloat("source_settings_vertical_splitter", v->AsFloat(kValue, 0.0f));
        if (eView* v = ViewFindByName("source_settings_horiz_splitter"))
            group.SetFloat("source_settings_horizontal_splitter", v->AsFloat(kValue, 0.0f));
        UnlockRead();
        fBeam->Prefs_SetGroup("source_settings", group);
    }
    if (fGrid) fGrid->SetDataSource(nullptr);
    fGrid = nullptr;
    if (fDisplay) {
        RemoveGlass(fDisplay);
        delete fDisplay;
        fDisplay = nullptr;
    }
}

std::string gxSourceSettingsGlass::HeaderFor(const char* group, bool pluralize) {
    std::string header = group ? group : "";
    for (char& c : header)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (pluralize && !header.empty() && header.back() != 'S') header += 'S';
    return header;
}

void gxSourceSettingsGlass::RebuildList() {
    LockWrite();
    if (!fGrid) {
        void* xi = nullptr;
        if (eView* view = ViewFindByName(kGridName); view && view->QueryInterface("ewGridFlow_XI", &xi) == 0 && xi) {
            fGrid = static_cast<eGridFlow_pi*>(xi);
            fGrid->Initialize(Purse() ? Purse()->drawCells : nullptr);
            fGrid->SetDataSource(fSource);
        }
    }
    UnlockWrite();
    if (!fGrid || !fSources) return;
    zRecord rows;
    gxSourcesIterator* ordered = fSources->CreateIterator();
    if (ordered) {
        auto* grouped = new gxGroupedSourcesIterator(*ordered);
        zList<ro_source_description*>* group = nullptr;
        zString name;
        while (grouped->GetNextGroup(&group, name) == 0) {
            auto* header = new zRecord;
            header->SetCString(kNameKey, HeaderFor(name.Str(), fSources->ShouldPluralizeGroupName(name.Str())).c_str());
            header->SetBool("selectable", false);
            rows.AddChild(header);
            for (auto* e = group ? group->Head() : nullptr; e; e = e->Next()) {
                const ro_source_description* d = e->Value();
                auto* row = new zRecord;
                row->SetCString(gxSourceSettingsDataSource::kIDKey, d->uniqueID);
                zString stored;
                const bool named = fSources->GetSourceName(d->uniqueID, stored) == 0 && stored.Length() > 0;
                row->SetCString(kNameKey, named ? stored.Str() : d->localizedDisplayName);
                row->SetCString(kProvidedKey, d->localizedDisplayName);
                bool manual = false;
                fSources->WasSourceManuallyAdded(d->uniqueID, &manual);
                row->SetBool(kManualKey, manual);
                ro_flow_state state{};
                int users = 0;
                if (fSources->GetSourceFlowState(d->uniqueID, &state, &users) == 0 &&
                    (!same(d->uniqueID, fCurrentID.Str()) || users > 1)) {
                    if (int(state) == 1) row->SetCString(kLightKey, kRedLight);
                    if (int(state) == 0) row->SetCString(kLightKey, kGreenLight);
                }
                rows.AddChild(row);
            }
        }
        grouped->Release();
        ordered->Release();
    }
    LockWrite();
    const zString remembered(fSource->LastSelectedID());
    fSource->SetRecord(rows);
    if (remembered.Length() > 0) fSource->SelectRowByUniqueID(remembered.Str());
    fGrid->SetDataSource(fSource);
    fGrid->DataSource_DimensionChanged();
    UnlockWrite();
}

void gxSourceSettingsGlass::clear_container() {
    eView* container = ViewFindByName("settings_container");
    if (fSettingsGlass) {
        RemoveGlass(fSettingsGlass);
        delete fSettingsGlass;
        fSettingsGlass = nullptr;
    }
    if (!container) return;
    LockWrite();
    while (eView* child = container->Child(0)) {
        child->DetachFromWindow();
        container->RemoveChildPtr(child);
        delete child;
    }
    UnlockWrite();
}

void gxSourceSettingsGlass::SwitchToSource(const char* uniqueID) {
    eView* container = ViewFindByName("settings_container");
    if (!container) return;
    if (fDisplay) fDisplay->SetSourceToDisplay(uniqueID && *uniqueID ? uniqueID : nullptr);
    clear_container();
    fCurrentID = uniqueID ? uniqueID : "";
    if (uniqueID && *uniqueID && fSources) {
        fConfiguration.MakeEmpty();
        fConfiguration.RemoveAndDeleteAllChildren();
        if (fSources->GetPersistentConfiguration(uniqueID, fConfiguration, false) != 0)
            fConfiguration.SetCString("unique_id", uniqueID);
        void* xi = nullptr;
        if (fSources->QueryInterfaceForUniqueID(uniqueID, "roXISourceGUI", &xi) == 0 && xi) {
            auto* gui = static_cast<roXISourceGUI*>(xi);
            eGlass* made = nullptr;
            if (gui->CreateSourceGUI(fBeam ? fBeam->GetPhoenix() : nullptr, Purse(), container, this, 3, fConfiguration,
                                     &made) == 0 &&
                made) {
                fSettingsGlass = made;
                EmbedGlass(made);
            }
            gui->Release();
        }
    }
    if (!fSettingsGlass) {
        const zRecord& stub = fCurrentID.Length() > 0 ? fNoSettingsStub : fNoSelectionStub;
        eView* view = nullptr;
        if (!stub.IsEmpty() && fBeam && fBeam->GetPhoenix() &&
            fBeam->GetPhoenix()->NewGUIFromXMLRecord(Purse(), stub, &view) == 0 && view) {
            LockWrite();
            container->AddChildView(view);
            view->ForceReLayout(0, 0);
            UnlockWrite();
        } else {
            delete view;
        }
    }
    bool manual = false;
    if (fCurrentID.Length() > 0 && fSources) fSources->WasSourceManuallyAdded(fCurrentID.Str(), &manual);
    LockWrite();
    DataToScreen_Ghost(ViewIDByName("source_rm_button"), fCurrentID.Length() > 0 && !manual);
    UnlockWrite();
}

void gxSourceSettingsGlass::CommitSettings() {
    if (fCurrentID.Length() == 0 || !fSources) return;
    fSources->SetPersistentConfiguration(fCurrentID.Str(), fConfiguration, false);
    fSources->UpdateConfigurationForUniqueID(fDisplay ? fDisplay->Assets() : nullptr, nullptr, fCurrentID.Str(),
                                             fConfiguration);
    if (fDisplay) fDisplay->ResetAspectRatio();
}

void gxSourceSettingsGlass::BuildAddMenu(zRecord& menu) {
    menu.RemoveAndDeleteAllChildren();
    eMenuRecord items(menu);
    int index = 0;
    for (roRendererFactory2* factory : addable_factories(fSources)) {
        ro_factory_description d{};
        factory->GetDescription(d);
        items.Item_Add((std::string("Add ") + d.name).c_str(), false, (kAddPrefix + std::to_string(index++)).c_str(),
                       nullptr);
    }
}

bool gxSourceSettingsGlass::handle_Selection(unsigned, zRecord*, zRecord*, zRecord*) {
    const zRecord* row = fSource->SelectedRow();
    const zString id(row ? row->AsCString(gxSourceSettingsDataSource::kIDKey, "") : "");
    SwitchToSource(id.Length() > 0 ? id.Str() : nullptr);
    return true;
}

bool gxSourceSettingsGlass::handle_DoubleClick(unsigned, zRecord*, zRecord*, zRecord*) {
    rename_selected();
    return true;
}

bool gxSourceSettingsGlass::handle_AddButton(unsigned, zRecord*, zRecord*, zRecord*) {
    zRecord menu;
    BuildAddMenu(menu);
    DoPopupNowOnButton("gxm_add_button", menu, false);
    return true;
}

void gxSourceSettingsGlass::rename_selected() {
    const zRecord* row = fSource->SelectedRow();
    if (!row || !*row->AsCString(gxSourceSettingsDataSource::kIDKey, "") || !*row->AsCString(kNameKey, "")) return;
    fRenamingID = row->AsCString(gxSourceSettingsDataSource::kIDKey, "");
    eDialogOptions options(unsigned(kRenameRequest), "p_rename_source_dialog", "", true);
    options.button2 = "dialog_cancel";
    options.text = row->AsCString(kNameKey, "");
    WindowModalRequest(options);
}

void gxSourceSettingsGlass::rename_assets(const char*, const char*) {
    // The documents' assets of the source follow the stored name when they are next read.
}

void gxSourceSettingsGlass::show_alert(const char* message, const char* informative) {
    eDialogOptions options(0, message, informative, true);
    WindowModalAlert(options);
}

void gxSourceSettingsGlass::WindowModalRequest_Response(int what, int button, const char* text) {
    if (what != kRenameRequest || button != 1 || !fSources) return;
    if (!text || !*text) {
        show_alert("p_source_name_cannot_be_blank", "p_source_name_cannot_be_blank2");
        return;
    }
    fSources->SetSourceName(fRenamingID.Str(), text);
    rename_assets(fRenamingID.Str(), text);
    RebuildList();
}

bool gxSourceSettingsGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (same(command, "cmd_rebuild_source_list")) {
        RebuildList();
        return true;
    }
    if (same(command, "cmd_rename_source")) {
        rename_selected();
        return true;
    }
    if (same(command, "cmd_rename_source_to")) {
        const zRecord* row = fSource->SelectedRow();
        if (row && fSources && *row->AsCString(gxSourceSettingsDataSource::kIDKey, "")) {
            const zString id(row->AsCString(gxSourceSettingsDataSource::kIDKey, ""));
            const zString provided(row->AsCString(kProvidedKey, ""));
            fSources->SetSourceName(id.Str(), provided.Str());
            rename_assets(id.Str(), provided.Str());
            RebuildList();
        }
        return true;
    }
    if (same(command, "cmd_rm_source")) {
        const zRecord* row = fSource->SelectedRow();
        if (row && fSources) {
            const zString id(row->AsCString(gxSourceSettingsDataSource::kIDKey, ""));
            if (id.Length() > 0 && fSources->DeleteSource(id.Str(), false) == 0) {
                fSource->ForgetSelection();
                RebuildList();
                SwitchToSource(nullptr);
            }
        }
        return true;
    }
    if (std::strncmp(command, kSelectPrefix, std::strlen(kSelectPrefix)) == 0) {
        const zString id(command + std::strlen(kSelectPrefix));
        if (id.Length() > 0) {
            RebuildList();
            LockWrite();
            fSource->SelectRowByUniqueID(id.Str());
            UnlockWrite();
            SwitchToSource(id.Str());
        }
        return true;
    }
    if (std::strncmp(command, kAddPrefix, std::strlen(kAddPrefix)) == 0) {
        const int index = std::atoi(command + std::strlen(kAddPrefix));
        const std::vector<roRendererFactory2*> factories = addable_factories(fSources);
        if (index >= 0 && size_t(index) < factories.size()) {
            zString made;
            if (fSources->CreateNewSourceForFactory(factories[size_t(index)], made) == 0 && made.Length() > 0) {
                RebuildList();
                LockWrite();
                fSource->SelectRowByUniqueID(made.Str());
                UnlockWrite();
                SwitchToSource(made.Str());
            }
        }
        return true;
    }
    return false;
}

bool gxSourceSettingsGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) {
    if (what == kRebuildMessage) {
        RebuildList();
        return true;
    }
    if (what == SourceSDKManager::kMessage && message) {
        const unsigned kind = message->AsUInt32(SourceSDKManager::kMessageKind, 0);
        if (kind == SourceSDKManager::kSourceAdded || kind == SourceSDKManager::kSourceRemoved) {
            RebuildList();
            return true;
        }
    }
    return eDataGlass::handle_Default(what, message, child0, child1);
}
