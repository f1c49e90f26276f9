#include "soUtils.h"

#include "soObject.h"
#include "zString.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// The components of a path split at separators (empty ones dropped).
std::vector<std::string> components(const char* path) {
    std::vector<std::string> out;
    std::string part;
    for (const char* p = path; *p; ++p) {
        if (is_separator(*p)) {
            if (!part.empty()) out.push_back(part);
            part.clear();
        } else {
            part += *p;
        }
    }
    if (!part.empty()) out.push_back(part);
    return out;
}

const char* last_component(const char* path) {
    const char* last = path;
    for (const char* p = path; *p; ++p)
        if (is_separator(*p) || *p == ':') last = p + 1;
    return last;
}

} // namespace

namespace soUtils {

void MakeLWPathSameDir(zString& out, const char* scenePath, const char* objectPath) {
    if (!scenePath || !objectPath) return;
    const char* slash = std::strrchr(scenePath, '/');
    const std::string folder = slash ? std::string(scenePath, static_cast<size_t>(slash - scenePath)) : ".";
    out += folder.c_str();
    out += '/';
    out += last_component(objectPath);
}

void MakeAlternateLWPath(zString& out, const char* scenePath, const char* objectPath) {
    if (!scenePath || !objectPath) return;
    const char* colon = std::strchr(objectPath, ':');
    if (!colon) return;
    std::vector<std::string> rel = components(colon + 1);
    if (rel.empty()) return;
    std::string tail = rel.back();
    rel.pop_back();
    const bool absolute = is_separator(scenePath[0]);
    const std::vector<std::string> scene = components(scenePath);
    for (auto folder = rel.rbegin(); folder != rel.rend(); ++folder) {
        for (size_t n = scene.size(); n > 0; --n) {
            if (scene[n - 1] != *folder) continue;
            std::string side = absolute ? "/" : "";
            for (size_t i = 0; i < n; ++i) {
                side += scene[i];
                if (i + 1 < n) side += '/';
            }
            out += side.c_str();
            out += '/';
            out += tail.c_str();
            return;
        }
        tail = *folder + "/" + tail;
    }
}

void RebuildLWPath(zString& out, const char* path) {
    if (!path || !path[0] || path[1] != ':') return;
    std::string native(1, path[0]);
    native += ":\\";
    for (const char* p = path + 2; *p; ++p)
        native += *p == '/' ? '\\' : *p;
    out = native.c_str();
}

void CreateUV(so_surface& s, float su, float sv, float w, float h, float left, float top, float right,
              float bottom, bool outset) {
    const char* name = s.name;
    const bool named = !std::strcmp(name, "One") || !std::strcmp(name, "Two") ||
                       !std::strcmp(name, "Three") || !std::strcmp(name, "Four");
    if (!named && s.makeTextureCoords == 0) return;
    if (s.vertexCount <= 0 || !s.vertices) return;
    if (!s.textureCoords) {
        s.textureCoords = new so_texture_coords;
        s.textureCoords->pairs = new float[static_cast<size_t>(s.vertexCount) * 2];
    }
    float xmin = 1000000.0f, ymin = 1000000.0f, xmax = -100000.0f, ymax = -100000.0f;
    for (int i = 0; i < s.vertexCount; ++i) {
        const float x = s.vertices[i * 3], y = s.vertices[i * 3 + 1];
        if (x < xmin) xmin = x;
        if (x > xmax) xmax = x;
        if (y < ymin) ymin = y;
        if (y > ymax) ymax = y;
    }
    const float xspan = xmax > xmin ? xmax - xmin : 1.0f;
    const float yspan = ymax > ymin ? ymax - ymin : 1.0f;
    for (int i = 0; i < s.vertexCount; ++i) {
        const float x = s.vertices[i * 3], y = s.vertices[i * 3 + 1];
        float u = (x - xmin) / xspan * su;
        float v = (1.0f - (y - ymin) / yspan) * sv;
        if (sv < 0.0f) v -= sv;
        // Crops are judged on the uncropped coordinates.
        const float u0 = u, v0 = v;
        if (w != 0.0f) {
            if (left != 0.0f && u0 <= 0.0f) u += left / w * su;
            if (right != 0.0f && u0 > 0.0f) u -= right / w * su;
        }
        if (h != 0.0f) {
            if (top != 0.0f && v0 <= 0.0f) v += top / h * sv;
            if (bottom != 0.0f && v0 > 0.0f) v -= bottom / h * sv;
        }
        // Only uncropped edges move out: a cropped edge must not show what the crop cut.
        if (outset) {
            if (w != 0.0f && (u0 > 0.0f ? right : left) == 0.0f) u += u0 > 0.0f ? su / w : -su / w;
            if (h != 0.0f && (v0 > 0.0f ? bottom : top) == 0.0f) v += v0 > 0.0f ? sv / h : -sv / h;
        }
        s.textureCoords->pairs[i * 2] = u;
        s.textureCoords->pairs[i * 2 + 1] = v;
        if (s.interleaved) {
            s.interleaved[i * so_surface::kInterleavedFloats + 6] = u;
            s.interleaved[i * so_surface::kInterleavedFloats + 7] = v;
        }
    }
    s.textureCoords->count = s.vertexCount;
}

} // namespace soUtils
