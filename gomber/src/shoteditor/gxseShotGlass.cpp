#include "gxseShotGlass.h"

#include "bAssetAccessor.h"
#include "bAssetManager.h"
#include "bShotEditShow.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "gxBasket.h"
#include "gxseInstanceData.h"
#include "zRecord.h"

namespace {

// The position popup's entries, in order.
constexpr int kPopupCodes[] = {16, 256, 64, 4, 340, 272, 320, 20, 68};
constexpr int kCentre = 340;
constexpr int kCentreIndex = 4;

// The master layers searched for the live copy, in order.
constexpr int kLiveSearchOrder[] = {1, 2, 3, 4, 5, 7};

// Every channel of a shot, layer by layer in index order.
class ChannelWalk {
public:
    explicit ChannelWalk(bShot& shot) : fShot(shot), fLayers(shot.LayerCount()) {}
    bool Next(bShot::Channel& channel) {
        while (fLayer < fLayers) {
            if (!fLayerBound) {
                if (fShot.LayerByIndex(fCurrent, fLayer) != 0) {
                    ++fLayer;
                    continue;
                }
                fLayerBound = true;
                fChannel = 0;
            }
            if (fCurrent.IterateChannel(channel, fChannel) == 0) {
                ++fChannel;
                return true;
            }
            fLayerBound = false;
            ++fLayer;
        }
        return false;
    }

private:
    bShot& fShot;
    bShot::Layer fCurrent;
    int fLayers;
    int fLayer = 0;
    int fChannel = 0;
    bool fLayerBound = false;
};

// Copies the variables from one event's record into the other's: the
// destination's write lock first, then the source's read lock.
void merge_event(roEventAccessor& source, roEventAccessor& destination, const unsigned* ids, int count) {
    zRecord* to = destination.LockWrite();
    zRecord* from = source.LockRead();
    if (to && from)
        for (int i = 0; i < count; ++i) {
            // A value back at its default is absent from the source: the
            // live copy loses its old value too.
            if (from->ExistsID(ids[i]))
                to->VariablePutOne(*from, ids[i]);
            else
                to->RemoveID(ids[i]);
        }
    source.UnlockRead();
    destination.UnlockWrite();
}

} // namespace

gxseShotGlass::gxseShotGlass(gxseInstanceData& data) : gxGlass(data.Basket()), fData(data) {}

gxseShotGlass::~gxseShotGlass() = default;

void gxseShotGlass::Undo_Mark() {
    fData.Undo_Mark();
}

int gxseShotGlass::GetSelectedLayer(bShot::Layer& layer) {
    return fData.GetSelectedLayer(layer);
}

bShot& gxseShotGlass::Shot() {
    return fData.Shot();
}

bShotEditShow* gxseShotGlass::TheaterShow() const {
    return fData.TheaterShow();
}

bAssetManager* gxseShotGlass::AssetManager() const {
    return fData.AssetManager();
}

gx3DViewGlass* gxseShotGlass::Output3DGlass() const {
    return fData.Output3DGlass();
}

zRecord* gxseShotGlass::Source_GetFilterState() {
    return fData.Source_GetFilterState();
}

bool gxseShotGlass::ShotIsEditable() {
    return fData.ShotIsEditable();
}

void gxseShotGlass::Shot_SignalChange() {
    fData.Shot_SignalChange();
}

void gxseShotGlass::Sibling_DataToScreen() {
    fData.Sibling_DataToScreen();
}

int gxseShotGlass::SetAssetToChannel(int assetID, bShot::Channel& channel) {
    return fData.SetAssetToChannel(assetID, channel);
}

gxMediaSystem* gxseShotGlass::MediaSystem() const {
    return Basket().MediaSystem();
}

bMediaDisplay* gxseShotGlass::MainWindowMediaDisplay() const {
    return Basket().MasterDisplay();
}

int gxseShotGlass::GetSelectedChannel(bShot::Channel& channel) {
    bShot::Layer layer;
    const int result = GetSelectedLayer(layer);
    if (result != 0) return result;
    return layer.ChannelA(channel, false);
}

int gxseShotGlass::GetSelectedAccessor(roEventAccessor& accessor) {
    bShot::Layer layer;
    const int result = GetSelectedLayer(layer);
    if (result != 0) return result;
    accessor.Set(layer.EventID(), layer.Theater(), roEventAccessor::kLockPerCall, Shot().Undo());
    return 0;
}

int gxseShotGlass::GetSelectedEventAccessor(roEventAccessor& accessor) {
    bShot::Channel channel;
    const int result = GetSelectedChannel(channel);
    if (result != 0) return result;
    accessor.Set(channel.EventID(), channel.Theater(), roEventAccessor::kLockPerCall, Shot().Undo());
    return 0;
}

void gxseShotGlass::RemoveAsset(int assetID) {
    if (assetID == 0) return;
    if (TheaterShow()) bShotUtils::RemoveReferencesToAsset(assetID, *TheaterShow());
    if (AssetManager()) AssetManager()->RemoveAsset(assetID);
}

int gxseShotGlass::FindCurrentShotInLive(bShot& shot) const {
    bShotEditShow* show = TheaterShow();
    const int edited = fData.Shot().EventID();
    if (!show || edited == 0) return -1;
    show->LockRead();
    for (int layer : kLiveSearchOrder) {
        if (show->OriginalShotIDOnLayer(layer) == edited && show->GetLiveShot(shot, layer) == 0) {
            show->UnlockRead();
            return 0;
        }
    }
    show->UnlockRead();
    return -1;
}

void gxseShotGlass::MergeShotChannelsToLive(bShot& edited, const unsigned* ids, int count, bool perRenderInfo) {
    bShot live;
    if (FindCurrentShotInLive(live) != 0) return;
    ChannelWalk from(edited), to(live);
    bShot::Channel source, destination;
    while (from.Next(source) && to.Next(destination)) {
        if (source.SourceID() != destination.SourceID()) continue;
        if (!perRenderInfo) {
            merge_event(source, destination, ids, count);
            continue;
        }
        bShot::RenderInfo sourceInfo, destinationInfo;
        for (int i = 0; source.IterateInfo(i, sourceInfo) == 0 && destination.IterateInfo(i, destinationInfo) == 0;
             ++i)
            merge_event(sourceInfo, destinationInfo, ids, count);
    }
}

int gxseShotGlass::PositionForPopup(int index) {
    if (index < 0 || index >= static_cast<int>(sizeof(kPopupCodes) / sizeof(kPopupCodes[0]))) return kCentre;
    return kPopupCodes[index];
}

int gxseShotGlass::PopupIndexForPosition(int code) {
    for (int i = 0; i < static_cast<int>(sizeof(kPopupCodes) / sizeof(kPopupCodes[0])); ++i)
        if (kPopupCodes[i] == code) return i;
    return kCentreIndex;
}

bool gxseShotGlass::ShotIsInPlaylist() {
    bAssetManager* assets = AssetManager();
    if (!assets) return false;
    zRecord record;
    if (assets->GetAssetInformation(Shot().AssetID(), record) != 0) return false;
    const char* playlist = bAssetAccessorRO(&record).CreatedForPlaylist();
    return playlist && *playlist;
}
