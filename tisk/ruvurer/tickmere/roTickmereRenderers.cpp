#include "roTickmereRenderers.h"

#include "eGlass.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eResources.h"
#include "eView.h"
#include "grImage.h"
#include "moMediaRecord.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roSourcesPluginMethods.h"
#include "roTickmereRenderersGlass.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

template <size_t N> void put(char (&field)[N], const char* text) {
    std::strncpy(field, text ? text : "", N - 1);
    field[N - 1] = '\0';
}

moMediaRecord video_format(int width, int height) {
    moMediaRecord format(static_cast<int>(kMoVideo));
    format.SetInt32(kMoWidth, width);
    format.SetInt32(kMoHeight, height);
    format.SetInt32(kMoColourSpace, static_cast<int>(z4CC("rgb ")));
    return format;
}

constexpr const char kKeypad[] = "123A456B789C*0#D";
constexpr int kRowFrequencies[4] = {697, 770, 852, 941};
constexpr int kColumnFrequencies[4] = {1209, 1336, 1477, 1633};

int key_index(char key) {
    const char* at = key ? std::strchr(kKeypad, key) : nullptr;
    return at ? static_cast<int>(at - kKeypad) : -1;
}

} // namespace

int rowFreqForKey(char key) {
    const int index = key_index(key);
    return index < 0 ? kRowFrequencies[0] : kRowFrequencies[index / 4];
}

int colFreqForKey(char key) {
    const int index = key_index(key);
    return index < 0 ? kColumnFrequencies[0] : kColumnFrequencies[index % 4];
}

void generateFreqDTMF(PCM_Data& data, double rowFrequency, double columnFrequency, int sampleRate,
                      double gain) {
    if (!data.frames || data.count <= 0 || sampleRate <= 0) return;
    gain = std::clamp(gain, 0.0, 1.0);
    const double twoPi = 2.0 * M_PI;
    for (int i = 0; i < data.count; ++i) {
        const int a = static_cast<int>(std::sin(twoPi * rowFrequency * i / sampleRate) * gain * 32500);
        const int b = static_cast<int>(std::sin(twoPi * columnFrequency * i / sampleRate) * gain * 32500);
        const auto sample = static_cast<unsigned short>(static_cast<short>(a + b));
        data.frames[i] = static_cast<unsigned>(sample) | (static_cast<unsigned>(sample) << 16);
    }
}

void generateKeyDTMF(PCM_Data& data, char key, int sampleRate, double gain) {
    generateFreqDTMF(data, rowFreqForKey(key), colFreqForKey(key), sampleRate, gain);
}

// ---- the flashing picture

int roTickmereVideoRenderer::GetMediaType() {
    return static_cast<int>(kMoVideo);
}

int roTickmereVideoRenderer::Cue(roBuffer2** out, const ro_renderer_params& params) {
    if (!out) return -1;
    *out = nullptr;
    roBuffer2* buffer = nullptr;
    if (BufferGroup().CreateBuffer(video_format(720, 480), 1, 0, &buffer) != 0 || !buffer) return -1;
    const double seconds = static_cast<double>(params.time) / 1000000.0;
    const double fraction = seconds - std::trunc(seconds);
    const unsigned word = fraction <= 0.5 ? 0xFF00FF00u : 0xFFFF0000u;
    // 'rgb ' pixels are A, R, G, B bytes.
    const unsigned char pixel[4] = {static_cast<unsigned char>(word >> 24),
                                    static_cast<unsigned char>(word >> 16),
                                    static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(word)};
    const int rowBytes = buffer->BytesPerRow();
    unsigned char* storage = buffer->GetStorage();
    for (int y = 0; y < 480; ++y) {
        unsigned char* row = storage + static_cast<ptrdiff_t>(y) * rowBytes;
        for (int x = 0; x < 720; ++x)
            std::memcpy(row + 4 * x, pixel, 4);
    }
    buffer->SetDirtiedTime(params.time);
    *out = buffer;
    return 0;
}

// ---- the tone

roTickmereAudioRenderer::roTickmereAudioRenderer(roBufferGroup2& group)
    : roRenderer2(group), m_tone(kToneFrames) {
    PCM_Data data{m_tone.data(), kToneFrames};
    generateKeyDTMF(data, '1', 44100, 0.3);
}

int roTickmereAudioRenderer::GetMediaType() {
    return static_cast<int>(kMoAudio);
}

