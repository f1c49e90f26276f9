#pragma once

#include "bShot.h"

class bAssetManager;
class bShotEditShow;
class gx3DViewGlass;
class gxBasket;
class zRecord;

// The shot editor's state as its tabs see it: the show the editor previews
// in, the shot asset being edited and a view over the shot's event. The
// editor window is the only implementation; the tabs reach it by reference.
class gxseInstanceData {
public:
    // The show is the basket's shot-editor show (not owned).
    gxseInstanceData(bShotEditShow* show, int shotAssetID) : fTheaterShow(show), fShotAssetID(shotAssetID) {}
    virtual ~gxseInstanceData() = default;
    gxseInstanceData(const gxseInstanceData&) = delete;
    gxseInstanceData& operator=(const gxseInstanceData&) = delete;

    // Puts an asset into a channel of the edited shot.
    virtual int SetAssetToChannel(int assetID, bShot::Channel& channel) = 0;
    // Marks the edited shot changed and refreshes the editor.
    virtual void Shot_SignalChange() = 0;
    virtual void Shot_ChannelCountChanged() = 0;
    // Refreshes every tab from the data.
    virtual void Sibling_DataToScreen() = 0;
    // Binds the view to the layer selected in the layer list: 0 or a negative code.
    virtual int GetSelectedLayer(bShot::Layer& layer) = 0;
    virtual gxBasket& Basket() = 0;
    virtual bAssetManager* AssetManager() const = 0;
    // The preview's video glass; null while the editor has none.
    virtual gx3DViewGlass* Output3DGlass() const = 0;
    virtual zRecord* Source_GetFilterState() = 0;
    // A shot is open in the editor.
    virtual bool ShotIsEditable() = 0;
    // Starts a new undo step.
    virtual void Undo_Mark() = 0;

    bShotEditShow* TheaterShow() const { return fTheaterShow; }
    int ShotAssetID() const { return fShotAssetID; }
    bShot& Shot() { return fShot; }

protected:
    bShotEditShow* fTheaterShow;
    int fShotAssetID;
    // Bound per call with the editor's undo list.
    bShot fShot;
};
