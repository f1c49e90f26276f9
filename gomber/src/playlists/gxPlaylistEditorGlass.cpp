#include "gxPlaylistEditorGlass.h"

#include "bAssetAccessor.h"
#include "bAssetFilter.h"
#include "bAssetManager.h"
#include "bOrimUtils.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bSystemInfo.h"
#include "eGridFlow_pi.h"
#include "eMenuRecord.h"
#include "ePurse.h"
#include "ePatois.h"
#include "eView.h"
#include "gxActions.h"
#include "gxAppFunctions.h"
#include "gxBasket.h"
#include "eFilePanel.h"
#include "gxDocument.h"
#include "gxGUIUtils.h"
#include "gxPlaylistDataSource.h"
#include "gxPlaylistDurationDialogGlass.h"
#include "gxPlaylistShot.h"
#include "gxShotGlass.h"
#include "gxShotUtils.h"
#include "gxmState.h"
#include "moMediaIDs.h"
#include "moUtils.h"
#include "roEventKeys.h"
#include "zObserverRouterBase.h"
#include "zString.h"
#include "zTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

const float gxPlaylistEditorGlass::kScales[kScaleCount] = {0.25f, 0.5f, 0.75f, 1.25f, 2.0f};

namespace {

// A whole decimal number: false for anything else.
bool parse_number(const char* text, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end) return false;
    out = int(value);
    return true;
}

constexpr unsigned kEditorValue = z4CC("valu");
constexpr unsigned kEditorCommand = z4CC("cmd.");
constexpr unsigned kEditorSelection = z4CC("sele");
constexpr unsigned kEditorTitle = z4CC("titl");
constexpr unsigned kEditorIcon = z4CC("icon");
constexpr unsigned kRecordDeleted = z4CC("Rdel");
constexpr unsigned kRecordChanged = z4CC("Rmod");
constexpr unsigned kRecordAdded = z4CC("Rnew");
constexpr const char* kLoopShotCommand = "cmd_playlist_loop_shot_";

class EditorHandler : public zObserverRouterBase {
public:
    using Call = bool (*)(gxPlaylistEditorGlass&);
    EditorHandler(gxPlaylistEditorGlass* glass, Call call) : fGlass(glass), fCall(call) {}
    bool Execute(unsigned, zRecord*, zRecord*, zRecord*) override { return fCall(*fGlass); }

private:
    gxPlaylistEditorGlass* fGlass;
    Call fCall;
};

std::string localised(const char* key) {
    const char* text = ePatois::Lookup(key);
    return text ? text : key;
}

} // namespace

gxPlaylistEditorGlass::gxPlaylistEditorGlass(gxBasket& basket, int playlistAsset, gx_master_layer layer,
                                             gxShotGlass* mainShotGlass)
    : gxGlass(basket), fPlaylist(nullptr), fMainShotGlass(mainShotGlass), fLayer(layer),
      fPlaylistAsset(playlistAsset) {
    fPlaylist = new gxPlaylistShot(*basket.document, basket.Actions(), playlistAsset);
    // The main window's transition popup without its last two items.
    gxmState state;
    basket.document->GetGxmState(state);
    gxmState::Transition popups;
    if (state.GetTransition(popups) == 0) popups.Popup_GetMenu(0, fTransitionMenu);
    for (int i = 0; i < 2 && fTransitionMenu.ChildCount() > 0; ++i)
        delete fTransitionMenu.RemoveChild(static_cast<unsigned>(fTransitionMenu.ChildCount() - 1));
}

gxPlaylistEditorGlass::~gxPlaylistEditorGlass() {
    Ticker_Stop();
    delete fSource;
    delete fPlaylist;
}

int gxPlaylistEditorGlass::view(const char* name) {
    return ViewIDByName(name);
}