int roTickmereAudioRenderer::ChangeConfigurationSettings(const zRecord& settings, int, zRecord&) {
    m_audioActive = settings.AsBool("audioActive", true);
    return 0;
}

int roTickmereAudioRenderer::Cue(roBuffer2** out, const ro_renderer_params& params) {
    if (!out) return -1;
    *out = nullptr;
    moMediaRecord format(static_cast<int>(kMoAudio));
    format.SetInt32(kMoSampleRate, 44100);
    format.SetInt32(kMoChannels, 2);
    format.SetInt32(kMoBitsPerSample, 16);
    roBuffer2* buffer = nullptr;
    if (BufferGroup().CreateBuffer(format, kFramesPerCue, 0, &buffer) != 0 || !buffer) return -1;
    unsigned char* storage = buffer->GetStorage();
    const size_t size = static_cast<size_t>(buffer->StorageSize());
    const size_t capacity = std::min<size_t>(kFramesPerCue, size / 4);

    const long long second = params.time / 1000000;
    if (second != m_toneSecond) {
        m_toneSecond = second;
        m_playedFrames = 0;
    }
    const int remaining = m_toneFrameCount - m_playedFrames;
    if (remaining < 1) {
        std::memset(storage, 0, size);
    } else {
        const size_t count = std::min<size_t>(static_cast<size_t>(remaining), capacity);
        std::memcpy(storage, m_tone.data() + m_playedFrames, count * 4);
        m_playedFrames += static_cast<int>(count);
        if (count * 4 < size) std::memset(storage + count * 4, 0, size - count * 4);
    }
    if (!m_audioActive) std::memset(storage, 0, size);
    buffer->SetDirtiedTime(params.time);
    *out = buffer;
    return 0;
}

// ---- the slide show

roSlideShowRenderer_mac::roSlideShowRenderer_mac(roBufferGroup2& group)
    : roRenderer2(group), m_lock(zCritical::Factory(1)) {}

roSlideShowRenderer_mac::~roSlideShowRenderer_mac() {
    if (m_current) m_current->Release();
    delete m_lock;
}

int roSlideShowRenderer_mac::GetMediaType() {
    return static_cast<int>(kMoVideo);
}

void roSlideShowRenderer_mac::SetPaths(const std::vector<std::string>& paths) {
    zAutoCritical hold(m_lock);
    m_paths.reset(new std::vector<std::string>(paths));
    m_index = 0;
}

// JPEG pictures of a middling size in the user's pictures folder, the
// largest file first.
void roSlideShowRenderer_mac::load_paths() {
    zString folder;
    eResources resources;
    if (resources.GetPicturesDirectory(folder) != 0 || folder.Length() == 0) return;
    std::error_code error;
    std::filesystem::recursive_directory_iterator walk(folder.Str(), error), end;
    if (error) return;
    std::vector<std::pair<uintmax_t, std::string>> found;
    for (; walk != end; walk.increment(error)) {
        if (error) break;
        if (!walk->is_regular_file(error)) continue;
        std::string extension = walk->path().extension().string();
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension != ".jpg" && extension != ".jpeg") continue;
        grImageRef image = grImageCreateFromFile(walk->path().c_str());
        if (!image) continue;
        const int width = grImageGetWidth(image), height = grImageGetHeight(image);
        grImageRelease(image);
        if (width > 300 && width < 1500 && height > 300 && height < 1500)
            found.emplace_back(walk->file_size(error), walk->path().string());
    }
    std::sort(found.begin(), found.end());
    auto* paths = new std::vector<std::string>;
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        paths->push_back(it->second);
    m_paths.reset(paths);
}

roBuffer2* roSlideShowRenderer_mac::load_buffer_from_path(const std::string& path) {
    grImageRef image = grImageCreateFromFile(path.c_str());
    if (!image) return nullptr;
    const int width = grImageGetWidth(image), height = grImageGetHeight(image);
    roBuffer2* buffer = nullptr;
    if (BufferGroup().CreateBuffer(video_format(width, height), 1, 0, &buffer) != 0 || !buffer) {
        grImageRelease(image);
        return nullptr;
    }
    int sourceRowBytes = 0;
    const unsigned char* source = grImageGetPixels(image, &sourceRowBytes);
    const int rowBytes = buffer->BytesPerRow();
    unsigned char* storage = buffer->GetStorage();
    // The image's little-endian 0xAARRGGBB words become A, R, G, B bytes.
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = source + static_cast<ptrdiff_t>(y) * sourceRowBytes;
        unsigned char* to = storage + static_cast<ptrdiff_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            to[4 * x + 0] = from[4 * x + 3];
            to[4 * x + 1] = from[4 * x + 2];
            to[4 * x + 2] = from[4 * x + 1];
            to[4 * x + 3] = from[4 * x + 0];
        }
    }
    grImageRelease(image);
    return buffer;
}

