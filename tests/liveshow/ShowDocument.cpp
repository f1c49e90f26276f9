#include "ShowDocument.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace liveshow {

// The application's own tool writes the document, as the program would save it.
int WriteShowDocument(const std::string& path, const std::string& recording, const std::string& rtmpURL,
                      const std::string& streamName) {
    const std::string tool = std::string(HALVANE_BINARY_DIR) + "/bin/gomber_show_document";
    const pid_t child = fork();
    if (child < 0) return -errno;
    if (child == 0) {
        execl(tool.c_str(), tool.c_str(), path.c_str(), recording.c_str(), rtmpURL.c_str(), streamName.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -errno;
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

} // namespace liveshow
