#pragma once

class zObserverRouterBase;

// One registration of a routing observer; -1 in a filter matches any value.
struct zObserverRouterEntry {
    zObserverRouterBase* handler; // holds one reference
    unsigned int what;
    int tableID;
    int recordID;
    unsigned int variableID;
};
