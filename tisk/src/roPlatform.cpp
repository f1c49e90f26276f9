#include "roPlatform.h"

#include "gl/glContextInfo.h"
#include "roMacAudioBufferGroup.h"
#include "zTrace.h"

#include <atomic>

namespace {

std::atomic<roPlatform::GroupMaker> g_cpuGroupMaker{nullptr};
std::atomic<roPlatform::GroupMaker> g_openGLGroupMaker{nullptr};

bool has(const char* name, const char* extensions) {
    return extensions && glCheckExtension(name, extensions);
}

} // namespace

int roPlatform::judge_minimum_system(const char* extensions) {
    const bool rect = has("GL_EXT_texture_rectangle", extensions);
    const bool client =
        rect && has("GL_APPLE_ycbcr_422", extensions) && has("GL_APPLE_client_storage", extensions);
    if (!rect) return -51;
    return client ? 0 : -54;
}

int roPlatform::judge_chroma_key(const char* extensions) {
    return has("GL_ARB_shader_objects", extensions) && has("GL_ARB_fragment_program", extensions) ? 0 : -2065;
}

int roPlatform::HasMinimum3DSystem() {
    glContextInfo info;
    if (glReadContextInfo(&info) != 0) return -55;
    const char* extensions = info.hasExtensions ? info.extensions.c_str() : nullptr;
    zTrace::Default()->TraceNote(
        "roPlatform::HasMinimum3DSystem() - (%s %s) \"%s\"\n",
        has("GL_ARB_fragment_program", extensions) ? "ARB_fragment" : "NO ARB_fragment",
        has("GL_ATI_text_fragment_shader", extensions) ? "ATI_fragment" : "NO ATI_fragment",
        info.renderer.empty() ? "unknown renderer" : info.renderer.c_str());
    return judge_minimum_system(extensions);
}

int roPlatform::GPU_CanDoChromaKey() {
    glContextInfo info;
    const int err = glReadContextInfo(&info);
    if (err == glErrNoPixelFormat) return -2063;
    if (err != 0) return -2064;
    return judge_chroma_key(info.hasExtensions ? info.extensions.c_str() : nullptr);
}

void roPlatform::SetVideoBufferGroupMakers(GroupMaker cpu, GroupMaker opengl) {
    g_cpuGroupMaker = cpu;
    g_openGLGroupMaker = opengl;
}

int roPlatform::CreateVideoBufferGroup(roBufferGroup** out, int flags) {
    if (!out) return -22;
    *out = nullptr;
    GroupMaker make = (flags & kCPUVideoBufferGroup) ? g_cpuGroupMaker.load() : g_openGLGroupMaker.load();
    if (!make) return -28;
    *out = make();
    return *out ? 0 : -28;
}

int roPlatform::CreateAudioBufferGroup(roBufferGroup** out) {
    if (!out) return -22;
    *out = new roMacAudioBufferGroup;
    return 0;
}
