#include "CDirectory.h"

#include "CPath.h"
#include "CString.h"
#include "Console.h"
#include "RObject.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

namespace {

void LogCreateError(int error) {
    switch (error) {
    case ENOENT:
        Console::SystemLog(1, "CDirectory::CreateDirectory: RESULT_PATH_DOES_NOT_EXIST\n");
        break;
    case EACCES:
        Console::SystemLog(1, "CDirectory::CreateDirectory: RESULT_ACCESS_DENIED\n");
        break;
    case ENOTDIR:
        Console::SystemLog(1, "CDirectory::CreateDirectory: RESULT_PATH_IS_NOT_DIRECTORY\n");
        break;
    case EROFS:
        Console::SystemLog(1, "CDirectory::CreateDirectory: RESULT_READ_ONLY (EROFS)\n");
        break;
    case ENAMETOOLONG:
        Console::SystemLog(1, "CDirectory::CreateDirectory: RESULT_PATH_NAME_TOO_LONG\n");
        break;
    default:
        Console::SystemLog(1, "CDirectory::CreateDirectory: Unknown error: %d\n", error);
        break;
    }
}

bool MakeOne(const CString* path) {
    if (mkdir(path->GetChars(), 0777) == 0) return true;
    const int error = errno;
    // Another process may have made it in the meantime, or the path ends in a separator.
    if (error == EEXIST && CDirectory::Exists(path)) return true;
    LogCreateError(error);
    return false;
}

} // namespace

bool CDirectory::Exists(const CString* path) {
    if (path == nullptr) return false;
    struct stat status;
    return stat(path->GetChars(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool CDirectory::CreateDirectory(const CString* path) {
    if (CString::IsNullOrEmpty(path)) return false;
    if (Exists(path)) return true;
    // The system refuses such a path anyway; refusing it here keeps the walk
    // over its parents short.
    if (strlen(path->GetChars()) >= PATH_MAX) {
        LogCreateError(ENAMETOOLONG);
        return false;
    }
    // The missing ancestors, nearest first; they are made from the top down.
    std::vector<RObject<CString>> missing;
    missing.emplace_back(CString::Clone(path));
    for (;;) {
        RObject<CString> parent(CPath::GetDirectoryName(missing.back()));
        if (CString::IsNullOrEmpty(parent) || Exists(parent)) break;
        missing.push_back(parent);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!MakeOne(*it)) return false;
    }
    return true;
}

} // namespace Orvelle::Kiv
