#pragma once

class zBuffer;

// The abstract byte stream. Results: 0 success, -1 failure, -12 end of stream
// (a normal outcome), -13 disk full on a file write, -22 a missing argument.
class zStream {
public:
    // Ability bits.
    enum : unsigned char { kRead = 1, kWrite = 2, kSeek = 4, kTruncate = 8 };
    // Seek origins.
    enum : unsigned char { kFromStart = 0, kFromEnd = 1, kFromCurrent = 2 };
    // Results.
    enum : int { kOK = 0, kFailed = -1, kEndOfStream = -12, kDiskFull = -13, kMissingArgument = -22 };
    // A write length meaning "up to the terminator of the text".
    static constexpr unsigned kToTerminator = 0xFFFFFFFF;

    // Called by FastRead for each piece read; `end` is set with the last piece.
    // A nonzero result stops the reading and is returned by FastRead.
    typedef int (*FastReadCallback)(void* context, const char* data, unsigned count, bool end);

    explicit zStream(unsigned char ability) : fAbility(ability) {}
    virtual ~zStream();

    zStream(const zStream&) = delete;
    // Copies the whole of src (from its start) over this stream from its start;
    // older, longer contents are not cut off.
    zStream& operator=(zStream& src);

    virtual const char* Name();
    virtual unsigned OptimalBufferSize();
    virtual int Open();
    virtual int Close();
    virtual int Truncate();
    virtual int ReadAll(char** data, unsigned* size) = 0;
    virtual void FreeReadAll(char* data);
    virtual int ReadAll(zBuffer* buffer) = 0;
    virtual int Read(char* data, unsigned len, unsigned* count = nullptr) = 0;
    virtual int FastRead(void* context, FastReadCallback callback);
    virtual int Write(const char* data, unsigned len, unsigned* count = nullptr) = 0;
    virtual int Seek(int offset, unsigned char origin);
    virtual unsigned Position();
    virtual int StreamSize(unsigned* size);
    virtual int Flush();

    unsigned char Ability() const { return fAbility; }

    static int BulkWriteAll(zStream& dst, zStream& src, unsigned chunk);
    static int ExactCopy(zStream& dst, zStream& src, unsigned chunk);
    // True when the two streams differ from their current positions on.
    bool FindDifference(zStream* other);

protected:
    // Seek arithmetic of the streams over memory: the new position for `offset`
    // from `origin`, always within 0..length; false for an unknown origin. With
    // `signedStart` a negative offset from the start goes to the start, else it
    // reads as a large unsigned offset and goes to the end.
    static bool MemorySeek(unsigned& position, unsigned length, int offset, unsigned char origin,
                           bool signedStart);

    unsigned char fAbility;
};
