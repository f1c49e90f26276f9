#pragma once

// An object's placement in its scene: translation, scale and opacity.
struct so_vectors {
    float tx = 0.0f;
    float ty = 0.0f;
    float sx = 1.0f;
    float sy = 1.0f;
    float alpha = 1.0f;
};
