#pragma once

#include <initializer_list>

namespace Orvelle::Kiv {

class CAudioSample;
template <typename T> class CValueList;

// A new list of the formats in their order; null when it cannot be made whole.
CValueList<unsigned int>* ListOf(std::initializer_list<unsigned int> formats);

// Whether the sample's bytes are held by a memory data reference.
bool HasMemoryReference(CAudioSample* sample);

} // namespace Orvelle::Kiv
