#include "zObserverRouter.h"

#include "zObserverRouterBase.h"
#include "zObserverRouterEntry.h"
#include "zRecord.h"
#include "zTable.h"

namespace {

constexpr unsigned int kAnyU = 0xFFFFFFFFu;
constexpr int kAny = -1;

bool has_variable(zRecord const* child, unsigned int variableID) {
    return child && child->ExistsID(variableID);
}

bool matches(zObserverRouterEntry const& e, unsigned int what, int tableID, int recordID,
             zRecord const* child0, zRecord const* child1) {
    if (e.what != kAnyU && e.what != what) return false;
    if (e.tableID != kAny && e.tableID != tableID) return false;
    if (e.recordID != kAny && e.recordID != recordID) return false;
    if (e.variableID != kAnyU && !has_variable(child0, e.variableID) && !has_variable(child1, e.variableID))
        return false;
    return true;
}

} // namespace

zObserverRouter::~zObserverRouter() {
    for (zObserverRouterEntry* e : fEntries) {
        e->handler->Release();
        delete e;
    }
    fEntries.RemoveAll();
}

void zObserverRouter::HandleMessage(unsigned int what, zRecord* message, zRecord* child0, zRecord* child1) {
    int tableID = message ? message->AsInt32(zRecord::kTableIDVar, 0) : 0;
    int recordID = zTable::Msg_RecordID(message);
    // Decide the handlers first and hold a reference to each: a handler may
    // change the registrations (even remove itself) while it runs.
    zList<zObserverRouterBase*> chosen;
    for (zObserverRouterEntry* e : fEntries)
        if (matches(*e, what, tableID, recordID, child0, child1) && !chosen.Contains(e->handler)) {
            e->handler->AddRef();
            chosen.Append(e->handler);
        }
    bool handled = false;
    for (zObserverRouterBase* h : chosen)
        if (h->Execute(what, message, child0, child1)) handled = true;
    chosen.RemoveAndReleaseAll();
    if (!handled) handle_Default(what, message, child0, child1);
}

void zObserverRouter::handle_Default(unsigned int, zRecord*, zRecord*, zRecord*) {}

int zObserverRouter::AddHandler(zObserverRouterBase* handler, unsigned int what, int tableID, int recordID,
                                unsigned int variableID) {
    if (!handler) return -1;
    fEntries.Append(new zObserverRouterEntry{handler, what, tableID, recordID, variableID});
    return 0;
}

int zObserverRouter::RemoveHandler(zObserverRouterBase* handler, unsigned int what, int tableID, int recordID,
                                   unsigned int variableID) {
    for (auto* entry = fEntries.Head(); entry; entry = entry->Next()) {
        zObserverRouterEntry* e = entry->Value();
        if (e->handler == handler && e->what == what && e->tableID == tableID && e->recordID == recordID &&
            e->variableID == variableID) {
            fEntries.RemoveEntry(entry);
            e->handler->Release();
            delete e;
            return 0;
        }
    }
    return -1;
}

int zObserverRouter::RemoveHandlerByRecord(int tableID, int recordID) {
    int removed = 0;
    zListIterator<zObserverRouterEntry*> it(fEntries);
    while (it.Next()) {
        zObserverRouterEntry* e = it();
        if (e->tableID == tableID && e->recordID == recordID) {
            it.RmCurrent();
            e->handler->Release();
            delete e;
            ++removed;
        }
    }
    return removed;
}