void gxPlaylistEditorGlass::GetWindowInformation(zRecord& out) {
    out.SetInt32(z4CC("winC"), static_cast<int>(kWindowClass));
    out.SetCString(zRecord::kXMLTagID, "gxPlaylistEditor");
    zRecord info;
    bAssetManager* assets = Basket().document ? Basket().document->AssetManager() : nullptr;
    if (assets && assets->GetAssetInformation(fPlaylistAsset, info) == 0) {
        char uid[512];
        std::snprintf(uid, sizeof uid, "%ld:%s", static_cast<long>(Basket().BasketID()), fPlaylist->UniqueID());
        out.SetCString(z4CC("wUid"), uid);
        out.SetInt32(z4CC("bkID"), Basket().BasketID());
        out.SetCString(z4CC("asID"), fPlaylist->UniqueID());
    }
}

void gxPlaylistEditorGlass::SetWindowInformation(const zRecord&) {
    DataToScreen();
}

void gxPlaylistEditorGlass::Activate(bool active) {
    if (active && Basket().AppFunctions()) Basket().AppFunctions()->SetFrontmostBasket(&Basket());
}

void gxPlaylistEditorGlass::set_scale_index(int index) {
    if (index < 0) index = 0;
    if (index >= kScaleCount) index = kScaleCount - 1;
    fScaleIndex = index;
    fPlaylist->SetEditorScaleFactor(kScales[index]);
    if (fSource) fSource->SetScale(kScales[index]);
}

void gxPlaylistEditorGlass::InstallHandlers() {
    gxDocument* document = Basket().document;
    if (document && !fObserving) {
        if (bAssetManager* assets = document->AssetManager()) {
            zTableAutoLockWrite lock(assets);
            assets->Observe(SashObserverID(), -1, 0xFFFFFFFFu);
        }
        document->StartObserving(SashObserverID(), document->DurationID());
        fObserving = true;
    }
    for (unsigned change : {z4CC("selC"), z4CC("cclk")})
        AddViewHandler(new EditorHandler(this,
                                         [](gxPlaylistEditorGlass& g) {
                                             bool has = false;
                                             const int shot = g.GetSelectedShot(&has);
                                             if (has && shot > 0) g.SetLastTouchedShot(shot);
                                             return false;
                                         }),
                       "playlist_gridflow", change);
    for (unsigned change : {kEditorValue, kEditorSelection})
        AddViewHandler(new EditorHandler(this,
                                         [](gxPlaylistEditorGlass& g) {
                                             g.ScreenToData();
                                             g.DataToScreen();
                                             return true;
                                         }),
                       "playlist_transition", change);
    AddViewHandler(new EditorHandler(this,
                                     [](gxPlaylistEditorGlass& g) {
                                         g.CompletionMenu();
                                         return true;
                                     }),
                   "playlist_loop", kEditorCommand);

    fSource = new gxPlaylistDataSource(Basket(), *fPlaylist, fMainShotGlass);
    fSource->SetCanReorder(true);
    fSource->EnableDragDrop(true);
    // The stored scale when it is one of ours, else the current one (stored).
    const float stored = fPlaylist->GetEditorScaleFactor();
    int index = -1;
    for (int i = 0; i < kScaleCount; ++i)
        if (stored == kScales[i]) index = i;
    set_scale_index(index >= 0 ? index : fScaleIndex);
    fSource->SetFilter(fPlaylist->GetFilter());

    LockWrite();
    // The grid view shows the data source and takes drops and drags.
    if (eView* grid = ViewByID(view("playlist_gridflow"))) {
        void* xi = nullptr;
        if (grid->QueryInterface("ewGridFlow_XI", &xi) == 0 && xi) {
            auto* flow = static_cast<eGridFlow_pi*>(xi);
            flow->Initialize(Purse() ? Purse()->drawCells : nullptr);
            flow->SetDataSource(fSource);
        }
        grid->DragSink_Register(fSource);
        if (grid->AsBool("drag_source", false)) grid->DragSource_Register(fSource);
        // The "+" cell after the last shot adds shots through the main window's menu.
        if (fMainShotGlass && !fBinButton) {
            fBinButton = fMainShotGlass->create_widget("cmd_bin_button");
            if (!fBinButton) fBinButton = new eView(Purse());
            // A click runs this command, whatever kind of view the widget set made.
            fBinButton->SetCString(z4CC("cmd."), "cmd_bin_button");
            fBinButton->SetCString(eView::kName, "playlist_bin_button");
            grid->AddChildView(fBinButton);
            fSource->SetWidget(fBinButton);
        }
    }
    Init_Popup("playlist_transition", fTransitionMenu);
    UnlockWrite();
    const int interval = bSystemInfo::GetPerformance() == 4 ? 1000 / 30 : 1000 / 15;
    Ticker_Start(interval);
    zString name, title;
    fPlaylist->GetPrettyName(&name);
    char text[512];
    std::snprintf(text, sizeof text, localised("playlist_editor_window_title").c_str(), name.Str());
    title = text;
    SetTitle(title);
    DataToScreen();
}

