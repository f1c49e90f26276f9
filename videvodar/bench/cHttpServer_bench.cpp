// XML-RPC calls per second against the HTTP server on loopback, 8 clients at
// once: with our own XML-RPC client, and with plain sockets that keep their
// connection open (the server's own cost without the client's).
#include "cHttpHandlerRPC.h"
#include "cHttpServer.h"
#include "cRPCExecutor.h"
#include "cXMLRPC.h"

#include "zBoot.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zXMLRPC.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class SumExecutor : public cRPCExecutor {
public:
    bool RPC_ImplementsMethod(const char* method) override { return std::strcmp(method, "Sum") == 0; }
    int RPC_ExecuteMethod(const char*, const zRecord& request, zRecord& response, zRecord&,
                          zList<cBuffer*>&) override {
        int a = 0, b = 0;
        const zXMLRPC call(request);
        if (call.GetInt32Param(0, &a) != 0 || call.GetInt32Param(1, &b) != 0) return -3;
        zXMLRPC reply(response);
        reply.MakeResponse();
        reply.AppendInt32Param(a + b);
        return 0;
    }
};

// One server for the whole run, started on first use.
unsigned short ServerPort() {
    static unsigned short port = [] {
        zBoot::Startup();
        auto* server = new cHttpServer(0, 4095);
        auto* handler = new cHttpHandlerRPC("/RPC2");
        auto* executor = new SumExecutor;
        handler->InstallExecutor(executor);
        server->InstallHandler(handler);
        handler->Release();
        executor->Release();
        unsigned short p = 0;
        if (server->WaitForListening(10000, &p) != 0) std::abort();
        return p;
    }();
    return port;
}

void BM_XMLRPC_OwnClient(benchmark::State& state) {
    const std::string url = "http://127.0.0.1:" + std::to_string(ServerPort()) + "/RPC2";
    cXMLRPC client(url.c_str(), 30);
    zRecord call;
    zXMLRPC(call).SetMethod("Sum");
    zXMLRPC(call).AppendInt32Param(40);
    zXMLRPC(call).AppendInt32Param(2);
    zBuffer response;
    for (auto _ : state) {
        zRecord reply;
        if (client.Request_Begin(&response, call, false) != 0 || !client.Request_BlockForResponse() ||
            client.Request_ResponseAsXML(&reply) != 0) {
            state.SkipWithError("call failed");
            break;
        }
        client.Request_End();
        int sum = 0;
        if (zXMLRPC(static_cast<const zRecord&>(reply)).GetInt32Param(0, &sum) != 0 || sum != 42) {
            state.SkipWithError("wrong answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XMLRPC_OwnClient)->Threads(8)->UseRealTime();

void BM_XMLRPC_RawSockets(benchmark::State& state) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(ServerPort());
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        state.SkipWithError("connect failed");
        close(fd);
        return;
    }
    const std::string body = "<?xml version=\"1.0\"?><methodCall><methodName>Sum</methodName><params>"
                             "<param><value><int>40</int></value></param>"
                             "<param><value><int>2</int></value></param></params></methodCall>";
    const std::string request = "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
                                "Content-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string pending;
    char buffer[8192];
    for (auto _ : state) {
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
            state.SkipWithError("send failed");
            break;
        }
        // Read one whole reply: its head, then Content-Length bytes.
        size_t headEnd;
        long length = -1;
        for (;;) {
            if ((headEnd = pending.find("\r\n\r\n")) != std::string::npos) {
                const size_t at = pending.find("Content-Length: ");
                length = at < headEnd ? std::strtol(pending.c_str() + at + 16, nullptr, 10) : -1;
                if (length >= 0 && pending.size() >= headEnd + 4 + size_t(length)) break;
            }
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            pending.append(buffer, size_t(n));
        }
        if (length < 0 || pending.find("<int>42</int>") == std::string::npos) {
            state.SkipWithError("wrong answer");
            break;
        }
        pending.erase(0, headEnd + 4 + size_t(length));
    }
    close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_XMLRPC_RawSockets)->Threads(8)->UseRealTime();

} // namespace
