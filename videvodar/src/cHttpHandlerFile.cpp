#include "cHttpHandlerFile.h"

#include "zBuffer.h"
#include "zFileStream.h"
#include "zSocket.h"

#include <climits>
#include <cstring>

cHttpHandlerFile::cHttpHandlerFile(const char* folder) : fFolder(folder) {}

bool cHttpHandlerFile::CanHandle(int method, const zString&, const zString&, const zString&, const char*) {
    return method == kMethodGET;
}

bool cHttpHandlerFile::IsPathInsideFolder(const char* path) {
    // Without the leading "/" the folder's name would be extended into a
    // sibling ("/srv/www" + "-private/x").
    if (!path || path[0] != '/') return false;
    const char* segment = path;
    for (;;) {
        const char* slash = std::strchr(segment, '/');
        const size_t length = slash ? size_t(slash - segment) : std::strlen(segment);
        if (length == 2 && segment[0] == '.' && segment[1] == '.') return false;
        if (!slash) return true;
        segment = slash + 1;
    }
}

int cHttpHandlerFile::Handle(zSocket* socket, int, const zString& path, const zString& extension,
                             const zString&, const char*) {
    if (!IsPathInsideFolder(path)) {
        Send404(socket);
        return -1;
    }
    zString file(fFolder);
    file += path;
    zBuffer content;
    if (zFileStream::ReadEntireFile(file, content) != 0 || content.GetSize() > unsigned(INT_MAX)) {
        Send404(socket);
        return -1;
    }
    const int size = int(content.GetSize());
    SendHeaders(socket, size, extension == "zip" ? "application/zip" : "text/html");
    SendBytes(socket, content.GetData(), size);
    return 0;
}
