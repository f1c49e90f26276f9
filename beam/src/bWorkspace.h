#pragma once

class zCritical;
class zRecord;

// A record of workspace settings that a document owns, with the lock its
// readers and writers take around it.
class bWorkspace {
public:
    bWorkspace();
    ~bWorkspace();
    bWorkspace(const bWorkspace&) = delete;
    bWorkspace& operator=(const bWorkspace&) = delete;

    zRecord& Record() { return *fRecord; }
    void Lock();
    void Unlock();

private:
    zRecord* fRecord;
    zCritical* fLock;
};
