#include "CFile.h"

#include "CString.h"

#include <sys/stat.h>

namespace Orvelle::Kiv {

bool CFile::Exists(const CString* path) {
    if (path == nullptr) return false;
    struct stat status;
    return stat(path->GetChars(), &status) == 0 && !S_ISDIR(status.st_mode);
}

} // namespace Orvelle::Kiv
