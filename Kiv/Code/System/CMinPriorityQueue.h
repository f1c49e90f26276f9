#pragma once

#include "CPriorityQueue.h"

namespace Orvelle::Kiv {

// Dequeues the item of least priority first.
template <typename K, typename T> class CMinPriorityQueue : public CPriorityQueue<K, T> {
public:
    CMinPriorityQueue() : CPriorityQueue<K, T>(CPriority<K, T>::CompareMin, 32) {}
};

} // namespace Orvelle::Kiv
