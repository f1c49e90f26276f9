#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

// Names of container format codes.
class ContainerFormat {
public:
    // The format's name, or null for a code without one.
    static const char* GetName(uint32_t code);
};

} // namespace Orvelle::Kiv