void gxPlaylistEditorGlass::RemoveHandlers() {
    gxDocument* document = Basket().document;
    if (document && fObserving) {
        if (bAssetManager* assets = document->AssetManager()) {
            zTableAutoLockWrite lock(assets);
            assets->StopObserving(SashObserverID(), -1, 0xFFFFFFFFu);
        }
        document->StopObserving(SashObserverID(), document->DurationID());
        fObserving = false;
    }
    for (const char* name : {"playlist_gridflow", "playlist_transition", "playlist_loop"})
        RemoveViewHandler(name);
    if (eView* grid = ViewByID(view("playlist_gridflow"))) {
        void* xi = nullptr;
        if (grid->QueryInterface("ewGridFlow_XI", &xi) == 0 && xi) static_cast<eGridFlow_pi*>(xi)->SetDataSource(nullptr);
        grid->DragSink_Unregister();
        grid->DragSource_Register(nullptr);
    }
    gxGlass::RemoveHandlers();
}

int gxPlaylistEditorGlass::GetSelectedShot(bool* has) {
    int asset = 0;
    const bool found = fSource && fSource->GetSelectedAssetID(asset) == 0 && asset > 0;
    if (has) *has = found;
    return found ? asset : 0;
}

void gxPlaylistEditorGlass::RefreshShotState() {
    LockWrite();
    if (fSource) fSource->FilterChanged();
    UnlockWrite();
}

void gxPlaylistEditorGlass::new_shot_added(int asset) {
    if (fPlaylist->AddShotAssetToPlaylist(asset) == 0 && fPlaylist->GetFilter())
        fPlaylist->GetFilter()->Sort(gxPlaylistShot::kPlaylistPosition);
}

void gxPlaylistEditorGlass::fit_grid_area() {
    eView* grid = ViewByID(view("playlist_gridflow"));
    eView* area = ViewByID(view("playlist_gridflow_area"));
    void* xi = nullptr;
    if (!grid || !area || grid->QueryInterface("ewGridFlow_XI", &xi) != 0 || !xi) return;
    // The area takes the height of the grid's content and a small margin.
    const int wanted = static_cast<eGridFlow_pi*>(xi)->CalculateCurrentHeight() + 5;
    zRect frame = area->Frame();
    if (frame.bottom - frame.top == wanted) return;
    frame.bottom = frame.top + wanted;
    area->SetInt32(eView::kMinHeight, wanted);
    area->SetFrame(frame);
    if (frame.right > frame.left) area->ForceReLayout(0, 0);
}

// ---- To and from the screen --------------------------------------------------------------

void gxPlaylistEditorGlass::transition_to_screen() {
    zString transition;
    fPlaylist->GetPlaylistGlobalTransitionUID(transition);
    int index = 0;
    for (int i = 0; i < fTransitionMenu.ChildCount(); ++i)
        if (std::strcmp(fTransitionMenu.Child(i)->AsCString(kRoUniqueID, ""), transition.Str()) == 0) {
            index = i;
            break;
        }
    if (eView* popup = ViewByID(view("playlist_transition"))) {
        popup->SetInt32(kEditorSelection, index, 2);
        popup->SetInt32("previous_selection", index, 2);
        if (index < fTransitionMenu.ChildCount())
            popup->SetCString(kEditorTitle, fTransitionMenu.Child(index)->AsCString(kEditorTitle, ""), 2);
    }
}

