#include "bTheaterShow.h"

#include "bAssetAccessor.h"
#include "bAssetUtils.h"
#include "bAssetManager.h"
#include "bRendererList.h"
#include "bShowKeys.h"
#include "bTheaterShowList.h"
#include "ePatois.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roEventKeys.h"
#include "roRecycleManager.h"
#include "roRenderer.h"
#include "roTheater.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zList.h"
#include "zRecord.h"

#include <vector>

const char* const kUniqueID_Cut = "-- CUT --";
const char* const kUniqueID_Smooth = "-- SMOOTH --";

namespace {

constexpr int kContainerCount = 7;
// Z-orders of the master-layer containers, in the order they are made.
constexpr int kContainerZOrders[kContainerCount] = {1, 110, 100, -100, -101, -101, 111};
constexpr int kSuperOverlaySlot = 6;
constexpr char kChromaKeyRecord[] = "chroma_key_data";

// The slot of a master layer in the containers' order of making; -1 for none.
int container_slot(int masterLayer) {
    switch (masterLayer) {
    case kBeMasterLayerOverlay:
        return 2;
    case kBeMasterLayerNormal:
        return 0;
    case kBeMasterLayerUnderlay:
        return 3;
    case kBeMasterLayerAudio:
        return 4;
    case kBeMasterLayerTitle:
        return 1;
    case kBeMasterLayerSuperOverlay:
        return kSuperOverlaySlot;
    case kBeMasterLayerLiveAudioSources:
        return 5;
    default:
        return -1;
    }
}

// Holds the theater's write (or read) lock for a scope.
class show_theater_lock {
public:
    show_theater_lock(roTheater& theater, bool write) : fTheater(theater), fWrite(write) {
        if (fWrite)
            fTheater.LockWrite();
        else
            fTheater.LockRead();
    }
    ~show_theater_lock() {
        if (fWrite)
            fTheater.UnlockWrite();
        else
            fTheater.UnlockRead();
    }
    show_theater_lock(const show_theater_lock&) = delete;
    show_theater_lock& operator=(const show_theater_lock&) = delete;

private:
    roTheater& fTheater;
    bool fWrite;
};

void bind_show_view(roEventAccessor& view, int event, roTheater& theater) {
    view.Set(event, &theater, roEventAccessor::kLockPerCall, view.Undo());
}

// Calls visit(id) for every filter event in the tree below the event.
template <class Visit> void for_each_filter(const zRecord& record, Visit&& visit) {
    for (auto* e = record.ChildList().Head(); e; e = e->Next()) {
        const zRecord& child = *e->Value();
        if (child.AsInt32(kRoEventType, 0) == kRoEventFilter) visit(child);
        for_each_filter(child, visit);
    }
}

} // namespace

bTheaterShow::bTheaterShow(bAssetManager& assets, roSceneList* scenes, roTheater& theater)
    : fAssets(assets), fTheater(theater), fRenderers(nullptr), fScenes(scenes),
      fRendererLock(zCritical::Factory(0)) {
    ensure_transition_asset(kUniqueID_Cut, "transition_Cut", fCutAsset);
    ensure_transition_asset(kUniqueID_Smooth, "transition_Smooth", fSmoothAsset);
    {
        show_theater_lock lock(fTheater, true);
        fTheater.GetNamedSharedConfiguratonRecord(fChromaConfig, kChromaKeyRecord, true);
    }
    fRenderers = new bRendererList(&fAssets, false);
    build_layout();
    roRecycleManager::Default()->Register(*fRenderers, fTheater);
    ActiveTheaterShows()->Add(this);
}

bTheaterShow::~bTheaterShow() {
    roRecycleManager::Default()->Remove(*fRenderers, fTheater);
    fRenderers->RemoveAndDeleteAll();
    delete fRenderers;
    if (bTheaterShowList* shows = bTheaterShowList::Get(false)) shows->Remove(this);
    delete fRendererLock;
}

