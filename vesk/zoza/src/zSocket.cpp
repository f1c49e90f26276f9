#include "zSocket.h"
#include "zBootIncludeModule.h"
#include "zZoza.h"

#include "zHeap.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <vector>

// Sockets are started by the core module.
static zBootIncludeModule s_includeZoza(zZoza::boot_Module);

namespace {

std::atomic<unsigned int> gOSOptions{0};

// Waits are given in milliseconds but honoured in whole seconds: 1,999 ms
// waits one second and anything below 1,000 ms is an immediate poll. A
// negative time-out is an immediate poll too, never an endless wait.
int WholeSeconds(int timeoutMs) {
    return timeoutMs > 0 ? timeoutMs / 1000 : 0;
}

int64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// poll() rather than select(): the same readiness without the 1,024-descriptor
// ceiling of fd_set, which a busy process passes easily. Signals that
// interrupt the wait do not shorten it.
int PollFor(pollfd* fds, nfds_t count, int timeoutMs) {
    const int64_t deadline = MonotonicMs() + int64_t(WholeSeconds(timeoutMs)) * 1000;
    for (;;) {
        int64_t left = deadline - MonotonicMs();
        if (left < 0) left = 0;
        int n = poll(fds, count, int(left));
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Readiness as select() reports it: a hang-up or an error counts as ready, so
// the caller's next receive or send picks up the outcome instead of waiting on.
bool ReadyFor(short revents, int wanted) {
    if (revents & (POLLERR | POLLHUP)) return true;
    if ((wanted & _zSocket_select::kReadable) && (revents & (POLLIN | POLLPRI))) return true;
    if ((wanted & _zSocket_select::kWritable) && (revents & POLLOUT)) return true;
    return false;
}

short EventsFor(int wanted) {
    short events = 0;
    if (wanted & _zSocket_select::kReadable) events |= POLLIN;
    if (wanted & _zSocket_select::kWritable) events |= POLLOUT;
    return events;
}

int ResolverError(int gaiError) {
    return gaiError == EAI_AGAIN ? zSocket::kErrInProgress : zSocket::kErrResolve;
}

// Dotted text is taken as it stands; a name goes to the resolver and its first
// IPv4 answer is used.
int ResolveHost(const char* host, in_addr* out) {
    if (!host) return zSocket::kErrMissingArgument;
    bool dotted = true;
    for (const char* p = host; *p; ++p) {
        if (!((*p >= '0' && *p <= '9') || *p == '.')) {
            dotted = false;
            break;
        }
    }
    if (dotted) return *host && inet_aton(host, out) ? 0 : zSocket::kErrResolve;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* answer = nullptr;
    int rc = getaddrinfo(host, nullptr, &hints, &answer);
    if (rc != 0) return ResolverError(rc);
    int result = zSocket::kErrResolve;
    for (addrinfo* a = answer; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            *out = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
            result = 0;
            break;
        }
    }
    freeaddrinfo(answer);
    return result;
}

sockaddr_in MakeAddress(in_addr addr, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr = addr;
    return sa;
}

int SetIntOption(int fd, int level, int name, int value) {
    return setsockopt(fd, level, name, &value, sizeof(value)) == 0 ? 0 : -1;
}

} // namespace

int zSocket::ErrorFromErrno(int err) {
    switch (err) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return kErrWouldBlock;
    case EINPROGRESS:
        return kErrInProgress;
    case EADDRINUSE:
        return kErrAddrInUse;
    case ECONNRESET:
        return kErrConnReset;
    case EISCONN:
        return kErrIsConnected;
    case ETIMEDOUT:
        return kErrTimedOut;
    case ECONNREFUSED:
        return kErrConnRefused;
    case EHOSTUNREACH:
        return kErrHostUnreachable;
    default:
        return kErrOther;
    }
}

zSocket::zSocket() = default;

zSocket::~zSocket() {
    CloseDescriptor();
}

void zSocket::CloseDescriptor() {
    if (fDescriptor >= 0) {
        close(fDescriptor);
        fDescriptor = -1;
    }
    fNoDelay = false;
}

