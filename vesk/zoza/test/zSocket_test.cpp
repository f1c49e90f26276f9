#include "zHeap.h"
#include "zSocket.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWaitMs = 5000; // generous: nothing here should take more than a moment

bool IsNonBlocking(int fd) {
    return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

int IntOption(int fd, int level, int name) {
    int v = 0;
    socklen_t len = sizeof(v);
    EXPECT_EQ(getsockopt(fd, level, name, &v, &len), 0);
    return v;
}

// A listening TCP socket on an ephemeral port.
struct Listener {
    std::unique_ptr<zSocket> sock{zSocket::Factory()};
    unsigned short port = 0;

    explicit Listener(unsigned flags) {
        EXPECT_EQ(sock->Create(flags), 0);
        EXPECT_EQ(sock->SetReuseAddress(), 0);
        EXPECT_EQ(sock->Bind(0), 0);
        EXPECT_EQ(sock->Listen(3), 0);
        EXPECT_EQ(sock->GetLocalPort(&port), 0);
        EXPECT_NE(port, 0);
    }
};

std::unique_ptr<zSocket> ConnectBlocking(const char* host, unsigned short port) {
    std::unique_ptr<zSocket> c(zSocket::Factory());
    EXPECT_EQ(c->Create(zSocket::kCreateBlocking), 0);
    EXPECT_EQ(c->Connect(host, short(port), 0), 0);
    return c;
}

std::unique_ptr<zSocket> AcceptOne(Listener& l, unsigned flags = 0) {
    bool ready = false;
    EXPECT_EQ(l.sock->SelectRead(kWaitMs, &ready), 0);
    zSocket* s = nullptr;
    EXPECT_EQ(l.sock->Accept(&s, flags), 0);
    EXPECT_NE(s, nullptr);
    return std::unique_ptr<zSocket>(s);
}

std::vector<unsigned char> Pattern(size_t n) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>((i * 131u + 7u) >> 3);
    return v;
}

TEST(zSocketTest, ErrnoMapsToSocketCodes) {
    const struct {
        int err;
        int code;
    } cases[] = {{EAGAIN, -10},       {EWOULDBLOCK, -10}, {EINPROGRESS, -11}, {EADDRINUSE, -26},
                 {ECONNRESET, -15},   {EISCONN, -25},     {ETIMEDOUT, -14},   {ECONNREFUSED, -21},
                 {EHOSTUNREACH, -24}, {EPIPE, -27},       {EBADF, -27},       {0, -27}};
    for (const auto& c : cases)
        EXPECT_EQ(zSocket::ErrorFromErrno(c.err), c.code) << "errno " << c.err;
}