int roSlideShowRenderer_mac::Cue(roBuffer2** out, const ro_renderer_params& params) {
    zAutoCritical hold(m_lock);
    if (!out) return -1;
    *out = nullptr;
    if (!m_paths) load_paths();
    if (!m_paths || m_paths->empty()) return -1;
    if (!m_current || params.time - m_loadedAt > kPictureMicros) {
        if (m_current) m_current->Release();
        m_current = nullptr;
        if (m_index >= static_cast<int>(m_paths->size())) m_index = 0;
        m_current = load_buffer_from_path((*m_paths)[static_cast<size_t>(m_index)]);
        m_loadedAt = params.time;
        ++m_index;
        if (!m_current) return -1;
        m_current->SetDirtiedTime(params.time);
    }
    m_current->AddRef();
    *out = m_current;
    return 0;
}

// ---- the factory

roTickmereRenderersFactory::roTickmereRenderersFactory(roSourcesPluginMethods* methods) : m_methods(methods) {
    m_methods->AddRef();
    ro_source_description source{};
    put(source.uniqueID, kTickmereSourceID);
    put(source.localizedDisplayName, "Sync Tester");
    put(source.localizedGroupingName, ePatois::Lookup("p_source_tickmereers"));
    put(source.groupGUID, kTickmereFactoryGUID);
    source.hasVideo = 1;
    source.hasAudio = 1;
    zRecord configuration;
    configuration.SetBool("audioActive", true);
    m_methods->SourceAvailable(source, configuration);
}

roTickmereRenderersFactory::~roTickmereRenderersFactory() {
    if (m_slideShow) m_slideShow->Release();
    m_methods->Release();
}

int roTickmereRenderersFactory::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "roXISourceGUI"))
        return GetInterface(static_cast<roXISourceGUI*>(this), out);
    return roRendererFactory2::Concrete_QueryInterface(name, out);
}

int roTickmereRenderersFactory::GetDescription(ro_factory_description& out) {
    put(out.name, ePatois::Lookup("p_source_tickmereers"));
    put(out.factoryGUID, kTickmereFactoryGUID);
    out.userCanAdd = 0;
    return 0;
}

int roTickmereRenderersFactory::CreateRendererFromSourceID(const char* uniqueID, const zRecord&,
                                                           int mediaKind, roBufferGroup2& group,
                                                           roRenderer2** out) {
    if (!uniqueID || !out) return -1;
    if (std::strcmp(uniqueID, kTickmereSourceID) == 0) {
        if (static_cast<unsigned>(mediaKind) == kMoAudio)
            *out = new roTickmereAudioRenderer(group);
        else if (static_cast<unsigned>(mediaKind) == kMoVideo)
            *out = new roTickmereVideoRenderer(group);
        return 0;
    }
    if (std::strcmp(uniqueID, kSlideShowSourceID) == 0) {
        if (!m_slideShow) m_slideShow = new roSlideShowRenderer_mac(group);
        m_slideShow->AddRef();
        *out = m_slideShow;
        return 0;
    }
    return -1;
}

int roTickmereRenderersFactory::CreateSourceGUI(ePhoenix* phoenix, ePurse* purse, eView* parent,
                                                roSourceGUIFunctions* functions, int, zRecord& configuration,
                                                eGlass** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!phoenix || !purse || !parent || !purse->resources) return -1;
    zRecord description;
    if (purse->resources->ReadPluginXMLFile(description, "tickmere_gui.xml", "Sources\\tickmere",
                                            kTickmereBundleID) != 0)
        return -1;
    eView* view = nullptr;
    if (phoenix->NewGUIFromXMLRecord(purse, description, &view) != 0 || !view) {
        delete view;
        return -1;
    }
    parent->AddChildView(view);
    view->ForceReLayout(0, 0);
    *out = new roTickmereRenderersGlass(*purse, functions, configuration, kTickmereSourceID, m_methods);
    return 0;
}
