#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

// The descriptive properties a QuickTime movie carries, shared by the MOV
// writer and reader. Both tables end with a row whose key is null.
struct CMovContainer {
    struct MetadataProperty {
        // The container property and the 'mdta' key name: the same text.
        const char* key;
        // The value's type indicator in 'data'.
        uint32_t type;
    };
    struct UserDataProperty {
        uint32_t type;
        const char* key;
    };
    static const MetadataProperty MetadataProperties[];
    static const UserDataProperty UserDataProperties[];
};

} // namespace Orvelle::Kiv
