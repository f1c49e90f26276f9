#include "HelvoryZip.h"

#include <zip.h>

#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

} // namespace

HelvoryZip::~HelvoryZip() {
    if (fZip) zipClose(static_cast<zipFile>(fZip), nullptr);
}

bool HelvoryZip::Create(const std::string& path) {
    if (fZip || path.empty()) return false;
    fZip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    fFailed = false;
    return fZip != nullptr;
}

bool HelvoryZip::begin_entry(const std::string& entry, time_t modified, bool large) {
    zip_fileinfo info{};
    struct tm parts {};
    if (localtime_r(&modified, &parts)) {
        info.tmz_date.tm_sec = unsigned(parts.tm_sec);
        info.tmz_date.tm_min = unsigned(parts.tm_min);
        info.tmz_date.tm_hour = unsigned(parts.tm_hour);
        info.tmz_date.tm_mday = unsigned(parts.tm_mday);
        info.tmz_date.tm_mon = unsigned(parts.tm_mon);
        info.tmz_date.tm_year = unsigned(parts.tm_year + 1900);
    }
    return zipOpenNewFileInZip64(static_cast<zipFile>(fZip), entry.c_str(), &info, nullptr, 0, nullptr, 0,
                                 nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, large ? 1 : 0) == ZIP_OK;
}

bool HelvoryZip::AddFile(const std::string& file, const std::string& entry) {
    if (!fZip || entry.empty()) return false;
    // Opened without waiting, so a pipe or device at the path cannot hold the report up.
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    std::unique_ptr<FILE, FileCloser> in(fdopen(fd, "rb"));
    if (!in) {
        close(fd);
        return false;
    }
    if (!begin_entry(entry, st.st_mtime, st.st_size >= 0xffffffffLL)) {
        fFailed = true;
        return false;
    }
    bool written = true;
    char buffer[64 * 1024];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0)
        if (zipWriteInFileInZip(static_cast<zipFile>(fZip), buffer, unsigned(got)) != ZIP_OK) {
            written = false;
            break;
        }
    const bool read = !std::ferror(in.get());
    // The entry is finished even after a read error, so the zip stays readable;
    // it then holds what could be read. Only a write failure spoils the file.
    if (zipCloseFileInZip(static_cast<zipFile>(fZip)) != ZIP_OK) written = false;
    if (!written) fFailed = true;
    return written && read;
}

bool HelvoryZip::AddData(const std::string& entry, const void* data, size_t length, time_t modified) {
    if (!fZip || entry.empty()) return false;
    if (!begin_entry(entry, modified, length >= 0xffffffffULL)) {
        fFailed = true;
        return false;
    }
    bool ok = true;
    const char* bytes = static_cast<const char*>(data);
    while (length > 0 && ok) {
        const unsigned piece = length > (1u << 30) ? (1u << 30) : unsigned(length);
        ok = zipWriteInFileInZip(static_cast<zipFile>(fZip), bytes, piece) == ZIP_OK;
        bytes += piece;
        length -= piece;
    }
    if (zipCloseFileInZip(static_cast<zipFile>(fZip)) != ZIP_OK) ok = false;
    if (!ok) fFailed = true;
    return ok;
}

bool HelvoryZip::Close() {
    if (!fZip) return false;
    const bool closed = zipClose(static_cast<zipFile>(fZip), nullptr) == ZIP_OK;
    fZip = nullptr;
    return closed && !fFailed;
}