void bTheaterShow::ensure_transition_asset(const char* uniqueID, const char* nameKey, int& assetID) {
    assetID = fAssets.FindAssetForUniqueID(uniqueID);
    if (assetID != 0) return;
    if (bAssetUtils::AddSpecialTransitionAsset(&fAssets, uniqueID, ePatois::Lookup(nameKey), nullptr,
                                               &assetID) != 0)
        assetID = 0;
}

void bTheaterShow::build_layout() {
    show_theater_lock lock(fTheater, true);
    const int live = fTheater.LiveContainer();
    zRecord* liveRecord = fTheater.GetRecord(live);
    if (liveRecord && liveRecord->ChildCount() == 0) {
        for (int i = 0; i < kContainerCount; ++i) {
            int container = 0;
            if (!fTheater.AddEvent(kRoEventGroup, live, &container)) continue;
            fTheater.AddEvent(kRoEventGroup, container, nullptr);
            fTheater.SetInt32Property(container, kRoZOrder, kContainerZOrders[i]);
            fContainers[i] = container;
        }
    } else {
        for (int i = 0; i < kContainerCount; ++i)
            fTheater.GetEventChild(live, static_cast<unsigned>(i), &fContainers[i]);
    }
    fLiveAction = fTheater.CreateAuxContainer();
}

roRendererList& bTheaterShow::RendererList() {
    return *fRenderers;
}

int bTheaterShow::GetSuperOverlayContainer() {
    return fContainers[kSuperOverlaySlot];
}

bTheaterShowList* bTheaterShow::ActiveTheaterShows() {
    return bTheaterShowList::Get(true);
}

void bTheaterShow::LockWrite() {
    fTheater.LockWrite();
}

void bTheaterShow::UnlockWrite() {
    fTheater.UnlockWrite();
}

void bTheaterShow::LockRead() {
    fTheater.LockRead();
}

void bTheaterShow::UnlockRead() {
    fTheater.UnlockRead();
}

long long bTheaterShow::Timescale() {
    return fTheater.Timescale();
}

int bTheaterShow::TableID() {
    return fTheater.TableID();
}

zRecord* bTheaterShow::GetContainerRecord() {
    return fTheater.GetRecord(fTheater.ArchiveContainer());
}

zRecord* bTheaterShow::GetChromaConfigRecord() {
    return fChromaConfig != 0 ? fTheater.GetRecord(fChromaConfig) : nullptr;
}

void bTheaterShow::SetTitleExpressions(const zRecord& expressions) {
    fTheater.SetTitleExpressions(expressions);
}

int bTheaterShow::MasterLayerContainer(int masterLayer) const {
    const int slot = container_slot(masterLayer);
    return slot < 0 ? 0 : fContainers[slot];
}

// ---------------------------------------------------------------------------
// Shots

int bTheaterShow::ShotCount() {
    show_theater_lock lock(fTheater, false);
    const zRecord* archive = GetContainerRecord();
    return archive ? archive->ChildCount() : 0;
}

int bTheaterShow::ShotAt(int n, bShot& shot) {
    int id = 0;
    {
        show_theater_lock lock(fTheater, false);
        if (n < 0 || !fTheater.GetEventChild(fTheater.ArchiveContainer(), static_cast<unsigned>(n), &id))
            return -1;
    }
    bind_show_view(shot, id, fTheater);
    return 0;
}

int bTheaterShow::CreateNewShot(bShot& shot, bool inAuxiliary) {
    int id = 0;
    {
        show_theater_lock lock(fTheater, true);
        int parent = fTheater.ArchiveContainer();
        if (inAuxiliary) {
            if (fNewShots == 0 || !fTheater.GetRecord(fNewShots)) fNewShots = fTheater.CreateAuxContainer();
            parent = fNewShots;
        }
        if (!fTheater.AddEvent(kRoEventGroup, parent, &id)) return -1;
    }
    bind_show_view(shot, id, fTheater);
    return 0;
}

int bTheaterShow::CopyShot(bShot& source, bShot& destination) {
    if (source.EventID() == 0 || !source.Theater() || destination.Theater() != &fTheater) return -1;
    show_theater_lock lock(fTheater, true);
    if (!fTheater.GetRecord(destination.EventID())) return -1;
    fTheater.Copy(destination.EventID(), source.EventID(), true, source.Theater());
    return 0;
}

