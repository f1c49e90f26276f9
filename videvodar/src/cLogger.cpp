#include "cLogger.h"

#include "zFileStream.h"

#include <cstdio>
#include <cstring>

namespace {

const char kTruncated[] = "\n\n... message truncated ....\n";

} // namespace

cLogger::cLogger(const char* path, int maxBytes) : fPath(path), fMaxBytes(maxBytes < 0 ? 0 : maxBytes) {
    Start();
}

cLogger::~cLogger() {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    close_locked();
}

int cLogger::Start() {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    close_locked();
    if (fPath.Length() == 0) return -1;
    zFileStream* stream = new zFileStream(fPath, zStream::kWrite);
    int result = stream->Open();
    if (result != 0) {
        delete stream;
        return result;
    }
    fStream = stream;
    return 0;
}

void cLogger::Close() {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    close_locked();
}

void cLogger::close_locked() {
    if (!fStream) return;
    write_locked("\n", 1);
    char line[kSeparatorLength];
    std::memset(line, '-', sizeof line);
    write_locked(line, sizeof line);
    fStream->Close();
    delete fStream;
    fStream = nullptr;
}

int cLogger::AddRef() {
    return ++fRefCount;
}

int cLogger::Release() {
    int count = --fRefCount;
    if (count == 0) delete this;
    return count;
}

int cLogger::RemoveFile() {
    return zFileStream::RemoveFile(fPath);
}

bool cLogger::IsOpen() const {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    return fStream != nullptr;
}

void cLogger::write_locked(const char* data, unsigned length) {
    if (fStream && length) fStream->Write(data, length);
}

void cLogger::Separator(const char* title) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    separator_locked(title);
    if (fStream) fStream->Flush();
}

void cLogger::separator_locked(const char* title) {
    if (!fStream) return;
    write_locked("\n", 1);
    char dashes[kSeparatorLength];
    std::memset(dashes, '-', sizeof dashes);
    if (title) {
        // A title as long as the line or longer stands alone, without dashes.
        const size_t length = std::strlen(title);
        const unsigned side = length < kSeparatorLength ? unsigned(kSeparatorLength - length) / 2 : 0;
        write_locked(dashes, side);
        write_locked(title, unsigned(length));
        write_locked(dashes, side);
    } else {
        write_locked(dashes, kSeparatorLength);
    }
    write_locked("\n", 1);
}

void cLogger::entry(const char* title, const void* data, int length) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    if (!fStream) return;
    separator_locked(title);
    if (data && length > 0) {
        const int shown = length < fMaxBytes ? length : fMaxBytes;
        write_locked(static_cast<const char*>(data), unsigned(shown));
        if (length > fMaxBytes) write_locked(kTruncated, sizeof kTruncated - 1);
    }
    // Flushed per entry: the log is read while the session still runs, and after a crash.
    fStream->Flush();
}

void cLogger::Sent(const void* data, int length) {
    entry(" SENT ", data, length);
}

void cLogger::Received(const void* data, int length) {
    entry(" RECEIVED ", data, length);
}

void cLogger::Error(int code, const char* text) {
    char title[32];
    std::snprintf(title, sizeof title, " ERROR %d ", code);
    entry(title, text, text ? int(std::strlen(text)) : 0);
}

void cLogger::Message(const char* title, const char* text) {
    entry(title, text, text ? int(std::strlen(text)) : 0);
}
