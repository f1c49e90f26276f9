#pragma once

#include "eGridDataSource.h"
#include "gxGlass.h"
#include "gxseInstanceData.h"
#include "zPoint.h"

class clPicture;
class eGridList_pi;
class gxseShotGlass;
class zUndo;

// The rows of the shot editor's layer list: one child record per layer, top
// layer first. Draws each row's thumbnail (the asset's icon over a dark
// fill, with a badge over hidden layers) and offers the tag menu.
class gxseLayerDataSource : public eRecordDataSource {
public:
    // Row values.
    static constexpr unsigned kName = z4CC("name");
    static constexpr unsigned kPicture = z4CC("pict");
    static constexpr unsigned kTag = z4CC("ttag");
    static constexpr unsigned kTagButton = z4CC("btnT");
    static constexpr const char* kOpacity = "opacity";
    static constexpr unsigned kSample = z4CC("samp");
    static constexpr int kThumbWidth = 40;
    static constexpr int kThumbHeight = 24;

    explicit gxseLayerDataSource(gxBasket& basket);
    ~gxseLayerDataSource() override;

    // Borrowed from the window.
    void SetBadge(clPicture* badge) { fBadge = badge; }
    clPicture* Cursor_GetPictureBegin(unsigned dataID, clPicture* hint, void** token) override;
    void Cursor_GetPictureEnd(void* token) override;
    bool Cursor_GetMenu(zRecord& menu) override;

private:
    gxBasket& fBasket;
    clPicture* fBadge = nullptr;
    clPicture* fSample = nullptr;
};

// The shot editor: one shot of the open document with its layers (at most
// the application's maximum), the selected layer's settings in eight tabs
// and an undo list of its own. Every change is a change of the document's
// theater, made under the theater's lock. An inspector follows the shot
// last clicked in the main window. Main thread only.
class gxseWindowGlass4 : public gxGlass, public gxseInstanceData {
public:
    static constexpr unsigned kWindowClass = z4CC("sEdt");
    static constexpr unsigned kMark = z4CC("mark");
    static constexpr int kTabCount = 8;
    enum Tab { kMedia, kPosition, kCrop, kText, kChroma, kMotion, kTime, kFilter };

    // An asset id naming the document's special blank shot counts as 0.
    gxseWindowGlass4(gxBasket& basket, int shotAssetID, bool inspector, int masterLayer);
    ~gxseWindowGlass4() override;

    void GetWindowInformation(zRecord& info) override;
    void SetWindowInformation(const zRecord& info) override;
    void WindowShown(bool shown) override;
    void State_CloseRequest() override;
    void Activate(bool active) override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void Menu_RebuildItem(zRecord& item, const char* name, const char* command) override;
    bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& where) override;
    void SaveWindowInformation() override;
    void DataToScreen() override;
    void ScreenToData() override;

    // gxseInstanceData
    gxBasket& Basket() override { return gxGlass::Basket(); }
    bAssetManager* AssetManager() const override;
    gx3DViewGlass* Output3DGlass() const override { return fPreview; }
    int SetAssetToChannel(int assetID, bShot::Channel& channel) override;
    void Shot_SignalChange() override;
    void Shot_ChannelCountChanged() override {}
    void Sibling_DataToScreen() override { DataToScreen(); }
    void Undo_Mark() override;
    bool ShotIsEditable() override { return fShotEvent != 0; }
    int GetSelectedLayer(bShot::Layer& layer) override;
    zRecord* Source_GetFilterState() override { return nullptr; }

    // Runs the media tab's refresh of the selected source.
    void RefreshSelectedMedia();

    // ---- state
    bool IsInspector() const { return fInspector; }
    bool IsLocked() const { return fLocked; }
    bool PreviewShown() const { return fPreviewShown; }
    int CurrentLayer() const { return fCurrentLayer; }
    int CurrentTab() const { return fCurrentTab; }
    int ShotEventID() const { return fShotEvent; }
    int ChangeStamp() const { return fChangeStamp; }
    int Area() const { return fArea; }
    zUndo& UndoList() const { return *fUndo; }
    gxseLayerDataSource& LayerSource() const { return *fLayerSource; }
    gxseShotGlass* TabGlass(int tab) const { return tab >= 0 && tab < kTabCount ? fTabGlass[tab] : nullptr; }

    // ---- the layer list
    void rebuildLayers();
    void setCurrentLayer(int layer);
    void updateCurrentLayer();
    void setCurrentLayerByEventID(int eventID);
    // The menu of the layer list's context click, as it would pop up.
    void LayerContextMenu(zRecord& menu);
    // A click in the layer list: the row in bits 8 and up, the column in the low four bits.
    void LayerCellClicked(int packed);
    void AddLayer();
    void RemoveLayer();
    void MoveLayer(int delta);
    void GoToTab(int tab);
    // Binds another shot (inspectors follow the last clicked shot).
    void FollowShot(int shotAssetID);

protected:
    // What the window opens and shows outside its own views; the tests see them.
    virtual void open_template_chooser();
    virtual void open_media_panel();
    virtual void show_alert(const char* message, const char* informative);
    // The tabs, embedded in the order filter, chroma key, time, media, motion, position, text.
    virtual void add_tabs();
    void add_tab(int tab, gxseShotGlass* glass);

private:
    static void layer_columns(zRecord& columns);
    void reload_grid();
    void pick_media_segment();
    void bind_shot(int shotAssetID);
    void set_title();
    void doGhosting();
    void live_indicator();
    void toggle_area(const char* viewName, bool preview);
    void observe_render_infos(bool observe);
    void tag_selected_layer(int tag);
    void undo_redo(bool undo);
    void drag_in_preview(unsigned what, zRecord* message);
    void media_panel_reply(zRecord& reply);
    void add_preview();
    void forget_shot();

    bool fInspector;
    bool fLocked = false;
    bool fPreviewShown = true;
    int fPreviewArea = 0;
    int fTrackingHandler = 0;
    int fArea = 0;
    clPicture* fBadge = nullptr;
    int fLivePin = 0;
    int fShotEvent = 0;
    int fChangeStamp = 0;
    zUndo* fUndo;
    zPoint fDragRotation, fDragScale, fDragPosition;
    float fDragAspect = 1.0f;
    eGridList_pi* fLayerGrid = nullptr;
    gxseLayerDataSource* fLayerSource;
    zRecord* fRows;
    int fCurrentLayer = 0;
    int fCurrentTab = 0;
    int fTabView[kTabCount] = {};
    gxseShotGlass* fTabGlass[kTabCount] = {};
    gx3DViewGlass* fPreview = nullptr;
    int fMasterLayer;
    bool fObservingDocument = false;
    bool fObservingAssets = false;
    int fObservedInfos[2] = {};
    bool fHandlersInstalled = false;
};
