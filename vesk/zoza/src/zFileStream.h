#pragma once

#include "zStream.h"

#include <cstdio>

class zString;

// The stream over a buffered C-library file, and the library's file functions.
// Open for reading with ability 5, for writing with 2, for both with 7.
class zFileStream : public zStream {
public:
    zFileStream(const char* path, unsigned char ability, bool append = false);
    ~zFileStream() override;
    zFileStream(const zFileStream&) = delete;
    // Assignment copies the other stream's contents, never its state.
    using zStream::operator=;
    zFileStream& operator=(zFileStream& src) {
        zStream::operator=(src);
        return *this;
    }

    const char* Name() override;
    unsigned OptimalBufferSize() override;
    int Open() override;
    int Close() override;
    int ReadAll(char** data, unsigned* size) override;
    int ReadAll(zBuffer* buffer) override;
    int Read(char* data, unsigned len, unsigned* count = nullptr) override;
    int Write(const char* data, unsigned len, unsigned* count = nullptr) override;
    int Seek(int offset, unsigned char origin) override;
    unsigned Position() override;
    int Flush() override;
    // File creator and type codes do not exist on this platform.
    virtual void ChangeMacCreatorType(unsigned creator, unsigned type);

    // Opens the file for appending as a log that only this user can read or
    // write: a link planted at the path is not followed, a file of another
    // user (or with other names) is refused, and a log past TRUNCATEABOVE
    // bytes (0: no limit) is emptied through the open file, never by name.
    int OpenPrivateLog(unsigned truncateAbove);

    void SetPath(const char* path);
    void SetAbility(unsigned char ability) { fAbility = ability; }
    void DoBuffering(bool buffering);

    static int ReadEntireFile(const char* path, zBuffer& out);
    static bool Exists(const char* path);
    static unsigned FileSize(const char* path);
    static unsigned LastModificationTime(const char* path);
    static bool IsNetworkPath(const char* path);
    static int RemoveFile(const char* path);
    static FILE* os_fopen(const char* path, const char* mode);
    static void GetTemporaryDirectory(zString& out);
    static int CreateTemporaryFile(zString& out, const char* format);

private:
    // Size of the open file for ReadAll, with the file rewound; false when it
    // cannot be read whole.
    bool MeasureForReadAll(unsigned* size);

    FILE* fFile = nullptr;
    char* fPath = nullptr;
    bool fAppend;
    bool fBuffering = true;
};
