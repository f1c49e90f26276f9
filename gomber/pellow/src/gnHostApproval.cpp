#include "gnHostApproval.h"

#include "zSocket.h"
#include "zString.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kForbiddenPage[] = "This computer's user has not allowed this receiver to see the screen.\n";

// Reads a file of ours: no link followed, owned by us, at most 1 MB.
bool read_own_file(const std::string& path, std::string& out) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool ours =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_size < (1 << 20);
    if (ours) {
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            out.append(buffer, size_t(n));
        }
    }
    close(fd);
    return ours;
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

gnHostApproval::gnHostApproval(std::string path) : fPath(std::move(path)) {
    load();
}

void gnHostApproval::SetAsker(Asker asker) {
    std::lock_guard<std::mutex> hold(fLock);
    fAsker = asker ? std::make_shared<Asker>(std::move(asker)) : nullptr;
}

bool gnHostApproval::Allows(const std::string& text) {
    const std::string host = Canonical(text);
    if (host.empty()) return false;
    std::shared_ptr<Asker> asker;
    {
        std::lock_guard<std::mutex> hold(fLock);
        if (fAllowed.count(host)) return true;
        if (fRefused.count(host) || !fAsking.empty() || !fAsker) return false;
        const auto later = fLater.find(host);
        if (later != fLater.end()) {
            if (std::chrono::steady_clock::now() < later->second) return false;
            fLater.erase(later);
        }
        fAsking = host;
        asker = fAsker;
    }
    (*asker)(host);
    return false;
}

void gnHostApproval::Answer(const std::string& text, bool allowed) {
    const std::string host = Canonical(text);
    std::lock_guard<std::mutex> hold(fLock);
    if (fAsking == host) fAsking.clear();
    if (host.empty()) return;
    if (allowed) {
        fRefused.erase(host);
        if (fAllowed.insert(host).second && !save())
            std::fprintf(stderr, "Glimmerpost: cannot keep the allowed receivers in %s\n", fPath.c_str());
    } else {
        fRefused.insert(host);
    }
}

void gnHostApproval::Dismiss(const std::string& text, std::chrono::steady_clock::duration holdOff) {
    const std::string host = Canonical(text);
    std::lock_guard<std::mutex> hold(fLock);
    if (fAsking == host) fAsking.clear();
    if (!host.empty()) fLater[host] = std::chrono::steady_clock::now() + holdOff;
}

bool gnHostApproval::IsAllowed(const std::string& text) const {
    const std::string host = Canonical(text);
    if (host.empty()) return false;
    std::lock_guard<std::mutex> hold(fLock);
    return fAllowed.count(host) != 0;
}

std::string gnHostApproval::DefaultPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config && config[0] == '/') {
        folder = config;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        folder = std::string(home) + "/.config";
    } else {
        return std::string();
    }
    return folder + "/glimmerpost/receivers";
}

std::string gnHostApproval::PeerAddress(int descriptor) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (descriptor < 0 || getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return "";
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET) {
        if (!inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text))
            return "";
    } else if (peer.ss_family == AF_INET6) {
        if (!inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text))
            return "";
    } else {
        return "";
    }
    return Canonical(text);
}

namespace {

// An address and port as the kernel's socket table prints them: the address
// as the 32-bit words of its network-order bytes in hexadecimal, the port as a number.
std::string TableAddress(const sockaddr_storage& address) {
    char text[64] = {};
    if (address.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        std::snprintf(text, sizeof text, "%08X:%04X", unsigned(a.sin_addr.s_addr),
                      unsigned(ntohs(a.sin_port)));
    } else if (address.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
        uint32_t words[4];
        std::memcpy(words, a.sin6_addr.s6_addr, sizeof words);
        std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", unsigned(words[0]), unsigned(words[1]),
                      unsigned(words[2]), unsigned(words[3]), unsigned(ntohs(a.sin6_port)));
    }
    return text;
}

// An IPv4 caller of an IPv6 socket holds an IPv4 socket: its entry is in the IPv4 table.
void UnmapV4(sockaddr_storage& address) {
    if (address.ss_family != AF_INET6) return;
    const auto six = reinterpret_cast<const sockaddr_in6&>(address);
    if (!IN6_IS_ADDR_V4MAPPED(&six.sin6_addr)) return;
    sockaddr_in four{};
    four.sin_family = AF_INET;
    four.sin_port = six.sin6_port;
    std::memcpy(&four.sin_addr, six.sin6_addr.s6_addr + 12, 4);
    address = {};
    std::memcpy(&address, &four, sizeof four);
}

} // namespace

