#pragma once

#include "zList.h"
#include "zString.h"

class jigManager;
class jigPlugin;

// Walks the manager's plug-ins that answer one interface name, in load order.
// Starts positioned nowhere: call Init first.
class jigIterator {
public:
    jigIterator(jigManager& manager, const char* interfaceName);
    virtual ~jigIterator();

    // 0 when a plug-in answering the name was found, else -1.
    int Init();
    void Next();
    // True past the last match (and before Init).
    bool Done() const;
    // The current plug-in; null past the end.
    jigPlugin* Plugin() const;
    jigPlugin* operator()() const { return Plugin(); }
    // The current plug-in's interface (one reference, the caller releases it):
    // the plug-in's own result, or -1 with null past the end.
    int GetInterface(void** out);

private:
    jigIterator(const jigIterator&) = delete;
    jigIterator& operator=(const jigIterator&) = delete;

    void find_match();

    zString fName;
    zListIterator<jigPlugin*>* fIterator;
};
