#pragma once

#include <cstdint>

#include "zString.h"

template <class T> class zHeap;
class zSocket;

// One entry of a wait set for zSocket::Select.
struct _zSocket_select {
    enum : int { kReadable = 4, kWritable = 2 };

    zSocket* socket = nullptr; // borrowed
    int wanted = 0;            // kReadable or kWritable
    int result = 0;            // the readiness found, 0 when none
};

// IPv4 socket over the BSD socket interface: TCP and UDP, blocking send and
// receive loops and waits for readiness. Results are 0 or the small negative
// codes below.
class zSocket {
public:
    enum : int {
        kErrWouldBlock = -10,
        kErrInProgress = -11,
        kErrTimedOut = -14,
        kErrConnReset = -15,
        kErrResolve = -19,
        kErrConnRefused = -21,
        kErrMissingArgument = -22,
        kErrHostUnreachable = -24,
        kErrIsConnected = -25,
        kErrAddrInUse = -26,
        kErrOther = -27
    };
    enum : unsigned {
        kCreateBlocking = 1, // Create: keep the socket blocking
        kCreateUDP = 2,      // Create: datagram socket
        kAcceptAddress = 1,  // Accept: keep the peer's dotted address
        kAcceptNumeric = 2   // Accept: keep the dotted and the numeric address
    };

    zSocket();
    virtual ~zSocket();
    zSocket(const zSocket&) = delete;
    zSocket& operator=(const zSocket&) = delete;

    static zSocket* Factory();

    virtual int Create(unsigned int flags);
    virtual int Connect(const char* host, short port, int unused);
    virtual int Listen(int backlog);
    virtual int Accept(zSocket** out, unsigned int flags);
    virtual int Send(const void* data, int length, int* sent, int timeoutMs);
    virtual int Receive(void* buffer, int length, int* received);
    virtual int ReceivePending(void* buffer, int length, int* received);
    // Makes the object Accept hands out, so a subclass receives its own kind.
    virtual zSocket* CreateSocket();

    int SetReuseAddress();
    int SetTCPNoDelay();
    int SetBroadcast();
    int SetSendBufferSize(int bytes);
    int SetRecvTimeout(int milliseconds);

    int Bind(short port);
    int SendTo(const char* host, int port, const void* data, int length);

    int SelectRead(int timeoutMs, bool* ready);
    int SelectWrite(int timeoutMs, bool* ready);
    static int Select(zHeap<_zSocket_select*>* set, int timeoutMs, int* count);

    int GetLocalPort(unsigned short* port);
    int GetLocalAddress(zString& out);
    const char* Address() const;
    uint32_t NumAddress() const { return fNumAddress; }
    // The system descriptor, -1 before Create.
    int Descriptor() const { return fDescriptor; }

    static int GetLocalIPAddress(const char* unusedInterface, zString& out);
    static int DNSLookup(const char* name, zString& out);

    static void OSOptions(unsigned int options);
    static void Startup();
    static void Shutdown();

    static uint32_t hton_l(uint32_t v);
    static uint32_t ntoh_l(uint32_t v);
    static uint16_t hton_s(uint16_t v);
    static uint16_t ntoh_s(uint16_t v);

    // The socket code of a system error number.
    static int ErrorFromErrno(int err);

private:
    void CloseDescriptor();

    zString fAddress;         // host text of Connect, or the peer's dotted address after Accept
    uint32_t fNumAddress = 0; // peer address after Accept, network byte order
    int fDescriptor = -1;     // -1 until Create
    bool fNoDelay = false;    // TCP_NODELAY set on this descriptor
};