int bTheaterShow::DuplicateShot(bShot& source, bShot& newShot) {
    show_theater_lock lock(fTheater, true);
    if (CreateNewShot(newShot, false) != 0) return -1;
    return CopyShot(source, newShot);
}

int bTheaterShow::DeleteShot(int shotID) {
    show_theater_lock lock(fTheater, true);
    return fTheater.DeleteEvent(shotID) ? 0 : -1;
}

int bTheaterShow::GetShotForID(int shotID, bShot& shot) {
    {
        show_theater_lock lock(fTheater, false);
        if (!fTheater.GetRecord(shotID)) return -1;
    }
    bind_show_view(shot, shotID, fTheater);
    return 0;
}

// ---------------------------------------------------------------------------
// Live shots

int bTheaterShow::GetLiveShot(bShot& shot, int masterLayer) {
    int live = 0;
    {
        show_theater_lock lock(fTheater, false);
        const zRecord* container = fTheater.GetRecord(MasterLayerContainer(masterLayer));
        if (!container || container->ChildCount() == 0) return -1;
        // Three children: a transition runs and the middle one is incoming.
        live = container->Child(container->ChildCount() == 3 ? 1u : 0u)->RecordID();
    }
    bind_show_view(shot, live, fTheater);
    return 0;
}

int bTheaterShow::OriginalShotIDOnLayer(int masterLayer) {
    bShot live;
    if (GetLiveShot(live, masterLayer) != 0) return 0;
    return OriginalShotIDForLiveShot(live);
}

int bTheaterShow::OriginalShotIDForLiveShot(bShot& liveShot) {
    if (liveShot.EventID() == 0) return 0;
    return liveShot.AsInt32(kBeArchivedShotID, 0);
}

int bTheaterShow::FindLayerForLiveShotID(int shotID) {
    if (shotID == 0) return 0;
    for (be_master_layer layer : kBeShotMasterLayers)
        if (OriginalShotIDOnLayer(layer) == shotID) return layer;
    return 0;
}

int bTheaterShow::GetSuperOverlayLayer(bShot::Layer& layer) {
    const int container = GetSuperOverlayContainer();
    if (container == 0) return -1;
    bShot overlay(container, &fTheater, roEventAccessor::kLockPerCall, nullptr);
    return overlay.GetFirstLayer(layer, true);
}

// ---------------------------------------------------------------------------
// Filters

bool bTheaterShow::HasFilter(const char* uniqueID, roEventAccessor& event) {
    show_theater_lock lock(fTheater, true);
    return fTheater.GetEventChildByEventTypeAndUniqueID(event.EventID(), kRoEventFilter, uniqueID, nullptr);
}

int bTheaterShow::RemoveFilter(const char* uniqueID, roEventAccessor& event) {
    show_theater_lock lock(fTheater, true);
    int filter = 0;
    if (!fTheater.GetEventChildByEventTypeAndUniqueID(event.EventID(), kRoEventFilter, uniqueID, &filter))
        return -1;
    return fTheater.DeleteEvent(filter) ? 0 : -1;
}

int bTheaterShow::AppendFilter(const char* uniqueID, roEventAccessor& event) {
    if (!uniqueID) return -1;
    show_theater_lock lock(fTheater, true);
    if (!fTheater.GetRecord(event.EventID())) return -1;
    const int asset = fAssets.FindAssetForUniqueID(uniqueID);
    const int rendererID = asset ? fAssets.GetIDForAssetRenderer(asset, 0) : 0;
    if (rendererID == 0 || !borrow_renderer(rendererID, asset, 0)) return -1;
    int filter = 0;
    int result = 0;
    if (!fTheater.GetEventChildByEventTypeAndUniqueID(event.EventID(), kRoEventFilter, uniqueID, &filter) &&
        !fTheater.AddEvent(kRoEventFilter, event.EventID(), &filter, rendererID))
        result = -1;
    if (result == 0) {
        fTheater.SetInt32Property(filter, kRoZOrder, kBeFilterZOrder);
        fTheater.SetStringProperty(filter, kRoUniqueID, uniqueID);
    }
    ReturnRenderer(rendererID);
    return result;
}

