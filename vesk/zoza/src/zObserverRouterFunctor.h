#pragma once

#include "zObserverRouterBase.h"

// Routes a message to a member function of a controller object.
template <class T> class zObserverRouterFunctor : public zObserverRouterBase {
public:
    typedef bool (T::*Method)(unsigned int what, zRecord* message, zRecord* child0, zRecord* child1);

    zObserverRouterFunctor(T* target, Method method) : fTarget(target), fMethod(method) {}

    bool Execute(unsigned int what, zRecord* message, zRecord* child0, zRecord* child1) override {
        return fTarget && fMethod ? (fTarget->*fMethod)(what, message, child0, child1) : false;
    }

private:
    T* fTarget;
    Method fMethod;
};
