#pragma once

#include "zString.h"

class bBeamFunctions;
class bSilentHttpSession;
class bSilentRPC;
class zRecord;

// Status flags of the version check and the log upload.
enum : unsigned {
    kRPCStatusInFlight = 1,
    kRPCStatusCompleted = 2,
    kRPCStatusFailed = 4,
};

// One update check at a time: fetches the update file and remembers the
// newest version and its download address in the update preferences.
class bRPC_VersionCheck {
public:
    bRPC_VersionCheck() = default;
    ~bRPC_VersionCheck();

    // The update server (a deployment setting): "/updater/<app id>/update-mac.xml" is fetched below it.
    void SetServerBaseURL(const char* base) { fBase = base ? base : ""; }
    // Starts a check unless one is in flight; the outcome is posted to the observer.
    void Start(const char* appID, const char* version, int observer, const zRecord& request,
               bBeamFunctions* functions);
    void AddObserver(int observer);
    // The last result code; the flags are kRPCStatus* bits.
    int Status(unsigned* flags) const;
    // Takes the outcome (the result record of the posted message).
    void Completed(const zRecord& result, const char* appID, bBeamFunctions* functions);

    bRPC_VersionCheck(const bRPC_VersionCheck&) = delete;
    bRPC_VersionCheck& operator=(const bRPC_VersionCheck&) = delete;

private:
    zString fBase;
    bSilentHttpSession* fRequest = nullptr;
    int fResult = 0;
    bool fCompleted = false;
};

// One log upload at a time: the trace log sent to the support service as the
// XML-RPC call "SendLog".
class bRPC_LogUpload {
public:
    bRPC_LogUpload() = default;
    ~bRPC_LogUpload();

    // The log service (a deployment setting), an http URL whose path is "/rpc_send_log.php".
    void SetServiceURL(const char* url) { fURL = url ? url : ""; }
    void Start(const char* appID, const char* version, int observer, const zRecord& request);
    void AddObserver(int observer);
    int Status(unsigned* flags) const;
    void Completed(const zRecord& result);

    bRPC_LogUpload(const bRPC_LogUpload&) = delete;
    bRPC_LogUpload& operator=(const bRPC_LogUpload&) = delete;

private:
    zString fURL;
    bSilentRPC* fRequest = nullptr;
    int fResult = 0;
    bool fCompleted = false;
};
