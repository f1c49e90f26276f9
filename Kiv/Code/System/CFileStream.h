#pragma once

#include "CStream.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CString;

// File errors. They have no entry in StringConstantForResult: only the log
// lines of the file classes name them.
inline constexpr int RESULT_FILE_EXISTS = -19261;
inline constexpr int RESULT_PATH_IS_DIRECTORY = -19262;
inline constexpr int RESULT_PATH_NAME_TOO_LONG = -19263;
inline constexpr int RESULT_PATH_DOES_NOT_EXIST = -19264;
inline constexpr int RESULT_DISK_FULL = -19265;

// A stream over a named file. It knows its mode, its path (kept even when the
// open failed) and the read time-out for files that another process is still
// writing.
class CFileStream : public CStream {
public:
    enum FileMode : int32_t {
        OpenRead = 0,
        CreateWrite = 1,
        CreateReadWrite = 2,
        AppendWrite = 3,
        AppendReadWrite = 4,
    };

    static constexpr int kMaximumReadTimeout = 3600000;

    explicit CFileStream(FileMode mode);
    ~CFileStream() override;

    virtual int Open(const char* path) = 0;
    virtual int Open(const CString* path) = 0;

    // 'srto' and 'grto' with a 32-bit value; anything else is not supported.
    int Control(uint32_t code, int size, unsigned char* data) override;
    bool CanRead() override;
    bool CanSeek() override;
    bool CanWrite() override;

    // Milliseconds a read at the end waits for the file to grow, 0 to 3,600,000.
    int SetReadTimeout(int milliseconds);
    int GetReadTimeout() const { return readTimeout; }

    FileMode GetMode() const { return mode; }
    // Borrowed; null before the first Open.
    const CString* GetPath() const { return path; }

protected:
    // Holds the given path (a reference is added) in place of the previous one.
    void SetPath(const CString* newPath);

    static bool IsValidMode(FileMode mode) { return mode >= OpenRead && mode <= AppendReadWrite; }

    FileMode mode;
    const CString* path = nullptr;
    int readTimeout = 0;
};

} // namespace Orvelle::Kiv
