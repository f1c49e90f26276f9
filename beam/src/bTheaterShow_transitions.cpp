// Taking shots live: the copies of archived shots in the master layers'
// containers, the outgoing wrapper and transition event that mix them, the
// render actions that start a live copy's renderers, and the stepping of
// stream markers.
#include "bAssetManager.h"
#include "bShotUtils.h"
#include "bShowKeys.h"
#include "bTheaterShow.h"
#include "moXIStreamMarkers.h"
#include "roEventKeys.h"
#include "roRenderer.h"
#include "roRendererList.h"
#include "roTheater.h"
#include "zRecord.h"

namespace {

// Actions of outgoing wrappers and transition events.
constexpr int kTransitionActionFlags = 4;
// A render info that holds, or plays one stream-marker segment.
constexpr int kHoldActionFlags = 8;
constexpr int kDefaultPlayFlags = 6;
constexpr int kPlayFlagResume = 2;
constexpr int kPlayFlagTimed = 4;
constexpr int kVeilClassID = static_cast<int>(z4CC("Bvei"));

class transition_lock {
public:
    explicit transition_lock(roTheater& theater, bool write = true) : fTheater(theater), fWrite(write) {
        if (fWrite)
            fTheater.LockWrite();
        else
            fTheater.LockRead();
    }
    ~transition_lock() {
        if (fWrite)
            fTheater.UnlockWrite();
        else
            fTheater.UnlockRead();
    }
    transition_lock(const transition_lock&) = delete;
    transition_lock& operator=(const transition_lock&) = delete;

private:
    roTheater& fTheater;
    bool fWrite;
};

// The first render info under the record, depth first, that plays the
// renderer, other than the one skipped; null when none.
zRecord* find_render_info(zRecord& record, int rendererID, const zRecord* skip) {
    for (auto* e = record.ChildList().Head(); e; e = e->Next()) {
        zRecord* child = e->Value();
        if (child != skip && child->AsInt32(kRoEventType, 0) == kRoEventMedia &&
            child->AsInt32(kRoSourceID, 0) == rendererID)
            return child;
        if (zRecord* found = find_render_info(*child, rendererID, skip)) return found;
    }
    return nullptr;
}

// The first event under the record, depth first, that plays the asset; render
// infos, whose source ids are renderer ids, are not asked.
zRecord* find_source(zRecord& record, int assetID) {
    for (auto* e = record.ChildList().Head(); e; e = e->Next()) {
        zRecord* child = e->Value();
        if (child->AsInt32(kRoEventType, 0) != kRoEventMedia && child->AsInt32(kRoSourceID, 0) == assetID)
            return child;
        if (zRecord* found = find_source(*child, assetID)) return found;
    }
    return nullptr;
}

void bind_live_view(roEventAccessor& view, int event, roTheater& theater) {
    view.Set(event, &theater, roEventAccessor::kLockPerCall, view.Undo());
}

// Asks a renderer for its stream markers; null when it has none.
moXIStreamMarkers* stream_markers(roRenderer& renderer, int& count) {
    void* found = nullptr;
    count = 0;
    if (renderer.QueryInterface("moXIStreamMarkers", &found) != 0 || !found) return nullptr;
    auto* markers = static_cast<moXIStreamMarkers*>(found);
    count = markers->CountMarkers();
    return markers;
}

// A running cut or smooth transition takes the new shot in place of its
// incoming one; the incoming shot joins the outgoing ones.
void rebuild_transition(bTheaterShow& show, int container, long long start, long long duration,
                        bShot& newShot, int rendererAsset, bool invisible) {
    roTheater& theater = show.Theater();
    zRecord* record = theater.GetRecord(container);
    if (!record || record->ChildCount() != 3) return;
    zRecord* wrapper = record->Child(0);
    zRecord* incoming = record->Child(1);
    zRecord* transition = record->Child(2);
    if (transition->AsInt32(kRoSceneID, 0) != 0 || rendererAsset != 0) return;
    transition->SetInt32(kRoTransitionSeed, transition->AsInt32(kRoTransitionSeed, 0) + 1);

    const int archived = incoming->AsInt32(kBeArchivedShotID, 0);
    zRecord* folded = nullptr;
    if (archived != 0)
        for (auto* e = wrapper->ChildList().Head(); e && !folded; e = e->Next())
            if (e->Value()->AsInt32(kBeArchivedShotID, 0) == archived) folded = e->Value();
    if (!folded) {
        folded = new zRecord;
        wrapper->AddChild(folded, 0);
    }
    theater.Copy(folded->RecordID(), incoming->RecordID(), true);

    const int incomingID = incoming->RecordID();
    if (newShot.EventID() != incomingID || (newShot.Theater() && newShot.Theater() != &theater))
        theater.Copy(incomingID, newShot.EventID(), true, newShot.Theater());
    if ((incoming = theater.GetRecord(incomingID)) == nullptr) return;
    if (invisible)
        incoming->SetInt32(kRoInvisible, 1);
    else
        incoming->RemoveID(kRoInvisible);
    incoming->SetInt32(kBeArchivedShotID, newShot.EventID());

    theater.StartAction(wrapper->RecordID(), start, duration, kTransitionActionFlags);
    theater.StartAction(transition->RecordID(), start, duration, kTransitionActionFlags);
    bShot shot;
    bind_live_view(shot, incomingID, theater);
    show.start_actions_in_shot(start, show.Timescale() * 20, duration, shot, false);
}

} // namespace