TEST(zSocketTest, CreateFlagsChooseProtocolAndBlocking) {
    const struct {
        unsigned flags;
        int type;
        int protocol;
        bool nonBlocking;
    } cases[] = {{0, SOCK_STREAM, IPPROTO_TCP, true},
                 {1, SOCK_STREAM, IPPROTO_TCP, false},
                 {2, SOCK_DGRAM, IPPROTO_UDP, true},
                 {3, SOCK_DGRAM, IPPROTO_UDP, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        zSocket s;
        EXPECT_EQ(s.Descriptor(), -1);
        ASSERT_EQ(s.Create(c.flags), 0);
        ASSERT_GE(s.Descriptor(), 0);
        EXPECT_EQ(IntOption(s.Descriptor(), SOL_SOCKET, SO_TYPE), c.type);
        EXPECT_EQ(IntOption(s.Descriptor(), SOL_SOCKET, SO_PROTOCOL), c.protocol);
        EXPECT_EQ(IntOption(s.Descriptor(), SOL_SOCKET, SO_DOMAIN), AF_INET);
        EXPECT_EQ(IsNonBlocking(s.Descriptor()), c.nonBlocking);
    }
}

TEST(zSocketTest, DestructorAndRecreateCloseTheDescriptor) {
    int first, second;
    {
        zSocket s;
        ASSERT_EQ(s.Create(0), 0);
        first = s.Descriptor();
        ASSERT_EQ(s.Create(1), 0);
        second = s.Descriptor();
        // Either the number was freed and handed out again, or it is closed.
        EXPECT_TRUE(second == first || fcntl(first, F_GETFD) == -1) << "the first descriptor leaked";
        EXPECT_NE(fcntl(second, F_GETFD), -1);
    }
    EXPECT_EQ(fcntl(second, F_GETFD), -1) << "the destructor left the descriptor open";
}

TEST(zSocketTest, OptionsAreSetOnTheSocket) {
    zSocket tcp, udp;
    ASSERT_EQ(tcp.Create(1), 0);
    ASSERT_EQ(udp.Create(3), 0);

    EXPECT_EQ(tcp.SetReuseAddress(), 0);
    EXPECT_EQ(IntOption(tcp.Descriptor(), SOL_SOCKET, SO_REUSEADDR), 1);
    EXPECT_EQ(tcp.SetTCPNoDelay(), 0);
    EXPECT_EQ(IntOption(tcp.Descriptor(), IPPROTO_TCP, TCP_NODELAY), 1);
    // A new descriptor starts without it, and gets it when asked.
    ASSERT_EQ(tcp.Create(1), 0);
    EXPECT_EQ(IntOption(tcp.Descriptor(), IPPROTO_TCP, TCP_NODELAY), 0);
    EXPECT_EQ(tcp.SetTCPNoDelay(), 0);
    EXPECT_EQ(IntOption(tcp.Descriptor(), IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_EQ(udp.SetBroadcast(), 0);
    EXPECT_EQ(IntOption(udp.Descriptor(), SOL_SOCKET, SO_BROADCAST), 1);

    const int before = IntOption(tcp.Descriptor(), SOL_SOCKET, SO_SNDBUF);
    EXPECT_EQ(tcp.SetSendBufferSize(before * 2), 0);
    EXPECT_GT(IntOption(tcp.Descriptor(), SOL_SOCKET, SO_SNDBUF), before);

    EXPECT_EQ(tcp.SetRecvTimeout(2500), 0);
    timeval tv{};
    socklen_t len = sizeof(tv);
    ASSERT_EQ(getsockopt(tcp.Descriptor(), SOL_SOCKET, SO_RCVTIMEO, &tv, &len), 0);
    EXPECT_EQ(tv.tv_sec, 2);
    EXPECT_EQ(tv.tv_usec, 500000);
    EXPECT_EQ(tcp.SetRecvTimeout(-5), -1);
}

// A socket whose Create was never called (or failed) answers codes, never crashes.
TEST(zSocketTest, UncreatedSocketAnswersErrors) {
    zSocket s;
    char buf[8] = {};
    int n = 99;
    bool ready = true;
    unsigned short port = 1;
    zString text;
    EXPECT_EQ(s.SetReuseAddress(), -1);
    EXPECT_EQ(s.SetTCPNoDelay(), -1);
    EXPECT_EQ(s.SetBroadcast(), -1);
    EXPECT_EQ(s.SetSendBufferSize(4096), -1);
    EXPECT_EQ(s.SetRecvTimeout(10), -1);
    EXPECT_EQ(s.Connect("127.0.0.1", 9, 0), -27);
    EXPECT_EQ(s.Bind(0), -27);
    EXPECT_EQ(s.Listen(3), -27);
    EXPECT_EQ(s.Accept(nullptr, 0), -27);
    EXPECT_EQ(s.Send("abc", 3, &n, 0), -27);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(s.Receive(buf, sizeof(buf), &n), -27);
    EXPECT_EQ(s.ReceivePending(buf, sizeof(buf), &n), -27);
    EXPECT_EQ(s.SendTo("127.0.0.1", 9, "x", 1), -27);
    EXPECT_EQ(s.SelectRead(0, &ready), -27);
    EXPECT_EQ(s.SelectWrite(0, &ready), -27);
    EXPECT_EQ(s.GetLocalPort(&port), -27);
    EXPECT_EQ(s.GetLocalAddress(text), -27);
    EXPECT_EQ(s.Address(), nullptr);
    EXPECT_EQ(s.NumAddress(), 0u);
}

TEST(zSocketTest, BlockingExchangeBothWays) {
    Listener l(zSocket::kCreateBlocking);
    auto client = ConnectBlocking("localhost", l.port);
    ASSERT_NE(client->Address(), nullptr);
    EXPECT_STREQ(client->Address(), "localhost");
    auto server = AcceptOne(l, zSocket::kAcceptNumeric);
    EXPECT_STREQ(server->Address(), "127.0.0.1");
    EXPECT_EQ(server->NumAddress(), htonl(INADDR_LOOPBACK));
    EXPECT_FALSE(IsNonBlocking(server->Descriptor()));

    zString local;
    EXPECT_EQ(client->GetLocalAddress(local), 0);
    EXPECT_STREQ(local, "127.0.0.1");

    // Larger than the socket buffers, so both loops take several passes.
    const auto out = Pattern(4 << 20);
    int sentRc = -1, sent = 0;
    std::thread writer([&] { sentRc = client->Send(out.data(), int(out.size()), &sent, kWaitMs); });
    std::vector<unsigned char> in(out.size());
    int got = 0;
    EXPECT_EQ(server->Receive(in.data(), int(in.size()), &got), 0);
    writer.join();
    EXPECT_EQ(sentRc, 0);
    EXPECT_EQ(sent, int(out.size()));
    EXPECT_EQ(got, int(out.size()));
    EXPECT_TRUE(in == out);

    const char reply[] = "pong";
    EXPECT_EQ(server->Send(reply, 4, &sent, kWaitMs), 0);
    bool ready = false;
    EXPECT_EQ(client->SelectRead(kWaitMs, &ready), 0);
    EXPECT_TRUE(ready);
    char buf[16] = {};
    got = 0;
    EXPECT_EQ(client->ReceivePending(buf, sizeof(buf), &got), 0);
    EXPECT_EQ(got, 4);
    EXPECT_STREQ(buf, "pong");
}

TEST(zSocketTest, AcceptFlagsDecideWhichAddressIsKept) {
    const struct {
        unsigned flags;
        bool text;
        bool numeric;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {3, true, true}};
    Listener l(zSocket::kCreateBlocking);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        auto client = ConnectBlocking("127.0.0.1", l.port);
        auto server = AcceptOne(l, c.flags);
        if (c.text)
            EXPECT_STREQ(server->Address(), "127.0.0.1");
        else
            EXPECT_EQ(server->Address(), nullptr);
        EXPECT_EQ(server->NumAddress(), c.numeric ? htonl(INADDR_LOOPBACK) : 0u);
    }
}

TEST(zSocketTest, NonBlockingConnectCompletesAndAcceptKeepsTheMode) {
    Listener l(0);
    zSocket client;
    ASSERT_EQ(client.Create(0), 0);
    EXPECT_EQ(client.Connect("127.0.0.1", short(l.port), 0), -11);
    // Not connected yet, so the address is not taken.
    EXPECT_EQ(client.Address(), nullptr);
    bool ready = false;
    EXPECT_EQ(client.SelectWrite(kWaitMs, &ready), 0);
    EXPECT_TRUE(ready);
    EXPECT_EQ(IntOption(client.Descriptor(), SOL_SOCKET, SO_ERROR), 0);

    auto server = AcceptOne(l);
    ASSERT_TRUE(IsNonBlocking(server->Descriptor()));
    // Nothing more is pending on the non-blocking listener.
    zSocket* none = nullptr;
    EXPECT_EQ(l.sock->Accept(&none, 0), -10);
    EXPECT_EQ(none, nullptr);

    // A non-blocking receive with nothing there would block; with less data
    // than asked for it keeps the count of what came.
    char buf[64];
    int got = 0;
    EXPECT_EQ(server->Receive(buf, sizeof(buf), &got), -10);
    EXPECT_EQ(got, 0);
    int sent = 0;
    EXPECT_EQ(client.Send("hello", 5, &sent, kWaitMs), 0);
    EXPECT_EQ(server->SelectRead(kWaitMs, &ready), 0);
    EXPECT_EQ(server->Receive(buf, sizeof(buf), &got), -10);
    EXPECT_EQ(got, 5);
    EXPECT_EQ(std::memcmp(buf, "hello", 5), 0);
}

TEST(zSocketTest, ReceiveEndsWithShortCountWhenPeerCloses) {
    Listener l(zSocket::kCreateBlocking);
    auto client = ConnectBlocking("127.0.0.1", l.port);
    auto server = AcceptOne(l);
    const auto data = Pattern(40);
    int sent = 0;
    ASSERT_EQ(client->Send(data.data(), 40, &sent, kWaitMs), 0);
    client.reset();

    unsigned char buf[100];
    int got = -1;
    EXPECT_EQ(server->Receive(buf, sizeof(buf), &got), 0);
    EXPECT_EQ(got, 40);
    EXPECT_EQ(std::memcmp(buf, data.data(), 40), 0);
    got = 123;
    EXPECT_EQ(server->ReceivePending(buf, sizeof(buf), &got), 0);
    EXPECT_EQ(got, 0);
}

TEST(zSocketTest, SubclassReceivesAcceptedSocketsOfItsOwnKind) {
    struct Tagged : zSocket {
        zSocket* CreateSocket() override { return new Tagged; }
    };
    Tagged listener;
    ASSERT_EQ(listener.Create(1), 0);
    ASSERT_EQ(listener.Bind(0), 0);
    ASSERT_EQ(listener.Listen(3), 0);
    unsigned short port = 0;
    ASSERT_EQ(listener.GetLocalPort(&port), 0);
    auto client = ConnectBlocking("127.0.0.1", port);
    zSocket* s = nullptr;
    ASSERT_EQ(listener.Accept(&s, 0), 0);
    std::unique_ptr<zSocket> owned(s);
    EXPECT_NE(dynamic_cast<Tagged*>(s), nullptr);
}

TEST(zSocketTest, AcceptWithoutOutPointerClosesTheConnection) {
    Listener l(zSocket::kCreateBlocking);
    auto client = ConnectBlocking("127.0.0.1", l.port);
    ASSERT_EQ(client->SetRecvTimeout(kWaitMs), 0);
    bool ready = false;
    ASSERT_EQ(l.sock->SelectRead(kWaitMs, &ready), 0);
    EXPECT_EQ(l.sock->Accept(nullptr, 0), 0);
    char buf[4];
    int got = -1;
    // A leaked connection would leave the client waiting (-10 after the time-out).
    EXPECT_EQ(client->Receive(buf, sizeof(buf), &got), 0);
    EXPECT_EQ(got, 0);
}

TEST(zSocketTest, ConnectionErrorsMapToCodes) {
    // A bound TCP port that does not listen refuses connections, and holding
    // it keeps any other process from taking it meanwhile.
    zSocket closedPort;
    ASSERT_EQ(closedPort.Create(1), 0);
    ASSERT_EQ(closedPort.Bind(0), 0);
    unsigned short port = 0;
    ASSERT_EQ(closedPort.GetLocalPort(&port), 0);
    zSocket refused;
    ASSERT_EQ(refused.Create(1), 0);
    EXPECT_EQ(refused.Connect("127.0.0.1", short(port), 0), -21);
    EXPECT_EQ(refused.Address(), nullptr);

    Listener l(zSocket::kCreateBlocking);
    zSocket taken;
    ASSERT_EQ(taken.Create(1), 0);
    EXPECT_EQ(taken.Bind(short(l.port)), -26);

    auto client = ConnectBlocking("127.0.0.1", l.port);
    EXPECT_EQ(client->Connect("127.0.0.1", short(l.port), 0), -25);
}

TEST(zSocketTest, HostTextResolution) {
    Listener l(zSocket::kCreateBlocking);
    // Address() answers null for a host text of fewer than two characters.
    // "0" is dotted text for 0.0.0.0, which Linux connects to this host.
    auto zero = ConnectBlocking("0", l.port);
    EXPECT_EQ(zero->Address(), nullptr);
    auto dotted = ConnectBlocking("127.0.0.1", l.port);
    EXPECT_STREQ(dotted->Address(), "127.0.0.1");

    const struct {
        const char* host;
        int code;
        bool lookup; // also try DNSLookup (names that fail without asking a server)
    } bad[] = {{nullptr, -22, true},
               {"", -19, false},
               {"999.1.2.3", -19, false},
               {"1.2.3.4.5", -19, false},
               {"no such host", -19, true}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.host ? c.host : "(null)");
        zSocket s;
        ASSERT_EQ(s.Create(1), 0);
        EXPECT_EQ(s.Connect(c.host, short(l.port), 0), c.code);
        EXPECT_EQ(s.Address(), nullptr);
        // Nothing was attempted: the socket is still unconnected.
        sockaddr_in peer{};
        socklen_t len = sizeof(peer);
        EXPECT_EQ(getpeername(s.Descriptor(), reinterpret_cast<sockaddr*>(&peer), &len), -1);
        if (c.lookup) {
            zString out("unchanged");
            EXPECT_EQ(zSocket::DNSLookup(c.host, out), c.code);
            EXPECT_STREQ(out, "unchanged");
        }
    }
}

TEST(zSocketTest, DNSLookupGivesDottedText) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {{"localhost", "127.0.0.1"}, {"10.1.2.3", "10.1.2.3"}, {"127.1", "127.0.0.1"}};
    for (const auto& c : cases) {
        zString out;
        EXPECT_EQ(zSocket::DNSLookup(c.name, out), 0) << c.name;
        EXPECT_STREQ(out, c.expected);
    }
}

