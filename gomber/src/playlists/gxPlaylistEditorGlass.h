#pragma once

#include "gxGlass.h"
#include "gxMasterLayer.h"
#include "zRecord.h"

class gxPlaylistDataSource;
class gxPlaylistShot;
class bShot;
class eView;
class gxShotGlass;
class zString;

// The playlist editor: the playlist's shots as a grid of icons (reordered,
// added to by drops), the transition between them, what follows the last
// one, stepping through them while the playlist is live, a shot's duration
// and the playlist's running time. Main thread only.
class gxPlaylistEditorGlass : public gxGlass {
public:
    static constexpr unsigned kWindowClass = 0x506C4574; // 'PlEt'
    static constexpr int kScaleCount = 5;
    static constexpr int kDefaultScaleIndex = 1;
    static const float kScales[kScaleCount];

    // The main window's shot glass builds the shots' context menus and the
    // bin button's menu; it may be null.
    gxPlaylistEditorGlass(gxBasket& basket, int playlistAsset, gx_master_layer layer, gxShotGlass* mainShotGlass);
    ~gxPlaylistEditorGlass() override;

    void GetWindowInformation(zRecord& out) override;
    void SetWindowInformation(const zRecord& in) override;
    void WindowShown(bool) override {}
    void Activate(bool active) override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void Ticker_Tick(long long milliseconds) override;
    void Menu_RebuildItem(zRecord& item, const char* name, const char* command) override;
    bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point) override;
    void WindowModalCustom_Response(int what, const zRecord& result) override;

    void DataToScreen();
    void ScreenToData();
    // The completion choices: loop, hold, the shots of the layer, the shot
    // live before, the preview; the chosen shot going away falls back to loop.
    void BuildCompletionMenu(zRecord& menu);
    // What the editor adds to a shot's context menu after the shot glass's
    // items: a separator, the duration and take-live items.
    static void AppendShotMenuItems(zRecord& menu);
    // Builds the completion menu, pops it up and applies the choice.
    void CompletionMenu();
    // A command of that menu: true when it was one.
    bool ApplyCompletionCommand(const char* command);
    // "--:--:--" when any shot's length is unknown.
    void RunningTimeText(zString& out);

    gxPlaylistShot& Playlist() const { return *fPlaylist; }
    gxPlaylistDataSource* DataSource() const { return fSource; }
    int ScaleIndex() const { return fScaleIndex; }
    int LastTouchedShot() const { return fLastTouched; }
    void SetLastTouchedShot(int asset) { fLastTouched = asset; }
    const zRecord& TransitionMenu() const { return fTransitionMenu; }
    // The shot at the grid's selection, or 0.
    int GetSelectedShot(bool* has);
    // Reloads the grid after members changed.
    void RefreshShotState();
    // A new shot made from a source joins the playlist.
    void new_shot_added(int asset);

protected:
    // Opens the duration dialog for the shot (window-modal, 'sDUR').
    virtual void open_duration_dialog(int asset);
    virtual void active_shot_delete_alert();
    // Pops the completion menu up below the loop view: the chosen command or "".
    virtual void popup_completion_menu(zRecord& menu, zString& chosen);
    // Deletes a shot of the playlist (the shot glass's deletion when wired).
    virtual void delete_shot(int asset);
    // Pops the main shot glass's add-shot menu up on the bin button; the choice comes back as a
    // command.
    virtual void popup_bin_menu();

private:
    int view(const char* name);
    void set_scale_index(int index);
    void transition_to_screen();
    void completion_to_screen();
    void running_time_to_screen();
    // The grid area fits the grid's content height.
    void fit_grid_area();
    // The last touched shot, bound: 0, or -1 when there is none.
    int last_touched_shot(bShot& shot);
    // A command of the bin button's menu, run by the main shot glass; its new shots join the playlist.
    bool run_add_shot_command(const char* command);

    gxPlaylistShot* fPlaylist;
    gxPlaylistDataSource* fSource = nullptr;
    gxShotGlass* fMainShotGlass;
    gx_master_layer fLayer;
    int fPlaylistAsset;
    zRecord fTransitionMenu;
    int fScaleIndex = kDefaultScaleIndex;
    int fLastTouched = 0;
    long long fLastIconRedraw = 0;
    long long fLastRefresh = 0;
    int fLastCount = -1;
    bool fObserving = false;
    eView* fBinButton = nullptr; // the grid view's child
};
