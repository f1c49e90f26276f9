#pragma once

#include "xIUnknown.h"

// What an observer of a source's data flow is told, keyed by its id (e.g.
// the asset's record id).
class roDataFlowFunctor {
public:
    explicit roDataFlowFunctor(int id) : m_id(id) {}
    virtual ~roDataFlowFunctor() = default;
    virtual void DataFlowStateChanged(unsigned id, unsigned state) = 0;
    virtual void DataFlowAspectRatioChanged(float aspect) = 0;
    virtual void DataFlowSetSquarePixelWidthHeight(int width, int height, float aspect) = 0;

    int ID() const { return m_id; }

private:
    int m_id;
};

// "roXIDataFlowNotification": offered by file, network and plug-in source
// renderers. Functors are kept and called in installation order.
class roXIDataFlowNotification : public xIUnknown {
public:
    virtual void InstallDataFlowFunctor(roDataFlowFunctor* functor) = 0;
    // The removed functor, or null.
    virtual roDataFlowFunctor* RemoveDataFlowFunctor(int id) = 0;
    virtual bool HasDataFlowFunctor() = 0;
};