void gxPlaylistEditorGlass::completion_to_screen() {
    const int behavior = fPlaylist->GetComletionBehavior();
    const int action = fPlaylist->GetTransitionAction();
    const char* icon = nullptr;
    if (behavior == gxPlaylistShot::kLoop) icon = "playlist_loop_btn";
    if (behavior == gxPlaylistShot::kHoldLast) icon = "playlist_hold_btn";
    if (behavior == gxPlaylistShot::kTransitionAway) {
        if (action == gxPlaylistShot::kGoToShot) icon = "playlist_shot_btn";
        if (action == gxPlaylistShot::kGoToPreviousLive) icon = "playlist_prev_live_btn";
        if (action == gxPlaylistShot::kTakePreviewLive) icon = "playlist_preview_btn";
    }
    if (icon)
        if (eView* loop = ViewByID(view("playlist_loop"))) loop->SetCString(kEditorIcon, icon, 2);
}

void gxPlaylistEditorGlass::RunningTimeText(zString& out) {
    const long long running = fPlaylist->GetPlaylistDuration();
    if (running < 0) {
        out = "--:--:--";
        return;
    }
    moUtils::ConvertTime(running, out, kTimeHoursMinutesSeconds, nullptr, true);
}

void gxPlaylistEditorGlass::running_time_to_screen() {
    zString text;
    RunningTimeText(text);
    DataToScreen_Title(view("playlist_timecode"), text.Str());
}

void gxPlaylistEditorGlass::DataToScreen() {
    LockWrite();
    zString transition;
    fPlaylist->GetPlaylistGlobalTransitionUID(transition);
    transition_to_screen();
    completion_to_screen();
    running_time_to_screen();
    DataToScreen_Checkbox(view("playlist_remember_playback_position"), fPlaylist->IsRememberingPlaybackPosition());
    UnlockWrite();
}

void gxPlaylistEditorGlass::ScreenToData() {
    LockRead();
    const int index = ScreenToData_Selected(view("playlist_transition"), 0);
    UnlockRead();
    if (index >= 0 && index < fTransitionMenu.ChildCount())
        fPlaylist->SetPlaylistGlobalTransitionUID(fTransitionMenu.Child(index)->AsCString(kRoUniqueID, ""));
}

// ---- Completion --------------------------------------------------------------------------------

void gxPlaylistEditorGlass::BuildCompletionMenu(zRecord& out) {
    gxDocument* document = Basket().document;
    bAssetManager* assets = document ? document->AssetManager() : nullptr;
    const int behavior = fPlaylist->GetComletionBehavior();
    const int action = fPlaylist->GetTransitionAction();
    const bool toShot = behavior == gxPlaylistShot::kTransitionAway && action == gxPlaylistShot::kGoToShot;
    const int target = toShot ? fPlaylist->GetTrasitionToShot() : 0;
    eMenuRecord menu(out);
    menu.Item_Add(localised("playlist_loop").c_str(), behavior == gxPlaylistShot::kLoop, "cmd_playlist_loop", nullptr,
                  zRecord::kAppend);
    menu.Item_Add(localised("playlist_hold").c_str(), behavior == gxPlaylistShot::kHoldLast, "cmd_playlist_hold",
                  nullptr, zRecord::kAppend);
    menu.AddSeparatorItem();
    bool marked = false;
    int shots = 0;
    const gx_master_layer layer = gxDocument::TheaterLayerToDocLayer(fPlaylist->GetMasterLayer());
    const int count = document ? document->ShotOnLayerCount(layer) : 0;
    for (int i = 0; i < count; ++i) {
        int asset = 0;
        zRecord info;
        if (document->ShotOnLayerByIndex(&asset, layer, i) != 0 || asset <= 0 || !assets ||
            assets->GetAssetInformation(asset, info) != 0)
            continue;
        bAssetAccessorRO shot(&info);
        if (shot.IsSpecialBlankShot() || asset == fPlaylistAsset) continue;
        const bool chosen = toShot && !marked && asset == target;
        marked = marked || chosen;
        menu.Item_Add(shot.Name() ? shot.Name() : "", chosen, (kLoopShotCommand + std::to_string(asset)).c_str(),
                      nullptr, zRecord::kAppend);
        ++shots;
    }
    if (shots > 0) menu.AddSeparatorItem();
    menu.Item_Add(localised("playlist_next_shot_live").c_str(),
                  behavior == gxPlaylistShot::kTransitionAway && action == gxPlaylistShot::kGoToPreviousLive,
                  "cmd_playlist_previous_live", nullptr, zRecord::kAppend);
    menu.Item_Add(localised("playlist_trans_preview").c_str(),
                  behavior == gxPlaylistShot::kTransitionAway && action == gxPlaylistShot::kTakePreviewLive,
                  "cmd_playlist_preview_live", nullptr, zRecord::kAppend);
    if (toShot && !marked) fPlaylist->SetCompletionBehavior(gxPlaylistShot::kLoop);
}

