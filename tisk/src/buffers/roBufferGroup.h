#pragma once

#include "xCUnknown.h"
#include "zHeap.h"

#include <atomic>

class moMediaRecord;
class roBuffer;
class roOutputDevice;
class zCritical;

// A pool of render buffers of one media kind. Buffers are bound to
// renderers inside binding passes (LockBinding ... UnlockBinding): a request
// hands a renderer back the buffer it used last so unchanged content need
// not be rendered again, idle buffers are put up for adoption after 6 s and
// dropped after 10 s. Every change of the buffer array and every in-use mark
// happens under the binding lock; the resource lock is held while a chain
// renders. Derived groups override allocation and the output device.
class roBufferGroup : public xCUnknown {
public:
    roBufferGroup();
    ~roBufferGroup() override;

    // 0 when usable; the creator releases a group that answers otherwise.
    virtual int Initalize();
    virtual void LockResources();
    virtual void UnlockResources();
    // -28 in the base (*out null).
    virtual int CreateOutputDevice(xIUnknown* context, const moMediaRecord& format, int flags,
                                   roOutputDevice** out);
    virtual void ZeroAllBuffers();
    virtual int QueryInterface(const char* name, void** out);
    virtual int AddRef();
    virtual int Release();
    // A new buffer with its storage, or null.
    virtual roBuffer* allocate_buffer(const moMediaRecord& format, int sampleCount, int flags);

    void LockBinding();
    void UnlockBinding();
    int AllocateBufferID();
    // -2014 when the buffer cannot be made. The new buffer is not in use.
    int CreateBuffer(const moMediaRecord& format, int sampleCount, int userID, roBuffer** out, int flags);
    // Made inside a binding pass. The chosen buffer gets the id, one in-use
    // mark and the current pass.
    int RequestBuffer(const moMediaRecord& format, int sampleCount, int bufferID, int userID, roBuffer** out,
                      int flags);
    // -22 for a zero id or sample count, -2015 when no buffer carries the id.
    int GetAndReserveBufferByID(const moMediaRecord& format, int sampleCount, int bufferID, int flags,
                                roBuffer** out);
    void ReserveBuffer(roBuffer& buffer, const moMediaRecord& format, int sampleCount, int bufferID,
                       int flags);
    // The mark count before the call; 0 for null.
    int ReturnBufferEarly(roBuffer* buffer, bool adopt);
    void DeleteBuffer(roBuffer* buffer);
    void DeleteAllBuffers();
    // Inside a binding pass: ages idle buffers (see above).
    void RecycleBuffers();
    // The same with the clock given (microseconds on the zTime::MicroNow clock).
    void recycle_buffers_at(long long now);

    // Read under the binding lock, which guards the buffer array.
    unsigned BufferCount() const;
    // The buffer of that buffer id (and its place in the group), null when none has it.
    roBuffer* find_buffer_by_id(int bufferID);
    roBuffer* find_buffer_for_id(int bufferID, unsigned* index = nullptr);
    // A live buffer for a pushing source: the group's buffer of that unique id
    // when one is given, else a new buffer of one picture of the format,
    // marked in use and live. The user id (when positive) becomes its last user.
    int RequestLiveBuffer(const moMediaRecord& format, int uniqueID, int userID, roBuffer** out, int flags);
    roBuffer* BufferAt(unsigned index) const { return m_buffers.Index(index); }
    int CurrentPass() const { return m_currentPass; }

private:
    roBuffer* find_buffer_suggest_id(int bufferID, int userID, unsigned size, const moMediaRecord& format,
                                     int flags);
    void reserve(roBuffer& buffer, int bufferID);

    zHeap<roBuffer*> m_buffers;
    zCritical* m_resourceLock;
    std::atomic<int> m_bufferIDs{0};
    zCritical* m_bindingLock;
    int m_currentPass = 0;
    int m_nextPass = 2;
};
