#pragma once

#include "CList.h"
#include "Media/Ttml/TtmlDocument.h"

namespace Orvelle::Kiv {

// The children list of an element, walked node by node so that lookups may
// nest without sharing the list's cursor.
class CTtmlNodeList final : public CList<CTtmlNode> {
public:
    using CList<CTtmlNode>::GetHead;
};

// Calls the function for each child in order; stops at the first true it returns.
template <typename F> inline bool AnyChild(const CList<CTtmlNode>* children, F function) {
    for (auto* node = static_cast<const CTtmlNodeList*>(children)->GetHead(); node != nullptr;
         node = node->next)
        if (node->element != nullptr && function(node->element)) return true;
    return false;
}

} // namespace Orvelle::Kiv
