#pragma once

#include <functional>

#include "gxGlass.h"
#include "gxMasterLayer.h"
#include "zString.h"

#include <vector>

class bAssetFilter;
class eDialogOptions;
class bShot;
class bShotTemplateManager;
class eFilePanel;
class eView;
class gxSourcesManager;
class zRecord;
template <class T> class zList;

// The glass behind every window that shows shots as a grid of icons: the
// operations on shots those windows share (edit, rename, delete, blank
// shots, shots for sources, changing and swapping a shot's sources, hot
// keys) and the shot context menu. Most operations act on the last touched
// shot: the one whose context menu was built last, or that a derived glass
// named. Changes go to the live show under its write lock and mark the
// document dirty. Main thread only.
class gxShotGlass : public gxGlass {
public:
    static constexpr const char* kBlankShotInfoPrefCheckbox = "blankshot_info";
    static constexpr const char* kCmdSwapSources = "cmd_swap_sources_";
    static constexpr const char* kCmdChangePictureAsset = "cmd_chg_pict_asset_";
    static constexpr const char* kCmdAddPictForTag = "cmd_add_pict_for_tag_";
    static constexpr const char* kCmdAddMovForTag = "cmd_add_mov_for_tag_";
    static constexpr const char* kCmdChangeAudioAsset = "cmd_chg_audio_asset_";
    static constexpr const char* kCmdChangeTemplate = "cmd_chg_tmpl_";
    static constexpr const char* kCmdGlimmerpostPopup = "cmd_screencast_popup_";
    static const int kCmdSwapSourcesLen;
    static const int kCmdChangePictureAssetLen;
    static const int kCmdAddPictForTagLen;
    static const int kCmdAddMovForTagLen;
    static const int kCmdChangeAudioAssetLen;
    static const int kCmdChangeTemplateLen;
    static const int kCmdGlimmerpostPopupLen;

    // Kinds of the window-modal requests and alerts.
    static constexpr unsigned kRenameShot = 0x6E616D53;          // 'namS'
    static constexpr unsigned kBlankAlert = 0x626C6E6B;          // 'blnk'
    static constexpr unsigned kDeletePlaylistAlert = 0x64655059; // 'dePY'
    static constexpr unsigned kDeleteReplayAlert = 0x64655253;   // 'deRS'
    // How long the segments of a deleted replay shot stay before they go.
    static constexpr unsigned kReplayCleanUpDelayMicros = 10000000;

    explicit gxShotGlass(gxBasket& basket);
    ~gxShotGlass() override;

    bool HandleCommand(const char* command) override;
    void WindowModalRequest_Response(int what, int button, const char* text) override;
    // The answers to the delete-playlist and delete-recordings questions.
    void WindowModalAlert_Response(int what, int button, bool box) override;

    // Fills the shot's context menu and makes it the last touched shot.
    virtual int GetContextualAssetID(int assetID, zRecord& menu, bool withKeyMap);
    virtual gx_master_layer SelectedLayerID() const = 0;
    virtual bool GetSelectedShot(int& assetID) = 0;
    virtual int GetShotsForLayer(gx_master_layer layer, zList<int>& out);
    virtual void RefreshShotState() {}
    // A shot for the source (made an asset first): the shot asset, or 0.
    virtual int add_source_and_shot(const char* uniqueID);
    // Every shot this glass creates is announced here.
    virtual void new_shot_added(int assetID) { to_shot_target(assetID); }
    // While set, the shots this glass creates go to the target (another window's list of shots)
    // instead of this glass's bins.
    void SetShotTarget(std::function<void(int)> target) { fShotTarget = std::move(target); }

    void GetLastTouchedAssetID(int& assetID) const { assetID = fLastTouched; }
    void SetLastTouchedAssetID(int& assetID) { fLastTouched = assetID; }
    int LastTouchedAssetID() const { return fLastTouched; }
    // Binds the view to the last touched shot: 0, or -1.
    int GetLastTouchedShot(bShot& shot);
    zRecord& SourceList() { return *fSourceList; }

    // Deletes the shot; a playlist only once the operator agreed, and the
    // recordings of replay shots as the replay settings say.
    int delete_shot(int assetID);
    // The last touched shot in its editor: a playlist in the playlist editor,
    // any other shot in the shot editor (in inspector form with the flag).
    void edit_shot(bool inspector);
    // The shot editor on the last touched shot, else the selected one; with
    // the flag (the inspector) also without a shot. The special blank shot
    // is not edited: the operator is told why unless asked not to be.
    void open_shot_editor(bool inspector);
    // True for the special blank shot, whose sources cannot be changed (the
    // operator is told why unless asked not to be).
    bool blankShotDisallowed(bShot& shot);
    int changeShotAsset(bShot& shot, int tag, int assetID, bool goLive);
    int swapSourcesByTag(bShot& shot, int tagA, int tagB, bool goLive);
    void shotChanged(bShot& shot, bool goLive);
    // Plays the asset's sound in the shot: toggles the mute of a layer that
    // shows it, removes a sound-only layer, or adds a layer for its sound.
    int changeAudioShotAsset(bShot& shot, int assetID, bool goLive);
    int applyTemplateToCurrentShot(int templateID, bool goLive);
    bool handle_Default(unsigned what, zRecord* message, zRecord* changed, zRecord* old) override;
    // Shots from the files of a panel's answer: the number added.
    int add_shots_from_files(const zRecord& reply);
    // The first asset made from the files of a panel's answer, or 0.
    int first_asset_from_files(const zRecord& reply);
    // The panel the glass opens ("+pic" and the like); made on first use.
    virtual eFilePanel* FilePanel();
    // Maps the last touched shot to a hot key (toggling); true when changed.
    bool map_touched_shot_to_key(const char* key);
    // A blank shot on the selected layer: its asset, or 0.
    int add_blank_shot();
    // A title shot on the selected layer: one layer showing a title of its own with the lines of the
    // default title template; a blank shot when the document has no such template. Its asset, or 0.
    int add_title_shot();
    // The title template new title shots start from.
    static constexpr const char* kDefaultTitleTemplate = "title_lower_third";