// ---------------------------------------------------------------------------
// Renderers

roRenderer* bTheaterShow::borrow_renderer(int rendererID, int assetID, int index) {
    if (rendererID == 0) return nullptr;
    show_theater_lock lock(fTheater, false);
    zAutoCritical hold(fRendererLock);
    roRendererList& list = RendererList();
    roRenderer* renderer = nullptr;
    if (list.BorrowRenderer(rendererID, &renderer) && renderer) {
        // An asset that lost its media plays the missing-media picture: a
        // renderer installed while it was linked goes.
        bool linked = true;
        if (fAssets.GetAssetLinkStatus(assetID, &linked) == 0 && !linked &&
            !fAssets.IsMissingRenderer(renderer)) {
            list.ReturnRenderer(rendererID);
            if (roRenderer* removed = list.RemoveRenderer(rendererID)) removed->Release();
            renderer = nullptr;
        }
    } else {
        renderer = nullptr;
    }
    if (!renderer) {
        roRenderer* made = nullptr;
        if (fAssets.CreateRenderer(assetID, &made, index, true) != 0 || !made) return nullptr;
        if (!list.InstallRenderer(made, rendererID, assetID, false)) made->Release();
        if (!list.BorrowRenderer(rendererID, &renderer)) renderer = nullptr;
    }
    return renderer;
}

void bTheaterShow::ReturnRenderer(int rendererID) {
    RendererList().ReturnRenderer(rendererID);
}

void bTheaterShow::check_renderer_is_available(int rendererID, int assetID, int index) {
    if (borrow_renderer(rendererID, assetID, index)) ReturnRenderer(rendererID);
}

void bTheaterShow::check_renderer_is_available(int rendererID, const char* uniqueID) {
    const int asset = uniqueID ? fAssets.FindAssetForUniqueID(uniqueID) : 0;
    if (asset != 0) check_renderer_is_available(rendererID, asset, 0);
}

int bTheaterShow::ResolveShotRenderers(bShot& shot) {
    return resolve_shot_renderers(shot, true);
}

