#pragma once

#include "roDataFlow.h"
#include "roRenderer.h"
#include "xCUnknown.h"

#include <deque>
#include <utility>
#include <vector>

class moMediaRecord;
class roBuffer;
class roBufferGroup;
class zCritical;
class zRecord;

struct ro_dt_entry;

// What a borrower of a dripping tap holds: one pooled frame, or nothing. A
// reader keeps its handle between passes (it holds the frame last shown).
class roDrippingTapBuffer {
public:
    roDrippingTapBuffer() = default;
    roDrippingTapBuffer(const roDrippingTapBuffer&) = delete;
    roDrippingTapBuffer& operator=(const roDrippingTapBuffer&) = delete;

    bool IsEmpty() const { return m_entry == nullptr; }
    roBuffer* Buffer() const;

private:
    friend class roDrippingTapRenderer;
    ro_dt_entry* m_entry = nullptr;
};

// The base of renderers whose frames arrive on a producer thread at their
// own pace: frames are collected in pooled buffers as they come and taken by
// the render passes as needed. A producer running ahead overwrites the newest
// unread frame; one falling behind leaves the reader on its last frame.
class roDrippingTapRenderer : public roRenderer, public roXIDataFlowNotification {
public:
    enum : unsigned { kFrameComplete = 1, kReadOldest = 1 };

    roDrippingTapRenderer(unsigned flowKind, roBufferGroup* group, int maximumBufferCount);
    ~roDrippingTapRenderer() override;

    // Width, height and colour space.
    static bool FormatsEqual(const moMediaRecord& a, const moMediaRecord& b);

    // Producer side.
    bool WriteBuffer_Borrow(const moMediaRecord& format, roDrippingTapBuffer& out);
    void WriteBuffer_Return(roDrippingTapBuffer& b, unsigned flags);
    // Render side. On failure the handle keeps the frame it holds.
    bool ReadBuffer_Borrow(const moMediaRecord& format, roDrippingTapBuffer& inout, unsigned flags);
    void ReadBuffer_Return(roDrippingTapBuffer& b);
    // After a render pass took over its pictures: given-back frames may be written again.
    void Buffers_Render_MakeUploadedWritable();

    void SetDataFlowState(unsigned state);
    void SetDataFlowDeviceAspectRatio(float ratio);
    // Posts a copy of the message ('what' 'roDa', 'rsid' the source) to every
    // waiting observer and empties the list.
    void DataPendingObservers_Notify(const zRecord* message);
    // Pairs with a zero member are kept but dropped when notified; a pair
    // already waiting is not added again.
    void DataPendingObservers_Add(int observerID, int sourceID);
    // Makes count buffers of the format ahead of time, ready for writing.
    void WriteBuffer_Preflight(const moMediaRecord& format, int count);
    // How many buffers are made per format before the newest unread one is overwritten.
    void SetMaximumBufferCountPerFormat(int count);
    bool EqualsCurrentFormat(const moMediaRecord& format);
    void CurrentFormat(moMediaRecord& out);

    void InstallDataFlowFunctor(roDataFlowFunctor* functor) override;
    roDataFlowFunctor* RemoveDataFlowFunctor(int id) override;
    bool HasDataFlowFunctor() override;

    // A dripping tap is shared, never copied: this renderer with a new reference.
    roRenderer* Duplicate() override;
    int AttachedToBufferGroup(roBufferGroup* group) override;
    int Concrete_QueryInterface(const char* name, void** out) override;
    XCUNKNOWN_FORWARD_IUNKNOWN

    // Pool figures, for the owner's diagnostics.
    int CreatedCount();
    void PoolCounts(int* free, int* ready, int* used);

protected:
    void release_all_buffers();

private:
    ro_dt_entry* create_buffer(const moMediaRecord& format);
    static void drop(ro_dt_entry* entry);

    zCritical* m_flowLock;
    std::vector<roDataFlowFunctor*> m_functors;
    const unsigned m_flowKind;
    unsigned m_flowState = 0;
    float m_aspect = -1.0f;
    zCritical* m_pendingLock;
    std::vector<std::pair<int, int>> m_pending;
    roBufferGroup* m_group;
    int m_maximum;
    zCritical* m_bufferLock;
    moMediaRecord* m_format;
    std::deque<ro_dt_entry*> m_free, m_ready, m_used;
    int m_created = 0;
};
