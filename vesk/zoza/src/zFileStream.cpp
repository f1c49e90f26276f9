#include "zFileStream.h"

#include "zBuffer.h"
#include "zIDGenerator.h"
#include "zString.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

bool IsDiskFull(int err) {
    return err == EFBIG || err == ENOSPC || err == EDQUOT;
}

int FailureFor(int err) {
    return IsDiskFull(err) ? zStream::kDiskFull : zStream::kFailed;
}

char* CopyPath(const char* path) {
    if (!path) return nullptr;
    size_t n = std::strlen(path);
    char* copy = new char[n + 1];
    std::memcpy(copy, path, n + 1);
    return copy;
}

// The temporary file name for `id`: the first "%ld" of the format becomes the
// number and "%%" a percent sign; the format is never handed to printf, so a
// stray conversion in it cannot read arguments that are not there.
std::string ExpandTemporaryFormat(const char* format, unsigned id) {
    std::string name;
    bool numbered = false;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            name += '%';
            ++p;
        } else if (!numbered && p[0] == '%' && p[1] == 'l' && p[2] == 'd') {
            name += std::to_string(id);
            numbered = true;
            p += 2;
        } else {
            name += *p;
        }
    }
    return name;
}

} // namespace

zFileStream::zFileStream(const char* path, unsigned char ability, bool append)
    : zStream(ability), fPath(CopyPath(path)), fAppend(append) {}

zFileStream::~zFileStream() {
    Close();
    delete[] fPath;
}

const char* zFileStream::Name() {
    return fPath ? fPath : "";
}

unsigned zFileStream::OptimalBufferSize() {
    return 512;
}

void zFileStream::SetPath(const char* path) {
    char* copy = CopyPath(path);
    delete[] fPath;
    fPath = copy;
}

int zFileStream::Open() {
    const char* mode = nullptr;
    if (fAppend) {
        if (fAbility == 2 || fAbility == 5 || fAbility == 7) mode = "a+";
    } else if (fAbility == 5) {
        mode = "rb";
    } else if (fAbility == 7) {
        mode = "rb+";
    } else if (fAbility == 2) {
        mode = "wb";
    }
    if (!mode) return kFailed;
    Close();
    if (!fPath || !*fPath) return kFailed;
    fFile = os_fopen(fPath, mode);
    if (!fFile) return kFailed;
    if (!fBuffering) setvbuf(fFile, nullptr, _IONBF, 0);
    return kOK;
}

