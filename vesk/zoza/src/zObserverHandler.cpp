#include "zObserverHandler.h"

#include <memory>

#include "zAutoCritical.h"
#include "zBonsai.h"
#include "zCritical.h"
#include "zCriticalRW.h"
#include "zObserver.h"
#include "zOki.h"
#include "zRecord.h"
#include "zSignal.h"
#include "zThread.h"

namespace {

typedef zOki_idt<_observer_lu, int> LookupOki;
typedef LookupOki::Entry LookupEntry;

// The process-wide observer lookup and its lock. Made on first use, so posting
// works before (or without) the module boot, and never freed: the module's
// stop only empties the lookup.
struct Registry {
    zCriticalRW lock;
    std::unique_ptr<zBonsai> tree{new zBonsai(new LookupOki, 32)};
};

Registry* registry() {
    static Registry* const r = new Registry;
    return r;
}

std::atomic<zObserverHandler*> gMainThreadHandler{nullptr};

// Under the caller's lock.
bool find_entry(Registry* r, int observerID, _observer_lu* out) {
    LookupEntry entry;
    if (r->tree->Find(&observerID, &entry) != 0) return false;
    *out = entry.item;
    return true;
}

} // namespace

zObserverHandler::zObserverHandler(char const* name)
    : fName(name), fQueueLock(zCritical::Factory(0)), fSemaphore(zSignal::Factory()), fRunning(true) {}

zObserverHandler::~zObserverHandler() {
    // Observers still held leave the lookup here: a post to them must find
    // no handler rather than this one after it is gone.
    zList<int> leftover;
    {
        zAutoCritical hold(fQueueLock);
        for (zObserver* o : fObservers)
            leftover.Append(o->ObserverID());
    }
    if (!leftover.IsEmpty()) {
        Registry* r = registry();
        zAutoCriticalWrite hold(&r->lock);
        for (int id : leftover) {
            _observer_lu lu;
            if (find_entry(r, id, &lu) && lu.handler == this) r->tree->Delete(&id);
        }
    }
    Stop();
    delete fSemaphore;
    fSemaphore = nullptr;
    {
        zAutoCritical hold(fQueueLock);
        for (zObserver* o : fObservers)
            if (o->Owner() == this) o->SetOwner(nullptr);
        fObservers.RemoveAll();
        fQueue.RemoveAndDeleteAll();
    }
    delete fQueueLock;
}

void zObserverHandler::SignalQueue() {
    fSemaphore->Signal();
}

int zObserverHandler::Main(int, char const**) {
    while (fRunning.load(std::memory_order_acquire)) {
        fSemaphore->Wait();
        if (fRunning.load(std::memory_order_acquire)) ObserveOneMessage();
    }
    return 0;
}

int zObserverHandler::Run(char const* threadName) {
    if (fThread) return -1;
    fRunning.store(true, std::memory_order_release);
    fThread = zThread::Factory(threadName, this, zThread::kWaitStart, 4);
    if (fThread->Started()) return 0;
    // Nothing delivers: the messages stay queued for a later Run or a drain.
    delete fThread;
    fThread = nullptr;
    return -1;
}

void zObserverHandler::Stop() {
    if (!fThread) return;
    fRunning.store(false, std::memory_order_release);
    fSemaphore->Signal();
    fThread->WaitForExit();
    delete fThread;
    fThread = nullptr;
}

void zObserverHandler::AddObserver(zObserver* observer) {
    if (!observer) return;
    int id = observer->ObserverID();
    {
        Registry* r = registry();
        zAutoCriticalWrite hold(&r->lock);
        LookupEntry entry{};
        entry.key = id;
        entry.item = _observer_lu{id, this, observer};
        // An observer already held by a handler stays where it is.
        if (r->tree->Add(&entry) != 0) return;
    }
    observer->SetOwner(this);
    zAutoCritical hold(fQueueLock);
    fObservers.Append(observer);
}

