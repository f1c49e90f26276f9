#include "roCueThread.h"

#include "zAutoCritical.h"
#include "zCritical.h"
#include "zSignal.h"
#include "zThread.h"

roCueThread::roCueThread(int priority)
    : m_priority(priority == 0 ? 6 : priority), m_lock(zCritical::Factory(1)),
      m_workSignal(zSignal::Factory()), m_doneSignal(zSignal::Factory()) {
    m_entries.reserve(8);
    m_free.reserve(8);
    m_thread = zThread::Factory("roCueThread", this, 0, static_cast<char>(m_priority));
    if (m_thread != nullptr && !m_thread->Started()) {
        delete m_thread;
        m_thread = nullptr;
    }
}

roCueThread::~roCueThread() {
    if (m_thread != nullptr) {
        m_running = false;
        m_workSignal->Signal();
        m_thread->WaitForExit();
        delete m_thread;
    }
    // Items still queued are dropped unrun.
    for (Entry* e : m_entries)
        delete e;
    delete m_lock;
    delete m_workSignal;
    delete m_doneSignal;
}

roCueThread::Entry* roCueThread::take_free_entry() {
    if (m_free.empty()) {
        m_entries.push_back(new Entry);
        return m_entries.back();
    }
    Entry* e = m_free.back();
    m_free.pop_back();
    return e;
}

int roCueThread::QueueWork(WorkFunction function, void* data) {
    if (m_thread == nullptr) return 0;
    int sequence;
    {
        zAutoCritical hold(m_lock);
        sequence = m_sequence++;
        Entry* e = take_free_entry();
        e->function = function;
        e->data = data;
        e->sequence = sequence;
        e->next = nullptr;
        (m_tail ? m_tail->next : m_head) = e;
        m_tail = e;
        // The free list may grow by this entry when it comes back.
        if (m_free.capacity() < m_entries.size()) m_free.reserve(m_entries.size() * 2);
        m_pending.fetch_add(1, std::memory_order_acq_rel);
    }
    m_workSignal->Signal();
    return sequence;
}

void roCueThread::AwaitAllCompletion() {
    // Nothing queued: nothing will signal, so waiting would never end.
    while (m_pending.load(std::memory_order_acquire) > 0) {
        m_doneSignal->Wait();
        m_pending.fetch_sub(1, std::memory_order_acq_rel);
    }
}

int roCueThread::Main(int, char const**) {
    while (m_running) {
        m_workSignal->Wait();
        if (!m_running) break;
        Entry* e;
        {
            zAutoCritical hold(m_lock);
            e = m_head;
            if (e == nullptr) continue;
            m_head = e->next;
            if (m_head == nullptr) m_tail = nullptr;
        }
        e->function(e->data);
        {
            zAutoCritical hold(m_lock);
            m_free.push_back(e);
        }
        m_doneSignal->Signal();
    }
    return 0;
}