bool gxPlaylistEditorGlass::ApplyCompletionCommand(const char* command) {
    if (!command) return false;
    const size_t prefix = std::strlen(kLoopShotCommand);
    if (std::strncmp(command, kLoopShotCommand, prefix) == 0) {
        fPlaylist->SetCompletionBehavior(gxPlaylistShot::kTransitionAway);
        fPlaylist->SetTrasitionToShot(std::atoi(command + prefix));
        fPlaylist->SetTransitionAction(gxPlaylistShot::kGoToShot);
    } else if (std::strcmp(command, "cmd_playlist_previous_live") == 0) {
        fPlaylist->SetCompletionBehavior(gxPlaylistShot::kTransitionAway);
        fPlaylist->SetTransitionAction(gxPlaylistShot::kGoToPreviousLive);
    } else if (std::strcmp(command, "cmd_playlist_preview_live") == 0) {
        fPlaylist->SetCompletionBehavior(gxPlaylistShot::kTransitionAway);
        fPlaylist->SetTransitionAction(gxPlaylistShot::kTakePreviewLive);
    } else if (std::strcmp(command, "cmd_playlist_loop") == 0) {
        fPlaylist->SetCompletionBehavior(gxPlaylistShot::kLoop);
    } else if (std::strcmp(command, "cmd_playlist_hold") == 0) {
        fPlaylist->SetCompletionBehavior(gxPlaylistShot::kHoldLast);
    } else {
        return false;
    }
    return true;
}

void gxPlaylistEditorGlass::popup_completion_menu(zRecord& menu, zString& chosen) {
    chosen = "";
    eView* loop = ViewByID(view("playlist_loop"));
    if (!loop) return;
    // The loop view's native button shows the menu below itself.
    const int index = loop->DoPopupNow(menu, 0);
    if (index >= 0 && index < menu.ChildCount()) chosen = menu.Child(index)->AsCString(kEditorCommand, "");
}

void gxPlaylistEditorGlass::CompletionMenu() {
    zRecord menu;
    LockWrite();
    BuildCompletionMenu(menu);
    UnlockWrite();
    zString chosen;
    popup_completion_menu(menu, chosen);
    ApplyCompletionCommand(chosen.Str());
    DataToScreen();
}

void gxPlaylistEditorGlass::AppendShotMenuItems(zRecord& out) {
    eMenuRecord menu(out);
    menu.AddSeparatorItem();
    menu.Item_Add(localised("playlist_menu_shot_duration").c_str(), false, "cmd_shot_set_duration", nullptr,
                  zRecord::kAppend);
    menu.Item_Add(localised("playlist_menu_shot_live").c_str(), false, "cmd_shot_set_live", nullptr,
                  zRecord::kAppend);
}

// ---- Commands ------------------------------------------------------------------------------------