int bTheaterShow::Transition(long long start, long long duration, be_transition_layers& layers,
                             int allLayerAsset, const zRecord* parameters) {
    for (be_transition_layer& entry : layers.layer)
        if (entry.shot) resolve_shot_renderers(*entry.shot, false);

    transition_lock lock(fTheater);
    if (IsAllLayerTransitionRunning()) return -1;
    int result = -1;
    for (be_transition_layer& entry : layers.layer)
        if (entry.shot) result = transition_layer(start, duration, entry);
    if (allLayerAsset != 0) transition_all_layers_with_renderer(allLayerAsset, start, duration, parameters);
    return result;
}

int bTheaterShow::transition_layer(long long start, long long duration, be_transition_layer& entry) {
    if (!entry.shot) return -1;
    bShot live;
    GetLiveShot(live, entry.masterLayer);
    DuplicateVeilRenderers(*entry.shot, live);
    return do_transition(live, MasterLayerContainer(entry.masterLayer), start, duration, *entry.shot,
                         entry.transitionAsset, entry.invisible);
}

bool bTheaterShow::IsAllLayerTransitionRunning() {
    transition_lock lock(fTheater, false);
    if (const zRecord* live = fTheater.GetRecord(fTheater.LiveContainer()))
        for (auto* e = live->ChildList().Head(); e; e = e->Next())
            if (e->Value()->AsInt32(kRoEventType, 0) == kRoEventTransition) return true;
    return false;
}

bool bTheaterShow::IsTransitioningBetweenShots(int masterLayer) {
    transition_lock lock(fTheater, false);
    const zRecord* container = fTheater.GetRecord(MasterLayerContainer(masterLayer));
    return container && container->ChildCount() > 1;
}

int bTheaterShow::do_transition(bShot& liveShot, int container, long long start, long long duration,
                                bShot& newShot, int transitionAsset, bool invisible) {
    const bool cut = transitionAsset == fCutAsset;
    const long long effective = cut ? 1 : duration;
    const int rendererAsset = (cut || transitionAsset == fSmoothAsset) ? 0 : transitionAsset;

    transition_lock lock(fTheater);
    zRecord* record = fTheater.GetRecord(container);
    if (!record) return -1;
    const int children = record->ChildCount();
    if (children == 3) {
        rebuild_transition(*this, container, start, effective, newShot, rendererAsset, invisible);
        return 0;
    }
    if (children >= 2) return 0;

    const int previous = liveShot.EventID() != 0 && fTheater.GetRecord(liveShot.EventID()) &&
                                 fTheater.GetRecord(liveShot.EventID())->Parent() == record
                             ? liveShot.EventID()
                             : 0;
    int incomingID = 0;
    if (!fTheater.AddEvent(kRoEventGroup, container, &incomingID)) return -1;
    bShot incoming;
    bind_live_view(incoming, incomingID, fTheater);
    if (newShot.EventID() != 0) CopyShot(newShot, incoming);
    zRecord* incomingRecord = fTheater.GetRecord(incomingID);
    incomingRecord->SetInt32(kBeArchivedShotID, newShot.EventID());
    if (invisible)
        incomingRecord->SetInt32(kRoInvisible, 1);
    else
        incomingRecord->RemoveID(kRoInvisible);

    if (effective != 0) {
        auto* wrapper = new zRecord;
        roTheater::InitializeEventRecord(*wrapper, kRoEventGroup, 0, 0, 0);
        const int wrapperID = record->AddChild(wrapper, 0);
        if (previous != 0) wrapper->AddChild(fTheater.RemoveRecord(previous));
        bind_live_view(liveShot, wrapperID, fTheater);
        liveShot.SetEventType(kRoEventGroup);
        int transition = 0;
        if (fTheater.AddEvent(kRoEventTransition, container, &transition)) {
            if (rendererAsset != 0) fTheater.SetInt32Property(transition, kRoSceneID, rendererAsset);
            const int mixed[2] = {wrapperID, incomingID};
            fTheater.AssociateEvents(transition, mixed, 2);
            fTheater.StartAction(transition, start, effective, kTransitionActionFlags);
        }
        fTheater.StartAction(wrapperID, start, effective, kTransitionActionFlags);
    }
    start_actions_in_shot(start, Timescale() * 20, effective, incoming, false);
    if (effective == 0 && previous != 0) fTheater.DeleteEvent(previous);
    return 0;
}

