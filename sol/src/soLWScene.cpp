#include "soLWScene.h"

#include "soObject.h"
#include "soObjectManager.h"
#include "soObjectSettings.h"
#include "soTextureManager.h"
#include "soUtils.h"
#include "zBuffer.h"
#include "zFileStream.h"
#include "zString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The channel that feeds each field (pitch and heading are crossed).
constexpr int kChannelOfField[so_vectors::kFieldCount] = {0, 1,  2,  4,  3,  5,  6,  7, 8,
                                                          9, 10, 11, 12, 13, 14, 15, 16};
constexpr float kFieldDefault[so_vectors::kFieldCount] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};

constexpr int kScaleZChannel = 8;
constexpr int kMaxLine = soLWScene::kLineSize - 2;

bool starts_with(const char* line, const char* keyword) {
    return std::strncmp(line, keyword, std::strlen(keyword)) == 0;
}

} // namespace

// Items

soLWSceneObj::soLWSceneObj() = default;

soLWSceneObj::soLWSceneObj(const soLWSceneObj& other) {
    *this = other;
}

soLWSceneObj& soLWSceneObj::operator=(const soLWSceneObj& other) {
    if (this == &other) return *this;
    objectData = other.objectData;
    object = other.object;
    lightData = other.lightData;
    Env_Remove();
    for (int c = 0; c < kChannels; ++c)
        for (const key& k : other.m_keys[c])
            Env_AddKey(c, k.value, k.time);
    return *this;
}

void soLWSceneObj::Env_AddKey(int channel, float value, float time) {
    if (channel < 0 || channel >= kChannels) return;
    m_hasEnv[channel] = true;
    std::vector<key>& keys = m_keys[channel];
    if (keys.empty() || time < keys.front().time) {
        keys.insert(keys.begin(), key{value, time});
        return;
    }
    size_t i = 0;
    while (i + 1 < keys.size() && keys[i + 1].time <= time)
        ++i;
    if (keys[i].time == time)
        keys[i].value = value;
    else
        keys.insert(keys.begin() + static_cast<long>(i) + 1, key{value, time});
}

void soLWSceneObj::Env_Clear(int channel) {
    if (channel < 0 || channel >= kChannels) return;
    m_hasEnv[channel] = true;
    m_keys[channel].clear();
}

void soLWSceneObj::Env_Remove() {
    for (int c = 0; c < kChannels; ++c) {
        m_hasEnv[c] = false;
        m_keys[c].clear();
    }
}

int soLWSceneObj::KeyCount(int channel) const {
    return channel >= 0 && channel < kChannels ? static_cast<int>(m_keys[channel].size()) : 0;
}

void soLWSceneObj::SetEvaluator(int channel, so_evaluator evaluator) {
    if (channel >= 0 && channel < kChannels) m_evaluators[channel] = evaluator;
}

float soLWSceneObj::process_lw_envelope(const soLWSceneObj& item, int channel, float t, float def) {
    if (channel < 0 || channel >= kChannels || !item.m_hasEnv[channel]) return def;
    const std::vector<key>& keys = item.m_keys[channel];
    if (keys.empty()) return 0.0f;
    if (keys.size() == 1) return keys.front().value;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    size_t i = 0;
    while (i + 1 < keys.size() && !(keys[i].time < t && t <= keys[i + 1].time))
        ++i;
    const key& k0 = keys[i];
    const key& k1 = keys[i + 1];
    if (t == k0.time) return k0.value;
    if (t == k1.time) return k1.value;
    const float span = k1.time - k0.time;
    const float s = (t - k0.time) / span;
    const float m0 =
        i > 0 ? (k1.value - keys[i - 1].value) * span / (k1.time - keys[i - 1].time) : k1.value - k0.value;
    const float m1 = i + 2 < keys.size()
                         ? (keys[i + 2].value - k0.value) * span / (keys[i + 2].time - k0.time)
                         : k1.value - k0.value;
    const float s2 = s * s, s3 = s2 * s;
    const float h2 = 3.0f * s2 - 2.0f * s3;
    const float h1 = 1.0f - h2;
    const float h3 = s3 - 2.0f * s2 + s;
    const float h4 = s3 - s2;
    return h1 * k0.value + h2 * k1.value + h3 * m0 + h4 * m1;
}