TEST(zSocketTest, GetLocalIPAddressAnswersAnAddressOrEmpty) {
    zString out("stale");
    int rc = zSocket::GetLocalIPAddress("ignored", out);
    if (rc == 0) {
        in_addr a{};
        EXPECT_EQ(inet_pton(AF_INET, out, &a), 1) << out.Str();
    } else {
        EXPECT_EQ(rc, -1);
        EXPECT_STREQ(out, "");
    }
}

TEST(zSocketTest, DatagramsToDottedAndNamedHosts) {
    zSocket rx, tx;
    ASSERT_EQ(rx.Create(3), 0);
    ASSERT_EQ(tx.Create(3), 0);
    ASSERT_EQ(rx.Bind(0), 0);
    unsigned short port = 0;
    ASSERT_EQ(rx.GetLocalPort(&port), 0);

    bool ready = true;
    EXPECT_EQ(tx.SendTo("no such host", port, "lost", 4), -19);
    EXPECT_EQ(tx.SendTo(nullptr, port, "lost", 4), -22);
    EXPECT_EQ(rx.SelectRead(0, &ready), -14) << "a datagram arrived although the host did not resolve";
    EXPECT_FALSE(ready);

    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(tx.SendTo(host, port, host, int(std::strlen(host))), 0);
        ASSERT_EQ(rx.SelectRead(kWaitMs, &ready), 0);
        EXPECT_TRUE(ready);
        char buf[64] = {};
        int got = 0;
        EXPECT_EQ(rx.ReceivePending(buf, sizeof(buf), &got), 0);
        EXPECT_EQ(got, int(std::strlen(host)));
        EXPECT_STREQ(buf, host);
    }
}

