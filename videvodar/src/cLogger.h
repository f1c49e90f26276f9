#pragma once

#include "zString.h"

#include <atomic>
#include <mutex>

class zFileStream;

// The traffic log of HTTP sessions: a plain text file in which every entry is
// a separator line with a title followed by what was sent or received, cut
// after a maximum number of bytes. Reference counted; the last Release closes
// the file and deletes the log.
class cLogger {
public:
    static constexpr int kSeparatorLength = 96;

    cLogger(const char* path, int maxBytes);
    cLogger(const cLogger&) = delete;
    cLogger& operator=(const cLogger&) = delete;

    // Closes an open file and opens the path again, emptied: 0, or -1.
    int Start();
    // Writes the closing separator and closes; nothing when not open.
    void Close();

    int AddRef();
    int Release();

    const char* FilePath() const { return fPath.Str(); }
    int RemoveFile();
    bool IsOpen() const;

    // Entries; each does nothing while the file is not open. A null text
    // writes the entry's separator only.
    void Separator(const char* title);
    void Sent(const void* data, int length);
    void Received(const void* data, int length);
    void Error(int code, const char* text);
    void Message(const char* title, const char* text);

private:
    ~cLogger();
    void close_locked();
    void separator_locked(const char* title);
    void entry(const char* title, const void* data, int length);
    void write_locked(const char* data, unsigned length);

    // Sessions on several threads may share one log: entries must not interleave.
    mutable std::recursive_mutex fLock;
    zFileStream* fStream = nullptr;
    zString fPath;
    std::atomic<int> fRefCount{1};
    int fMaxBytes;
};
