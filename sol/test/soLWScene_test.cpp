// Scene files: keyed channels, items and lights, damaged files, object paths, the screen object.
#include "soLWScene.h"
#include "soObject.h"
#include "soObjectManager.h"
#include "soTextureManager.h"
#include "soUtils.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kRightHanded = 0x72687448; // 'rhtH'

class SolSceneFiles : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/sol_scene_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::unique_ptr<soLWScene> Load(const std::string& text, int expected = 0) {
        auto scene = std::make_unique<soLWScene>(*textures, objects);
        EXPECT_EQ(scene->Open(Write("a.lws", text).c_str(), kRightHanded), expected);
        return scene;
    }
    static so_vectors At(soScene& scene, int index, float t) {
        so_vectors v;
        EXPECT_EQ(scene.ObjectVectors(index, t, false, v, nullptr, nullptr), 0);
        return v;
    }

    std::string dir;
    soTextureManager* textures = new soTextureManager;
    soObjectManager objects{textures};

public:
    ~SolSceneFiles() override { textures->Release(); }
};

// Two objects: the first flies along x through three keys and falls along y; the second stands
// still, turned. The camera looks from further away.
const char* const kFlight = "LWSC\n"
                            "3\n"
                            "\n"
                            "LoadObjectLayer 1 Objects/screen.lwo\n"
                            "ShowObject 8 1\n"
                            "ObjectMotion\n"
                            "NumChannels 9\n"
                            "Channel 0\n"
                            "{ Envelope\n"
                            "  3\n"
                            "  Key 0 0 0 0 0 0 0 0 0\n"
                            "  Key 3.6 1 0 0 0 0 0 0 0\n"
                            "  Key 0 2 0 0 0 0 0 0 0\n"
                            "}\n"
                            "Channel 1\n"
                            "{ Envelope\n"
                            "  2\n"
                            "  Key 1 0 0 0 0 0 0 0 0\n"
                            "  Key -1 2 0 0 0 0 0 0 0\n"
                            "}\n"
                            "\n"
                            "LoadObjectLayer 1 Objects/other.lwo\n"
                            "ShowObject 8 0\n"
                            "Channel 3\n"
                            "{ Envelope\n"
                            "  1\n"
                            "  Key 0.5 0 0 0 0 0 0 0 0\n"
                            "}\n"
                            "\r\n"
                            "AmbientColor 0.5 0.25 1\n"
                            "AmbientIntensity 0.75\n"
                            "AddLight\n"
                            "LightType 2\n"
                            "LightConeAngle 30\n"
                            "LightIntensity 0.9\n"
                            "LightColor 1 0.5 0\n"
                            "AddCamera\n"
                            "Channel 2\n"
                            "{ Envelope\n"
                            "  1\n"
                            "  Key -20 0 0 0 0 0 0 0 0\n"
                            "}\n"
                            "End\n";

