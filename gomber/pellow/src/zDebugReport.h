#pragma once

#include <cstdint>
#include <string>

class zMemoryStream;

// Kinds of fault, written as the report's "error" attribute.
enum z_fault_type { z_fault_assertion = 1, z_fault_seg_fault = 2, z_fault_okay = 4 };

struct z_debug_meta {
    const char* platform;
    const char* build;
    int32_t uptime_secs;
};

// A fault report built in memory, thread by thread and frame by frame, as a
// small "debugreport" XML document; then written to a file or sent to the
// report server. One thread builds one report. Every failure ends the
// operation silently.
class zDebugReport {
public:
    static constexpr unsigned short kDefaultPort = 8200;

    zDebugReport();
    ~zDebugReport();
    zDebugReport(const zDebugReport&) = delete;
    zDebugReport& operator=(const zDebugReport&) = delete;

    // The report server (there is no default host: without one nothing is sent).
    void SetServer(const char* host, unsigned short port = kDefaultPort);

    // The description is written as given: plain text without quotes,
    // ampersands or angle brackets.
    void BeginReport(int faultType, const char* description);
    void SetMetaData(const z_debug_meta* meta);
    void NewThreadBlock(uint32_t threadID, bool isCurrent, const char* threadName);
    void Frame(uint64_t pc, const char* symbol);
    void CloseThreadBlock();
    void EndReport();

    void WriteToDisk(const char* path);
    // "Content-Length: N\n" then the report; the answer is not read.
    void TransmitToServer();
    void PrintToConsole();

    static const char* FaultText(int faultType);

private:
    void put(const char* text);

    zMemoryStream* fStream;
    std::string fHost;
    unsigned short fPort = kDefaultPort;
};
