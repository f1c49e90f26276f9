#include "roBufferGroup.h"

#include "roBuffer.h"
#include "roUtils.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zTime.h"

namespace {

constexpr long long kAdoptAfter = 6000000;    // idle microseconds before others may adopt
constexpr long long kReleaseAfter = 10000000; // idle microseconds before the buffer goes

} // namespace

roBufferGroup::roBufferGroup()
    : m_buffers(15), m_resourceLock(zCritical::Factory(0)), m_bindingLock(zCritical::Factory(0)) {}

roBufferGroup::~roBufferGroup() {
    DeleteAllBuffers();
    delete m_bindingLock;
    delete m_resourceLock;
}

int roBufferGroup::Initalize() {
    return 0;
}

void roBufferGroup::LockResources() {
    m_resourceLock->Begin();
}

void roBufferGroup::UnlockResources() {
    m_resourceLock->End();
}

int roBufferGroup::CreateOutputDevice(xIUnknown*, const moMediaRecord&, int, roOutputDevice** out) {
    if (out) *out = nullptr;
    return -28;
}

void roBufferGroup::ZeroAllBuffers() {}

int roBufferGroup::QueryInterface(const char* name, void** out) {
    return Concrete_QueryInterface(name, out);
}

int roBufferGroup::AddRef() {
    return Concrete_AddRef();
}

int roBufferGroup::Release() {
    return Concrete_Release();
}

