#include "cHttpServerQueue.h"

#include <cerrno>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Bytes of a file handed to the socket in one call.
constexpr long long kFileStep = 1 << 20;
// Small pieces that follow each other are joined, so that a reply written in
// many small sends still leaves in few writes.
constexpr size_t kJoinBytes = 64 * 1024;

bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

cHttpServerQueue::~cHttpServerQueue() {
    while (!fPieces.empty())
        pop_front();
}

void cHttpServerQueue::pop_front() {
    Piece& piece = fPieces.front();
    if (piece.fd >= 0) close(piece.fd);
    fQueued -= piece.fd >= 0 ? (unsigned long long)piece.left : piece.bytes.size() - piece.done;
    fInMemory -= piece.bytes.size() - piece.done;
    fPieces.pop_front();
}

void cHttpServerQueue::Append(const void* data, size_t length) {
    if (length == 0 || !data) return;
    const char* bytes = static_cast<const char*>(data);
    if (!fPieces.empty() && fPieces.back().fd < 0 && fPieces.back().bytes.size() < kJoinBytes)
        fPieces.back().bytes.append(bytes, length);
    else
        fPieces.push_back(Piece{std::string(bytes, length), 0, -1, 0, 0});
    fQueued += length;
    fInMemory += length;
}

void cHttpServerQueue::AppendFile(int fd, long long offset, long long length) {
    if (fd < 0) return;
    if (length <= 0 || offset < 0) {
        close(fd);
        return;
    }
    fPieces.push_back(Piece{std::string(), 0, fd, offset, length});
    fQueued += (unsigned long long)length;
}

int cHttpServerQueue::Write(int descriptor, unsigned long long* written) {
    unsigned long long total = 0;
    int state = kDrained;
    while (!fPieces.empty()) {
        Piece& piece = fPieces.front();
        ssize_t n;
        if (piece.fd >= 0) {
            off_t at = off_t(piece.offset);
            n = sendfile(descriptor, piece.fd, &at, size_t(piece.left < kFileStep ? piece.left : kFileStep));
            // The file is shorter than the length its head announced: the
            // peer would wait for bytes that never come.
            if (n == 0) {
                state = kFailed;
                break;
            }
        } else {
            n = send(descriptor, piece.bytes.data() + piece.done, piece.bytes.size() - piece.done,
                     MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            state = WouldBlock(errno) ? kBlocked : kFailed;
            break;
        }
        total += (unsigned long long)n;
        fQueued -= (unsigned long long)n;
        if (piece.fd >= 0) {
            piece.offset += n;
            piece.left -= n;
            if (piece.left == 0) pop_front();
        } else {
            piece.done += size_t(n);
            fInMemory -= size_t(n);
            if (piece.done == piece.bytes.size()) pop_front();
        }
    }
    if (written) *written = total;
    return state;
}
