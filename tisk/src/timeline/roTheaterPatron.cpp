#include "roTheaterPatron.h"

#include "moMediaIDs.h"
#include "roEventKeys.h"
#include "roRenderer.h"
#include "roRendererList.h"
#include "roTheater.h"
#include "roUtils.h"
#include "roXISourceSDKPlugs.h"
#include "zRecord.h"
#include "zString.h"

#include <cmath>

namespace {

constexpr int kMediaFileClass = static_cast<int>(z4CC("Rplm"));
constexpr float kTransitionKey = -100000.0f;

} // namespace

struct roTheaterPatron::layer_child {
    const zRecord* record;
    const zRecord* own; // the child itself (the link, for a link)
    float key;
    int zOrder;
    int eventID;
    roRenderer* renderer;
    long long time;
    int eventType;
    int sourceID;
    int channelID;
    int invisible;
    long long endTime;
};

struct roTheaterPatron::action_time {
    long long local = 0;
    long long render = 0;
    bool hasRender = false;
    float progress = 0.0f;
    int result = kRunning;
    long long duration = 0;
    int statusSet = 0;        // status bits to set
    int statusClear = 0;      // status bits to clear
    long long loopStart = -1; // render time; -1 when the action does not loop
    long long loopEnd = -1;
};

struct roTheaterPatron::walk {
    ro_tp_entry* entries;
    int max;
    int count;
    long long time;
    int visits;
    const zRecord* path[kMaxDepth + 1]; // the records being evaluated, outermost first

    ro_tp_entry* next() { return count < max ? &entries[count] : nullptr; }
    void emit(const ro_tp_entry& e) {
        if (count < max) entries[count] = e;
        ++count;
    }
    bool full() const { return count >= max; }
};

roTheaterPatron::roTheaterPatron(roTheater& theater, roRendererList& renderers, int mediaKind)
    : m_theater(theater), m_renderers(renderers), m_mediaKind(mediaKind) {}

roTheaterPatron::~roTheaterPatron() = default;

void roTheaterPatron::SetCurrentTime(const mo_time_rec& tick) {
    m_tick = tick;
}

void roTheaterPatron::calculate_time(long long t, const zRecord& event, int flags, long long R,
                                     action_time& out) const {
    out = action_time();
    const long long actionTime = event.AsInt64(kRoActionTime, -1);
    const long long D = event.AsInt64(kRoActionDuration, -1);
    if (actionTime == -1 || D == -1) return;
    out.duration = D;

    long long d = t - actionTime;
    const float speed = event.AsFloat(kRoPlaySpeed, 1.0f);
    if (speed != 1.0f) {
        d = static_cast<long long>(std::floor(static_cast<double>(d) * speed + 0.5));
        out.statusSet |= kStatusSpeed;
    } else {
        out.statusClear |= kStatusSpeed;
    }
    if (d < 0) d = 0;

    long long P = event.AsInt64(kRoPlayHead, 0);
    if (flags & kActionStatus)
        out.statusSet |= kStatusFlagged;
    else
        out.statusClear |= kStatusFlagged;

    long long in = -1;
    long long outPoint = 0;
    const bool ignoreInOut = (flags & kActionIgnoreInOut) && !(flags & kActionStayAtIn);
    if (R != 0 && !ignoreInOut) {
        in = event.AsInt64(kRoMediaIn, -1);
        if (in != -1 && (P == 0 || P < in)) P = in;
        outPoint = event.AsInt64(kRoMediaOut, 0);
        if (outPoint < 0) outPoint += D;
    }
    if (in < 0) in = 0;
    if (flags & kActionStayAtIn) {
        d = 0;
        P = in;
        outPoint = 0;
    }

    const long long avail = D - outPoint - P;
    const long long A = D != 0 ? avail : 0;
    const long long used = A > 0 ? A : 0;
    const bool loops = (flags & kActionLoop) && !(flags & kActionStayAtIn) && D - outPoint - in > 0;
    long long local;
    if (d < avail && A >= 0) {
        local = P + d;
    } else if (flags & kActionLoop) {
        const long long span = D - outPoint - in;
        // A span that is not positive cannot be looped over.
        local = span > 0 ? in + (d - used) % span : in + d - used;
    } else if (flags & (kActionEndDelete | kActionEndHold)) {
        local = P + A;
        out.result = (flags & kActionEndDelete) ? kEndedDelete : kEndedHold;
    } else if (flags & kActionEndHide) {
        local = P + A;
        out.result = kEndedHide;
    } else {
        local = d;
    }
    out.local = local;
    // An action of no length has no progress to speak of.
    out.progress = D != 0 ? static_cast<float>(local) / static_cast<float>(D) : 0.0f;
    if (R != 0) {
        out.render = roUtils::ConvertTheaterTimeToRender(local, m_theater.Timescale(), R);
        out.hasRender = true;
        if (loops) {
            out.loopStart = roUtils::ConvertTheaterTimeToRender(in, m_theater.Timescale(), R);
            out.loopEnd = roUtils::ConvertTheaterTimeToRender(D - outPoint, m_theater.Timescale(), R);
        }
    }
}

