#pragma once

#include "soVectors.h"
#include "xIUnknown.h"
#include "zString.h"

class soTextureManager;

// Answered (as "soXIOGLDrawingFunctions" on the OpenGL side) by whoever lends
// objects the textures of other assets while they draw.
class soXIDrawingFunctions : public xIUnknown {};

struct so_texture_coords {
    float* pairs = nullptr; // u, v per vertex
    int count = 0;
};

// One drawable surface: triangles with normals, texture coordinates and an
// interleaved copy of all three for drawing.
struct so_surface {
    float* vertices = nullptr;
    int vertexCount = 0;
    float* normals = nullptr;
    int normalCount = 0;
    so_texture_coords* textureCoords = nullptr;
    float textureScaleU = 1.0f;
    float textureScaleV = 1.0f;
    bool outset = false;
    float cropLeft = 0.0f, cropTop = 0.0f, cropRight = 0.0f, cropBottom = 0.0f;
    float diffuse[4] = {};
    float color2[4] = {};
    float color3[4] = {};
    float value = 0.0f;
    int makeTextureCoords = 0;
    float* interleaved = nullptr; // 32-byte aligned inside interleavedBlock
    char* interleavedBlock = nullptr;
    char name[32] = {};

    // Floats per vertex in the interleaved buffer: position, normal, u v, mask u v.
    static constexpr int kInterleavedFloats = 10;
};

// What an object draws with.
struct so_drawing_state {
    so_object_data data;
    float opacity = 1.0f;
    bool flag = false;
    soXIDrawingFunctions* functions = nullptr;
    so_tile_data* tile = nullptr;
    const zRecord* record = nullptr;
    float time = 0.0f;
    const zRecord* secondRecord = nullptr;
    so_vectors vectors;
};

// A named piece of geometry made of surfaces, shared between scenes by name.
class soObject {
public:
    explicit soObject(const char* name) : m_name(name) {}
    soObject(const soObject&) = delete;
    soObject& operator=(const soObject&) = delete;
    virtual ~soObject();

    virtual void Draw(const so_drawing_state& state);
    virtual bool LoadObject(const char* path, int handedness) = 0;
    virtual int SurfaceCount() = 0;
    virtual so_surface* SurfaceAt(int index) = 0;
    // Texture coordinates of a surface for a picture of w by h with a crop; stored
    // in the surface so that unchanged inputs need no rebuild.
    virtual void RebuildTextureCoords(so_surface& surface, float su, float sv, float w, float h, float left,
                                      float top, float right, float bottom, bool outset);
    virtual void GetBoundingBox(so_vector3& min, so_vector3& max) = 0;
    virtual void ReleaseDeviceDependentResources();

    const zString& Name() const { return m_name; }

    // Brings a surface's texture coordinates up to date for the state's crop.
    void update_texture_coordinates(const so_drawing_state& state, so_surface& surface, float w, float h,
                                    float cx, float cy, bool normalised, bool outset);
    // (Re)builds the surface's interleaved buffer from its arrays.
    static void create_interleaved_surface(so_surface& surface);
    // Frees every array of the surface.
    static void free_surface(so_surface& surface);

protected:
    zString m_name;
};

// An object wrapped for one drawing device; owns the wrapped object.
class soDrawableObject : public soObject {
public:
    explicit soDrawableObject(soObject* wrapped);
    ~soDrawableObject() override;

    bool LoadObject(const char* path, int handedness) override;
    int SurfaceCount() override;
    so_surface* SurfaceAt(int index) override;
    void RebuildTextureCoords(so_surface& surface, float su, float sv, float w, float h, float left,
                              float top, float right, float bottom, bool outset) override;
    void GetBoundingBox(so_vector3& min, so_vector3& max) override;

    soObject* Wrapped() const { return m_wrapped; }

private:
    soObject* m_wrapped;
};

// The screen object: a flat 7.2 by 4.8 rectangle at the origin on which a
// layer's picture is shown. Nothing is read from the path it is loaded with.
class soLWObject : public soObject {
public:
    soLWObject(const char* name, soTextureManager* textures);
    ~soLWObject() override;

    bool LoadObject(const char* path, int handedness) override;
    int SurfaceCount() override { return m_surfaceCount; }
    so_surface* SurfaceAt(int index) override;
    void GetBoundingBox(so_vector3& min, so_vector3& max) override;

private:
    so_surface* m_surfaces = nullptr;
    int m_surfaceCount = 0;
    soTextureManager* m_textures;
    so_vector3 m_min, m_max;
    bool m_boxCached = false;
};
