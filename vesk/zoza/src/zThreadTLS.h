#pragma once

// Base of thread-local class objects: a thread owns the object it stores in a
// class slot and deletes it when the thread ends.
class zThreadTLS {
public:
    virtual ~zThreadTLS();
};