int bTheaterShow::resolve_shot_renderers(bShot& shot, bool refreshReferences) {
    const bool write = ShouldLockWriteWhenBorrowRenderer();
    // Opening a renderer reads its file, which may take many frames: done
    // before the write lock, the render thread goes on drawing meanwhile and
    // the walk below finds the renderers made.
    if (write) {
        struct wanted {
            int rendererID, asset, index;
        };
        std::vector<wanted> renderers;
        {
            show_theater_lock lock(fTheater, false);
            bShot::Layer layer;
            for (int l = 0; fTheater.GetRecord(shot.EventID()) && shot.LayerByIndex(layer, l) == 0; ++l) {
                bShot::Channel channel;
                for (int c = 0; layer.IterateChannel(channel, c) == 0; ++c) {
                    const int asset = channel.AssetID();
                    const int count = asset != 0 ? fAssets.CountRendererForAsset(asset) : 0;
                    for (int i = 0; i < count; ++i) {
                        const int rendererID = fAssets.GetIDForAssetRenderer(asset, i);
                        bShot::RenderInfo info;
                        for (int n = 0; rendererID != 0 && channel.IterateInfo(n, info) == 0; ++n)
                            if (info.SourceID() == rendererID) {
                                renderers.push_back({rendererID, asset, i});
                                break;
                            }
                    }
                }
            }
        }
        for (const wanted& w : renderers)
            check_renderer_is_available(w.rendererID, w.asset, w.index);
    }
    // The preview only reads the timeline, but another thread may change it
    // meanwhile: it reads under the read lock.
    show_theater_lock walk(fTheater, write);
    int result = 0;
    if (shot.EventID() == 0 || !fTheater.GetRecord(shot.EventID())) result = -1;
    bShot::Layer layer;
    for (int l = 0; result == 0 && shot.LayerByIndex(layer, l) == 0; ++l) {
        bShot::Channel channel;
        for (int c = 0; layer.IterateChannel(channel, c) == 0; ++c) {
            const int asset = channel.AssetID();
            if (asset == 0) continue;
            const int count = fAssets.CountRendererForAsset(asset);
            for (int i = 0; i < count; ++i) {
                const int rendererID = fAssets.GetIDForAssetRenderer(asset, i);
                if (rendererID == 0) continue;
                bShot::RenderInfo info;
                for (int n = 0; channel.IterateInfo(n, info) == 0; ++n) {
                    if (info.SourceID() != rendererID) continue;
                    check_renderer_is_available(rendererID, asset, i);
                    if (!refreshReferences) continue;
                    roRenderer* renderer = borrow_renderer(rendererID, asset, i);
                    if (!renderer) continue;
                    {
                        show_theater_lock lock(fTheater, false);
                        zRecord* veil = nullptr;
                        if (channel.GetVeilRecordPtr(&veil, false) == 0 && veil)
                            renderer->ChangeReference(*veil);
                    }
                    ReturnRenderer(rendererID);
                }
            }
        }
    }
    if (result == 0) {
        struct found_filter {
            int rendererID;
            zString uniqueID;
        };
        zList<found_filter*> filters;
        {
            show_theater_lock lock(fTheater, false);
            if (const zRecord* record = fTheater.GetRecord(shot.EventID()))
                for_each_filter(*record, [&](const zRecord& filter) {
                    const int rendererID = filter.AsInt32(kRoSourceID, 0);
                    if (rendererID != 0)
                        filters.Append(new found_filter{rendererID, filter.AsCString(kRoUniqueID, "")});
                });
        }
        for (auto* e = filters.Head(); e; e = e->Next()) {
            check_renderer_is_available(e->Value()->rendererID, e->Value()->uniqueID.Str());
            delete e->Value();
        }
    }
    return result;
}

roRenderer* bTheaterShow::ResolveAssetSourceID(int assetID, int rendererID) {
    show_theater_lock lock(fTheater, true);
    int index = 0;
    const int count = fAssets.CountRendererForAsset(assetID);
    while (index < count && fAssets.GetIDForAssetRenderer(assetID, index) != rendererID)
        ++index;
    if (index == count) index = 0;
    return borrow_renderer(rendererID, assetID, index);
}

int bTheaterShow::OutputFormatFor(bShot::RenderInfo& info, moMediaRecord& format) {
    const int rendererID = info.SourceID();
    if (rendererID == 0) return -1;
    roRenderer* renderer = nullptr;
    if (!RendererList().BorrowRenderer(rendererID, &renderer) || !renderer) return -1;
    const int result = renderer->OutputFormat(format, 0);
    ReturnRenderer(rendererID);
    return result;
}

int bTheaterShow::SetAssetSource(int assetID, const zRecord& source, int* outID, int flags) {
    show_theater_lock lock(fTheater, true);
    return fAssets.set_asset_source(assetID, source, outID, flags);
}

int bTheaterShow::GetAssetSource(int assetID, zRecord& out, bool brief, int rendererIndex) {
    show_theater_lock lock(fTheater, true);
    return fAssets.GetAssetSourceRecord(assetID, out, brief, rendererIndex);
}

// ---------------------------------------------------------------------------
// Assets in channels

int bTheaterShow::SetAssetToChannel(int assetID, bShot::Channel& channel, int mediaMask) {
    const int channelID = channel.ChannelID();
    if (channelID == 0) return -1;
    if (assetID != 0) return set_asset_for_channel(assetID, channelID, channel, mediaMask);
    show_theater_lock lock(fTheater, true);
    channel.RemoveSourceID();
    channel.RemoveUniqueID();
    bShot::RenderInfo info;
    for (int n = 0; channel.IterateInfo(n, info) == 0; ++n)
        info.Clear();
    return -1;
}