TEST_F(SolSceneFiles, KeyedChannelsInterpolateAtChosenTimes) {
    auto scene = Load(kFlight);
    EXPECT_TRUE(scene->WasLoadedFromDisk());
    EXPECT_EQ(std::string(scene->Filename()), dir + "/a.lws");
    ASSERT_EQ(scene->ObjectCount(), 2);
    const struct {
        float t, x, y;
    } cases[] = {{-1.0f, 0.0f, 1.0f},  {0.0f, 0.0f, 1.0f},  {0.5f, 2.25f, 0.5f}, {1.0f, 3.6f, 0.0f},
                 {1.5f, 2.25f, -0.5f}, {2.0f, 0.0f, -1.0f}, {9.0f, 0.0f, -1.0f}};
    for (const auto& c : cases) {
        const so_vectors v = At(*scene, 0, c.t);
        EXPECT_NEAR(v.x, c.x, 1e-5) << "t " << c.t;
        EXPECT_NEAR(v.y, c.y, 1e-5) << "t " << c.t;
        EXPECT_FLOAT_EQ(v.scaleX, 1.0f);
    }
    const so_vectors still = At(*scene, 1, 1.0f);
    EXPECT_FLOAT_EQ(still.heading, 0.5f) << "channel 3 of the file is the heading";
    EXPECT_FLOAT_EQ(still.pitch, 0.0f);
    so_object_data d;
    so_vectors v;
    scene->ObjectVectors(0, 0.0f, false, v, &d, nullptr);
    EXPECT_EQ(d.screen, 1);
    scene->ObjectVectors(1, 0.0f, false, v, &d, nullptr);
    EXPECT_EQ(d.screen, 0);

    so_vectors cam;
    scene->CameraVectors(0.0f, false, cam);
    EXPECT_FLOAT_EQ(cam.z, -20.0f);
    EXPECT_FLOAT_EQ(cam.x, 0.0f);
    float intensity = 0;
    so_vector3 colour;
    scene->AmbientLight(0.0f, false, intensity, colour);
    EXPECT_FLOAT_EQ(intensity, 0.75f);
    EXPECT_FLOAT_EQ(colour.y, 0.25f);
    ASSERT_EQ(scene->LightCount(), 1) << "the file's light replaces the default";
    so_light_data light;
    scene->LightVectors(0, 0.0f, false, v, light);
    EXPECT_EQ(light.type, 0x73706f74u);
    EXPECT_FLOAT_EQ(light.coneAngle, 30.0f);
    EXPECT_FLOAT_EQ(light.intensity, 0.9f);
    EXPECT_FLOAT_EQ(light.green, 0.5f);

    // A copy for each use draws the same.
    soLWScene copy(*textures, objects);
    copy = *scene;
    EXPECT_NEAR(At(copy, 0, 0.5f).x, 2.25f, 1e-5);
    EXPECT_EQ(objects.UseCount(copy.ObjectAt(0)), 2);
}

TEST_F(SolSceneFiles, KeywordLinesAndTheirLimits) {
    const struct {
        const char* what;
        std::string body;
        int objects, lights;
        bool target;
        float scaleZ, pivotX;
        int screen;
    } cases[] = {
        {"scale z keys are always 1", "LoadObjectLayer 1 q\nChannel 8\nEnvelope\nKey 2.5 0\n\n", 1, 0, false,
         1.0f, 0.0f, 0},
        {"pivots are negated", "LoadObjectLayer 1 q\nPivotPosition 1 2 3\n\n", 1, 0, false, 1.0f, -1.0f, 0},
        {"show line: the second number is the screen", "LoadObjectLayer 1 q\nShowObject 1 3\n\n", 1, 0, false,
         1.0f, 0.0f, 3},
        {"unknown light type ignored", "AddLight\nLightType 7\n\n", 0, 1, false, 1.0f, 0.0f, 0},
        {"target read for a light is ignored", "AddLight\nTargetItem 5\n\n", 0, 1, false, 1.0f, 0.0f, 0},
        {"target read for the camera", "AddCamera\nTargetItem 5\n\n", 0, 0, true, 1.0f, 0.0f, 0},
        {"lines lacking numbers are ignored", "LoadObjectLayer 1 q\nShowObject 1\nPivotPosition 1\nKey\n\n",
         1, 0, false, 1.0f, 0.0f, 0},
        {"a key without an item is ignored", "Channel 0\nKey 4 0\n\n", 0, 0, false, 1.0f, 0.0f, 0},
        {"the last line counts without a line end", "LoadObjectLayer 1 q\nChannel 10\nKey -7 0", 1, 0, false,
         1.0f, -7.0f, 0},
        {"a zero byte ends the reading",
         std::string("LoadObjectLayer 1 q\nShowObject 1 2\n\0ShowObject 1 4\n\n", 50), 1, 0, false, 1.0f,
         0.0f, 2},
        {"an over-long line ends the reading",
         "LoadObjectLayer 1 q\n" + std::string(1100, 'x') + "\nPivotPosition 1 2 3\n\n", 1, 0, false, 1.0f,
         0.0f, 0},
    };
    for (const auto& c : cases) {
        auto scene = Load(c.body);
        EXPECT_EQ(scene->ObjectCount(), c.objects) << c.what;
        EXPECT_EQ(scene->LightCount(), c.lights) << c.what;
        EXPECT_EQ(scene->CameraTargetsItem(), c.target) << c.what;
        if (c.lights > 0) {
            so_vectors v;
            so_light_data light;
            scene->LightVectors(0, 0.0f, false, v, light);
            EXPECT_EQ(light.type, 0x64697374u) << c.what;
        }
        if (c.objects > 0) {
            so_object_data d;
            so_vectors v;
            scene->ObjectVectors(0, 0.0f, false, v, &d, nullptr);
            EXPECT_FLOAT_EQ(v.scaleZ, c.scaleZ) << c.what;
            EXPECT_FLOAT_EQ(v.pivotX, c.pivotX) << c.what;
            EXPECT_EQ(d.screen, c.screen) << c.what;
        }
    }
}

