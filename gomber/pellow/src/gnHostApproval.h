#pragma once

#include "cHttpHandlerRPC.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

// Which receivers may call the sender. The screen is served on every
// network, so a caller gets nothing until the user allowed its host on this
// screen, unless it is a program of the same user on this computer (told by
// the owner of its socket, which the kernel keeps); this computer's own
// addresses and loopback are hosts like any other, as other users' programs
// call from them. Allowed hosts are kept in a file of the user's (mode 0600)
// and stay allowed after a restart. A refusal holds while the program runs.
// Thread-safe: the server thread asks, the main thread answers.
class gnHostApproval {
public:
    // Shows the question about one host; called on the server thread, so it
    // must not wait for the answer, which comes back through Answer().
    using Asker = std::function<void(const std::string& host)>;

    // Loads the allowed hosts of `path` (empty: nothing is kept).
    explicit gnHostApproval(std::string path);
    gnHostApproval(const gnHostApproval&) = delete;
    gnHostApproval& operator=(const gnHostApproval&) = delete;

    void SetAsker(Asker asker);
    // Whether `host` (a numeric address) may be served now. A host nobody
    // decided about is refused this time and the user is asked, one question
    // at a time: hosts that call while a question is open are asked about on
    // a later call.
    bool Allows(const std::string& host);
    // The user's answer about `host`; an allowed host is written to the file.
    void Answer(const std::string& host, bool allowed);
    // The answer was neither: the host is refused for `holdOff` and asked
    // about again on a call after that.
    void Dismiss(const std::string& host,
                 std::chrono::steady_clock::duration holdOff = std::chrono::minutes(1));
    bool IsAllowed(const std::string& host) const;

    // "$XDG_CONFIG_HOME/glimmerpost/receivers", or under "$HOME/.config";
    // empty without either.
    static std::string DefaultPath();
    // The numeric address of a connected socket's peer, "" when unknown.
    static std::string PeerAddress(int descriptor);
    // The user id that owns the other end of a TCP connection when that end
    // is a socket on this computer (in this network namespace), else -1.
    static long PeerUser(int descriptor);
    // Whether the other end of the connection belongs to this process's user.
    static bool IsSameUser(int descriptor);
    static bool IsLoopback(const std::string& host);
    // The address in its canonical text, "" when it is no IPv4 or IPv6 address.
    static std::string Canonical(const std::string& text);

private:
    void load();
    bool save() const;

    const std::string fPath;
    mutable std::mutex fLock;
    std::set<std::string> fAllowed;
    std::set<std::string> fRefused;
    std::map<std::string, std::chrono::steady_clock::time_point> fLater;
    std::string fAsking;
    std::shared_ptr<Asker> fAsker;
};

// The XML-RPC handler behind the host check: a request of a host that is
// not allowed gets "403 Forbidden" and never reaches an executor.
class gnApprovedRPCHandler : public cHttpHandlerRPC {
public:
    gnApprovedRPCHandler(const char* path, std::shared_ptr<gnHostApproval> approval);
    int Handle(zSocket* socket, int method, const zString& path, const zString& extension,
               const zString& query, const char* body) override;

    static int Send403(zSocket* socket);

private:
    std::shared_ptr<gnHostApproval> fApproval;
};
