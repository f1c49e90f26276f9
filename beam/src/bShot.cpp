#include "bShot.h"

#include "bShowKeys.h"
#include "moMediaIDs.h"
#include "roEventKeys.h"
#include "roRendererList.h"
#include "roTheater.h"
#include "roTheaterPatron.h"
#include "roUndoableAccessor.h"
#include "zRecord.h"
#include "zString.h"
#include "zStringID.h"

// The show model's names for the render engine's event types.
static_assert(int(kBeEventRenderInfo) == int(kRoEventMedia) && int(kBeEventContainer) == int(kRoEventGroup) &&
              int(kBeEventTransition) == int(kRoEventTransition) &&
              int(kBeEventLayer) == int(kRoEventLayer) && int(kBeEventLink) == int(kRoEventLink) &&
              int(kBeEventFilter) == int(kRoEventFilter));

namespace {

using Lock = roEventAccessor::ro_event_lock;

// The theater lock over a walk of one view's children, taken only when the
// view locks per call: in the other modes its holder already brackets it.
// Binding children inside the walk takes no lock.
class view_lock {
public:
    view_lock(roEventAccessor& view, bool write)
        : fTheater(view.LockMode() == roEventAccessor::kLockPerCall ? view.Theater() : nullptr),
          fWrite(write) {
        if (!fTheater) return;
        if (fWrite)
            fTheater->LockWrite();
        else
            fTheater->LockRead();
    }
    ~view_lock() {
        if (!fTheater) return;
        if (fWrite)
            fTheater->UnlockWrite();
        else
            fTheater->UnlockRead();
    }
    view_lock(const view_lock&) = delete;
    view_lock& operator=(const view_lock&) = delete;

private:
    roTheater* fTheater;
    bool fWrite;
};

// The view's event record; null when the view is unbound or the event gone.
zRecord* record_of(roEventAccessor& view) {
    if (!view.Theater() || view.EventID() == 0) return nullptr;
    return view.Theater()->GetRecord(view.EventID());
}

int event_type(const zRecord& record) {
    return record.AsInt32(kRoEventType, 0);
}

// The n-th child that passes the test, or null.
template <class Test> zRecord* nth_child(zRecord& parent, int n, Test&& test) {
    if (n < 0) return nullptr;
    for (auto* e = parent.ChildList().Head(); e; e = e->Next()) {
        if (!test(*e->Value())) continue;
        if (n-- == 0) return e->Value();
    }
    return nullptr;
}

// Children are made and dropped through the undoable accessor, so a view
// with an undo stack can take them back.
int add_child(roEventAccessor& view, zRecord& parent, ro_event_type type) {
    zRecord event;
    roTheater::InitializeEventRecord(event, type, 0, 0, 0);
    roUndoableAccessor undoable(view.Theater(), view.Undo());
    return undoable.AddUndoableChildRecord(parent, event);
}

void remove_child(roEventAccessor& view, zRecord& parent, zRecord& child) {
    roUndoableAccessor undoable(view.Theater(), view.Undo());
    delete undoable.RemoveUndoableChildRecord(parent, child);
}

// Binds a child view the way the show model binds every view.
void bind_child(roEventAccessor& parent, roEventAccessor& child, int event) {
    child.Set(event, parent.Theater(), roEventAccessor::kLockPerCall, parent.Undo());
}

// A copied view keeps the binding but cannot share a lock the original holds.
Lock copied_mode(const roEventAccessor& from) {
    const Lock mode = from.LockMode();
    return mode == roEventAccessor::kLockHoldRead || mode == roEventAccessor::kLockHoldWrite
               ? roEventAccessor::kLockPerCall
               : mode;
}

unsigned template_uuid_key() {
    static const unsigned key = static_cast<unsigned>(zStringID::ID(kBeTemplateUUID));
    return key;
}

} // namespace

