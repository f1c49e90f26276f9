#include "cHttpHandlerFile.h"

#include "zSocket.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The canonical form of a path (links, "." and ".." resolved); empty when it
// does not exist.
std::string Resolved(const char* path) {
    char* resolved = realpath(path, nullptr);
    if (!resolved) return std::string();
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// Reads the whole regular file whose resolved name lies inside the resolved
// folder; false for anything else. A link may point anywhere, and a FIFO or a
// device would hold the server's thread on opening or reading.
bool ReadFileInside(const std::string& folder, const std::string& file, std::string& content) {
    const std::string root = Resolved(folder.c_str());
    const std::string target = Resolved(file.c_str());
    if (root.empty() || target.empty()) return false;
    if (target.size() <= root.size() || target.compare(0, root.size(), root) != 0) return false;
    if (root != "/" && target[root.size()] != '/') return false; // "/srv/www" is no folder of "/srv/www2"
    const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= INT_MAX;
    if (ok) {
        content.resize(size_t(info.st_size));
        size_t done = 0;
        for (;;) {
            if (done == content.size()) content.resize(done + 4096); // the file grew meanwhile
            const ssize_t n = read(fd, content.data() + done, content.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            done += size_t(n);
            if (done > size_t(INT_MAX)) {
                ok = false;
                break;
            }
        }
        content.resize(done);
    }
    close(fd);
    return ok;
}

} // namespace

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
    const std::string folder(fFolder.Str());
    std::string content;
    if (!ReadFileInside(folder, folder + path.Str(), content)) {
        Send404(socket);
        return -1;
    }
    SendReply(socket, content.data(), int(content.size()),
              extension == "zip" ? "application/zip" : "text/html");
    return 0;
}
