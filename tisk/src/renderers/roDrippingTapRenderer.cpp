#include "roDrippingTapRenderer.h"

#include "moMediaRecord.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zObserverHandler.h"
#include "zRecord.h"

#include <algorithm>
#include <cmath>

struct ro_dt_entry {
    roBuffer* buffer;
};

roBuffer* roDrippingTapBuffer::Buffer() const {
    return m_entry ? m_entry->buffer : nullptr;
}

roDrippingTapRenderer::roDrippingTapRenderer(unsigned flowKind, roBufferGroup* group, int maximumBufferCount)
    : m_flowLock(zCritical::Factory(1)), m_flowKind(flowKind), m_pendingLock(zCritical::Factory(1)),
      m_group(group), m_maximum(maximumBufferCount), m_bufferLock(zCritical::Factory(1)),
      m_format(new moMediaRecord) {}

roDrippingTapRenderer::~roDrippingTapRenderer() {
    release_all_buffers();
    delete m_bufferLock;
    delete m_pendingLock;
    delete m_format;
    for (roDataFlowFunctor* f : m_functors)
        delete f;
    delete m_flowLock;
}

bool roDrippingTapRenderer::FormatsEqual(const moMediaRecord& a, const moMediaRecord& b) {
    return a.Width() == b.Width() && a.Height() == b.Height() && a.ColourSpace() == b.ColourSpace();
}

void roDrippingTapRenderer::drop(ro_dt_entry* entry) {
    entry->buffer->UnmarkBufferInUse();
    entry->buffer->Release();
    delete entry;
}

ro_dt_entry* roDrippingTapRenderer::create_buffer(const moMediaRecord& format) {
    roBuffer* buffer = nullptr;
    m_group->LockBinding();
    // One frame: a count of 0 sizes a main-memory buffer to nothing.
    const int err = m_group->CreateBuffer(format, 1, 0, &buffer, 0);
    if (err == 0 && buffer) {
        buffer->AddRef();
        buffer->MarkBufferInUse();
    }
    m_group->UnlockBinding();
    if (err != 0 || !buffer) return nullptr;
    return new ro_dt_entry{buffer};
}

bool roDrippingTapRenderer::WriteBuffer_Borrow(const moMediaRecord& format, roDrippingTapBuffer& out) {
    if (!m_group) return false;
    ro_dt_entry* entry = nullptr;
    bool make = false;
    {
        zAutoCritical hold(m_bufferLock);
        if (!FormatsEqual(format, *m_format)) {
            // The buffer that starts a new format is not counted.
            make = true;
        } else if (!m_free.empty()) {
            entry = m_free.front();
            m_free.pop_front();
        } else if (m_created < m_maximum) {
            ++m_created;
            make = true;
        } else if (!m_ready.empty()) {
            // The producer is ahead: the newest unread frame is overwritten.
            entry = m_ready.back();
            m_ready.pop_back();
        } else {
            return false;
        }
    }
    if (make) entry = create_buffer(format);
    if (!entry) return false;
    out.m_entry = entry;
    return true;
}

void roDrippingTapRenderer::WriteBuffer_Preflight(const moMediaRecord& format, int count) {
    if (!m_group) return;
    {
        // The buffers made ahead are of the format from now on.
        zAutoCritical hold(m_bufferLock);
        if (!FormatsEqual(format, *m_format)) {
            *m_format = format;
            release_all_buffers();
        }
    }
    for (int i = 0; i < count; ++i) {
        ro_dt_entry* entry = create_buffer(format);
        if (!entry) return;
        zAutoCritical hold(m_bufferLock);
        m_free.push_back(entry);
    }
}

void roDrippingTapRenderer::SetMaximumBufferCountPerFormat(int count) {
    zAutoCritical hold(m_bufferLock);
    m_maximum = count;
}

bool roDrippingTapRenderer::EqualsCurrentFormat(const moMediaRecord& format) {
    zAutoCritical hold(m_bufferLock);
    return FormatsEqual(format, *m_format);
}

void roDrippingTapRenderer::CurrentFormat(moMediaRecord& out) {
    zAutoCritical hold(m_bufferLock);
    out = *m_format;
}

void roDrippingTapRenderer::WriteBuffer_Return(roDrippingTapBuffer& b, unsigned flags) {
    ro_dt_entry* entry = b.m_entry;
    b.m_entry = nullptr;
    if (!entry) return;
    zAutoCritical hold(m_bufferLock);
    if (!FormatsEqual(*entry->buffer, *m_format)) {
        *m_format = *entry->buffer;
        release_all_buffers();
    }
    (flags & kFrameComplete ? m_ready : m_free).push_back(entry);
}

bool roDrippingTapRenderer::ReadBuffer_Borrow(const moMediaRecord& format, roDrippingTapBuffer& inout,
                                              unsigned flags) {
    if (!m_group) return false;
    ro_dt_entry* stale = nullptr;
    {
        zAutoCritical hold(m_bufferLock);
        if (!FormatsEqual(format, *m_format) || m_ready.empty()) return false;
        ro_dt_entry* next;
        if (flags & kReadOldest) {
            next = m_ready.front();
            m_ready.pop_front();
        } else {
            next = m_ready.back();
            m_ready.pop_back();
        }
        if (ro_dt_entry* earlier = inout.m_entry) {
            if (FormatsEqual(*earlier->buffer, *m_format))
                m_used.push_back(earlier);
            else
                stale = earlier;
        }
        inout.m_entry = next;
    }
    if (stale) drop(stale);
    return true;
}

