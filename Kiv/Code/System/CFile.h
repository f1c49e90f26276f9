#pragma once

namespace Orvelle::Kiv {

class CString;

// Questions about files by path.
class CFile {
public:
    // True when the path names an existing entry that is not a directory
    // (symbolic links are followed); false for a null path.
    static bool Exists(const CString* path);
};

} // namespace Orvelle::Kiv
