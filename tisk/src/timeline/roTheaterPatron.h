#pragma once

#include "moClock.h"
#include "zList.h"

#include <map>
#include <string>

class roRenderer;
class roRendererList;
class roShotStatesAnalyzer_XI;
class roTheater;
class zRecord;

// Evaluates the timeline at one clock tick into a flat, ordered list of
// layer entries for a render session of one media kind ('vido' or 'audo').
// Evaluation runs under the theater's read lock and allocates nothing but
// entries of the finished list, which FlushEventUpdates deletes later under
// the write lock.
class roTheaterPatron {
public:
    // Entry kinds.
    enum : int {
        kMedia = 1,
        kTransitionBegin = 2,
        kTransitionEnd = 3,
        kSeparator = 4,
        kLayerBegin = 5,
        kLayerEnd = 6,
        kFilterBegin = 7,
        kFilterEnd = 8,
    };

    // Results of an action's evaluation.
    enum ro_calculate_result : int {
        kRunning = 0,
        kEndedDelete = 1,
        kEndedHold = 2,
        kEndedHide = 3,
    };

    // "action_flags" bits.
    enum : int {
        kActionLoop = 0x02,
        kActionEndDelete = 0x04,
        kActionEndHold = 0x08,
        kActionIgnoreInOut = 0x10,
        kActionStayAtIn = 0x20,
        kActionWarped = 0x80,
        kActionEndHide = 0x100,
        kActionStatus = 0x200,
    };

    // Entry status bits.
    enum : int {
        kStatusFlagged = 0x200,
        kStatusSpeed = 0x800,
    };

    // Most children one level keeps, and filter ends it defers.
    static constexpr int kMaxChildren = 49;
    static constexpr int kMaxFilters = 5;
    // Deepest nesting evaluated: documents come from outside, and a link may
    // name one of its own ancestors.
    static constexpr int kMaxDepth = 32;
    // Most records whose children one evaluation collects: links shared many
    // times over must not multiply the work without end.
    static constexpr int kMaxVisits = 16384;

    // One entry of an evaluated frame. Fields an entry kind does not use are
    // not written.
    struct ro_tp_entry {
        int kind;
        roRenderer* renderer;
        int eventID;
        int parentID;
        long long renderTime;
        long long localTime;
        int channelID;
        int sourceID;
        int sceneID;
        int zOrder;
        float progress;
        zRecord* record;
        int status;
        bool invisible;
        // Media entries of a looping action: where its loop starts and ends (exclusive), in the
        // renderer's timescale, so that a read that runs past the end goes on from the start.
        // -1 when the action does not loop or the renderer has no timescale.
        long long loopStart;
        long long loopEnd;
    };

    roTheaterPatron(roTheater& theater, roRendererList& renderers, int mediaKind);
    ~roTheaterPatron();
    roTheaterPatron(const roTheaterPatron&) = delete;
    roTheaterPatron& operator=(const roTheaterPatron&) = delete;

    void SetCurrentTime(const mo_time_rec& tick);
    // Container 0 is the live container; -2134 when it does not exist. At
    // most max entries are written; out_count counts every entry due.
    int GetNextEvents(ro_tp_entry* entries, int max, int* outCount, int container, int forcedFlags);
    // Deletes the events whose actions ended, under the write lock. Never
    // called while this thread holds the read lock.
    void FlushEventUpdates();
    void GetLocalTime(long long theaterTime, const zRecord& event, int flags, long long theaterTimescale,
                      long long rendererTimescale, long long unused, long long* outRenderTime,
                      long long* outLocalTime);
    // Tells source-SDK sources whether they are on air (4), in a transition
    // before its separator (2) or after it (6); 8 for a source seen in two
    // states. Answers the number of entries walked.
    int NotifySourceSDKShotEvents(const ro_tp_entry* entries, std::map<std::string, unsigned>& states,
                                  roShotStatesAnalyzer_XI* analyzer, int count, int depth, int forcedFlags,
                                  int unused, bool inTransition, bool afterSeparator);

    unsigned FinishedCount() const { return m_finished.Count(); }

private:
    struct layer_child;
    struct action_time;
    struct walk;

    void calculate_time(long long t, const zRecord& event, int flags, long long rendererTimescale,
                        action_time& out) const;
    void evaluate_child_time(layer_child& child, int flags, action_time& out);
    int get_sorted_layers(const walk& w, const zRecord& record, int depth, int invisibleCount,
                          layer_child* children);
    void process_layers(walk& w, const zRecord& record, int kind, float progress, int sceneID, int zOrder,
                        int invisibleCount, int depth);
    void mark_finished(int event);

    roTheater& m_theater;
    roRendererList& m_renderers;
    int m_mediaKind;
    mo_time_rec m_tick{};
    int m_forcedFlags = 0;
    zList<int> m_finished;
};
