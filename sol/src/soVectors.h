#pragma once

class zRecord;

struct so_vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// One item of a scene at one time: placement, rotation (radians), scale,
// opacity, pivot and the crop of its picture (pixels).
struct so_vectors {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float pitch = 0.0f;
    float heading = 0.0f;
    float bank = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float scaleZ = 1.0f;
    float opacity = 1.0f;
    float pivotX = 0.0f;
    float pivotY = 0.0f;
    float pivotZ = 0.0f;
    float cropLeft = 0.0f;
    float cropTop = 0.0f;
    float cropRight = 0.0f;
    float cropBottom = 0.0f;

    static constexpr int kFieldCount = 17;
    // The fields in their stored order.
    static constexpr float so_vectors::*kFields[kFieldCount] = {
        &so_vectors::x,         &so_vectors::y,        &so_vectors::z,       &so_vectors::pitch,
        &so_vectors::heading,   &so_vectors::bank,     &so_vectors::scaleX,  &so_vectors::scaleY,
        &so_vectors::scaleZ,    &so_vectors::opacity,  &so_vectors::pivotX,  &so_vectors::pivotY,
        &so_vectors::pivotZ,    &so_vectors::cropLeft, &so_vectors::cropTop, &so_vectors::cropRight,
        &so_vectors::cropBottom};
    float& field(int i) { return this->*kFields[i]; }
    float field(int i) const { return this->*kFields[i]; }
};

// Flag of a tiled object.
inline constexpr int kSoObjectTiled = 2;

// What an object is: the layer (by id, 0 for any) and screen whose picture it
// shows, and its tiling.
struct so_object_data {
    int flags = 0;
    float tileWidth = 0.0f;  // percent of the object's width per tile
    float tileHeight = 0.0f; // percent of the object's height per tile
    int id = 0;
    int screen = 0;
};

struct so_light_data {
    unsigned type = 0x64697374; // 'dist'
    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float intensity = 1.0f;
    float coneAngle = 180.0f; // degrees
};

// One layer a scene is drawn with.
struct so_screen_data {
    int screen = 0;                  // zero-based screen number of the layer
    int id = 0;                      // the layer's id
    const zRecord* record = nullptr; // the layer's settings record
    int side = 0;                    // transition side: 0 outgoing, 1 incoming
};

struct so_scene_sort_entry {
    float key = 0.0f;
    int index = 0;
};

struct so_tile_data {
    float vectors[so_vectors::kFieldCount] = {};
    float tileWidth = 0.0f;
    float tileHeight = 0.0f;
    float maxOrthoX = 0.0f;
    float maxOrthoY = 0.0f;
};

// How a picture's alpha is blended.
enum so_alpha_type { so_alpha_opaque = 1, so_alpha_straight = 2, so_alpha_premultiplied = 3 };