// Full name and class name of a view.
#define BE_VIEW_COPY(View, Name)                                                                             \
    View::Name(int event, roTheater* theater, ro_event_lock mode, zUndo* undo)                               \
        : roEventAccessor(event, theater, mode, undo) {}                                                     \
    View::Name(const View& other) : roEventAccessor() {                                                      \
        Set(other.EventID(), other.Theater(), copied_mode(other), other.Undo());                             \
    }                                                                                                        \
    View& View::operator=(const View& other) {                                                               \
        if (this != &other) Set(other.EventID(), other.Theater(), copied_mode(other), other.Undo());         \
        return *this;                                                                                        \
    }                                                                                                        \
    View::~Name() = default;

BE_VIEW_COPY(bShot, bShot)
BE_VIEW_COPY(bShot::Layer, Layer)
BE_VIEW_COPY(bShot::Channel, Channel)
BE_VIEW_COPY(bShot::RenderInfo, RenderInfo)

#undef BE_VIEW_COPY

// ---------------------------------------------------------------------------
// bShot

int bShot::LayerCount() {
    view_lock lock(*this, false);
    zRecord* shot = record_of(*this);
    return shot ? shot->ChildCount() : 0;
}

int bShot::CreateLayer(Layer& layer) {
    view_lock lock(*this, true);
    zRecord* shot = record_of(*this);
    if (!shot) return -1;
    bind_child(*this, layer, add_child(*this, *shot, kRoEventLayer));
    return 0;
}

int bShot::DeleteLayer(Layer& layer) {
    if (layer.EventID() == 0) return -1;
    view_lock lock(*this, true);
    zRecord* shot = record_of(*this);
    if (!shot) return -1;
    for (auto* e = shot->ChildList().Head(); e; e = e->Next()) {
        if (e->Value()->RecordID() != layer.EventID()) continue;
        remove_child(*this, *shot, *e->Value());
        return 0;
    }
    return -1;
}

int bShot::GetFirstLayer(Layer& layer, bool create) {
    view_lock lock(*this, create);
    if (LayerByIndex(layer, 0) == 0) return 0;
    if (!create || CreateLayer(layer) != 0) return -1;
    layer.SetZOrder(5, true);
    return 0;
}

int bShot::LayerByIndex(Layer& layer, int n) {
    view_lock lock(*this, false);
    zRecord* shot = record_of(*this);
    zRecord* found =
        shot ? nth_child(*shot, n, [](const zRecord& r) { return event_type(r) == kRoEventLayer; }) : nullptr;
    if (!found) return -1;
    bind_child(*this, layer, found->RecordID());
    return 0;
}

int bShot::RemoveLayerByIndex(int n) {
    view_lock lock(*this, true);
    zRecord* shot = record_of(*this);
    zRecord* found = shot ? nth_child(*shot, n, [](const zRecord&) { return true; }) : nullptr;
    if (!found) return -1;
    remove_child(*this, *shot, *found);
    return 0;
}

int bShot::AssetID() {
    return SourceID();
}

int bShot::SetAssetID(int id) {
    if (EventID() == 0) return -1;
    SetSourceID(id);
    return 0;
}

int bShot::TemplateUUID(zString& out) {
    view_lock lock(*this, false);
    zRecord* shot = record_of(*this);
    const char* uuid = shot ? shot->AsCString(template_uuid_key(), nullptr) : nullptr;
    if (!uuid) return -1;
    out = uuid;
    return 0;
}

int bShot::SetTemplateUUID(const char* uuid) {
    view_lock lock(*this, true);
    zRecord* shot = record_of(*this);
    if (!shot) return -1;
    roUndoableAccessor undoable(Theater(), Undo());
    if (uuid)
        undoable.SetUndoableCString(*shot, template_uuid_key(), uuid);
    else
        undoable.UndoableRemoveID(*shot, template_uuid_key());
    return 0;
}