float soLWSceneObj::get_envelope(int channel, float t, float def) const {
    if (channel >= 0 && channel < kChannels && m_evaluators[channel])
        return m_evaluators[channel](*this, process_lw_envelope, channel, t, def);
    return process_lw_envelope(*this, channel, t, def);
}

void soLWSceneObj::Env_Vectors(so_vectors& v, float time, bool set) {
    for (int f = 0; f < so_vectors::kFieldCount; ++f) {
        if (set)
            Env_AddKey(kChannelOfField[f], v.field(f), time);
        else
            v.field(f) = get_envelope(kChannelOfField[f], time, kFieldDefault[f]);
    }
}

// Scenes

soLWScene::soLWScene(soTextureManager& textures, soObjectManager& objects) : soScene(textures, objects) {
    so_vectors camera;
    GetDefaultCameraVectors(camera);
    m_camera.Env_Vectors(camera, 0.0f, true);
    m_ambient.Env_AddKey(0, 1.0f, 0.0f);
    m_ambient.Env_AddKey(1, 1.0f, 0.0f);
    m_ambient.Env_AddKey(2, 1.0f, 0.0f);
    m_ambient.Env_AddKey(3, 0.25f, 0.0f);
    // The default light: distant, white, from the upper left front.
    soLWSceneObj* light = new soLWSceneObj;
    so_vectors v;
    v.x = -2.0f;
    v.y = 2.0f;
    v.z = -2.0f;
    v.pitch = 0.6108652f;
    v.heading = 0.7853981f;
    light->Env_Vectors(v, 0.0f, true);
    m_lightItems.push_back(light);
}

soLWScene::~soLWScene() {
    clear_items();
}

void soLWScene::clear_items() {
    for (soLWSceneObj* item : m_objectItems)
        delete item;
    for (soLWSceneObj* item : m_lightItems)
        delete item;
    for (soObject* object : m_objects)
        ReleaseObject(object);
    m_objectItems.clear();
    m_lightItems.clear();
    m_objects.clear();
    m_current = nullptr;
}

soScene& soLWScene::operator=(const soScene& base) {
    if (this == &base) return *this;
    const auto* other = dynamic_cast<const soLWScene*>(&base);
    if (!other) return *this;
    clear_items();
    for (const soLWSceneObj* item : other->m_objectItems)
        m_objectItems.push_back(new soLWSceneObj(*item));
    for (const soLWSceneObj* item : other->m_lightItems)
        m_lightItems.push_back(new soLWSceneObj(*item));
    for (soObject* object : other->m_objects) {
        ReferenceObject(object);
        m_objects.push_back(object);
    }
    m_camera = other->m_camera;
    m_ambient = other->m_ambient;
    m_target = other->m_target;
    m_channelCount = other->m_channelCount;
    m_channel = other->m_channel;
    copy_base(*other);
    return *this;
}

const soLWSceneObj* soLWScene::ObjectItem(int index) const {
    return index >= 0 && index < static_cast<int>(m_objectItems.size()) ? m_objectItems[index] : nullptr;
}

const soLWSceneObj* soLWScene::LightItem(int index) const {
    return index >= 0 && index < static_cast<int>(m_lightItems.size()) ? m_lightItems[index] : nullptr;
}

soObject* soLWScene::ObjectAt(unsigned index) const {
    return index < m_objects.size() ? m_objects[index] : nullptr;
}