void roDrippingTapRenderer::ReadBuffer_Return(roDrippingTapBuffer& b) {
    ro_dt_entry* entry = b.m_entry;
    b.m_entry = nullptr;
    if (!entry) return;
    {
        zAutoCritical hold(m_bufferLock);
        if (FormatsEqual(*entry->buffer, *m_format)) {
            m_used.push_back(entry);
            return;
        }
    }
    drop(entry);
}

void roDrippingTapRenderer::Buffers_Render_MakeUploadedWritable() {
    std::vector<ro_dt_entry*> stale;
    {
        zAutoCritical hold(m_bufferLock);
        for (ro_dt_entry* entry : m_used) {
            if (FormatsEqual(*entry->buffer, *m_format))
                m_free.push_back(entry);
            else
                stale.push_back(entry);
        }
        m_used.clear();
    }
    for (ro_dt_entry* entry : stale)
        drop(entry);
}

void roDrippingTapRenderer::release_all_buffers() {
    zAutoCritical hold(m_bufferLock);
    for (auto* list : {&m_free, &m_ready, &m_used}) {
        for (ro_dt_entry* entry : *list)
            drop(entry);
        list->clear();
    }
    m_created = 0;
}

int roDrippingTapRenderer::CreatedCount() {
    zAutoCritical hold(m_bufferLock);
    return m_created;
}

void roDrippingTapRenderer::PoolCounts(int* free, int* ready, int* used) {
    zAutoCritical hold(m_bufferLock);
    if (free) *free = static_cast<int>(m_free.size());
    if (ready) *ready = static_cast<int>(m_ready.size());
    if (used) *used = static_cast<int>(m_used.size());
}

void roDrippingTapRenderer::SetDataFlowState(unsigned state) {
    zAutoCritical hold(m_flowLock);
    if (state == m_flowState) return;
    m_flowState = state;
    for (size_t i = 0; i < m_functors.size(); ++i)
        m_functors[i]->DataFlowStateChanged(m_flowKind, state);
}

void roDrippingTapRenderer::SetDataFlowDeviceAspectRatio(float ratio) {
    zAutoCritical hold(m_flowLock);
    // A NaN never equals the stored ratio, so it is always passed on.
    if (ratio == m_aspect) return;
    m_aspect = ratio;
    for (size_t i = 0; i < m_functors.size(); ++i)
        m_functors[i]->DataFlowAspectRatioChanged(ratio);
}

void roDrippingTapRenderer::DataPendingObservers_Add(int observerID, int sourceID) {
    zAutoCritical hold(m_pendingLock);
    // A waiter already on the list is told once, however often it asked.
    const std::pair<int, int> pair(observerID, sourceID);
    if (std::find(m_pending.begin(), m_pending.end(), pair) == m_pending.end()) m_pending.push_back(pair);
}

void roDrippingTapRenderer::DataPendingObservers_Notify(const zRecord* message) {
    std::vector<std::pair<int, int>> taken;
    {
        zAutoCritical hold(m_pendingLock);
        taken.swap(m_pending);
    }
    for (const auto& [observer, source] : taken) {
        if (observer == 0 || source == 0) continue;
        zRecord* note = new zRecord;
        if (message) note->Copy(*message, true, false);
        note->SetInt32(zRecord::kWhatID, static_cast<int>(z4CC("roDa")));
        note->SetInt32(z4CC("rsid"), source);
        zObserverHandler::PostNotification(observer, note, 0);
    }
}

void roDrippingTapRenderer::InstallDataFlowFunctor(roDataFlowFunctor* functor) {
    if (!functor) return;
    zAutoCritical hold(m_flowLock);
    m_functors.push_back(functor);
    functor->DataFlowStateChanged(m_flowKind, m_flowState);
}

roDataFlowFunctor* roDrippingTapRenderer::RemoveDataFlowFunctor(int id) {
    zAutoCritical hold(m_flowLock);
    for (auto it = m_functors.begin(); it != m_functors.end(); ++it) {
        if ((*it)->ID() != id) continue;
        roDataFlowFunctor* found = *it;
        m_functors.erase(it);
        return found;
    }
    return nullptr;
}

bool roDrippingTapRenderer::HasDataFlowFunctor() {
    zAutoCritical hold(m_flowLock);
    return !m_functors.empty();
}

roRenderer* roDrippingTapRenderer::Duplicate() {
    AddRef();
    return this;
}

int roDrippingTapRenderer::AttachedToBufferGroup(roBufferGroup* group) {
    m_group = group;
    return 0;
}

int roDrippingTapRenderer::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXIDataFlowNotification"))
        return GetInterface(static_cast<roXIDataFlowNotification*>(this), out);
    return roRenderer::Concrete_QueryInterface(name, out);
}
