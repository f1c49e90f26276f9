#pragma once

#include "roBufferingManager.h"
#include "zRefCount.h"

// The buffering manager of one source, shared by the factory and the
// source's video and audio renderers, each holding a reference.
class roProcessingBufferingManager : public roBufferingManager, public zRefCount {
public:
    roProcessingBufferingManager() = default;
};
