#include "zStream.h"

#include <memory>
#include <new>

zStream::~zStream() = default;

const char* zStream::Name() {
    return "";
}

unsigned zStream::OptimalBufferSize() {
    return 512;
}

int zStream::Open() {
    return kOK;
}

int zStream::Close() {
    return kOK;
}

int zStream::Truncate() {
    return kFailed;
}

void zStream::FreeReadAll(char* data) {
    delete[] data;
}

int zStream::Seek(int, unsigned char) {
    return kFailed;
}

unsigned zStream::Position() {
    return 0;
}

int zStream::Flush() {
    return kOK;
}

int zStream::StreamSize(unsigned* size) {
    if (!size) return kMissingArgument;
    unsigned here = Position();
    if (Seek(0, kFromEnd) != kOK) return kFailed;
    *size = Position();
    Seek(static_cast<int>(here), kFromStart);
    return kOK;
}

int zStream::FastRead(void* context, FastReadCallback callback) {
    if (!callback) return kMissingArgument;
    unsigned len = OptimalBufferSize();
    if (len == 0) len = 512;
    std::unique_ptr<char[]> work(new (std::nothrow) char[len]);
    if (!work) return kFailed;
    for (;;) {
        unsigned count = 0;
        int result = Read(work.get(), len, &count);
        if (result != kOK && result != kEndOfStream) return result;
        // A stream that keeps answering success without bytes would never end.
        if (result == kOK && count == 0) return kFailed;
        int answer = callback(context, work.get(), count, result == kEndOfStream);
        if (answer != 0) return answer;
        if (result == kEndOfStream) return kOK;
    }
}

int zStream::BulkWriteAll(zStream& dst, zStream& src, unsigned chunk) {
    if (chunk == 0) return kFailed;
    std::unique_ptr<char[]> work(new (std::nothrow) char[chunk]);
    if (!work) return kFailed;
    for (;;) {
        unsigned count = 0;
        int result = src.Read(work.get(), chunk, &count);
        if (result != kOK && result != kEndOfStream) return result;
        if (count == 0) return kOK;
        unsigned written = 0;
        int wresult = dst.Write(work.get(), count, &written);
        if (wresult != kOK || written != count) return kFailed;
    }
}

int zStream::ExactCopy(zStream& dst, zStream& src, unsigned chunk) {
    if (!(dst.fAbility & kTruncate)) return kFailed;
    unsigned here = src.Position();
    src.Seek(0, kFromStart);
    dst.Seek(0, kFromStart);
    int result = BulkWriteAll(dst, src, chunk);
    dst.Truncate();
    src.Seek(static_cast<int>(here), kFromStart);
    return result;
}

zStream& zStream::operator=(zStream& src) {
    if (&src == this) return *this;
    Seek(0, kFromStart);
    src.Seek(0, kFromStart);
    BulkWriteAll(*this, src, 512);
    return *this;
}

bool zStream::FindDifference(zStream* other) {
    if (!other) return true;
    for (;;) {
        char a = 0, b = 0;
        unsigned ca = 0, cb = 0;
        int ra = Read(&a, 1, &ca);
        int rb = other->Read(&b, 1, &cb);
        if (ra != rb || ca != cb) return true;
        if (ca == 0)
            // Both ended together; a shared failure proves nothing about equality.
            return ra != kEndOfStream;
        if (a != b) return true;
    }
}

bool zStream::MemorySeek(unsigned& position, unsigned length, int offset, unsigned char origin,
                         bool signedStart) {
    long long target = 0;
    switch (origin) {
    case kFromStart:
        if (offset < 0)
            position = signedStart ? 0 : length;
        else
            position = static_cast<unsigned>(offset) < length ? static_cast<unsigned>(offset) : length;
        return true;
    case kFromEnd:
        // Counts backwards from the end, never past either end.
        target = static_cast<long long>(length) - offset;
        position = target <= 0 ? 0 : target < length ? static_cast<unsigned>(target) : length;
        return true;
    case kFromCurrent:
        // A target of 0, or at or beyond the end, leaves the position where it is.
        target = static_cast<long long>(position) + offset;
        if (target > 0 && target < length) position = static_cast<unsigned>(target);
        return true;
    default:
        return false;
    }
}