int zFileStream::OpenPrivateLog(unsigned truncateAbove) {
    Close();
    if (!fPath || !*fPath) return kFailed;
    const int fd = open(fPath, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return kFailed;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
        ((st.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) ||
        (truncateAbove != 0 && st.st_size > static_cast<off_t>(truncateAbove) && ftruncate(fd, 0) != 0)) {
        close(fd);
        return kFailed;
    }
    fFile = fdopen(fd, "a+");
    if (!fFile) {
        close(fd);
        return kFailed;
    }
    fAppend = true;
    if (!fBuffering) setvbuf(fFile, nullptr, _IONBF, 0);
    return kOK;
}

int zFileStream::Close() {
    if (!fFile) return kOK;
    // Buffered bytes are written only now: a full disk must not pass as success.
    errno = 0;
    int result = std::fclose(fFile);
    int err = errno;
    fFile = nullptr;
    return result == 0 ? kOK : FailureFor(err);
}

int zFileStream::Read(char* data, unsigned len, unsigned* count) {
    if (count) *count = 0;
    if (!fFile) return kFailed;
    if (!data && len) return kMissingArgument;
    std::clearerr(fFile);
    size_t n = len ? std::fread(data, 1, len, fFile) : 0;
    if (count) *count = static_cast<unsigned>(n);
    if (std::feof(fFile)) return kEndOfStream;
    // A failing read must not look like a short one: callers loop until -12.
    if (n < len && std::ferror(fFile)) return kFailed;
    return kOK;
}

int zFileStream::Write(const char* data, unsigned len, unsigned* count) {
    if (count) *count = 0;
    if (!fFile) return kFailed;
    if (!data) {
        if (len && len != kToTerminator) return kMissingArgument;
        len = 0;
    } else if (len == kToTerminator) {
        len = static_cast<unsigned>(std::strlen(data));
    }
    errno = 0;
    size_t n = len ? std::fwrite(data, 1, len, fFile) : 0;
    int err = errno;
    if (count) *count = static_cast<unsigned>(n);
    return n < len ? FailureFor(err) : kOK;
}

int zFileStream::Seek(int offset, unsigned char origin) {
    int whence;
    switch (origin) {
    case kFromStart:
        whence = SEEK_SET;
        break;
    case kFromEnd:
        whence = SEEK_END;
        break;
    case kFromCurrent:
        whence = SEEK_CUR;
        break;
    default:
        return kFailed;
    }
    if (!fFile) return kFailed;
    return fseeko(fFile, offset, whence) == 0 ? kOK : kFailed;
}

unsigned zFileStream::Position() {
    if (!fFile) return 0;
    off_t here = ftello(fFile);
    return here < 0 ? 0 : static_cast<unsigned>(here);
}

int zFileStream::Flush() {
    if (!fFile) return kOK;
    errno = 0;
    return std::fflush(fFile) == 0 ? kOK : FailureFor(errno);
}

void zFileStream::ChangeMacCreatorType(unsigned, unsigned) {}

void zFileStream::DoBuffering(bool buffering) {
    fBuffering = buffering;
    if (fFile) {
        std::fflush(fFile);
        setvbuf(fFile, nullptr, buffering ? _IOFBF : _IONBF, buffering ? BUFSIZ : 0);
    }
}

bool zFileStream::MeasureForReadAll(unsigned* size) {
    if (!(fAbility & kRead) || !fFile) return false;
    struct stat info;
    if (fstat(fileno(fFile), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    if (fseeko(fFile, 0, SEEK_END) != 0) return false;
    off_t end = ftello(fFile);
    if (end < 0 || end > static_cast<off_t>(0xFFFFFFFFu) || fseeko(fFile, 0, SEEK_SET) != 0) return false;
    *size = static_cast<unsigned>(end);
    return true;
}

int zFileStream::ReadAll(char** data, unsigned* size) {
    if (!data || !size) return kMissingArgument;
    *data = nullptr;
    *size = 0;
    unsigned total = 0;
    if (!MeasureForReadAll(&total)) return kFailed;
    if (total == 0) return kOK;
    std::unique_ptr<char[]> all(new (std::nothrow) char[total]);
    if (!all) return kFailed;
    if (std::fread(all.get(), 1, total, fFile) != total) return kFailed;
    *data = all.release();
    *size = total;
    return kOK;
}

int zFileStream::ReadAll(zBuffer* buffer) {
    if (!buffer) return kMissingArgument;
    unsigned total = 0;
    if (!MeasureForReadAll(&total)) {
        buffer->ResizeTo(0, 0);
        return kFailed;
    }
    buffer->ResizeTo(total, 0);
    if (buffer->GetSize() != total || std::fread(buffer->GetData(), 1, total, fFile) != total) {
        buffer->ResizeTo(0, 0);
        return kFailed;
    }
    return kOK;
}

int zFileStream::ReadEntireFile(const char* path, zBuffer& out) {
    if (!path) return kMissingArgument;
    zFileStream file(path, kRead | kSeek);
    int result = file.Open();
    if (result != kOK) return result;
    return file.ReadAll(&out);
}

bool zFileStream::Exists(const char* path) {
    if (!path) return false;
    struct stat info;
    if (stat(path, &info) == 0) return true;
    FILE* file = os_fopen(path, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

unsigned zFileStream::FileSize(const char* path) {
    if (!path) return 0;
    FILE* file = os_fopen(path, "rb");
    if (!file) return 0;
    struct stat info;
    off_t end = -1;
    // A folder opens too, but its end offset is no size.
    if (fstat(fileno(file), &info) == 0 && !S_ISDIR(info.st_mode) && fseeko(file, 0, SEEK_END) == 0)
        end = ftello(file);
    std::fclose(file);
    if (end < 0) return 0;
    return end > static_cast<off_t>(0xFFFFFFFFu) ? 0xFFFFFFFFu : static_cast<unsigned>(end);
}

unsigned zFileStream::LastModificationTime(const char* path) {
    struct stat info;
    if (!path || stat(path, &info) != 0) return 0;
    return static_cast<unsigned>(info.st_mtime);
}

bool zFileStream::IsNetworkPath(const char* path) {
    struct statfs info;
    if (!path || statfs(path, &info) != 0) return true;
    // Linux has no "local" flag; these are the file systems that live on another machine.
    switch (static_cast<unsigned long>(info.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42ul: // CIFS
    case 0xFE534D42ul: // SMB2
    case CODA_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case NCP_SUPER_MAGIC:
    case CEPH_SUPER_MAGIC:
    case V9FS_MAGIC:
        return true;
    default:
        return false;
    }
}

int zFileStream::RemoveFile(const char* path) {
    if (!path) return kFailed;
    return unlink(path) == 0 ? kOK : kFailed;
}

FILE* zFileStream::os_fopen(const char* path, const char* mode) {
    return std::fopen(path, mode);
}

void zFileStream::GetTemporaryDirectory(zString& out) {
    out = "/tmp/";
}

int zFileStream::CreateTemporaryFile(zString& out, const char* format) {
    if (!format || !std::strstr(format, "%ld")) format = "quor_temporary_file_%ld";
    for (int attempt = 0; attempt < 10001; ++attempt) {
        std::string path = "/tmp/" + ExpandTemporaryFormat(format, zIDGenerator::Generate('f'));
        // The name is predictable, so it is claimed here, exclusively and for
        // us alone: nobody can put a link of theirs at the path we hand out.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            close(fd);
            out = path.c_str();
            return kOK;
        }
        if (errno != EEXIST) return kFailed;
    }
    return kFailed;
}