void bTheaterShow::start_actions_in_shot(long long start, long long layerActionDuration, long long duration,
                                         bShot& shot, bool clearWhenActive) {
    transition_lock lock(fTheater);
    zRecord* liveTree = fTheater.GetRecord(fTheater.LiveContainer());
    bShot::Layer layer;
    for (int l = 0; shot.LayerByIndex(layer, l) == 0; ++l) {
        bShot::Channel channel;
        for (int c = 0; layer.IterateChannel(channel, c) == 0; ++c) {
            fTheater.StartAction(layer.EventID(), start + duration, layerActionDuration, layer.ActionFlags());
            long long audio = 0, video = 0;
            bShotUtils::GetRenderDurations(channel, RendererList(), &audio, &video);
            const long long total = audio != 0 ? bShotUtils::GetTotalDurationForAV(audio, video) : 0;
            bShot::RenderInfo info;
            for (int n = 0; channel.IterateInfo(n, info) == 0; ++n) {
                const int rendererID = info.SourceID();
                if (rendererID == 0) continue;
                zRecord* self = fTheater.GetRecord(info.EventID());
                zRecord* other = liveTree ? find_render_info(*liveTree, rendererID, self) : nullptr;
                int marker = -2;
                if (other && other->AsInt64(kRoActionTime, 0) != 0) {
                    if (clearWhenActive) {
                        info.Clear();
                        continue;
                    }
                    // It continues as it runs when it runs as this one would
                    // start, or holds, and plays no marker segment.
                    fTheater.CopyAction(info.EventID(), other->RecordID());
                    const int otherFlags = other->AsInt32(kRoActionFlags, 0);
                    if ((otherFlags == info.DefaultActionFlags() || otherFlags == kHoldActionFlags ||
                         otherFlags == 256) &&
                        !other->ExistsID(kRoMarker))
                        continue;
                    marker = -1;
                }
                start_render_action(start, info, false, marker, total);
            }
        }
    }
}