zSocket* zSocket::Factory() {
    return new zSocket;
}

zSocket* zSocket::CreateSocket() {
    return new zSocket;
}

int zSocket::Create(unsigned int flags) {
    // A second Create starts over rather than leaking the first descriptor.
    CloseDescriptor();
    const bool udp = flags & kCreateUDP;
    int type = (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC;
    if (!(flags & kCreateBlocking)) type |= SOCK_NONBLOCK;
    int fd = socket(AF_INET, type, udp ? IPPROTO_UDP : IPPROTO_TCP);
    if (fd < 0) return -1;
    // Linux has no per-socket "no SIGPIPE" option; every send passes
    // MSG_NOSIGNAL instead, so a vanished peer never kills the process.
    fDescriptor = fd;
    return 0;
}

int zSocket::SetReuseAddress() {
    return SetIntOption(fDescriptor, SOL_SOCKET, SO_REUSEADDR, 1);
}

int zSocket::SetTCPNoDelay() {
    // Handlers ask again for every reply: once set, the option stays with the descriptor.
    if (fNoDelay) return 0;
    const int result = SetIntOption(fDescriptor, IPPROTO_TCP, TCP_NODELAY, 1);
    fNoDelay = result == 0;
    return result;
}

int zSocket::SetBroadcast() {
    return SetIntOption(fDescriptor, SOL_SOCKET, SO_BROADCAST, 1);
}

int zSocket::SetSendBufferSize(int bytes) {
    return SetIntOption(fDescriptor, SOL_SOCKET, SO_SNDBUF, bytes);
}

int zSocket::SetRecvTimeout(int milliseconds) {
    if (milliseconds < 0) return -1;
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return setsockopt(fDescriptor, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) == 0 ? 0 : -1;
}

void zSocket::OSOptions(unsigned int options) {
    gOSOptions.store(options);
}

void zSocket::Startup() {}

void zSocket::Shutdown() {}

int zSocket::Connect(const char* host, short port, int /*unused*/) {
    in_addr addr{};
    int rc = ResolveHost(host, &addr);
    if (rc != 0) return rc;
    sockaddr_in sa = MakeAddress(addr, uint16_t(port));
    int r;
    do {
        r = connect(fDescriptor, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa));
    } while (r != 0 && errno == EINTR);
    if (r != 0) return ErrorFromErrno(errno);
    fAddress = host;
    return 0;
}

int zSocket::Bind(short port) {
    in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    sockaddr_in sa = MakeAddress(any, uint16_t(port));
    if (bind(fDescriptor, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0)
        return ErrorFromErrno(errno);
    return 0;
}

int zSocket::Listen(int backlog) {
    if (listen(fDescriptor, backlog) != 0) return ErrorFromErrno(errno);
    return 0;
}

int zSocket::Accept(zSocket** out, unsigned int flags) {
    sockaddr_in peer{};
    socklen_t len = sizeof(peer);
    // Linux does not pass the listening socket's non-blocking mode on to the
    // accepted one; the HTTP server's read loop relies on getting it.
    int accFlags = SOCK_CLOEXEC;
    int fl = fcntl(fDescriptor, F_GETFL);
    if (fl != -1 && (fl & O_NONBLOCK)) accFlags |= SOCK_NONBLOCK;
    int fd;
    do {
        fd = accept4(fDescriptor, reinterpret_cast<sockaddr*>(&peer), &len, accFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return ErrorFromErrno(errno);

    zSocket* s = CreateSocket();
    if (!s) {
        close(fd);
        return -1;
    }
    s->fDescriptor = fd;
    if ((flags & (kAcceptAddress | kAcceptNumeric)) && peer.sin_family == AF_INET) {
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text))) s->fAddress = text;
        if (flags & kAcceptNumeric) s->fNumAddress = peer.sin_addr.s_addr;
    }
    if (out)
        *out = s;
    else
        delete s; // nobody to hand it to: close rather than leak the connection
    return 0;
}