void roTheaterPatron::evaluate_child_time(layer_child& child, int flags, action_time& out) {
    const long long R = child.renderer ? child.renderer->Timescale() : 0;
    long long t = child.time;
    if (flags & kActionWarped) {
        long long launch = 0;
        if (m_theater.FindWarpedLaunchTime(child.eventID, &launch) != 0) {
            launch = m_tick.media_time;
            if ((child.record->AsInt32(kRoPlayFlags, 0) & 0x02) && child.renderer)
                launch -= child.renderer->LastTime(kRoLocalTime);
            m_theater.AddWarpedLaunchTime(child.eventID, launch);
            t = static_cast<long long>(m_tick.warped_time);
        } else {
            t = m_tick.media_time - launch;
        }
    }
    calculate_time(t, *child.record, flags, R, out);
}

int roTheaterPatron::get_sorted_layers(const walk& w, const zRecord& record, int depth, int invisibleCount,
                                       layer_child* children) {
    const long long t = w.time;
    int kept = 0;
    for (auto* e = record.ChildList().Head(); e && kept < kMaxChildren; e = e->Next()) {
        const zRecord* own = e->Value();
        const zRecord* child = own;
        int type = own->AsInt32(kRoEventType, 0);
        if (type == kRoEventNone) continue;
        if (type == kRoEventLink) {
            const int linked = own->AsInt32(kRoLinkedToID, 0);
            if (linked != 0) {
                child = m_theater.GetRecord(linked);
                if (!child) continue;
                // A link to a record being evaluated would never end.
                bool cycle = false;
                for (int d = 0; d <= depth && !cycle; ++d)
                    cycle = w.path[d] == child;
                if (cycle) continue;
                type = child->AsInt32(kRoEventType, 0);
            }
        }
        const long long end = own->AsInt64(kRoEndTime, 0);
        if (end != 0) {
            const long long start = own->AsInt64(kRoStartTime, 0);
            if (!(start <= t && t < end)) continue;
        }
        const int source = own->AsInt32(kRoSourceID, 0);
        roRenderer* renderer = nullptr;
        if (source != 0) {
            if (type == kRoEventMedia) {
                const int kind = child->AsInt32(kRoMediaType, 0);
                if (kind != 0 && kind != m_mediaKind) continue;
            }
            if (type == kRoEventMedia || type == kRoEventTransition || type == kRoEventFilter)
                m_renderers.BorrowRenderer(source, &renderer);
        }
        layer_child& c = children[kept];
        c.record = child;
        c.own = own;
        c.eventID = child->RecordID();
        c.renderer = renderer;
        c.time = t;
        c.eventType = type;
        c.sourceID = source;
        c.channelID = child->AsInt32(kRoChannelID, 0);
        c.zOrder = child->AsInt32(kRoZOrder, 0);
        c.invisible = invisibleCount + (own->AsBool(kRoInvisible, false) ? 1 : 0);
        c.endTime = end;
        if (type == kRoEventTransition)
            c.key = kTransitionKey;
        else if (c.zOrder != 0)
            c.key = static_cast<float>(c.zOrder);
        else
            c.key = static_cast<float>(kept) / 1000.0f;
        ++kept;
    }
    // Insertion sort by key: few children, and equal keys keep their order.
    for (int i = 1; i < kept; ++i) {
        layer_child moving = children[i];
        int j = i - 1;
        while (j >= 0 && children[j].key > moving.key) {
            children[j + 1] = children[j];
            --j;
        }
        children[j + 1] = moving;
    }
    return kept;
}

void roTheaterPatron::mark_finished(int event) {
    if (!m_finished.Contains(event)) m_finished.Append(event);
}