void gxPlaylistEditorGlass::open_duration_dialog(int asset) {
    std::unique_ptr<zRecord> description(bOrimUtils::LoadXMLFileFromResources(Purse(), "playlist_duration_gui.xml"));
    if (!description) return;
    auto* dialog = new gxPlaylistDurationDialogGlass(Basket(), SashObserverID(), asset);
    if (WindowModalCustom_Request(static_cast<int>(gxPlaylistDurationDialogGlass::kRequest), "dialog_alert",
                                  "gui_request", dialog, description.get()) != 0)
        delete dialog;
}

void gxPlaylistEditorGlass::active_shot_delete_alert() {
    eDialogOptions options(z4CC("PlDl"), "playlist_active_shot_delete_warn", "playlist_active_shot_delete_warn2",
                           true);
    WindowModalAlert(options);
}

void gxPlaylistEditorGlass::delete_shot(int asset) {
    if (Basket().document) Basket().document->RemoveShotByID(asset);
}

int gxPlaylistEditorGlass::last_touched_shot(bShot& shot) {
    gxDocument* document = Basket().document;
    if (!document || fLastTouched <= 0) return -1;
    return bShotUtils::GetShotForShotAssetID(*document->LiveShow(), fLastTouched, shot) == 0 ? 0 : -1;
}

void gxPlaylistEditorGlass::popup_bin_menu() {
    if (!fMainShotGlass || !fBinButton) return;
    // The button is a view of this window; the menu is the main window's.
    LockWrite();
    fMainShotGlass->DoBinButtonPopup(fBinButton, false);
    UnlockWrite();
}

bool gxPlaylistEditorGlass::run_add_shot_command(const char* command) {
    static const char* const kExact[] = {"cmd_open_source_settings", "cmd_launch_glimmerpost", "cmd_new_glimmerpost",
                                         "cmd_new_local_presenter"};
    // The file panels answer this window: the answer's files become shots of the playlist.
    static const struct {
        const char* command;
        unsigned reply;
        void (*open)(gxDocument&, eFilePanel*, unsigned, unsigned);
    } kPanels[] = {{"cmd_add_video_shot", z4CC("+vid"), &gxGUIUtils::OpenVideoPanel},
                   {"cmd_add_picture_shot", z4CC("+pic"), &gxGUIUtils::OpenPicturePanel},
                   {"cmd_add_music_shot", z4CC("+aud"), &gxGUIUtils::OpenMusicPanel}};
    for (const auto& panel : kPanels)
        if (std::strcmp(command, panel.command) == 0) {
            if (fMainShotGlass && Basket().document) panel.open(*Basket().document, FilePanel(), 1, panel.reply);
            return true;
        }
    bool ours = std::strncmp(command, "cmd_add_", 8) == 0;
    for (const char* exact : kExact)
        ours = ours || std::strcmp(command, exact) == 0;
    if (!ours || !fMainShotGlass) return false;
    fMainShotGlass->SetShotTarget([this](int asset) {
        new_shot_added(asset);
        RefreshShotState();
    });
    fMainShotGlass->HandleCommand(command);
    fMainShotGlass->SetShotTarget(nullptr);
    return true;
}