int soLWScene::add_new_object(soObject* object) {
    ReferenceObject(object);
    soLWSceneObj* item = new soLWSceneObj;
    item->object = object;
    m_objects.push_back(object);
    m_objectItems.push_back(item);
    return static_cast<int>(m_objects.size()) - 1;
}

int soLWScene::add_new_light() {
    m_lightItems.push_back(new soLWSceneObj);
    return static_cast<int>(m_lightItems.size()) - 1;
}

int soLWScene::DeleteObject(int index) {
    if (index < 0 || index >= static_cast<int>(m_objects.size())) return -1;
    soLWSceneObj* item = m_objectItems[index];
    if (m_current == item) m_current = nullptr;
    delete item;
    soObject* object = m_objects[index];
    m_objectItems.erase(m_objectItems.begin() + index);
    m_objects.erase(m_objects.begin() + index);
    ReleaseObject(object);
    return 0;
}

int soLWScene::TileObject(const so_object_data& data, so_vectors& v) {
    const float tw = data.tileWidth / 100.0f * v.scaleX;
    const float th = data.tileHeight / 100.0f * v.scaleY;
    if (v.x > 3.6f) {
        v.y -= th;
        v.x = tw / 2.0f - 3.6f;
    } else {
        v.x += tw;
    }
    return v.y < -(th / 2.0f + 2.4f) ? -1 : 0;
}

void soLWScene::DepthSortObjects(so_scene_sort_entry* entries, int count, float) {
    if (!entries) return;
    const int n = std::min(count, ObjectCount());
    for (int i = 0; i < n; ++i)
        entries[i] = {static_cast<float>(i), i};
    std::sort(entries, entries + n,
              [](const so_scene_sort_entry& a, const so_scene_sort_entry& b) { return a.key > b.key; });
}

int soLWScene::CameraVectors(float time, bool set, so_vectors& v) {
    m_camera.Env_Vectors(v, time, set);
    return 0;
}

int soLWScene::AmbientLight(float time, bool set, float& intensity, so_vector3& colour) {
    if (set) {
        m_ambient.Env_AddKey(0, colour.x, time);
        m_ambient.Env_AddKey(1, colour.y, time);
        m_ambient.Env_AddKey(2, colour.z, time);
        m_ambient.Env_AddKey(3, intensity, time);
    } else {
        colour.x = m_ambient.get_envelope(0, time, 0.0f);
        colour.y = m_ambient.get_envelope(1, time, 0.0f);
        colour.z = m_ambient.get_envelope(2, time, 0.0f);
        intensity = m_ambient.get_envelope(3, time, 0.0f);
    }
    return 0;
}

int soLWScene::LightVectors(int index, float time, bool set, so_vectors& v, so_light_data& data) {
    if (index < 0 || index >= static_cast<int>(m_lightItems.size())) return -1;
    soLWSceneObj* item = m_lightItems[index];
    if (set)
        item->lightData = data;
    else
        data = item->lightData;
    item->Env_Vectors(v, time, set);
    return 0;
}

int soLWScene::ObjectVectors(int index, float time, bool set, so_vectors& v, so_object_data* data,
                             const zRecord* settings) {
    if (index < 0 || index >= static_cast<int>(m_objectItems.size())) return -1;
    soLWSceneObj* item = m_objectItems[index];
    if (data) {
        if (set)
            item->objectData = *data;
        else
            *data = item->objectData;
    }
    if (!settings || m_interpolationCount > 0) {
        item->Env_Vectors(v, time, set);
        return 0;
    }
    const zFloatPoint pos = settings->AsFloatPoint(kSoPos, zFloatPoint(0.0f, 0.0f));
    const zFloatPoint rot = settings->AsFloatPoint(kSoRot, zFloatPoint(0.0f, 0.0f));
    const zFloatPoint scale = settings->AsFloatPoint(kSoScale, zFloatPoint(1.0f, 1.0f));
    const zFloatPoint pivot = settings->AsFloatPoint(kSoRotOffset, zFloatPoint(0.0f, 0.0f));
    const float trans = settings->AsFloat(kSoTrans, 1.0f);
    const zRect crop = settings->AsRect(kSoCropRect, zRect(0, 0, 0, 0));
    auto adjust = [&](so_vectors& a) {
        a.x += pos.x;
        a.y += pos.y;
        a.pitch += rot.x;
        a.heading += rot.y;
        a.scaleX *= scale.x;
        a.scaleY *= scale.y;
        a.pivotX += pivot.x;
        a.pivotY += pivot.y;
        a.opacity *= trans;
        a.cropLeft += static_cast<float>(crop.left);
        a.cropTop += static_cast<float>(crop.top);
        a.cropRight += static_cast<float>(crop.right);
        a.cropBottom += static_cast<float>(crop.bottom);
    };
    if (set) {
        so_vectors adjusted = v;
        adjust(adjusted);
        item->Env_Vectors(adjusted, time, true);
    } else {
        item->Env_Vectors(v, time, false);
        adjust(v);
    }
    return 0;
}