void roTheaterPatron::process_layers(walk& w, const zRecord& record, int kind, float progress, int sceneID,
                                     int zOrder, int invisibleCount, int depth) {
    if (w.full() || depth > kMaxDepth || w.visits >= kMaxVisits) return;
    ++w.visits;
    w.path[depth] = &record;
    layer_child children[kMaxChildren];
    int count = 0;
    if (record.HasChildren() && kind != kRoEventReserved)
        count = get_sorted_layers(w, record, depth, invisibleCount, children);

    const bool isLayer = kind == kRoEventLayer;
    const bool invisible = invisibleCount > 0;
    const zRecord* parent = record.Parent();
    if (isLayer) {
        const int own = record.AsInt32(kRoSceneID, 0);
        if (own != 0) sceneID = own;
        ro_tp_entry e{};
        if (ro_tp_entry* slot = w.next()) e = *slot;
        e.kind = kLayerBegin;
        e.sceneID = sceneID;
        e.channelID = record.AsInt32(kRoChannelID, 0);
        e.progress = progress;
        e.zOrder = zOrder;
        e.parentID = parent ? parent->RecordID() : 0;
        e.record = const_cast<zRecord*>(&record);
        e.invisible = invisible;
        w.emit(e);
    }

    ro_tp_entry filterEnds[kMaxFilters];
    int filters = 0;
    bool transitionOpen = false;
    bool separators = false;
    int transitionLast = 0;
    ro_tp_entry transitionEnd{};
    const bool audio = static_cast<unsigned>(m_mediaKind) == kMoAudio;

    for (int i = 0; i < count; ++i) {
        if (w.full()) return;
        layer_child& c = children[i];
        const int flags = c.record->AsInt32(kRoActionFlags, 0) | m_forcedFlags;
        action_time at;
        evaluate_child_time(c, flags, at);

        bool skip = false;
        if (at.result == kEndedHide || (at.result == kEndedHold && audio)) skip = true;
        if (at.result == kEndedDelete) {
            if (!audio) mark_finished(c.eventID);
            skip = true;
        }
        if (!skip && audio && c.renderer && at.duration == 0 &&
            (c.eventType == kRoEventFilter || c.renderer->ClassID() == kMediaFileClass))
            skip = true;

        bool beganTransition = false;
        if (!skip) {
            auto fill = [&](ro_tp_entry& e, int entryKind) {
                e.kind = entryKind;
                e.renderer = c.renderer;
                e.eventID = c.eventID;
                e.localTime = at.local;
                if (at.hasRender) e.renderTime = at.render;
                e.progress = at.progress;
                e.status = (e.status & ~at.statusClear) | at.statusSet;
                e.invisible = c.invisible > 0;
            };
            if (c.eventType == kRoEventFilter && filters < kMaxFilters) {
                ro_tp_entry e{};
                if (ro_tp_entry* slot = w.next()) e = *slot;
                fill(e, kFilterBegin);
                e.zOrder = c.zOrder;
                e.record = const_cast<zRecord*>(&record);
                w.emit(e);
                filterEnds[filters] = e;
                filterEnds[filters].kind = kFilterEnd;
                ++filters;
            } else if (c.eventType == kRoEventTransition && !transitionOpen) {
                int associated[kMaxChildren + 1];
                const unsigned n = m_theater.GetAssociations(c.eventID, associated, kMaxChildren + 1);
                unsigned found = 0;
                if (n > 0 && n <= static_cast<unsigned>(kMaxChildren))
                    for (unsigned a = 0; a < n; ++a)
                        for (int j = i; j < count; ++j)
                            if (children[j].eventID == associated[a]) {
                                ++found;
                                break;
                            }
                if (n > 0 && found == n) {
                    ro_tp_entry e{};
                    if (ro_tp_entry* slot = w.next()) e = *slot;
                    fill(e, kTransitionBegin);
                    e.record = const_cast<zRecord*>(c.record);
                    w.emit(e);
                    transitionEnd = e;
                    transitionEnd.kind = kTransitionEnd;
                    transitionEnd.sceneID = c.record->AsInt32(kRoSceneID, 0);
                    transitionOpen = true;
                    separators = true;
                    transitionLast = static_cast<int>(n);
                    beganTransition = true;
                }
            } else if (c.eventType == kRoEventMedia && c.sourceID != 0) {
                ro_tp_entry e{};
                if (ro_tp_entry* slot = w.next()) e = *slot;
                fill(e, kMedia);
                e.parentID = parent ? parent->RecordID() : 0;
                e.channelID = c.channelID;
                e.sourceID = c.sourceID;
                e.sceneID = sceneID;
                e.zOrder = c.zOrder;
                e.record = const_cast<zRecord*>(&record);
                e.loopStart = at.loopStart;
                e.loopEnd = at.loopEnd;
                w.emit(e);
            }

            if (!beganTransition && c.record->HasChildren()) {
                process_layers(w, *c.record, c.eventType, at.progress, sceneID, zOrder + c.zOrder,
                               c.invisible, depth + 1);
                if (separators) {
                    ro_tp_entry e{};
                    if (ro_tp_entry* slot = w.next()) e = *slot;
                    e.kind = kSeparator;
                    e.invisible = invisible;
                    w.emit(e);
                }
            }
        }
        if (transitionOpen && i >= transitionLast) {
            w.emit(transitionEnd);
            transitionOpen = false;
        }
    }
    if (w.full()) return;

    for (int f = filters - 1; f >= 0; --f)
        w.emit(filterEnds[f]);
    if (isLayer) {
        ro_tp_entry e{};
        if (ro_tp_entry* slot = w.next()) e = *slot;
        e.kind = kLayerEnd;
        e.sceneID = sceneID;
        e.progress = progress;
        e.zOrder = zOrder;
        e.invisible = invisible;
        w.emit(e);
    }
}