bool gxPlaylistEditorGlass::HandleCommand(const char* command) {
    if (!command) return false;
    if (std::strcmp(command, "playlist_grow_up") == 0) {
        set_scale_index(fScaleIndex + 1);
        return true;
    }
    if (std::strcmp(command, "playlist_grow_down") == 0) {
        set_scale_index(fScaleIndex - 1);
        return true;
    }
    if (std::strcmp(command, "cmd_playlist_previous") == 0 || std::strcmp(command, "cmd_playlist_next") == 0) {
        if (!fPlaylist->IsPlaylistLive())
            zTrace::Default()->TraceNote("Playlist shot must be live to switch shots\n");
        else if (std::strcmp(command, "cmd_playlist_next") == 0)
            fPlaylist->SetActiveAssetNext(true);
        else
            fPlaylist->SetActiveAssetPrevious(true);
        return true;
    }
    if (std::strcmp(command, "cmd_shot_set_duration") == 0) {
        if (fLastTouched > 0) open_duration_dialog(fLastTouched);
        return true;
    }
    if (std::strcmp(command, "cmd_shot_set_live") == 0) {
        if (fPlaylist->IsPlaylistLive() && fLastTouched > 0) fPlaylist->SetActiveAsset(fLastTouched, true);
        return true;
    }
    if (std::strcmp(command, "cmd_shot_delete_touched") == 0) {
        if (fPlaylist->IsPlaylistLive() && fLastTouched == fPlaylist->GetActiveAsset())
            active_shot_delete_alert();
        else if (fLastTouched > 0)
            delete_shot(fLastTouched);
        return true;
    }
    if (std::strcmp(command, "cmd_playlist_remember_position") == 0) {
        LockRead();
        const bool remember = ScreenToData_Checkbox(view("playlist_remember_playback_position"), false);
        UnlockRead();
        fPlaylist->SetRememberPlaybackPosition(remember);
        return true;
    }
    if (std::strcmp(command, "cmd_bin_button") == 0) {
        popup_bin_menu();
        return true;
    }
    int n = 0;
    if (std::strncmp(command, gxShotGlass::kCmdChangeTemplate, std::strlen(gxShotGlass::kCmdChangeTemplate)) == 0) {
        bShot shot;
        if (fMainShotGlass && parse_number(command + std::strlen(gxShotGlass::kCmdChangeTemplate), n) &&
            last_touched_shot(shot) == 0) {
            int touched = fLastTouched;
            fMainShotGlass->SetLastTouchedAssetID(touched);
            fMainShotGlass->applyTemplateToCurrentShot(n, false);
        }
        return true;
    }
    if (std::strncmp(command, gxShotGlass::kCmdChangePictureAsset,
                     std::strlen(gxShotGlass::kCmdChangePictureAsset)) == 0) {
        int tag = 0, asset = 0;
        char rest = 0;
        bShot shot;
        if (fMainShotGlass &&
            std::sscanf(command + std::strlen(gxShotGlass::kCmdChangePictureAsset), "%d_%d%c", &tag, &asset, &rest) ==
                2 &&
            last_touched_shot(shot) == 0)
            fMainShotGlass->changeShotAsset(shot, tag, asset, false);
        return true;
    }
    if (std::strncmp(command, gxShotGlass::kCmdChangeAudioAsset, std::strlen(gxShotGlass::kCmdChangeAudioAsset)) ==
        0) {
        bShot shot;
        if (fMainShotGlass && parse_number(command + std::strlen(gxShotGlass::kCmdChangeAudioAsset), n) &&
            last_touched_shot(shot) == 0)
            fMainShotGlass->changeAudioShotAsset(shot, n, false);
        return true;
    }
    if (run_add_shot_command(command)) return true;
    if (ApplyCompletionCommand(command)) {
        DataToScreen();
        return true;
    }
    return false;
}

bool gxPlaylistEditorGlass::handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) {
    if ((what == z4CC("+vid") || what == z4CC("+pic") || what == z4CC("+aud")) && message) {
        if (fMainShotGlass && eFilePanelRecord::GetType(*message) == eFilePanelRecord::kOpen) {
            fMainShotGlass->SetShotTarget([this](int asset) {
                new_shot_added(asset);
                RefreshShotState();
            });
            fMainShotGlass->handle_Default(what, message, child0, child1);
            fMainShotGlass->SetShotTarget(nullptr);
        }
        return true;
    }
    gxDocument* document = Basket().document;
    bAssetManager* assets = document ? document->AssetManager() : nullptr;
    if (what == kRecordDeleted && assets) {
        zRecord info;
        if (assets->GetAssetInformation(fPlaylistAsset, info) != 0) {
            TriggerCommand("cmd_close");
            return true;
        }
    }
    if (what == kRecordDeleted || what == kRecordChanged || what == kRecordAdded) {
        RefreshShotState();
        LockWrite();
        running_time_to_screen();
        fit_grid_area();
        UnlockWrite();
    }
    return gxGlass::handle_Default(what, message, child0, child1);
}

