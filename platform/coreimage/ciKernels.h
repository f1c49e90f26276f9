#pragma once

#include <string>

// The GLSL of a kernel: a function vec4 kernel(vec2 p) of the world point p
// (a pixel centre), with the images it reads (by input key). Null for a
// kernel that does not exist.
struct ciKernelSource {
    const char* name;
    const char* images; // comma-separated input keys
    const char* body;
};
const ciKernelSource* ciFindKernel(const std::string& name);