TEST(zSocketTest, WaitsReportTimeOutAndReadiness) {
    Listener l(zSocket::kCreateBlocking);
    auto client = ConnectBlocking("127.0.0.1", l.port);
    auto server = AcceptOne(l);

    // Below one second the wait is a poll: nothing there gives -14.
    for (int ms : {0, 500, 999, -3000}) {
        bool ready = true;
        EXPECT_EQ(server->SelectRead(ms, &ready), -14) << ms;
        EXPECT_FALSE(ready);
    }
    // A whole-second wait that elapses.
    bool ready = true;
    EXPECT_EQ(server->SelectRead(1500, &ready), -14);

    EXPECT_EQ(client->SelectWrite(0, &ready), 0);
    EXPECT_TRUE(ready);

    // A receive time-out on a blocking socket ends the wait with -10.
    ASSERT_EQ(server->SetRecvTimeout(1000), 0);
    char buf[8];
    int got = -1;
    EXPECT_EQ(server->Receive(buf, sizeof(buf), &got), -10);
    EXPECT_EQ(got, 0);
}

TEST(zSocketTest, FullSendBufferWouldBlockAndReportsWhatWentOut) {
    Listener l(zSocket::kCreateBlocking);
    zSocket client;
    ASSERT_EQ(client.Create(0), 0);
    ASSERT_EQ(client.SetSendBufferSize(16384), 0);
    EXPECT_EQ(client.Connect("127.0.0.1", short(l.port), 0), -11);
    bool ready = false;
    ASSERT_EQ(client.SelectWrite(kWaitMs, &ready), 0);
    ASSERT_TRUE(ready);
    auto server = AcceptOne(l); // never reads

    const auto data = Pattern(64 << 20);
    int sent = -1;
    // A poll-length time-out: the loop gives up at the first pass the system refuses.
    EXPECT_EQ(client.Send(data.data(), int(data.size()), &sent, 0), -10);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, int(data.size()));
    EXPECT_EQ(client.SelectWrite(0, &ready), 0);
    EXPECT_FALSE(ready);

    // What the server drains is exactly the prefix reported as sent, and
    // nothing follows it.
    std::vector<unsigned char> in(static_cast<size_t>(sent));
    int got = 0;
    ASSERT_EQ(server->SetRecvTimeout(kWaitMs), 0);
    EXPECT_EQ(server->Receive(in.data(), int(in.size()), &got), 0);
    EXPECT_EQ(got, sent);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), data.begin()));
    EXPECT_EQ(server->SelectRead(0, &ready), -14);
}