void gxPlaylistEditorGlass::Ticker_Tick(long long milliseconds) {
    gxAppFunctions* app = Basket().AppFunctions();
    const int fps = app ? app->GetLiveIconFPS() : 0;
    if (fps > 0 && milliseconds - fLastIconRedraw > 1000 / fps) {
        fLastIconRedraw = milliseconds;
        if (eView* grid = ViewByID(view("playlist_gridflow"))) grid->NeedsRedraw();
    }
    if (milliseconds - fLastRefresh >= 301) {
        fLastRefresh = milliseconds;
        if (fSource) fSource->RefreshShotStateCache();
        const int count = fPlaylist->AssetCount();
        LockWrite();
        if (count != fLastCount) {
            fLastCount = count;
            running_time_to_screen();
        }
        const bool live = fPlaylist->IsPlaylistLive();
        for (const char* name : {"playlist_next", "playlist_prev", "playlist_set_active"})
            DataToScreen_Ghost(view(name), !live);
        UnlockWrite();
    }
    if (fPlaylist->AssetCount() > 0) {
        const int previewed = fPlaylist->GetPlaylistPreviewAssetID();
        if (previewed > 0 && previewed != fPlaylist->GetActiveAsset() && Basket().Actions())
            Basket().Actions()->GoPreview();
    }
}

void gxPlaylistEditorGlass::Menu_RebuildItem(zRecord& item, const char*, const char* command) {
    if (command && std::strcmp(command, "cmd_shot_set_duration") == 0) {
        bool has = false;
        GetSelectedShot(&has);
        eMenuRecord(item).SetDimmed(!has);
    } else if (command && std::strcmp(command, "cmd_shot_set_live") == 0) {
        eMenuRecord(item).SetDimmed(false);
    }
}

bool gxPlaylistEditorGlass::TooltipForView(eView& target, zString& text, zRect&, zPoint&) {
    static const struct {
        const char* view;
        const char* key;
    } tips[] = {
        {"playlist_gridflow", "playlist_gridflow_tooltip"},
        {"playlist_grow_layer_up", "playlist_grow_up_tooltip"},
        {"playlist_grow_layer_down", "playlist_grow_down_tooltip"},
        {"playlist_prev", "playlist_previous_tooltip"},
        {"playlist_next", "playlist_next_tooltip"},
        {"playlist_loop", "playlist_loop_tooltip"},
        {"playlist_transition", "playlist_transition_tooltip"},
        {"playlist_timecode", "playlist_timecode_tooltip"},
        {"playlist_set_active", "playlist_set_active_tooltip"},
        {"playlist_remember_playback_position", "playlist_remember_position_tooltip"},
    };
    char buffer[64];
    const char* name = target.AsCString("name", "", &buffer);
    for (const auto& tip : tips)
        if (name && std::strcmp(name, tip.view) == 0) {
            text = localised(tip.key).c_str();
            return true;
        }
    return false;
}

void gxPlaylistEditorGlass::WindowModalCustom_Response(int what, const zRecord& result) {
    if (static_cast<unsigned>(what) == gxPlaylistDurationDialogGlass::kRequest) {
        const int asset = result.AsInt32("playlist_duration_assetID", 0);
        const unsigned long long wanted = result.AsUInt64("playlist_duration_results", 0);
        gxDocument* document = Basket().document;
        if (document && result.AsBool("playlist_duration_ok", false) && asset != 0 && wanted > 0) {
            const long long current = gxShotUtils::GetDuration(asset, *document, Basket().Actions(), false);
            if (current / 1000000 != static_cast<long long>(wanted / 1000000)) {
                zRecord update;
                update.SetUInt64(kMoDuration, wanted);
                document->AssetManager()->UpdateAssetInformation(asset, update);
            }
        }
    }
    DataToScreen();
}