void bTheaterShow::start_render_action(long long start, bShot::RenderInfo& info, bool continuing,
                                       int markerIndex, long long duration) {
    const int rendererID = info.SourceID();
    roRenderer* renderer = nullptr;
    if (rendererID == 0 || !RendererList().BorrowRenderer(rendererID, &renderer) || !renderer) return;
    transition_lock lock(fTheater);
    info.RemovePlayHead();
    int flags = info.DefaultActionFlags();
    const int playFlags = info.PlayFlags(kDefaultPlayFlags);
    const long long last = renderer->LastTime(kRoLocalTime);
    const double theaterScale = static_cast<double>(Timescale());
    long long actionDuration = 1;
    bool usedMarkers = false;

    int count = 0;
    moXIStreamMarkers* markers = stream_markers(*renderer, count);
    if (markers && count > 0) {
        if (!(playFlags & kPlayFlagResume) && markerIndex == -2) markerIndex = 0;
        const long long lastRender = renderer->LastTime(kRoRenderTime);
        int i = 0;
        long long mStart = 0, mEnd = 0, mScale = 1;
        for (; i < count; ++i) {
            long long s = 0, e = 0, ts = 0;
            if (markers->MarkerAt(i, &s, &e, &ts) != 0) continue;
            mStart = s;
            mEnd = e;
            mScale = ts;
            if ((markerIndex >= 0 && i == markerIndex) || s == lastRender) break;
        }
        if (i == count) i = count - 1;
        info.SetInt32(kRoMarker, continuing ? i + 1 : i);
        const double scale = mScale > 0 ? theaterScale / static_cast<double>(mScale) : 0.0;
        const long long playhead = static_cast<long long>(static_cast<double>(mStart) * scale);
        info.SetPlayHead(playhead);
        actionDuration = playhead + static_cast<long long>(static_cast<double>(mEnd - mStart) * scale);
        flags = kHoldActionFlags;
        usedMarkers = true;
    } else if ((playFlags & kPlayFlagResume) && last != 0) {
        info.SetPlayHead(last);
    }
    if (markers) markers->Release();

    if (!continuing) {
        if (duration != 0) {
            actionDuration = duration;
        } else if (renderer->Duration() != 0) {
            const long long timescale = renderer->Timescale();
            actionDuration = usedMarkers || timescale <= 0
                                 ? 0
                                 : static_cast<long long>(static_cast<double>(renderer->Duration()) *
                                                          (theaterScale / static_cast<double>(timescale)));
        }
    }
    if (!(playFlags & kPlayFlagTimed) && !continuing) {
        flags = kHoldActionFlags;
        actionDuration = 0;
    }
    fTheater.StartAction(info.EventID(), start, actionDuration, flags);
    RendererList().ReturnRenderer(rendererID);
}

void bTheaterShow::transition_all_layers_with_renderer(int asset, long long start, long long duration,
                                                       const zRecord* parameters) {
    const int rendererID = fAssets.GetIDForAssetRenderer(asset, 0);
    if (!borrow_renderer(rendererID, asset, 0)) return;
    transition_lock lock(fTheater);
    int transition = 0;
    if (fTheater.AddEvent(kRoEventTransition, fTheater.LiveContainer(), &transition, rendererID)) {
        const int layers[6] = {
            MasterLayerContainer(kBeMasterLayerTitle),
            MasterLayerContainer(kBeMasterLayerOverlay),
            MasterLayerContainer(kBeMasterLayerUnderlay),
            MasterLayerContainer(kBeMasterLayerAudio),
            MasterLayerContainer(kBeMasterLayerNormal),
            MasterLayerContainer(kBeMasterLayerLiveAudioSources),
        };
        fTheater.AssociateEvents(transition, layers, 6);
        fTheater.StartAction(transition, start, duration, kTransitionActionFlags);
        if (parameters) {
            roEventAccessor event(transition, &fTheater, roEventAccessor::kLockPerCall, nullptr);
            if (event.SetTransitionRecord(*parameters) == 0) event.IncrementTimestamp();
        }
    }
    ReturnRenderer(rendererID);
}

int bTheaterShow::UpdateAllLayerTransitionParameters(int transitionAsset, const zRecord& parameters) {
    const int rendererID = fAssets.GetIDForAssetRenderer(transitionAsset, 0);
    transition_lock lock(fTheater);
    zRecord* live = fTheater.GetRecord(fTheater.LiveContainer());
    if (!live || rendererID == 0) return -1;
    for (auto* e = live->ChildList().Head(); e; e = e->Next()) {
        const zRecord& child = *e->Value();
        if (child.AsInt32(kRoEventType, 0) != kRoEventTransition ||
            child.AsInt32(kRoSourceID, 0) != rendererID)
            continue;
        roEventAccessor event(child.RecordID(), &fTheater, roEventAccessor::kLockPerCall, nullptr);
        if (event.SetTransitionRecord(parameters) == 0) event.IncrementTimestamp();
        return 0;
    }
    return -1;
}

int bTheaterShow::WarmAndFillLiveActionTimes(long long time, bShot& shot, bShot& outShot) {
    return warm_into(fLiveAction, time, shot, outShot);
}