void zObserverHandler::RemoveObserver(int observerID) {
    {
        zAutoCritical hold(fQueueLock);
        zListIterator<zRecord*> it(fQueue);
        while (it.Next()) {
            zRecord* message = it();
            if (message->AsInt32(kObserverIDVar, 0) == observerID) {
                it.RmCurrent();
                delete message;
            }
        }
    }
    _observer_lu lu;
    {
        Registry* r = registry();
        zAutoCriticalWrite hold(&r->lock);
        // Only an observer of this handler is forgotten here; removing another
        // handler's observer would leave that handler listing it.
        if (!find_entry(r, observerID, &lu) || lu.handler != this) return;
        r->tree->Delete(&observerID);
    }
    zAutoCritical hold(fQueueLock);
    fObservers.Remove(lu.observer);
    if (lu.observer->Owner() == this) lu.observer->SetOwner(nullptr);
}

int zObserverHandler::PostNotification(int observerID, zRecord* message, unsigned int coalesceVariableID) {
    if (!message) return -1;
    Registry* r = registry();
    // The read lock is held until the message is queued and signalled: the
    // handler cannot lose the observer, and so cannot be destroyed, meanwhile.
    zAutoCriticalRead hold(&r->lock);
    _observer_lu lu;
    if (!find_entry(r, observerID, &lu) || !lu.handler) {
        delete message;
        return -1;
    }
    return lu.handler->queue_message(observerID, message, coalesceVariableID);
}

int zObserverHandler::queue_message(int observerID, zRecord* message, unsigned int coalesceVariableID) {
    message->SetInt32(kObserverIDVar, observerID, 0);
    {
        zAutoCritical hold(fQueueLock);
        if (coalesceVariableID != 0 && !fQueue.IsEmpty()) {
            zRecord* last = fQueue.Last();
            if (last->VariableCompare(*message, coalesceVariableID) == 0) {
                // The replaced message was already signalled for.
                fQueue.RemoveLast();
                delete last;
                fQueue.Append(message);
                return 0;
            }
        }
        fQueue.Append(message);
    }
    SignalQueue();
    return 0;
}

int zObserverHandler::ObserveOneMessage() {
    zRecord* message;
    {
        zAutoCritical hold(fQueueLock);
        if (fQueue.IsEmpty()) return -1;
        message = fQueue.RemoveFirst();
    }
    zObserver* observer = nullptr;
    {
        Registry* r = registry();
        zAutoCriticalRead hold(&r->lock);
        _observer_lu lu;
        if (find_entry(r, message->AsInt32(kObserverIDVar, 0), &lu)) observer = lu.observer;
    }
    // No lock is held here: the observer may post, add or remove observers.
    if (observer && observer->IsRunning())
        observer->HandleMessage(static_cast<unsigned int>(message->AsInt32(zRecord::kWhatID, 0)), message,
                                message->Child(0), message->Child(1));
    delete message;
    return 0;
}

void zObserverHandler::Startup() {
    registry();
}

void zObserverHandler::Shutdown() {
    Registry* r = registry();
    zAutoCriticalWrite hold(&r->lock);
    r->tree.reset(new zBonsai(new LookupOki, 32));
}

void zObserverHandler::SetMainThreadObseverHandler(zObserverHandler* handler) {
    gMainThreadHandler.store(handler, std::memory_order_release);
}

zObserverHandler* zObserverHandler::MainThreadObserverHandler() {
    return gMainThreadHandler.load(std::memory_order_acquire);
}

bool zObserverHandler::AddObserverToMainThreadHandler(zObserver* observer) {
    zObserverHandler* handler = MainThreadObserverHandler();
    if (!handler) return false;
    handler->AddObserver(observer);
    return true;
}

bool zObserverHandler::RemoveObserverFromMainThreadHandler(int observerID) {
    zObserverHandler* handler = MainThreadObserverHandler();
    if (!handler) return false;
    handler->RemoveObserver(observerID);
    return true;
}
