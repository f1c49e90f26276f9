#pragma once

#include "bShot.h"
#include "gxGlass.h"

class bAssetManager;
class bMediaDisplay;
class bShotEditShow;
class gx3DViewGlass;
class gxMediaSystem;
class gxseInstanceData;
class zRecord;

// The base of every tab of the shot editor. A tab never owns the shot: it
// reaches the editor's state through the instance data and turns it into
// what a tab needs (the selected layer and its channel A, accessors bound to
// them with the editor's undo list, the live copy of the edited shot).
// Main thread only.
class gxseShotGlass : public gxGlass {
public:
    explicit gxseShotGlass(gxseInstanceData& data);
    ~gxseShotGlass() override;

    void InstallHandlers() override {}
    bool HandleCommand(const char*) override { return false; }

    // A tab that answers true tracks the mouse in the editor's preview
    // itself while it is the current tab; for the others the editor drags
    // the selected layer.
    virtual bool HandlesLiveTracking() const { return false; }
    virtual bool IconsAreLive() { return false; }
    virtual int GetLiveIconFPS() { return 0; }

    gxseInstanceData& InstanceData() const { return fData; }

    // ---- the instance data's operations
    void Undo_Mark();
    int GetSelectedLayer(bShot::Layer& layer);
    bShot& Shot();
    bShotEditShow* TheaterShow() const;
    bAssetManager* AssetManager() const;
    gx3DViewGlass* Output3DGlass() const;
    zRecord* Source_GetFilterState();
    bool ShotIsEditable();
    void Shot_SignalChange();
    void Sibling_DataToScreen();
    int SetAssetToChannel(int assetID, bShot::Channel& channel);

    // ---- derived
    gxMediaSystem* MediaSystem() const;
    bMediaDisplay* MainWindowMediaDisplay() const;
    // Channel A of the selected layer, never created: the layer's code when
    // no layer is selected, else that of ChannelA.
    int GetSelectedChannel(bShot::Channel& channel);
    // The selected layer's event, bound per call with the editor's undo list.
    int GetSelectedAccessor(roEventAccessor& accessor);
    // The event of channel A of the selected layer, likewise.
    int GetSelectedEventAccessor(roEventAccessor& accessor);
    // Removes the asset from the document, first from every shot of the show.
    void RemoveAsset(int assetID);
    // The live copy of the edited shot on the first master layer holding one
    // (in the order 1, 2, 3, 4, 5, 7): 0, or -1 when the shot is not live.
    int FindCurrentShotInLive(bShot& shot) const;
    // Copies the listed variables from the edited shot's channels (or, per
    // render info, from their render infos) into the channels of the live
    // copy that sit at the same place and play the same source.
    void MergeShotChannelsToLive(bShot& edited, const unsigned* ids, int count, bool perRenderInfo);

    // Between the nine entries of the tabs' position popup and position codes.
    static int PositionForPopup(int index);
    static int PopupIndexForPosition(int code);
    // The edited shot's asset was made for a playlist.
    bool ShotIsInPlaylist();

private:
    gxseInstanceData& fData;
};