long gnHostApproval::PeerUser(int descriptor) {
    sockaddr_storage mine{}, peer{};
    socklen_t mineLength = sizeof mine, peerLength = sizeof peer;
    if (descriptor < 0 || getsockname(descriptor, reinterpret_cast<sockaddr*>(&mine), &mineLength) != 0 ||
        getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return -1;
    UnmapV4(mine);
    UnmapV4(peer);
    if (mine.ss_family != peer.ss_family) return -1;
    // The caller's socket, if it is on this computer, has our peer as its own
    // address and us as its remote one; the kernel lists it with its owner.
    const std::string local = TableAddress(peer), remote = TableAddress(mine);
    if (local.empty()) return -1;
    std::ifstream table(peer.ss_family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
    std::string line;
    std::getline(table, line); // the column names
    while (std::getline(table, line)) {
        char slot[16], from[64], to[64], state[8], queues[40], timer[40], retransmits[16];
        long uid = -1;
        if (std::sscanf(line.c_str(), "%15s %63s %63s %7s %39s %39s %15s %ld", slot, from, to, state, queues,
                        timer, retransmits, &uid) == 8 &&
            local == from && remote == to)
            return uid;
    }
    return -1;
}

bool gnHostApproval::IsSameUser(int descriptor) {
    const long user = PeerUser(descriptor);
    return user >= 0 && static_cast<uid_t>(user) == geteuid();
}

bool gnHostApproval::IsLoopback(const std::string& host) {
    in_addr v4;
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6;
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string gnHostApproval::Canonical(const std::string& text) {
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4;
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return inet_ntop(AF_INET, &v4, out, sizeof out) ? out : "";
    in6_addr v6;
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return "";
    // An IPv4 peer of an IPv6 socket is the same host as over IPv4.
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::memcpy(&v4, v6.s6_addr + 12, 4);
        return inet_ntop(AF_INET, &v4, out, sizeof out) ? out : "";
    }
    return inet_ntop(AF_INET6, &v6, out, sizeof out) ? out : "";
}

void gnHostApproval::load() {
    std::string text;
    if (fPath.empty() || !read_own_file(fPath, text)) return;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
        const std::string host = Canonical(line);
        if (!host.empty()) fAllowed.insert(host);
    }
}

bool gnHostApproval::save() const {
    if (fPath.empty()) return false;
    const size_t slash = fPath.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        // The folders up to the file, private to the user where we make them.
        for (size_t at = fPath.find('/', 1); at != std::string::npos && at <= slash;
             at = fPath.find('/', at + 1))
            if (mkdir(fPath.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    std::string text = "# Receivers allowed to see this screen, one address a line.\n";
    for (const std::string& host : fAllowed)
        text += host + "\n";
    // Written beside it and renamed over it, so a reader never sees half a file.
    const std::string temporary = fPath + ".new";
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = write_all(fd, text) && fsync(fd) == 0;
    close(fd);
    if (!written || rename(temporary.c_str(), fPath.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

gnApprovedRPCHandler::gnApprovedRPCHandler(const char* path, std::shared_ptr<gnHostApproval> approval)
    : cHttpHandlerRPC(path), fApproval(std::move(approval)) {}

int gnApprovedRPCHandler::Handle(zSocket* socket, int method, const zString& path, const zString& extension,
                                 const zString& query, const char* body) {
    if (!socket) return -1;
    // A program of this user's own on this computer (Halvane) needs no question;
    // any other caller, another user's on this computer too, is asked about.
    const int descriptor = socket->Descriptor();
    if (fApproval && !gnHostApproval::IsSameUser(descriptor) &&
        !fApproval->Allows(gnHostApproval::PeerAddress(descriptor))) {
        Send403(socket);
        return -1;
    }
    return cHttpHandlerRPC::Handle(socket, method, path, extension, query, body);
}

int gnApprovedRPCHandler::Send403(zSocket* socket) {
    char length[40];
    std::snprintf(length, sizeof length, "Content-Length: %d\r\n\r\n", int(sizeof kForbiddenPage - 1));
    std::string reply = "HTTP/1.1 403 Forbidden\r\n";
    reply += ConnectionLine(socket);
    reply += ServerString();
    reply += "Content-Type: text/plain\r\n";
    reply += length;
    reply += kForbiddenPage;
    return SendBytes(socket, reply.data(), int(reply.size()));
}