int soLWScene::SetObjectVectorEvaluator(int index, so_evaluator evaluator, int channel) {
    if (index < 0 || index >= static_cast<int>(m_objectItems.size())) return -1;
    m_objectItems[index]->SetEvaluator(channel, evaluator);
    return 0;
}

int soLWScene::LoadTextures() {
    soTextureManager& textures = TextureManager();
    const int count = textures.TextureCount();
    for (int i = 0; i < count; ++i) {
        const int id = textures.TextureIDAt(static_cast<unsigned>(i));
        if (id != 0) textures.OpenAndUploadTexture(id, m_filename);
    }
    return count;
}

// Scene files

int soLWScene::Open(const char* path, int handedness) {
    if (!path || std::strlen(path) >= sizeof m_filename) return -1;
    m_loadedFromDisk = true;
    std::strcpy(m_filename, path);
    zBuffer file;
    const int error = zFileStream::ReadEntireFile(path, file);
    if (error != 0) return error;
    for (soLWSceneObj* item : m_lightItems)
        delete item;
    m_lightItems.clear();
    m_current = nullptr;
    const char* data = reinterpret_cast<const char*>(file.GetData());
    const size_t size = data ? file.GetSize() : 0;
    size_t pos = 0;
    while (get_line(data, size, pos))
        parse_line(m_line, handedness);
    return 0;
}

bool soLWScene::get_line(const char* data, size_t size, size_t& pos) {
    size_t n = 0;
    while (pos < size && data[pos] != 0 && data[pos] != '\n' && data[pos] != '\r') {
        if (n >= static_cast<size_t>(kMaxLine)) return false;
        m_line[n++] = data[pos++];
    }
    m_line[n] = 0;
    if (pos < size && data[pos] == 0) return false;
    // The file's last line counts even without a line end after it.
    if (pos >= size) {
        pos = size;
        return n > 0;
    }
    while (pos < size && (data[pos] == '\n' || data[pos] == '\r'))
        ++pos;
    return true;
}

