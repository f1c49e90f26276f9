#pragma once

namespace Orvelle::Kiv {

class CString;

// Questions about directories by path, and making them.
class CDirectory {
public:
    // True when the path names an existing directory (symbolic links are followed).
    static bool Exists(const CString* path);
    // True when the directory exists afterwards: made now with any missing
    // parents, or there already. Failures are logged.
    static bool CreateDirectory(const CString* path);
};

} // namespace Orvelle::Kiv
