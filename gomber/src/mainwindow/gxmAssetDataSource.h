#pragma once

#include "bAssetDataSource.h"
#include "gxMasterLayer.h"
#include "gxmResourcePicture.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class clPicture;
class eResourcePictures;
class gxBasket;
class gxDocument;
class gxPlaylistShot;
class eView;

// Builds a shot's context menu for the bins' data sources.
class gxmDataMenu {
public:
    virtual ~gxmDataMenu() = default;
    virtual int GetContextualMenuForShotAssetID(int assetID, zRecord& menu) = 0;
};

// The data source of one shot bin: the shot assets of one master layer in
// the bin's order, a button cell after the last shot, a state word per shot
// ("gxm_state") kept in the asset records, and the shot context menu.
class gxmAssetDataSource : public bAssetDataSource {
public:
    static constexpr const char* kStateKey = "gxm_state";
    // Bits of the state word.
    enum : int { kStateBlank = 1, kStateLive = 2, kStateInPreview = 4, kStateAudio = 8 };
    // Cell ids the bins' draw cells ask for.
    static constexpr unsigned kCellBadge = 0x42646754; // 'BdgT'
    static constexpr unsigned kCellGear = 0x67656172;  // 'gear'
    static constexpr unsigned kCellLed = 0x6C65642E;   // 'led.'
    static constexpr unsigned kCellMute = 0x6D757465;  // 'mute'
    static constexpr unsigned kCellIcon = 0x70696374;  // 'pict'
    static constexpr unsigned kCellFrame = 0x7466726D; // 'tfrm'
    // The state light.
    enum : int { kLedNone = 0, kLedRed = 1, kLedGreen = 2 };

    gxmAssetDataSource(gxBasket& basket, ePurse& purse, bAssetManager& assets, bMediaIcons* icons,
                       gxmDataMenu* menuOwner);
    ~gxmAssetDataSource() override;

    void SetSelectedLayerID(gx_master_layer layer) { fLayer = layer; }
    gx_master_layer SelectedLayerID() const { return fLayer; }
    void SetWidget(eView* widget) { fWidget = widget; }
    eView* Widget() const { return fWidget; }
    void SetAssociatedView(eView* view) { fAssociatedView = view; }
    eView* AssociatedView() const { return fAssociatedView; }
    gxBasket& Basket() const { return fBasket; }

    // The asset variable that holds a shot's position in a bin of the layer.
    static unsigned SortKeyForLayer(gx_master_layer layer);

    // Drops onto a bin: files become shots (several files or a folder a
    // playlist), shots from other bins move here, a shot held over another
    // for a second, or over a playlist, is combined with it.
    int Drag_Over(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point, int modifiers,
                  bool& accept, int insertIndex, eShotDragEdgePositionEnum& edge) override;
    int Drag_Leave(int viewID, zRecord& drag, const zPoint& point, int modifiers) override;
    int Drag_Drop(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point, int modifiers,
                  int insertIndex) override;
    bool ShouldDrawInsertForCellRect() override { return !fHighlighted; }
    // A new playlist on the show layer (the caller deletes the view), or null.
    static gxPlaylistShot* CreateNewPlaylistShot(gxBasket& basket, int showLayer, const char* name);
    // Loads the file into a new shot (added to the playlist when given): 0 or the load's error.
    static int LoadFile(ePurse* purse, gxDocument& document, const char* path, int sceneAsset, int showLayer,
                        gxPlaylistShot* playlist, bool several, zRecord* failures);
    int HoveredRow() const { return fHoveredRow; }
    // For tests and the grid: when the hover began (µs since the epoch).
    void SetHoverStart(long long microseconds) { fHoverStart = microseconds; }
    bool Highlighted() const { return fHighlighted; }

    int RowCount() override;
    bool IsRowWidget(int row) override;
    eView* WidgetForRow(int row) override;
    void Select_Row(int row, bool on) override;
    const char* Cursor_GetString(unsigned dataID, const char* def) override;
    zColor Cursor_GetColor(unsigned dataID, const zColor& def) override;
    int Cursor_GetInt32(unsigned dataID, int def) override;
    clPicture* Cursor_GetPictureBegin(unsigned dataID, clPicture* hint, void** token) override;
    void Cursor_GetPictureEnd(void* token) override;
    int Cursor_GetContextMenu(zRecord& menu) override;
    void Filter_Resort() override;
    int GetIconForAssetID(int assetID, bIcon** icon) override;

    // Whether an icon the grid asked for before it was made (and drew nothing
    // or a substitute for) is made now: its cell is then drawn again. The
    // first icon of an asset comes without a change the glass hears of.
    bool AwaitedIconsArrived();
    // Whether the icon cache holds the asset's built icon.
    bool IconCached(int assetID);

    // Recomputes the state word of every shot of the bin (the in-preview
    // mark is kept).
    void RefreshShotStateCache();
    // The first shot marked in preview: its asset id, its created-for layer
    // and whether it must be put back into the preview; -1 when none is.
    int GetShotIDWithPreviewState(int& layer, bool& restore);
    // Unmarks every other shot; true when another shot's mark was written.
    bool ClearInPreviewFlagForOtherShotsThan(int shotAsset);
    // The light of the cursor row's shot.
    int CalculateLedImage();
    // The badge text of a duration in microseconds (-1: none).
    static void FormatDuration(long long microseconds, bool playlist, zString& out);
    void Cursor_SetScaleFactor(float factor) override;
    // The badge of the row's shot (duration, playlist, replay, hot keys),
    // drawn once and kept until what it shows changes; null for none.
    gxmResourcePicture* GenerateBadge(int row);
    // How many badges were drawn (a cached one is not drawn again).
    int BadgesDrawn() const { return fBadgesDrawn; }

    // One cached badge and what it was drawn from.
    struct BadgeIcon {
        gxmResourcePicture* picture = nullptr;
        long long duration = -1;
        float iconScale = 0.0f;
        std::vector<std::string> keys;
        int completion = 0;
        int transition = 0;
        float scaleFactor = 1.0f;
        ~BadgeIcon();
        // Whether a badge drawn from these values looks different; a new
        // duration is remembered.
        bool needRecreate(long long newDuration, float scale, const std::vector<std::string>& newKeys,
                          int newCompletion, int newTransition, float newScaleFactor);
    };

protected:
    bool on_widget_row();
    bool is_own_picture(const void* token) const;
    int state_of(int assetID);
    void write_state(int assetID, int state);

    gxBasket& fBasket;
    gxmDataMenu* fMenuOwner;
    gx_master_layer fLayer = 0x6D737432; // 'mst2'
    eView* fWidget = nullptr;
    eView* fAssociatedView = nullptr;
    long long fHoverStart = 0;
    int fHoveredRow = -1;
    clPicture* fHighlightPicture = nullptr;
    bool fHighlighted = false;
    gxmResourcePicture* fTextFramePicture = nullptr;
    gxmResourcePicture* fGearPicture = nullptr;
    gxmResourcePicture* fAudioPicture = nullptr;
    gxmResourcePicture* fRedLedPicture = nullptr;
    gxmResourcePicture* fGreenLedPicture = nullptr;
    gxmResourcePicture* fReplayBadgePicture = nullptr;
    std::map<int, BadgeIcon*> fBadges;
    std::set<int> fAwaitedIcons;
    float fDrawScaleFactor = 1.0f;
    int fBadgesDrawn = 0;
};
