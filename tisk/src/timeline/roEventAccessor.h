#pragma once

#include "roUndoableAccessor.h"
#include "zUndoHandler.h"

class roAudioSettings;
class roMotionSettings;
class roPositionSettings;
class roTheater;
class zFloatPoint;
class zRecord;
class zUndo;

// The typed view of one event of a theater: named getters and setters with
// their defaults, undoable where it matters, the event's tagged data
// children, and the theater lock taken in one of four ways. Setters given a
// key's default remove the key, so a record holds only what differs.
class roEventAccessor : public zUndoHandler {
public:
    enum ro_event_lock : int {
        kLockNone = 1,      // the caller brackets use with LockRead / LockWrite
        kLockHoldRead = 2,  // read lock from construction until let go
        kLockPerCall = 3,   // each getter reads, each setter writes, under the lock
        kLockHoldWrite = 4, // write lock from construction until let go
    };

    roEventAccessor();
    // Wraps a record the caller owns: nothing locks, nothing is undoable.
    explicit roEventAccessor(zRecord* record);
    roEventAccessor(int event, roTheater* theater, ro_event_lock mode, zUndo* undo);
    ~roEventAccessor() override;
    roEventAccessor(const roEventAccessor&) = delete;
    roEventAccessor& operator=(const roEventAccessor&) = delete;

    zUndo* Undo() const override;
    void UndoToMark(int mark, bool allStartWithMark) override;
    void RedoToMark(int mark, bool allStartWithMark) override;
    // Lets go and rebinds; takes no lock, whatever the mode.
    virtual void Set(int event, roTheater* theater, ro_event_lock mode, zUndo* undo);
    virtual const char* UniqueID();

    void SetRecord(zRecord* record);
    zRecord* LockWrite();
    zRecord* LockRead();
    void UnlockWrite();
    void UnlockRead();
    // The record; an empty private one when there is none.
    zRecord* operator()();

    roTheater* Theater() const { return m_theater; }
    int EventID() const { return m_event; }
    ro_event_lock LockMode() const { return m_mode; }
    const char* XMLTag();
    int Event_ChildCount();

    // -2021 / -2022 / -2023 without a theater or event.
    int AssignToPositionSettings(roPositionSettings& settings);
    int AssignToMotionSettings(roMotionSettings& settings);
    int AssignToAudioSettings(roAudioSettings& settings);

    int ChannelID();
    void SetChannelID(int id, bool undoable);
    int ZOrder();
    void SetZOrder(int z, bool undoable);
    void SetUniqueID(const char* id);
    void RemoveUniqueID();
    int SourceID();
    void SetSourceID(int id);
    void RemoveSourceID();
    int SceneID();
    void SetSceneID(int id);
    void RemoveSceneID();
    int MediaType();
    void SetMediaType(int kind);
    int EventType();
    void SetEventType(int type);
    bool IsInvisible();
    void SetInvisible(bool invisible);
    long long ActionTime();
    long long ActionDuration();
    int ActionFlags();
    void SetAction(long long time, long long duration, int flags);
    long long MediaInOffset();
    void SetMediaInOffset(long long offset);
    long long MediaOutOffset();
    void SetMediaOutOffset(long long offset);
    float PlaySpeed();
    void SetPlaySpeed(float speed);
    int DefaultActionFlags();
    void SetDefaultActionFlags(int flags);
    long long PlayHead();
    void SetPlayHead(long long position);
    void RemovePlayHead();
    int PlayFlags(int def);
    void SetPlayFlags(int flags);
    int LinkedToEventID();
    void SetLinkedToEventID(int id);
    int Timestamp();
    void RemoveTimestamp();
    void IncrementTimestamp();
    int AsInt32(unsigned key, int def);
    void SetInt32(unsigned key, int value);
    float AsFloat(unsigned key, float def);
    void SetFloat(unsigned key, float value);
    zFloatPoint AsFloatPoint(unsigned key, const zFloatPoint& def);
    void SetFloatPoint(unsigned key, const zFloatPoint& value);
    void RemoveID(unsigned key);
    void CachePlayFlags();
    void RestorePlayFlagFromCache();
    void CacheDefaultActionFlags();
    void RestoreDefaultActionFlagFromCache();

    // Tagged data children.
    int GetVeilRecordPtr(zRecord** out, bool create);
    int GetVeilRecord(zRecord& out);
    int SetVeilRecord(const zRecord& veil);
    int GetFilterListRecord(zRecord& out);
    int SetFilterListRecord(const zRecord& list);
    int GetTransitionRecord(zRecord& out);
    int SetTransitionRecord(const zRecord& transition);
    int AddChildRecord(const zRecord& child, int* outID);
    int DeleteChildRecord(int childEvent);

private:
    class _ro_event_lock;
    friend class _ro_event_lock;

    void let_go();
    void bind(int event, roTheater* theater, ro_event_lock mode, zUndo* undo);
    // Sets through the undoable accessor, or removes the key for its default.
    void set_int32(zRecord& record, unsigned key, int value, int def, bool undoable);
    int copy_tagged(const char* tag, zRecord& out, int missing);
    int set_tagged(const char* tag, const zRecord& value, int missing, bool writeLock);

    zRecord* m_record = nullptr;
    bool m_ownsRecord = false;
    int m_event = 0;
    roTheater* m_theater = nullptr;
    ro_event_lock m_mode = kLockNone;
    roUndoableAccessor m_undoable;
    int m_callDepth = 0;
    int m_held = 0; // the theater lock this accessor holds: 0, 1 read, 2 write
};
