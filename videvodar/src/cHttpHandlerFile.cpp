#include "cHttpHandlerFile.h"

#include "zSocket.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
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

constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// A descriptor that is closed when its last holder lets it go.
std::shared_ptr<const int> Shared(int fd) {
    return std::shared_ptr<const int>(new int(fd), [](const int* p) {
        close(*p);
        delete p;
    });
}

// The folder held open for the kernel's walks beneath it, as long as its name
// leads to it: one look at the name per request instead of opening and
// closing the folder. Shared by the threads that serve; a walk keeps the
// descriptor it began with.
class OpenFolder {
public:
    ~OpenFolder() = default;
    // The folder the name leads to now, opened; null when it leads to none.
    std::shared_ptr<const int> Get(const std::string& folder) {
        struct stat now {};
        if (stat(folder.c_str(), &now) != 0 || !S_ISDIR(now.st_mode)) return nullptr;
        {
            std::lock_guard<std::mutex> hold(fLock);
            if (fFd && fDev == now.st_dev && fIno == now.st_ino) return fFd;
        }
        const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return nullptr;
        struct stat opened {};
        if (fstat(fd, &opened) != 0) {
            close(fd);
            return nullptr;
        }
        auto held = Shared(fd);
        std::lock_guard<std::mutex> hold(fLock);
        fFd = held;
        fDev = opened.st_dev;
        fIno = opened.st_ino;
        return held;
    }

private:
    std::mutex fLock;
    std::shared_ptr<const int> fFd;
    dev_t fDev = 0;
    ino_t fIno = 0;
};

// The file at `relative` opened by the kernel's own walk from the folder, which fails
// wherever the walk would leave it (a link out, and any absolute link); -1 when the kernel
// has not opened it, for whatever reason: the caller then decides by the names.
int OpenBeneath(OpenFolder& opened, const std::string& folder, const char* relative) {
    const std::shared_ptr<const int> root = opened.Get(folder);
    if (!root) return -1;
    open_how how{};
    how.flags = kFileFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd;
    do {
        fd = int(syscall(SYS_openat2, *root, relative, &how, sizeof how));
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens the regular file whose resolved name lies inside the resolved folder;
// -1 for anything else. A link may point anywhere, and a FIFO or a device
// would hold the server's thread on opening or reading. The kernel's walk
// beneath the folder finds the same files as the resolved names, with a
// fraction of the system calls; the names decide what it leaves open.
int OpenFileInside(OpenFolder& opened, const std::string& folder, const std::string& file,
                   struct stat* info) {
    int fd = file.size() > folder.size() && file[folder.size()] == '/'
                 ? OpenBeneath(opened, folder, file.c_str() + folder.size() + 1)
                 : -1;
    if (fd < 0) {
        const std::string root = Resolved(folder.c_str());
        const std::string target = Resolved(file.c_str());
        if (root.empty() || target.empty()) return -1;
        if (target.size() <= root.size() || target.compare(0, root.size(), root) != 0) return -1;
        if (root != "/" && target[root.size()] != '/') return -1; // "/srv/www" is no folder of "/srv/www2"
        fd = open(target.c_str(), kFileFlags | O_NOFOLLOW);
    }
    if (fd < 0) return -1;
    // The head announces the length as an int.
    if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode) || info->st_size > INT_MAX) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether two looks at a file found the same file, unchanged in what decides
// who may read it. A write changes the change time too, and so does a new
// name or a name taken away.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode && a.st_uid == b.st_uid &&
           a.st_gid == b.st_gid && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A name directly in the folder: no "/" in it, so a look at the whole name
// that does not follow a link at its end finds the file in the folder the
// folder's name leads to now, or nothing.
bool IsNameInFolder(const char* name) {
    return name[0] != '\0' && !std::strchr(name, '/');
}

// Small files of the folder held open while their names lead to them: a
// request for one costs a look at its name instead of opening, checking and
// closing it. Their bytes are read from the file at every request, so a
// changed file is served as it is now; a file that the name no longer leads
// to, or whose owner or mode changed, is opened anew. Shared by the threads
// that serve.
class HeldFiles {
public:
    // The file held for `name` when it is the one `named` describes; null
    // (and the name no longer held) otherwise, and when `named` is null.
    std::shared_ptr<const int> Find(const char* name, const struct stat* named) {
        std::lock_guard<std::mutex> hold(fLock);
        for (Entry& entry : fEntries) {
            if (!entry.fd || entry.name != name) continue;
            if (named && SameFile(entry.info, *named)) return entry.fd;
            entry = Entry();
            return nullptr;
        }
        return nullptr;
    }
    // Holds the file opened for `name`, in place of the one held before for
    // that name, or else of the one held longest.
    void Keep(const char* name, std::shared_ptr<const int> fd, const struct stat& info) {
        std::lock_guard<std::mutex> hold(fLock);
        Entry* entry = nullptr;
        for (Entry& e : fEntries)
            if (e.fd && e.name == name) entry = &e;
        if (!entry) {
            entry = &fEntries[fNext];
            fNext = (fNext + 1) % kHeld;
            entry->name = name;
        }
        entry->fd = std::move(fd);
        entry->info = info;
    }

private:
    // Descriptors held at most, each for a file of no more than a one-write reply.
    static constexpr unsigned kHeld = 32;
    struct Entry {
        std::string name;
        std::shared_ptr<const int> fd;
        struct stat info {};
    };
    std::mutex fLock;
    Entry fEntries[kHeld];
    unsigned fNext = 0;
};

// Reads `size` bytes from the start of the file; false when it has fewer.
bool ReadWhole(int fd, std::string& content, size_t size) {
    content.resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, content.data() + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

struct cHttpHandlerFile::Root : OpenFolder {
    HeldFiles fHeld;
};

cHttpHandlerFile::cHttpHandlerFile(const char* folder) : fFolder(folder), fRoot(std::make_unique<Root>()) {}

cHttpHandlerFile::~cHttpHandlerFile() = default;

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
    const std::string file = folder + path.Str();
    const char* type = extension == "zip" ? "application/zip" : "text/html";
    // A small regular file directly in the folder may be held from an earlier request.
    const char* name = file.c_str() + folder.size() + 1;
    const bool inFolder = file.size() > folder.size() && file[folder.size()] == '/' && IsNameInFolder(name);
    struct stat named {};
    const bool small = inFolder && fstatat(AT_FDCWD, file.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISREG(named.st_mode) && named.st_size <= kOneWriteBytes;
    std::shared_ptr<const int> held = inFolder ? fRoot->fHeld.Find(name, small ? &named : nullptr) : nullptr;
    long long size = held ? named.st_size : 0;
    if (!held) {
        struct stat info {};
        const int fd = OpenFileInside(*fRoot, folder, file, &info);
        if (fd < 0) {
            Send404(socket);
            return -1;
        }
        size = info.st_size;
        // A large file is read as the peer takes it, so that a slow peer never holds it in memory.
        if (size > kOneWriteBytes) {
            SendHeaders(socket, int(size), type);
            SendFile(socket, fd, 0, size);
            return 0;
        }
        held = Shared(fd);
        // Held only when the name itself is the file opened, not a link to it.
        if (small && SameFile(info, named)) fRoot->fHeld.Keep(name, held, info);
    }
    // A small file goes out with its head in one write.
    std::string content;
    if (!ReadWhole(*held, content, size_t(size))) {
        Send404(socket);
        return -1;
    }
    SendReply(socket, content.data(), int(content.size()), type);
    return 0;
}