TEST_F(SolSceneFiles, ObjectsOfOneNameAreShared) {
    auto scene = Load("LoadObjectLayer 1 Objects/quad.lwo\nLoadObjectLayer 2 Objects/quad.lwo\n\n");
    ASSERT_EQ(scene->ObjectCount(), 2);
    EXPECT_EQ(scene->ObjectAt(0), scene->ObjectAt(1));
    EXPECT_EQ(objects.UseCount(scene->ObjectAt(0)), 2);
    soObject* object = scene->ObjectAt(0);
    scene.reset();
    EXPECT_EQ(objects.UseCount(object), 0) << "deleting the scene releases both uses";
}

TEST_F(SolSceneFiles, UnreadableAndDamagedFilesNeverCrash) {
    // A missing file: the stream's error, and nothing but the path changes.
    soLWScene missing(*textures, objects);
    EXPECT_NE(missing.Open((dir + "/none.lws").c_str(), kRightHanded), 0);
    EXPECT_TRUE(missing.WasLoadedFromDisk());
    EXPECT_EQ(missing.LightCount(), 1) << "lights go only once the file was read";
    // A path the scene cannot hold is refused before anything is touched.
    soLWScene longPath(*textures, objects);
    EXPECT_EQ(longPath.Open(std::string(3000, 'a').c_str(), kRightHanded), -1);
    EXPECT_FALSE(longPath.WasLoadedFromDisk());
    EXPECT_EQ(longPath.Open(nullptr, kRightHanded), -1);

    // Damaged copies of a good file: cut short, bytes flipped, lines shuffled into garbage.
    const std::string good = kFlight;
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        std::string bad = good;
        switch (round % 3) {
        case 0:
            bad.resize(random() % good.size());
            break;
        case 1:
            for (int i = 0; i < 12; ++i)
                bad[random() % bad.size()] = static_cast<char>(random() % 256);
            break;
        default:
            for (int i = 0; i < 6; ++i) {
                const size_t at = random() % bad.size();
                bad.insert(at, bad.substr(random() % bad.size(), random() % 40));
            }
            break;
        }
        auto scene = Load(bad);
        so_vectors v;
        for (int i = 0; i < scene->ObjectCount(); ++i)
            EXPECT_EQ(scene->ObjectVectors(i, 0.7f, false, v, nullptr, nullptr), 0) << "round " << round;
        EXPECT_EQ(scene->ObjectVectors(scene->ObjectCount(), 0.0f, false, v, nullptr, nullptr), -1);
    }
}

TEST_F(SolSceneFiles, DecorationListIsKeptByIdAndNotLoaded) {
    auto scene = Load("LoadObjectLayer 1 q\n\n");
    EXPECT_EQ(scene->LoadTextures(), 0);
    EXPECT_EQ(textures->AddDecorTexture("C:Shows/frame.png", 4), 0);
    EXPECT_EQ(textures->AddDecorTexture("other.png", 4), 0);
    EXPECT_EQ(textures->AddDecorTexture("none.png", 0), 0);
    ASSERT_EQ(textures->TextureCount(), 2) << "one entry per id";
    EXPECT_EQ(textures->TextureIDAt(0), 4);
    EXPECT_EQ(textures->TextureIDAt(1), 0);
    EXPECT_EQ(textures->TextureIDAt(7), 0);
    EXPECT_EQ(scene->LoadTextures(), 2);
    EXPECT_EQ(textures->OpenAndUploadTexture(4, scene->Filename()), -1);
}

