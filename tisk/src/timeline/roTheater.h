#pragma once

#include "zStacker.h"

class zBonsai;
class zCritical;
class zRecord;
class zTable;

// Kinds of timeline events ("event_type").
enum ro_event_type : int {
    kRoEventNone = 0,       // the three containers; skipped by evaluation
    kRoEventMedia = 1,      // plays the renderer named by "source_id"
    kRoEventGroup = 2,      // a shot, a channel or an auxiliary container
    kRoEventTransition = 3, // plays a transition over its associated events
    kRoEventLayer = 4,      // a layer of a shot
    kRoEventLink = 5,       // stands for the event named by 'rlid'
    kRoEventReserved = 6,   // evaluation does not descend into it
    kRoEventFilter = 7,     // a filter applied to its parent's output
};

// The timeline of a show: one record table whose records are events, with
// the show's fixed containers, an index of which events a transition covers,
// the launch times of warped actions and a shared copy of the title
// expressions. Callers hold the table lock (LockRead / LockWrite) around
// every use unless an operation says it locks by itself. Lock order: the
// table lock before the warp or title lock, never while holding one of them.
class roTheater {
public:
    explicit roTheater(long long timescale);
    ~roTheater();
    roTheater(const roTheater&) = delete;
    roTheater& operator=(const roTheater&) = delete;

    void LockWrite();
    void UnlockWrite();
    void LockRead();
    void UnlockRead();

    // "event_type" always; "source_id", "start_time", "end_time" when not 0.
    static void InitializeEventRecord(zRecord& record, ro_event_type type, int source, long long start,
                                      long long end);
    // Parent 0 is the root; false (nothing added) when the parent is missing.
    bool AddEvent(ro_event_type type, int parent, int* outID, int source = 0, long long start = 0,
                  long long end = 0);
    bool GetEventChild(int event, unsigned index, int* outID);
    bool GetEventChildByEventType(int event, ro_event_type type, int* outID);
    bool GetEventChildByEventTypeAndUniqueID(int event, ro_event_type type, const char* uniqueID, int* outID);
    // False for the root or an unknown id.
    bool DeleteEvent(int event);
    // The removed record, now the caller's; null for the root or an unknown id.
    zRecord* RemoveRecord(int event);
    void StartAction(int event, long long actionTime, long long duration, int flags);

    zRecord* GetRecord(int event);
    zRecord* GetRoot();
    zTable* Table() const { return m_table; }
    int TableID() const;
    int LiveContainer() const { return m_live; }
    int ArchiveContainer() const { return m_archive; }
    int SharedConfigurationContainer() const { return m_shared; }
    long long Timescale() const { return m_timescale; }

    // Takes the write lock itself.
    int CreateAuxContainer();

    void SetInt32Property(int event, unsigned key, int value);
    void SetStringProperty(int event, unsigned key, const char* value);
    void SetInt64Property(int event, unsigned key, long long value);
    void CopyAction(int to, int from);
    // Replaces the contents of `to` with those of `from` of the source theater
    // (this one when null), children copied with new ids when deep. Takes the
    // source's read lock itself.
    void Copy(int to, int from, bool deep, roTheater* source = nullptr);
    // Searches the shared-configuration container and all its descendants for
    // 'xTag' == name; creates one in the container when asked.
    bool GetNamedSharedConfiguratonRecord(int& outID, const char* name, bool create);

    void AssociateEvents(int event, const int* ids, unsigned count);
    void RemoveAllAssociations(int event);
    // True when the pair is stored.
    bool IsAssociated(int event, int associated);
    // The associated ids of an event in ascending order, at most max of them
    // written; answers how many there are.
    unsigned GetAssociations(int event, int* ids, unsigned max);

    void Observe(int observer, int event, unsigned key);
    void StopObserving(int observer, int event, unsigned key);

    // Under the warp lock. 0 with the time, or -2082 when there is none.
    int FindWarpedLaunchTime(int event, long long* outTime);
    void AddWarpedLaunchTime(int event, long long time);

    // Under the title lock.
    void SetTitleExpressions(const zRecord& expressions);
    bool GetTitleExpressions(long long& stamp, zRecord& out);

private:
    struct ro_warped_launch {
        int event;
        long long time;
    };

    zTable* m_table;
    long long m_timescale;
    zBonsai* m_associations;
    int m_live = 0;
    int m_archive = 0;
    int m_shared = 0;
    zCritical* m_warpLock;
    zStacker<ro_warped_launch, 50> m_warped;
    unsigned m_warpedCount = 0;
    zCritical* m_titleLock;
    zRecord* m_titleExpressions = nullptr;
    long long m_titleStamp = 0;
};