roBuffer* roBufferGroup::allocate_buffer(const moMediaRecord& format, int sampleCount, int flags) {
    roBuffer* buffer = new roBuffer;
    if (!buffer->allocate_buffer(format, sampleCount, flags)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

void roBufferGroup::LockBinding() {
    m_bindingLock->Begin();
    m_currentPass = m_nextPass++;
}

void roBufferGroup::UnlockBinding() {
    m_currentPass = 0;
    m_bindingLock->End();
}

int roBufferGroup::AllocateBufferID() {
    return ++m_bufferIDs;
}

int roBufferGroup::CreateBuffer(const moMediaRecord& format, int sampleCount, int userID, roBuffer** out,
                                int flags) {
    roBuffer* buffer = allocate_buffer(format, sampleCount, flags);
    if (!buffer) return -2014;
    if (out) *out = buffer;
    {
        zAutoCritical binding(m_bindingLock);
        m_buffers.Append(buffer);
        buffer->SetFlags(flags);
    }
    buffer->set_last_used_by_id(userID);
    return 0;
}

void roBufferGroup::reserve(roBuffer& buffer, int bufferID) {
    buffer.set_buffer_id(bufferID);
    buffer.MarkBufferInUse();
    buffer.m_reservedPass = m_currentPass;
}

roBuffer* roBufferGroup::find_buffer_suggest_id(int bufferID, int userID, unsigned size,
                                                const moMediaRecord& format, int flags) {
    const unsigned count = m_buffers.Count();
    if (bufferID != 0)
        for (unsigned i = 0; i < count; ++i)
            if (m_buffers[i]->buffer_id() == bufferID) return m_buffers[i];

    roBuffer* candidate = nullptr;
    for (unsigned i = 0; i < count; ++i) {
        roBuffer* b = m_buffers[i];
        if ((b->is_in_use() && !b->IsLive()) || !b->CanUseFormat(format, size)) continue;
        if (b->m_lastUser == userID) {
            // A renderer that needs two buffers in one pass gets two.
            const bool takenThisPass = m_currentPass != 0 && b->m_reservedPass == m_currentPass;
            if (!takenThisPass) return b;
        }
        if (!candidate && b->m_adoptionCount > 0 && b->Flags() == flags) candidate = b;
    }
    if (candidate) {
        candidate->SetSampleNumber(-1);
        candidate->set_last_used_by_id(userID);
    }
    return candidate;
}

int roBufferGroup::RequestBuffer(const moMediaRecord& format, int sampleCount, int bufferID, int userID,
                                 roBuffer** out, int flags) {
    if (!out) return -22;
    *out = nullptr;
    const int size = roUtils::CalculateBufferSize(format, sampleCount);
    roBuffer* buffer = find_buffer_suggest_id(bufferID, userID, static_cast<unsigned>(size), format, flags);
    if (!buffer) {
        const int result = CreateBuffer(format, sampleCount, userID, &buffer, flags);
        if (result != 0) return result;
    }
    reserve(*buffer, bufferID);
    *out = buffer;
    return 0;
}

int roBufferGroup::GetAndReserveBufferByID(const moMediaRecord&, int sampleCount, int bufferID, int,
                                           roBuffer** out) {
    if (out) *out = nullptr;
    if (bufferID == 0 || sampleCount == 0) return -22;
    for (unsigned i = 0; i < m_buffers.Count(); ++i) {
        roBuffer* b = m_buffers[i];
        if (b->buffer_id() != bufferID) continue;
        reserve(*b, bufferID);
        if (out) *out = b;
        return 0;
    }
    return -2015;
}

void roBufferGroup::ReserveBuffer(roBuffer& buffer, const moMediaRecord&, int, int bufferID, int) {
    reserve(buffer, bufferID);
}

int roBufferGroup::ReturnBufferEarly(roBuffer* buffer, bool adopt) {
    if (!buffer) return 0;
    zAutoCritical binding(m_bindingLock);
    if (adopt) buffer->buffer_up_for_adoption();
    return buffer->UnmarkBufferInUse();
}

void roBufferGroup::DeleteBuffer(roBuffer* buffer) {
    zAutoCritical binding(m_bindingLock);
    if (m_buffers.RemoveItem(buffer) == 0) buffer->Release();
}

void roBufferGroup::DeleteAllBuffers() {
    LockResources();
    {
        zAutoCritical binding(m_bindingLock);
        while (!m_buffers.IsEmpty())
            m_buffers.RemoveLast()->Release();
    }
    UnlockResources();
}

void roBufferGroup::RecycleBuffers() {
    recycle_buffers_at(zTime::MicroNow());
}

void roBufferGroup::recycle_buffers_at(long long now) {
    zAutoCritical binding(m_bindingLock);
    unsigned i = 0;
    while (i < m_buffers.Count()) {
        roBuffer* b = m_buffers[i];
        const long long idle = now - b->buffer_timestamp();
        if (b->is_in_use() || idle <= kAdoptAfter) {
            ++i;
        } else if (idle <= kReleaseAfter) {
            b->buffer_up_for_adoption();
            ++i;
        } else {
            // The last buffer moves into this slot and is examined next.
            m_buffers.Remove(i);
            b->Release();
        }
    }
}

unsigned roBufferGroup::BufferCount() const {
    zAutoCritical binding(m_bindingLock);
    return m_buffers.Count();
}

roBuffer* roBufferGroup::find_buffer_for_id(int bufferID, unsigned* index) {
    LockResources();
    // The array changes under the binding lock (taken after the resources, as
    // DeleteAllBuffers does), so a buffer added meanwhile cannot move it.
    m_bindingLock->Begin();
    roBuffer* found = nullptr;
    for (unsigned i = 0; i < m_buffers.Count() && !found; ++i) {
        roBuffer* b = m_buffers.Index(i);
        if (b && b->buffer_id() == bufferID) {
            found = b;
            if (index) *index = i;
        }
    }
    m_bindingLock->End();
    UnlockResources();
    return found;
}

roBuffer* roBufferGroup::find_buffer_by_id(int bufferID) {
    return find_buffer_for_id(bufferID, nullptr);
}

int roBufferGroup::RequestLiveBuffer(const moMediaRecord& format, int uniqueID, int userID, roBuffer** out,
                                     int flags) {
    if (!out) return -22;
    *out = nullptr;
    if (uniqueID != 0) {
        LockResources();
        m_bindingLock->Begin();
        roBuffer* found = nullptr;
        for (unsigned i = 0; i < m_buffers.Count() && !found; ++i)
            if (m_buffers.Index(i) && m_buffers.Index(i)->UniqueID() == uniqueID) found = m_buffers.Index(i);
        if (found && userID > 0) found->SetLastUsedByID(userID);
        m_bindingLock->End();
        UnlockResources();
        *out = found;
        return found ? 0 : -1;
    }
    roBuffer* made = nullptr;
    const int result = CreateBuffer(format, 1, userID, &made, flags);
    if (result != 0) return result;
    if (!made) return -1;
    made->MarkBufferInUse();
    made->SetIsLive(true);
    if (userID > 0) made->SetLastUsedByID(userID);
    *out = made;
    return 0;
}