TEST(SolScenePaths, ObjectPathsBesideAndAboveTheScene) {
    const struct {
        const char* scene;
        const char* object;
        const char* sameDir;
        const char* alternate;
    } cases[] = {
        {"/Shows/Objects/Scenes/a.lws", "Content:Objects/Quad/quad.lwo", "/Shows/Objects/Scenes/quad.lwo",
         "/Shows/Objects/Quad/quad.lwo"},
        {"/Shows/Scenes/a.lws", "Objects/quad.lwo", "/Shows/Scenes/quad.lwo", ""},
        {"/Shows/Scenes/a.lws", "D:\\Work\\Shows\\Objects\\quad.lwo", "/Shows/Scenes/quad.lwo",
         "/Shows/Objects/quad.lwo"},
        {"/x/a.lws", "C:Nowhere/quad.lwo", "/x/quad.lwo", ""},
    };
    for (const auto& c : cases) {
        zString same, alternate;
        soUtils::MakeLWPathSameDir(same, c.scene, c.object);
        soUtils::MakeAlternateLWPath(alternate, c.scene, c.object);
        EXPECT_STREQ(same.Str(), c.sameDir) << c.object;
        EXPECT_STREQ(alternate.Str(), c.alternate) << c.object;
    }
    zString native("kept");
    soUtils::RebuildLWPath(native, "/unix/path");
    EXPECT_STREQ(native.Str(), "kept");
    soUtils::RebuildLWPath(native, "C:Shows/frame.png");
    EXPECT_STREQ(native.Str(), "C:\\Shows\\frame.png");
}

TEST(SolScreenObject, GeometryBoundsAndTextureCoordinates) {
    soLWObject right("r", nullptr), left("l", nullptr);
    ASSERT_TRUE(right.LoadObject("ignored", kRightHanded));
    ASSERT_TRUE(left.LoadObject("ignored", 0));
    ASSERT_EQ(right.SurfaceCount(), 1);
    so_surface& s = *right.SurfaceAt(0);
    EXPECT_STREQ(s.name, "One");
    ASSERT_EQ(s.vertexCount, 6);
    EXPECT_FLOAT_EQ(s.vertices[0], 3.6f);
    EXPECT_FLOAT_EQ(left.SurfaceAt(0)->vertices[0], -3.6f);
    EXPECT_FLOAT_EQ(s.normals[2], -1.0f);
    EXPECT_FLOAT_EQ(s.diffuse[0], 200.0f / 255.0f);
    EXPECT_EQ(right.SurfaceAt(1), nullptr);
    so_vector3 lo, hi;
    right.GetBoundingBox(lo, hi);
    EXPECT_FLOAT_EQ(lo.x, -3.6f);
    EXPECT_FLOAT_EQ(hi.y, 2.4f);
    EXPECT_FLOAT_EQ(hi.z, 0.0f);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.interleaved) % 32, 0u);
    // Unit coordinates: the first vertex (right, top) is (1, 0); the interleaved copy agrees.
    ASSERT_NE(s.textureCoords, nullptr);
    EXPECT_FLOAT_EQ(s.textureCoords->pairs[0], 1.0f);
    EXPECT_FLOAT_EQ(s.textureCoords->pairs[1], 0.0f);
    EXPECT_FLOAT_EQ(s.interleaved[6], 1.0f);
    EXPECT_FLOAT_EQ(s.interleaved[10 + 1], 2.4f) << "the second vertex's y";

    // Coordinates of a 1280 by 720 picture (vertex 0 right-top, 1 left-top, 2 left-bottom).
    const struct {
        const char* what;
        float h, left, top, bottom;
        bool outset;
        float u0, u1, v1, v2;
    } cases[] = {
        {"plain", 720, 0, 0, 0, false, 1280, 0, 0, 720},
        {"left crop of 10", 720, 10, 0, 0, false, 1280, 10, 0, 720},
        {"outset: uncropped edges one texel out", 720, 10, 0, 0, true, 1281, 10, -1, 721},
        {"flipped picture swaps top and bottom crops", -720, 0, 5, 20, false, 1280, 0, 715, 20},
    };
    for (const auto& c : cases) {
        so_drawing_state state;
        state.vectors.cropLeft = c.left;
        state.vectors.cropTop = c.top;
        state.vectors.cropBottom = c.bottom;
        right.update_texture_coordinates(state, s, 1280, c.h, 1.0f, 1.0f, false, c.outset);
        const float* uv = s.textureCoords->pairs;
        EXPECT_FLOAT_EQ(uv[0], c.u0) << c.what;
        EXPECT_FLOAT_EQ(uv[2], c.u1) << c.what;
        EXPECT_FLOAT_EQ(uv[3], c.v1) << c.what;
        EXPECT_FLOAT_EQ(uv[5], c.v2) << c.what;
    }
}

} // namespace