int bTheaterShow::set_asset_for_channel(int assetID, int channelID, bShot::Channel& channel, int mediaMask) {
    if (assetID == 0) return -1;
    const int count = fAssets.CountRendererForAsset(assetID);
    if (count == 0) return -1;
    channel.SetSourceID(assetID);
    int result = 0;
    for (int i = 0; i < count && result == 0; ++i) {
        const int rendererID = fAssets.GetIDForAssetRenderer(assetID, i);
        if (rendererID == 0) continue;
        show_theater_lock lock(fTheater, true);
        roRenderer* renderer = borrow_renderer(rendererID, assetID, i);
        moMediaRecord format;
        if (renderer) renderer->OutputFormat(format, 0);
        const unsigned kind = static_cast<unsigned>(format.MediaType());
        if ((kind == kMoAudio && !(mediaMask & 2)) || (kind == kMoVideo && !(mediaMask & 4))) {
            if (renderer) ReturnRenderer(rendererID);
            continue;
        }
        bShot::RenderInfo info;
        if (channel.IterateInfo(i, info) != 0 && channel.CreateRenderer(info) != 0) {
            if (renderer) ReturnRenderer(rendererID);
            result = -1;
            break;
        }
        info.SetChannelID(channelID, true);
        info.SetSourceID(rendererID);
        if (renderer) {
            zRecord* veil = nullptr;
            if (channel.GetVeilRecordPtr(&veil, false) == 0 && veil) {
                renderer->ChangeReference(*veil);
                channel.IncrementTimestamp();
            } else if (kind == kMoVideo) {
                fit_channel_to_media(channel, *renderer, assetID);
            }
            ReturnRenderer(rendererID);
        }
        // Without a renderer nothing says what the info plays.
        info.SetMediaType(renderer ? static_cast<int>(kind) : 0);
    }
    bShot::RenderInfo info;
    for (int n = count; channel.IterateInfo(n, info) == 0; ++n)
        info.Clear();
    return result;
}

int bTheaterShow::ReassignAssets(const int* oldAndNew, int pairCount, zList<int>& changedShots) {
    const int shots = ShotCount();
    for (int s = 0; s < shots; ++s) {
        bShot shot;
        if (ShotAt(s, shot) != 0) continue;
        bool changed = false;
        bShot::Layer layer;
        for (int l = 0; shot.LayerByIndex(layer, l) == 0; ++l) {
            bShot::Channel channel;
            for (int c = 0; layer.IterateChannel(channel, c) == 0; ++c) {
                const int asset = channel.AssetID();
                for (int p = 0; p < pairCount; ++p) {
                    if (oldAndNew[2 * p] != asset) continue;
                    set_asset_for_channel(oldAndNew[2 * p + 1], channel.ChannelID(), channel, 6);
                    changed = true;
                    break;
                }
            }
        }
        if (changed) changedShots.Append(shot.AssetID());
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Observation

int bTheaterShow::ObserveVisibility(int observer) {
    show_theater_lock lock(fTheater, true);
    fTheater.Observe(observer, -1, kRoInvisible);
    return 0;
}

int bTheaterShow::StopObservingVisibility(int observer) {
    show_theater_lock lock(fTheater, true);
    fTheater.StopObserving(observer, -1, kRoInvisible);
    return 0;
}

void bTheaterShow::Observe(int observer, int event, unsigned key) {
    fTheater.Observe(observer, event, key);
}

int bTheaterShow::Shot_Observe(int observer, int shotID) {
    if (shotID == 0) return -1;
    fTheater.Observe(observer, shotID, kRoTimestamp);
    return 0;
}

int bTheaterShow::Shot_StopObserving(int observer, int shotID) {
    if (shotID == 0) return -1;
    fTheater.StopObserving(observer, shotID, kRoTimestamp);
    return 0;
}

int bTheaterShow::Shot_SignalChange(int shotID, int* newValue) {
    if (shotID == 0) return -1;
    show_theater_lock lock(fTheater, true);
    zRecord* shot = fTheater.GetRecord(shotID);
    if (!shot) return -1;
    const int value = shot->AsInt32(kRoTimestamp, 0) + 1;
    shot->SetInt32(kRoTimestamp, value);
    if (newValue) *newValue = value;
    return 0;
}