void soLWScene::parse_line(char* raw, int handedness) {
    char* line = raw;
    while (*line == '\t' || *line == ' ' || *line == '{')
        ++line;
    long a = 0, b = 0;
    float x = 0, y = 0, z = 0;
    if (starts_with(line, "LoadObjectLayer")) {
        parse_LoadObjectLayer(line, handedness);
    } else if (starts_with(line, "ShowObject")) {
        if (m_current && std::sscanf(line, "ShowObject %ld %ld", &a, &b) == 2)
            m_current->objectData.screen = static_cast<int>(b);
    } else if (starts_with(line, "AddCamera")) {
        m_current = &m_camera;
        m_camera.Env_Remove();
    } else if (starts_with(line, "AmbientColor")) {
        if (std::sscanf(line, "AmbientColor %f %f %f", &x, &y, &z) == 3) {
            m_ambient.Env_AddKey(0, x, 0.0f);
            m_ambient.Env_AddKey(1, y, 0.0f);
            m_ambient.Env_AddKey(2, z, 0.0f);
        }
    } else if (starts_with(line, "AmbientIntensity")) {
        if (std::sscanf(line, "AmbientIntensity %f", &x) == 1) m_ambient.Env_AddKey(3, x, 0.0f);
    } else if (starts_with(line, "AddLight")) {
        m_lightItems.push_back(new soLWSceneObj);
        m_current = m_lightItems.back();
    } else if (starts_with(line, "LightType")) {
        static constexpr unsigned kTypes[] = {0x64697374 /* 'dist' */, 0x706e742e /* 'pnt.' */,
                                              0x73706f74 /* 'spot' */};
        if (m_current && std::sscanf(line, "LightType %ld", &a) == 1 && a >= 0 && a <= 2)
            m_current->lightData.type = kTypes[a];
    } else if (starts_with(line, "LightConeAngle")) {
        if (m_current && std::sscanf(line, "LightConeAngle %f", &x) == 1) m_current->lightData.coneAngle = x;
    } else if (starts_with(line, "LightIntensity")) {
        if (m_current && std::sscanf(line, "LightIntensity %f", &x) == 1) m_current->lightData.intensity = x;
    } else if (starts_with(line, "LightColor")) {
        if (m_current && std::sscanf(line, "LightColor %f %f %f", &x, &y, &z) == 3) {
            m_current->lightData.red = x;
            m_current->lightData.green = y;
            m_current->lightData.blue = z;
        }
    } else if (starts_with(line, "NumChannels")) {
        if (std::sscanf(line, "NumChannels %ld", &a) == 1) m_channelCount = a;
    } else if (starts_with(line, "Channel")) {
        if (std::sscanf(line, "Channel %ld", &a) == 1) m_channel = a;
    } else if (starts_with(line, "TargetItem")) {
        if (m_current == &m_camera && std::sscanf(line, "TargetItem %ld", &a) == 1) m_target = a;
    } else if (starts_with(line, "PivotPosition")) {
        if (m_current && std::sscanf(line, "PivotPosition %f %f %f", &x, &y, &z) == 3) {
            m_current->Env_AddKey(10, -x, 0.0f);
            m_current->Env_AddKey(11, -y, 0.0f);
            m_current->Env_AddKey(12, -z, 0.0f);
        }
    } else if (starts_with(line, "Envelope")) {
        if (m_current) m_current->Env_Clear(static_cast<int>(m_channel));
    } else if (starts_with(line, "Key")) {
        float value = 0, time = 0;
        if (m_current && std::sscanf(line, "Key %f %f", &value, &time) == 2)
            m_current->Env_AddKey(static_cast<int>(m_channel), m_channel == kScaleZChannel ? 1.0f : value,
                                  time);
    }
}

int soLWScene::parse_LoadObjectLayer(const char* line, int handedness) {
    long layer = 0;
    char name[kLineSize] = {};
    if (std::sscanf(line, "LoadObjectLayer %ld %1023s", &layer, name) != 2) return -1;
    soObject* object = nullptr;
    const int found = FindObject(name, &object);
    if (found != 0 || !object) return found != 0 ? found : -1;
    soLWSceneObj* item = new soLWSceneObj;
    item->object = object;
    zString sameDir, alternate;
    soUtils::MakeLWPathSameDir(sameDir, m_filename, name);
    soUtils::MakeAlternateLWPath(alternate, m_filename, name);
    const bool loaded = object->LoadObject(sameDir, handedness) || object->LoadObject(name, handedness) ||
                        (alternate.Length() > 0 && object->LoadObject(alternate, handedness));
    if (!loaded) {
        delete item;
        m_current = nullptr;
        ReleaseObject(object);
        return -1;
    }
    m_objects.push_back(object);
    m_objectItems.push_back(item);
    m_current = item;
    return 0;
}
