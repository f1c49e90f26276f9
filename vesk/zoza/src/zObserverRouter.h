#pragma once

#include "zList.h"
#include "zObserver.h"

class zObserverRouterBase;
struct zObserverRouterEntry;

// An observer that hands each message to the registered handlers whose
// filters (what, table id, record id, variable id) match it.
class zObserverRouter : public zObserver {
public:
    zObserverRouter() = default;
    // Releases every handler.
    ~zObserverRouter() override;

    void HandleMessage(unsigned int what, zRecord* message, zRecord* child0, zRecord* child1) override;
    // Called when no handler took the message; does nothing here.
    virtual void handle_Default(unsigned int what, zRecord* message, zRecord* child0, zRecord* child1);

    // Takes over one reference of the handler. 0, or -1 for a null handler
    // (nothing registered).
    int AddHandler(zObserverRouterBase* handler, unsigned int what, int tableID, int recordID,
                   unsigned int variableID);
    // Removes the first entry equal in all five values and releases its
    // handler once: 0, or -1 when there is none.
    int RemoveHandler(zObserverRouterBase* handler, unsigned int what, int tableID, int recordID,
                      unsigned int variableID);
    // Removes every entry with exactly that table id and record id; answers
    // how many were removed.
    int RemoveHandlerByRecord(int tableID, int recordID);

private:
    zList<zObserverRouterEntry*> fEntries;
};