int bShot::LayerByTemplateTag(Layer& layer, int tag) {
    view_lock lock(*this, false);
    zRecord* shot = record_of(*this);
    zRecord* found =
        shot ? nth_child(*shot, 0,
                         [tag](const zRecord& r) {
                             return event_type(r) == kRoEventLayer && r.AsInt32(kRoTemplateTag, 0) == tag;
                         })
             : nullptr;
    if (!found) return -1;
    bind_child(*this, layer, found->RecordID());
    return 0;
}

int bShot::SortLayersByZOrder() {
    view_lock lock(*this, true);
    zRecord* shot = record_of(*this);
    if (!shot) return -1;
    shot->SortByVariableID(kRoZOrder);
    return 0;
}

int bShot::EnsureNLayers(int n) {
    view_lock lock(*this, true);
    zRecord* shot = record_of(*this);
    if (!shot) return -1;
    if (shot->ChildCount() >= n) return 0;
    Layer layer;
    for (int k = 0; shot->ChildCount() < n; ++k) {
        if (CreateLayer(layer) != 0) return -1;
        layer.SetZOrder(10 + 5 * k, true);
    }
    SortLayersByZOrder();
    for (int j = 0; j < n; ++j) {
        if (LayerByIndex(layer, j) != 0) break;
        layer.SetZOrder(5 * (j + 1), true);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// bShot::Layer

int bShot::Layer::TemplateTag() {
    return AsInt32(kRoTemplateTag, 0);
}

int bShot::Layer::SetTemplateTag(int tag) {
    if (EventID() == 0) return -1;
    SetInt32(kRoTemplateTag, tag);
    return 0;
}

int bShot::Layer::ChannelCount() {
    view_lock lock(*this, false);
    zRecord* layer = record_of(*this);
    return layer ? layer->ChildCount() : 0;
}

int bShot::Layer::IterateChannel(Channel& channel, int n) {
    view_lock lock(*this, false);
    zRecord* layer = record_of(*this);
    zRecord* found =
        layer ? nth_child(*layer, n, [](const zRecord& r) { return event_type(r) == kRoEventGroup; })
              : nullptr;
    if (!found) return -1;
    bind_child(*this, channel, found->RecordID());
    return 0;
}

int bShot::Layer::ChannelByID(Channel& channel, int id, bool create) {
    view_lock lock(*this, create);
    zRecord* layer = record_of(*this);
    if (!layer) return -1;
    zRecord* found =
        nth_child(*layer, 0, [id](const zRecord& r) { return r.AsInt32(kRoChannelID, 0) == id; });
    if (found) {
        bind_child(*this, channel, found->RecordID());
        return 0;
    }
    if (!create) return -1;
    bind_child(*this, channel, add_child(*this, *layer, kRoEventGroup));
    channel.SetChannelID(id, true);
    return 0;
}

bool bShot::Layer::AddChannel(Channel& channel) {
    view_lock lock(*this, true);
    zRecord* layer = record_of(*this);
    if (!layer) return false;
    int highest = 0;
    for (auto* e = layer->ChildList().Head(); e; e = e->Next()) {
        const int id = e->Value()->AsInt32(kRoChannelID, 0);
        if (id > highest) highest = id;
    }
    bind_child(*this, channel, add_child(*this, *layer, kRoEventGroup));
    channel.SetChannelID(highest + 1, true);
    return true;
}

int bShot::Layer::DeleteChannelByIndex(int n) {
    view_lock lock(*this, true);
    zRecord* layer = record_of(*this);
    zRecord* found = layer ? nth_child(*layer, n, [](const zRecord&) { return true; }) : nullptr;
    if (!found) return -1;
    remove_child(*this, *layer, *found);
    return 0;
}

int bShot::Layer::ClearChannels() {
    view_lock lock(*this, true);
    zRecord* layer = record_of(*this);
    if (!layer) return -1;
    while (zRecord* child = layer->Child(0))
        remove_child(*this, *layer, *child);
    return 0;
}

// ---------------------------------------------------------------------------
// bShot::Channel

int bShot::Channel::AssetID() {
    return SourceID();
}

int bShot::Channel::SetBorderDecorAssetID(int id) {
    if (EventID() == 0) return -1;
    if (id == 0)
        RemoveID(kBeBorderDecor);
    else
        SetInt32(kBeBorderDecor, id);
    return 0;
}

int bShot::Channel::BorderDecorAssetID() {
    return AsInt32(kBeBorderDecor, 0);
}

int bShot::Channel::SetChromaKeyConfigID(int id) {
    if (EventID() == 0) return -1;
    if (id == 0)
        RemoveID(kRoChromaConfigID);
    else
        SetInt32(kRoChromaConfigID, id);
    return 0;
}

int bShot::Channel::ChromaKeyConfigID() {
    return AsInt32(kRoChromaConfigID, 0);
}

int bShot::Channel::CreateRenderer(RenderInfo& info) {
    view_lock lock(*this, true);
    zRecord* channel = record_of(*this);
    if (!channel) return -1;
    const int id = add_child(*this, *channel, kRoEventMedia);
    if (id == 0) return -1;
    bind_child(*this, info, id);
    return 0;
}

int bShot::Channel::IterateInfo(int n, RenderInfo& info) {
    view_lock lock(*this, false);
    zRecord* channel = record_of(*this);
    zRecord* found = channel ? nth_child(*channel, n,
                                         [](const zRecord& r) {
                                             const int type = event_type(r);
                                             return type == kRoEventMedia || type == kRoEventGroup;
                                         })
                             : nullptr;
    if (!found) return -1;
    bind_child(*this, info, found->RecordID());
    return 0;
}

int bShot::Channel::InfoByMediaType(int mediaType, RenderInfo& info, int n) {
    view_lock lock(*this, false);
    zRecord* channel = record_of(*this);
    zRecord* found =
        channel ? nth_child(*channel, n,
                            [mediaType](const zRecord& r) { return r.AsInt32(kRoMediaType, 0) == mediaType; })
                : nullptr;
    if (!found) return -1;
    bind_child(*this, info, found->RecordID());
    return 0;
}

int bShot::Channel::VideoInfo(RenderInfo& info, int n) {
    return InfoByMediaType(static_cast<int>(kMoVideo), info, n);
}

int bShot::Channel::AudioInfo(RenderInfo& info, int n) {
    return InfoByMediaType(static_cast<int>(kMoAudio), info, n);
}

// ---------------------------------------------------------------------------
// bShot::RenderInfo

int bShot::RenderInfo::Clear() {
    if (EventID() == 0) return -1;
    SetSourceID(0);
    return 0;
}

long long bShot::RenderInfo::GetCurrentPlayTime(long long theaterTime, long long rendererTimescale,
                                                long long rendererDuration, bool first) {
    view_lock lock(*this, false);
    zRecord* info = record_of(*this);
    if (!info) return 0;
    // The patron's time arithmetic needs no renderers: an empty list serves.
    roRendererList renderers;
    roTheaterPatron patron(*Theater(), renderers, static_cast<int>(kMoVideo));
    long long renderTime = 0;
    long long localTime = 0;
    patron.GetLocalTime(theaterTime, *info, info->AsInt32(kRoActionFlags, 0), 1000000, rendererTimescale,
                        rendererDuration, &renderTime, &localTime);
    return first ? renderTime : localTime;
}

int beMasterLayerZOrder(int layer) {
    switch (layer) {
    case kBeMasterLayerOverlay:
        return bShot::MasterOverlayLayerValue();
    case kBeMasterLayerNormal:
        return bShot::MasterNormaLayerValue();
    case kBeMasterLayerUnderlay:
        return bShot::MasterUnderlayLayerValue();
    case kBeMasterLayerAudio:
    case kBeMasterLayerLiveAudioSources:
        return bShot::MasterAudioLayerValue();
    case kBeMasterLayerTitle:
        return bShot::MasterTitleLayerValue();
    case kBeMasterLayerSuperOverlay:
        return bShot::MasterTitleLayerValue() + 1;
    default:
        return 0;
    }
}