int zSocket::Send(const void* data, int length, int* sent, int timeoutMs) {
    if (sent) *sent = 0;
    if (length < 0 || (!data && length > 0)) return kErrMissingArgument;
    const char* p = static_cast<const char*>(data);
    int done = 0;
    while (done < length) {
        ssize_t n = send(fDescriptor, p + done, size_t(length - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int code = n < 0 ? ErrorFromErrno(errno) : kErrOther;
            // What already went out is reported too, so a caller can tell
            // how far a failed send got.
            if (sent) *sent = done;
            return code;
        }
        done += int(n);
        if (done < length) {
            bool ready = false;
            SelectWrite(timeoutMs, &ready);
        }
    }
    if (sent) *sent = done;
    return 0;
}

int zSocket::Receive(void* buffer, int length, int* received) {
    if (received) *received = 0;
    if (length < 0 || (!buffer && length > 0)) return kErrMissingArgument;
    char* p = static_cast<char*>(buffer);
    int done = 0;
    while (done < length) {
        ssize_t n = recv(fDescriptor, p + done, size_t(length - done), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ErrorFromErrno(errno);
        }
        if (n == 0) break; // the peer closed; the short count tells the caller
        done += int(n);
        if (received) *received = done;
    }
    return 0;
}

int zSocket::ReceivePending(void* buffer, int length, int* received) {
    if (length < 0 || (!buffer && length > 0)) return kErrMissingArgument;
    ssize_t n;
    do {
        n = recv(fDescriptor, buffer, size_t(length), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return ErrorFromErrno(errno);
    // Zero (the peer closed) is stored as well, so a caller's stale count is
    // never mistaken for fresh data.
    if (received) *received = int(n);
    return 0;
}

int zSocket::SendTo(const char* host, int port, const void* data, int length) {
    if (length < 0 || (!data && length > 0)) return kErrMissingArgument;
    in_addr addr{};
    int rc = ResolveHost(host, &addr);
    if (rc != 0) return rc;
    sockaddr_in sa = MakeAddress(addr, uint16_t(port));
    ssize_t n;
    do {
        n = sendto(fDescriptor, data, size_t(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa),
                   sizeof(sa));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return ErrorFromErrno(errno);
    return 0;
}

int zSocket::SelectRead(int timeoutMs, bool* ready) {
    if (ready) *ready = false;
    if (fDescriptor < 0) return ErrorFromErrno(EBADF); // poll would skip it and just time out
    pollfd pfd{fDescriptor, POLLIN, 0};
    int n = PollFor(&pfd, 1, timeoutMs);
    if (n < 0) return ErrorFromErrno(errno);
    if (pfd.revents & POLLNVAL) return ErrorFromErrno(EBADF);
    if (n == 0) return kErrTimedOut;
    if (ready) *ready = true;
    return 0;
}

int zSocket::SelectWrite(int timeoutMs, bool* ready) {
    if (ready) *ready = false;
    if (fDescriptor < 0) return ErrorFromErrno(EBADF); // poll would skip it and just time out
    pollfd pfd{fDescriptor, POLLOUT, 0};
    int n = PollFor(&pfd, 1, timeoutMs);
    if (n < 0) return ErrorFromErrno(errno);
    if (pfd.revents & POLLNVAL) return ErrorFromErrno(EBADF);
    if (ready) *ready = n > 0;
    return 0;
}

int zSocket::Select(zHeap<_zSocket_select*>* set, int timeoutMs, int* count) {
    if (count) *count = 0;
    if (!set) return kErrMissingArgument;
    const unsigned entries = set->Count();
    std::vector<pollfd> fds(entries);
    for (unsigned i = 0; i < entries; ++i) {
        const _zSocket_select* e = (*set)[i];
        // poll ignores negative descriptors: entries without a socket wait on nothing.
        fds[i].fd = (e && e->socket) ? e->socket->fDescriptor : -1;
        fds[i].events = e ? EventsFor(e->wanted) : 0;
        fds[i].revents = 0;
    }
    int n = PollFor(fds.data(), fds.size(), timeoutMs);
    if (n < 0) return -1;
    int ready = 0;
    for (unsigned i = 0; i < entries; ++i) {
        if (fds[i].revents & POLLNVAL) return -1; // a closed descriptor in the set, as select() reports it
        const _zSocket_select* e = (*set)[i];
        if (e && fds[i].fd >= 0 && ReadyFor(fds[i].revents, e->wanted)) ++ready;
    }
    if (count) *count = ready;
    if (ready > 0) {
        for (unsigned i = 0; i < entries; ++i) {
            _zSocket_select* e = (*set)[i];
            if (!e) continue;
            e->result = 0;
            if (fds[i].fd < 0 || !ReadyFor(fds[i].revents, e->wanted)) continue;
            const short rev = fds[i].revents;
            const bool failed = rev & (POLLERR | POLLHUP);
            if ((e->wanted & _zSocket_select::kReadable) && (failed || (rev & (POLLIN | POLLPRI))))
                e->result |= _zSocket_select::kReadable;
            if ((e->wanted & _zSocket_select::kWritable) && (failed || (rev & POLLOUT)))
                e->result |= _zSocket_select::kWritable;
        }
    }
    return 0;
}

int zSocket::GetLocalPort(unsigned short* port) {
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    if (getsockname(fDescriptor, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return ErrorFromErrno(errno);
    if (sa.sin_family != AF_INET) return -1;
    if (port) *port = ntohs(sa.sin_port);
    return 0;
}

int zSocket::GetLocalAddress(zString& out) {
    sockaddr_in sa{};
    socklen_t len = sizeof(sa);
    if (getsockname(fDescriptor, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return ErrorFromErrno(errno);
    char text[INET_ADDRSTRLEN] = {};
    if (sa.sin_family != AF_INET || !inet_ntop(AF_INET, &sa.sin_addr, text, sizeof(text))) return -1;
    out = text;
    return 0;
}

const char* zSocket::Address() const {
    return fAddress.Length() < 2 ? nullptr : fAddress.Str();
}

int zSocket::GetLocalIPAddress(const char* /*unusedInterface*/, zString& out) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        // The wired/wireless interfaces: "en*" first (enp0s3, eno1, ens33 on
        // Linux as on other systems); then, since many Linux machines name them
        // eth0 or wlan0, any other interface that is up and not loopback.
        const ifaddrs* chosen = nullptr;
        for (int pass = 0; pass < 2 && !chosen; ++pass) {
            for (const ifaddrs* a = list; a; a = a->ifa_next) {
                if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
                const bool en = std::strncmp(a->ifa_name, "en", 2) == 0;
                const bool usable = (a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK);
                if (pass == 0 ? en : usable) {
                    chosen = a;
                    break;
                }
            }
        }
        char text[INET_ADDRSTRLEN] = {};
        bool found =
            chosen && inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(chosen->ifa_addr)->sin_addr,
                                text, sizeof(text));
        freeifaddrs(list);
        if (found) {
            out = text;
            return 0;
        }
    }
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) == 0 && host[0] && DNSLookup(host, out) == 0) return 0;
    out = "";
    return -1;
}

int zSocket::DNSLookup(const char* name, zString& out) {
    if (!name) return kErrMissingArgument;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* answer = nullptr;
    int rc = getaddrinfo(name, nullptr, &hints, &answer);
    if (rc != 0) return ResolverError(rc);
    int result = kErrResolve;
    for (addrinfo* a = answer; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, text,
                       sizeof(text)) ||
            std::strlen(text) > 19) {
            result = -1;
        } else {
            out = text;
            result = 0;
        }
        break;
    }
    freeaddrinfo(answer);
    return result;
}

uint32_t zSocket::hton_l(uint32_t v) {
    return htonl(v);
}
uint32_t zSocket::ntoh_l(uint32_t v) {
    return ntohl(v);
}
uint16_t zSocket::hton_s(uint16_t v) {
    return htons(v);
}
uint16_t zSocket::ntoh_s(uint16_t v) {
    return ntohs(v);
}
