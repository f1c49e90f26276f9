#pragma once

#include "CValueList.h"
#include "Media/Filter/CFilter.h"

#include <initializer_list>

namespace Orvelle::Kiv {

// A new format list for the Get*Formats answers; null when out of memory.
inline CValueList<unsigned int>* FormatListOf(std::initializer_list<unsigned int> formats) {
    CValueList<unsigned int>* list = NewFilterObject<CValueList<unsigned int>>();
    if (list == nullptr) return nullptr;
    for (unsigned int format : formats)
        list->AddValue(format);
    return list;
}

} // namespace Orvelle::Kiv
