#pragma once

#include "CPriorityQueue.h"

namespace Orvelle::Kiv {

// Dequeues the item of greatest priority first.
template <typename K, typename T> class CMaxPriorityQueue : public CPriorityQueue<K, T> {
public:
    CMaxPriorityQueue() : CPriorityQueue<K, T>(CPriority<K, T>::CompareMax, 16) {}
};

} // namespace Orvelle::Kiv
