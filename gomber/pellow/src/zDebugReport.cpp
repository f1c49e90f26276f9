#include "zDebugReport.h"

#include "zFileStream.h"
#include "zMemoryStream.h"
#include "zSocket.h"
#include "zXML.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kTimeoutMs = 5000;
constexpr int kMaxName = 1023;

// The symbol encoded for the report, cut to kMaxName bytes without
// splitting an entity.
std::string encoded_symbol(const char* symbol) {
    int length = 0;
    zXML::EncodeStringHTML(symbol, nullptr, length);
    std::vector<char> out(size_t(length) + 1, 0);
    int capacity = length + 1;
    zXML::EncodeStringHTML(symbol, out.data(), capacity);
    std::string text(out.data());
    if (text.size() > size_t(kMaxName)) {
        text.resize(kMaxName);
        const size_t amp = text.rfind('&');
        if (amp != std::string::npos && text.find(';', amp) == std::string::npos) text.resize(amp);
    }
    return text;
}

} // namespace

zDebugReport::zDebugReport() : fStream(new zMemoryStream(4096)) {}

zDebugReport::~zDebugReport() {
    delete fStream;
}

void zDebugReport::SetServer(const char* host, unsigned short port) {
    fHost = host ? host : "";
    fPort = port;
}

const char* zDebugReport::FaultText(int faultType) {
    switch (faultType) {
    case z_fault_assertion: return "assertion";
    case z_fault_seg_fault: return "seg fault";
    case z_fault_okay: return "okay";
    default: return "unknown fault";
    }
}

void zDebugReport::put(const char* text) {
    fStream->Write(text, unsigned(strlen(text)));
}

void zDebugReport::BeginReport(int faultType, const char* description) {
    put("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n");
    std::string line = "<debugreport error=\"";
    line += FaultText(faultType);
    line += "\" description=\"";
    line += description ? description : "";
    line += "\">\n";
    put(line.c_str());
}

void zDebugReport::SetMetaData(const z_debug_meta* meta) {
    if (!meta) return;
    std::string line = "<meta platform=\"";
    line += meta->platform ? meta->platform : "unknown";
    line += "\" build=\"";
    line += meta->build ? meta->build : "unknown";
    line += "\" uptime_secs=\"" + std::to_string(long(meta->uptime_secs)) + "\" />\n";
    put(line.c_str());
}

void zDebugReport::NewThreadBlock(uint32_t threadID, bool isCurrent, const char* /*threadName*/) {
    char line[80];
    snprintf(line, sizeof line, "\t<thread id=\"%lu\" current=\"%s\">\n", static_cast<unsigned long>(threadID),
             isCurrent ? "true" : "false");
    put(line);
}

void zDebugReport::Frame(uint64_t pc, const char* symbol) {
    char head[40];
    snprintf(head, sizeof head, "\t\t<frame pc=\"0x%08x\">", static_cast<unsigned>(pc & 0xFFFFFFFFu));
    std::string line = head;
    line += symbol ? encoded_symbol(symbol) : std::string("no name found");
    line += "</frame>\n";
    put(line.c_str());
}

void zDebugReport::CloseThreadBlock() {
    put("\t</thread>\n");
}

void zDebugReport::EndReport() {
    put("</debugreport>");
}

void zDebugReport::WriteToDisk(const char* path) {
    if (!path) return;
    zFileStream file(path, zStream::kWrite);
    if (file.Open() != 0) return;
    fStream->Seek(0, zStream::kFromStart);
    zStream::BulkWriteAll(file, *fStream, 1024);
}

void zDebugReport::TransmitToServer() {
    if (fHost.empty()) return;
    std::unique_ptr<zSocket> socket(zSocket::Factory());
    if (!socket || socket->Create(0) != 0) return;
    const int rc = socket->Connect(fHost.c_str(), short(fPort), kTimeoutMs);
    if (rc != 0 && rc != zSocket::kErrInProgress && rc != zSocket::kErrWouldBlock) return;
    bool ready = false;
    if (socket->SelectWrite(kTimeoutMs, &ready) != 0 || !ready) return;
    char* data = nullptr;
    unsigned size = 0;
    if (fStream->ReadAll(&data, &size) != 0) return;
    zMemoryStream* stream = fStream;
    auto release = [stream](char* p) { stream->FreeReadAll(p); };
    std::unique_ptr<char, decltype(release)> text(data, release);
    char header[40];
    const int headerLength = snprintf(header, sizeof header, "Content-Length: %d\n", int(size));
    int sent = 0;
    if (socket->Send(header, headerLength, &sent, kTimeoutMs) != 0) return;
    if (size && socket->Send(data, int(size), &sent, kTimeoutMs) != 0) return;
    socket->SelectWrite(kTimeoutMs, &ready);
}

void zDebugReport::PrintToConsole() {
    char* data = nullptr;
    unsigned size = 0;
    if (fStream->ReadAll(&data, &size) == 0) fStream->FreeReadAll(data);
}