// The peer drops the connection with our data unread: the kernel resets it.
TEST(zSocketTest, VanishedPeerGivesCodesNotSignals) {
    Listener l(zSocket::kCreateBlocking);
    auto client = ConnectBlocking("127.0.0.1", l.port);
    auto server = AcceptOne(l);
    int sent = 0;
    ASSERT_EQ(client->Send("unread", 6, &sent, kWaitMs), 0);
    bool ready = false;
    ASSERT_EQ(server->SelectRead(kWaitMs, &ready), 0);
    server.reset();

    char buf[8];
    int got = -1;
    EXPECT_EQ(client->Receive(buf, sizeof(buf), &got), -15);
    // Sending on the dead connection must answer a code, not raise SIGPIPE.
    const auto data = Pattern(1 << 20);
    int rc = 0;
    for (int i = 0; i < 4 && rc == 0; ++i)
        rc = client->Send(data.data(), int(data.size()), &sent, kWaitMs);
    EXPECT_TRUE(rc == -15 || rc == -27) << rc;
}

TEST(zSocketTest, BlockedSenderFailsWhenPeerVanishes) {
    Listener l(zSocket::kCreateBlocking);
    auto client = ConnectBlocking("127.0.0.1", l.port);
    ASSERT_EQ(client->SetSendBufferSize(16384), 0);
    auto server = AcceptOne(l);

    const auto data = Pattern(64 << 20);
    int rc = 0, sent = -1;
    std::thread writer([&] { rc = client->Send(data.data(), int(data.size()), &sent, kWaitMs); });
    bool ready = false;
    ASSERT_EQ(server->SelectRead(kWaitMs, &ready), 0);
    server.reset();
    writer.join();
    EXPECT_TRUE(rc == -15 || rc == -27) << rc;
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, int(data.size()));
}

