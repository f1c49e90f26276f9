#pragma once

#include "bAssetDataSource.h"
#include "zColor.h"

class clPicture;
class eView;
class gxBasket;
class gxPlaylistShot;
class gxShotGlass;

// The playlist editor's grid: one icon cell per member shot in playlist
// order and, when given, a button cell after the last one. Cells carry a
// duration badge, a settings gear, a live (red) or preview (green) light,
// an audio mark and a text frame. Files and shots dropped on the grid join
// the playlist where they were dropped; dragging cells reorders it.
// Main thread only.
class gxPlaylistDataSource : public bAssetDataSource {
public:
    // Cells of the overlays.
    static constexpr unsigned kBadgeCell = 0x42646754;  // 'BdgT'
    static constexpr unsigned kGearCell = 0x67656172;   // 'gear'
    static constexpr unsigned kLightCell = 0x6C65642E;  // 'led.'
    static constexpr unsigned kAudioCell = 0x6D757465;  // 'mute'
    static constexpr unsigned kFrameCell = 0x7466726D;  // 'tfrm'
    // Bits of a member's "gxm_state".
    enum : int { kStateBlank = 1, kStateLive = 2, kStatePreview = 4, kStateAudio = 8 };
    enum Light { kNoLight = 0, kLiveLight = 1, kPreviewLight = 2 };
    // The badges' text colour.
    static zColor NormalColor;

    // A picture of the resources, or a badge of our own (no resource name).
    class ResourcePicture;

    // The shot glass fills context menus; it may be null.
    gxPlaylistDataSource(gxBasket& basket, gxPlaylistShot& playlist, gxShotGlass* shotGlass);
    ~gxPlaylistDataSource() override;

    // The button cell after the last member (not owned).
    void SetWidget(eView* widget) { fWidget = widget; }

    int RowCount() override;
    bool IsRowWidget(int row) override;
    eView* WidgetForRow(int row) override;
    void Select_Row(int row, bool on) override;
    const char* Cursor_GetString(unsigned dataID, const char* def) override;
    zColor Cursor_GetColor(unsigned dataID, const zColor& def) override;
    int Cursor_GetInt32(unsigned dataID, int def) override;
    bool Cursor_GetCheckbox(unsigned dataID, bool def) override { (void)dataID; return def; }
    void Cursor_SetCheckbox(unsigned, bool) override {}
    clPicture* Cursor_GetPictureBegin(unsigned dataID, clPicture* hint, void** token) override;
    void Cursor_GetPictureEnd(void* token) override;
    int Cursor_GetContextMenu(zRecord& menu) override;
    int Drag_Drop(int viewID, zRecord& drag, e_drag_action& action, const zPoint& point, int modifiers,
                  int insertIndex) override;

    // Writes each member's "gxm_state" (blank, live, preview, audio) when it changed.
    void RefreshShotStateCache();
    Light CalculateLedImage(int row);
    // The badge of the row's shot, drawn again only when its duration, the
    // scale factor or the side of the 0.6 icon scale changed; null without asset.
    ResourcePicture* GenerateBadge(int row, int column);
    // "--:--:--" for a negative duration, "mm:ss" under an hour, else "hh:mm:ss".
    static void BadgeText(long long duration, zString& out);
    void Cursor_SetScaleFactor(float factor) override;
    // How many badges were drawn so far.
    int BadgesDrawn() const { return fBadgesDrawn; }
    // The asset of the cursor's row a context menu is for (-1: none).
    int LastContextAsset() const { return fContextAsset; }

private:
    struct PrivateVariables;
    int state_of(int asset);
    int cursor_row();

    PrivateVariables* fVars;
    eView* fWidget = nullptr;
    float fScaleFactor = 1.0f;
    int fContextAsset = -1;
    int fBadgesDrawn = 0;
};
