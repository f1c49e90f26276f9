// Reads any bytes as a scene file: reading must end, and every object and light
// read must evaluate at any time without touching memory it does not own.
#include "soLWScene.h"
#include "soObjectManager.h"
#include "soTextureManager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/sol_fuzz_" + std::to_string(getpid()) + ".lws";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    soTextureManager* textures = new soTextureManager;
    {
        soObjectManager objects(textures);
        soLWScene scene(*textures, objects);
        if (scene.Open(path.c_str(), 0x72687448) != 0) abort();
        so_vectors v;
        so_object_data d;
        for (float t : {-1.0f, 0.0f, 0.5f, 2.0f, 1e9f})
            for (int i = 0; i < scene.ObjectCount(); ++i)
                if (scene.ObjectVectors(i, t, false, v, &d, nullptr) != 0) abort();
        so_light_data light;
        for (int i = 0; i < scene.LightCount(); ++i)
            if (scene.LightVectors(i, 0.5f, false, v, light) != 0) abort();
        soLWScene copy(*textures, objects);
        copy = scene;
        if (copy.ObjectCount() != scene.ObjectCount()) abort();
    }
    textures->Release();
    std::remove(path.c_str());
    return 0;
}