TEST(zSocketTest, SelectMarksReadyEntriesAndKeepsResultsOnTimeOut) {
    Listener l(0);
    Listener quiet(0);
    zSocket writable;
    auto idleClient = ConnectBlocking("127.0.0.1", quiet.port);
    auto idleServer = AcceptOne(quiet);

    _zSocket_select listening{l.sock.get(), _zSocket_select::kReadable, 77};
    _zSocket_select idle{idleServer.get(), _zSocket_select::kReadable, 77};
    zHeap<_zSocket_select*> set;
    set.Append(&listening);
    set.Append(&idle);

    int count = -1;
    EXPECT_EQ(zSocket::Select(&set, 0, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(listening.result, 77);
    EXPECT_EQ(idle.result, 77);

    auto client = ConnectBlocking("127.0.0.1", l.port);
    EXPECT_EQ(zSocket::Select(&set, kWaitMs, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(listening.result, 4);
    EXPECT_EQ(idle.result, 0);

    // Writable wanted on a connected socket, readable on one with data.
    _zSocket_select wantWrite{idleClient.get(), _zSocket_select::kWritable, 0};
    set.Append(&wantWrite);
    int sent = 0;
    ASSERT_EQ(idleClient->Send("x", 1, &sent, kWaitMs), 0);
    bool ready = false;
    ASSERT_EQ(idleServer->SelectRead(kWaitMs, &ready), 0);
    EXPECT_EQ(zSocket::Select(&set, kWaitMs, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(listening.result, 4);
    EXPECT_EQ(idle.result, 4);
    EXPECT_EQ(wantWrite.result, 2);

    EXPECT_EQ(zSocket::Select(nullptr, 0, &count), -22);
}

TEST(zSocketTest, SelectFailsOnAClosedDescriptor) {
    zSocket s;
    ASSERT_EQ(s.Create(0), 0);
    // The state of a socket whose descriptor was closed behind its back.
    ASSERT_EQ(close(s.Descriptor()), 0);
    _zSocket_select e{&s, _zSocket_select::kReadable, 5};
    zHeap<_zSocket_select*> set;
    set.Append(&e);
    int count = -1;
    EXPECT_EQ(zSocket::Select(&set, 0, &count), -1);
    EXPECT_EQ(e.result, 5);
    bool ready = true;
    EXPECT_EQ(s.SelectRead(0, &ready), -27);
    EXPECT_EQ(s.SelectWrite(0, &ready), -27);
}

TEST(zSocketTest, ByteOrderHelpers) {
    const uint32_t l = zSocket::hton_l(0x01020304u);
    const uint16_t s = zSocket::hton_s(0x0102u);
    unsigned char lb[4], sb[2];
    std::memcpy(lb, &l, 4);
    std::memcpy(sb, &s, 2);
    EXPECT_EQ(lb[0], 1);
    EXPECT_EQ(lb[3], 4);
    EXPECT_EQ(sb[0], 1);
    EXPECT_EQ(sb[1], 2);
    EXPECT_EQ(zSocket::ntoh_l(l), 0x01020304u);
    EXPECT_EQ(zSocket::ntoh_s(s), 0x0102u);
}

} // namespace
