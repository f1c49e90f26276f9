#pragma once

#include "moMediaRecord.h"
#include "roAlignedStorage.h"
#include "xCUnknown.h"

#include <atomic>

// A picture or block of audio of the render engine: the format record itself
// plus its storage, pooled by a buffer group (roBufferGroup). Derived buffers
// (textures, output devices) override the storage operations. The in-use
// marks and counters are plain integers changed under the group's binding
// lock, but for the change stamp, which writers bump without it. Reference
// counted from 1; answers no interface name in the base.
class roBuffer : public moMediaRecord, public xCUnknown {
public:
    roBuffer();
    ~roBuffer() override;

    // Adds 1 to the change count; the storage address (null without one).
    virtual unsigned char* Lock();
    virtual void Unlock();
    virtual unsigned char* LockForReading();
    virtual void UnlockForReading();
    virtual void Commit();
    virtual void UnloadCommittedBuffer();
    virtual bool DoesBufferContainData();
    virtual unsigned char* LockBuffer(int index);
    virtual void UnlockBuffer(int index);
    virtual void CommitBuffer(int index);
    virtual bool HasCommitFinished(int index);
    // Same byte size, and for audio the same bits, channels and sample rate.
    virtual bool CanUseFormat(const moMediaRecord& format, unsigned size);
    virtual void Clear();
    // Both answer the mark count before the call.
    virtual int MarkBufferInUse();
    virtual int UnmarkBufferInUse();
    virtual void SetBufferIsUpsideDown(bool upsideDown);
    virtual unsigned AllocatedSize();
    virtual int QueryInterface(const char* name, void** out);
    virtual int AddRef();
    virtual int Release();
    virtual bool IsCommitted();
    virtual bool allocate_buffer(const moMediaRecord& format, int sampleCount, int flags);
    virtual void resize_buffer(const moMediaRecord& format, int sampleCount);
    virtual void buffer_up_for_adoption();

    void SetSampleCount(int count) { m_sampleCount = count; }
    int SampleCount() const { return m_sampleCount; }
    void SetSampleNumber(long long number) { m_sampleNumber = number; }
    void SetFlags(int flags) { m_bufferFlags = flags; }
    int Flags() const { return m_bufferFlags; }
    void set_buffer_id(int id) { m_bufferID = id; }
    int buffer_id() const { return m_bufferID; }
    void set_last_used_by_id(int id) { m_lastUser = id; }
    bool IsLive() const { return m_live; }
    // The names plug-ins use for the same members.
    int UniqueID() const { return m_uniqueID; }
    void SetLastUsedByID(int id) { m_lastUser = id; }
    void SetIsLive(bool live) { m_live = live; }
    // The storage's bytes, null without storage.
    unsigned char* get_aligned_pointer() { return m_storage.Data(); }
    bool is_in_use() const { return m_inUseMarks > 0; }
    long long buffer_timestamp() const { return m_inUseTime; }
    void buffer_increment_timestamp() { ++m_changeCount; }
    // What a writer put in the buffer, so that the same picture is known in another buffer: a
    // stamp from NewContentStamp() that the writer gives each content it writes (the same one
    // only for what it knows to be the same bytes). It holds until the next write moves the
    // change count; 0 when none holds. Set right after the write, on the writer's thread.
    void SetContentStamp(unsigned stamp);
    unsigned ContentStamp() const;
    // A stamp no buffer has held for a long time; never 0.
    static unsigned NewContentStamp();
    // Creates the storage; true when it could be had.
    bool allocate_system_memory(int size);

    // Read directly by the engine.
    int m_lastUser = 0;
    int m_bufferID = 0;
    int m_inUseMarks = 0;
    int m_adoptionCount = 0;
    const int m_uniqueID;
    int m_sourceStamp = 0;
    long long m_inUseTime = 0;
    bool m_live = false;
    int m_sampleCount = 0;
    long long m_sampleNumber = -1;
    int m_bufferFlags = 0;
    // Bumped by each writer that locks the bytes, on its own thread, and read
    // by the renderers to know a picture changed.
    std::atomic<int> m_changeCount{0};
    int m_reservedPass = 0;
    // The content stamp in the low half, the change count it was set at in the high half: one
    // word, so that a reader never pairs a stamp with the count of another write.
    std::atomic<unsigned long long> m_contentStamp{0};
    bool m_upsideDown = false;

protected:
    roAlignedStorage m_storage;
};