    // ---- menus
    // Sources A, B and C of the shot, by the template tags of its layers.
    void buildChangeShotImagePopup(bShot& shot, zRecord& menu);
    // Sound files and live sound sources already assets; checked ones play.
    void buildChangeShotAudioPopup(bShot& shot, zRecord& menu);
    void buildChangeShotTemplatePopup(bShot& shot, zRecord& menu);
    void buildShotKeyMappingPopup(bShot& shot, zRecord& menu);
    void buildFileButtonPopup(zRecord& menu, bool withPlaylist);
    // The live filter's sound sources merged into the menu of every source
    // with sound (a source that is no asset yet becomes one when chosen),
    // then the sound files, then a file from disk; checked assets play.
    void createAudioAssetPopup(zRecord& menu, bAssetFilter* liveFilter, bAssetFilter* fileFilter,
                               const std::vector<int>& checked, zRecord* liveMenu, zRecord& sourceList);
    // Items for the sound assets of a filter, or, with a live-source menu,
    // that menu's items of the same names made to choose the assets and the
    // whole menu appended; the number of assets and items handled.
    int fillAudioMenuWithAssetFilter(zRecord& menu, bAssetFilter* filter, const std::vector<int>& checked,
                                     zRecord* liveMenu, zRecord& sourceList);
    // Items for the picture assets of a filter; the number of assets handled.
    int fillPictureMenuWithAssetFilter(zRecord& menu, bAssetFilter* filter, int currentAsset, int tag);
    // The companion screen sender's entries: start it or make a new source,
    // then its sources (and those of its local plug-in) as shot items.
    void buildGlimmerpostPopup(zRecord& menu, bool keepList);
    // The companion program's menus as last fetched for a shot's screen;
    // every item carries its command under 'cmd.'.
    zRecord& GetScreenMenuRecord() { return *fScreenMenu; }
    // The companion program's address of a source's stored configuration:
    // "http://", its "ip" and ":7272/". 0.
    static int GetURLFromPersistentConfiguration(const zRecord& configuration, zString& url);
    // The companion address of the shot's first channel whose source has one ("" when none).
    zString companion_address_for_shot(bShot& shot);
    // Sends the companion menu item behind the command to the last touched shot's companion.
    void send_screen_menu_item(const char* command);
    // Every way of adding a shot: a title, media files, a blank shot or a
    // playlist, the sources with and without pictures (new sources of the
    // factories that allow them), the companion sender and source settings.
    void BuildAddShotMenu(zRecord& menu, bool withPlaylist);
    // The menu of a bin's "+" button, by its "bin_quadrant"; the whole
    // add-shot menu when the button names none.
    void BuildBinButtonMenu(eView& button, zRecord& menu, bool withPlaylist);
    void DoBinButtonPopup(eView* button, bool withPlaylist);
    // True when a shot target took the new shot.
    bool to_shot_target(int assetID) {
        if (!fShotTarget) return false;
        fShotTarget(assetID);
        return true;
    }
    // The "+" cell of a bin: a new view (the caller's), or null.
    eView* create_widget(const char* command);
    void Menu_RebuildItem(zRecord& item, const char* menuName, const char* command) override;
    // The application's templates and sources (both may be absent).
    bShotTemplateManager* Templates();
    gxSourcesManager* Sources();
    void SetSourcesManager(gxSourcesManager* sources) { fSourcesOverride = sources; }

protected:
    void set_dirty();
    // The window-modal alerts of the shot operations go out here.
    virtual int show_alert(eDialogOptions& options);
    gxSourcesManager* fSourcesOverride = nullptr;
    int fFilePanelTag = 0;
    eFilePanel* fFilePanel = nullptr;

    int fLastTouched = 0;
    std::function<void(int)> fShotTarget;
    int fRenameAssetID = 0;
    zRecord* fSourceList;
    zRecord* fScreenMenu;
    // The recordings of a deleted shot waiting for the operator's answer.
    zList<zString>* fPendingReplayPaths = nullptr;

private:
    void remove_unused_replay_segments(const zList<zString>& paths);
};