int bTheaterShow::WarmAndFillCueActionTimes(long long time, bShot& shot, bShot& outShot) {
    if (fCueAction == 0 || !fTheater.GetRecord(fCueAction)) fCueAction = fTheater.CreateAuxContainer();
    return warm_into(fCueAction, time, shot, outShot);
}

int bTheaterShow::warm_into(int container, long long time, bShot& shot, bShot& outShot) {
    bind_live_view(outShot, container, fTheater);
    resolve_shot_renderers(shot, true);
    transition_lock lock(fTheater);
    CopyShot(shot, outShot);
    start_actions_in_shot(time, 20, 0, outShot, true);
    return 0;
}

int bTheaterShow::DuplicateVeilRenderers(bShot& newShot, bShot& liveShot) {
    transition_lock lock(fTheater);
    zRecord* liveTree = fTheater.GetRecord(liveShot.EventID());
    bShot::Layer layer;
    for (int l = 0; newShot.LayerByIndex(layer, l) == 0; ++l) {
        bShot::Channel channel;
        for (int c = 0; layer.IterateChannel(channel, c) == 0; ++c) {
            const int stamp = channel.Timestamp();
            if (stamp == 0) continue;
            const int asset = channel.AssetID();
            bShot::RenderInfo info;
            for (int n = 0; channel.IterateInfo(n, info) == 0; ++n) {
                const int rendererID = info.SourceID();
                if (rendererID == 0) continue;
                zRecord* veil = nullptr;
                channel.GetVeilRecordPtr(&veil, false);
                zRecord* found = liveTree ? find_source(*liveTree, asset) : nullptr;
                if (!found) {
                    if (!veil) continue;
                    if (roRenderer* renderer = borrow_renderer(rendererID, asset, n)) {
                        renderer->ChangeReference(*veil);
                        ReturnRenderer(rendererID);
                    }
                    continue;
                }
                bShot::Channel liveChannel;
                bind_live_view(liveChannel, found->RecordID(), fTheater);
                if (liveChannel.Timestamp() == stamp) continue;
                roRenderer* renderer = borrow_renderer(rendererID, asset, n);
                if (!renderer) continue;
                if (renderer->ClassID() == kVeilClassID) {
                    if (roRenderer* duplicate = renderer->Duplicate()) {
                        if (veil) renderer->ChangeReference(*veil);
                        bShot::RenderInfo liveInfo;
                        if (liveChannel.IterateInfo(0, liveInfo) == 0)
                            liveInfo.SetSourceID(duplicate->RendererID());
                        if (!RendererList().InstallRenderer(duplicate, duplicate->RendererID(), asset, false))
                            duplicate->Release();
                    }
                }
                ReturnRenderer(rendererID);
            }
        }
    }
    return 0;
}

int bTheaterShow::MoveMarker(long long time, bool forward) {
    transition_lock lock(fTheater);
    for (be_master_layer layer : kBeShotMasterLayers)
        move_marker_layers(layer, time, forward);
    return 0;
}

void bTheaterShow::move_marker_layers(int masterLayer, long long time, bool forward) {
    bShot live;
    if (GetLiveShot(live, masterLayer) != 0) return;
    bShot::Layer layer;
    for (int l = 0; live.LayerByIndex(layer, l) == 0; ++l) {
        bShot::Channel channel;
        for (int c = 0; layer.IterateChannel(channel, c) == 0; ++c) {
            const int asset = channel.AssetID();
            bShot::RenderInfo info;
            for (int n = 0; channel.IterateInfo(n, info) == 0; ++n) {
                const int rendererID = info.SourceID();
                if (rendererID == 0) break;
                roRenderer* renderer = borrow_renderer(rendererID, asset, n);
                if (!renderer) continue;
                int count = 0;
                moXIStreamMarkers* markers = stream_markers(*renderer, count);
                if (markers && count > 0) {
                    int k = info.AsInt32(kRoMarker, 0) - (forward ? 0 : 1);
                    if (k < 0) k = 0;
                    const bool wrap = forward && k >= count && info.DefaultActionFlags() == 2;
                    if (wrap)
                        start_render_action(time, info, false, 0, 0);
                    else if (k < count)
                        start_render_action(time, info, forward, k, 0);
                }
                if (markers) markers->Release();
                ReturnRenderer(rendererID);
            }
        }
    }
}