int roTheaterPatron::GetNextEvents(ro_tp_entry* entries, int max, int* outCount, int container,
                                   int forcedFlags) {
    if (outCount) *outCount = 0;
    m_forcedFlags = forcedFlags;
    const zRecord* root = m_theater.GetRecord(container == 0 ? m_theater.LiveContainer() : container);
    if (!root) return -2134;
    walk w{entries, entries ? max : 0, 0, m_tick.media_time, 0, {}};
    process_layers(w, *root, root->AsInt32(kRoEventType, 0), 0.0f, 0, 0,
                   root->AsBool(kRoInvisible, false) ? 1 : 0, 0);
    if (outCount) *outCount = w.count;
    return 0;
}

void roTheaterPatron::FlushEventUpdates() {
    if (m_finished.IsEmpty()) return;
    m_theater.LockWrite();
    while (!m_finished.IsEmpty()) {
        const int event = m_finished.RemoveFirst();
        m_theater.RemoveAllAssociations(event);
        m_theater.DeleteEvent(event);
    }
    m_theater.UnlockWrite();
}

void roTheaterPatron::GetLocalTime(long long theaterTime, const zRecord& event, int flags, long long,
                                   long long rendererTimescale, long long, long long* outRenderTime,
                                   long long* outLocalTime) {
    action_time at;
    calculate_time(theaterTime, event, flags, rendererTimescale, at);
    if (outRenderTime) *outRenderTime = at.render;
    if (outLocalTime) *outLocalTime = at.local;
}

int roTheaterPatron::NotifySourceSDKShotEvents(const ro_tp_entry* entries,
                                               std::map<std::string, unsigned>& states,
                                               roShotStatesAnalyzer_XI*, int count, int, int forcedFlags, int,
                                               bool inTransition, bool afterSeparator) {
    if ((forcedFlags & (0x40 | 0x100 | 0x400)) || count < 1 || !entries) return 0;
    for (int i = 0; i < count; ++i) {
        const ro_tp_entry& e = entries[i];
        switch (e.kind) {
        case kTransitionBegin:
            inTransition = true;
            break;
        case kSeparator:
            afterSeparator = true;
            break;
        case kTransitionEnd:
            inTransition = afterSeparator = false;
            break;
        case kMedia: {
            if (!e.renderer) break;
            void* iface = nullptr;
            if (e.renderer->QueryInterface("roXISourceSDKPlugs", &iface) != 0 || !iface) break;
            roXISourceSDKPlugs* plugs = static_cast<roXISourceSDKPlugs*>(iface);
            if (plugs->WantShotEvents()) {
                const unsigned state = !inTransition ? 4u : (afterSeparator ? 6u : 2u);
                zString id;
                plugs->GetSourceSDKUniqueID(id);
                const std::string key(id.Str() ? id.Str() : "");
                auto seen = states.find(key);
                if (seen == states.end())
                    states[key] = state;
                else if (seen->second != state || seen->second == 8)
                    seen->second = 8;
            }
            plugs->Release();
            break;
        }
        default:
            break;
        }
    }
    return count;
}
