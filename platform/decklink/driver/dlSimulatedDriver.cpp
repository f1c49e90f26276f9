// Simulated cards behind the card output API.
#include "dlDeckLinkAPI.h"
#include "dlSimulator.h"

#include <atomic>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

char* Copy(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

template <class Base> class Counted : public Base {
public:
    uint32_t AddRef() override { return ++fCount; }
    uint32_t Release() override {
        const uint32_t left = --fCount;
        if (left == 0) delete this;
        return left;
    }
    dlResult QueryInterface(uint32_t, void**) override { return dlFail; }

private:
    std::atomic<uint32_t> fCount{1};
};

struct Card {
    std::string name;
    std::vector<dlSimulatedMode> modes;
    std::vector<std::string> modeNames;
    bool canPlay = true;
    bool busy = false;
    bool hasInput = true;
    bool detectsFormat = false;
    bool modelReadable = true;
    std::string model;
    dlSimulatedState state{};
    // Held while the callback is called and while it is replaced, so that a
    // removed callback is never called again.
    std::recursive_mutex deliveryLock;
    dlInputCallback* callback = nullptr;
};

std::mutex gLock;
std::vector<std::shared_ptr<Card>> gCards;

class Mode : public Counted<dlDisplayMode> {
public:
    Mode(const dlSimulatedMode& m, std::string name) : fMode(m), fName(std::move(name)) {}
    dlResult GetName(char** name) override {
        if (!name || fName.empty()) return dlFail; // a mode without a name cannot be read
        *name = Copy(fName);
        return dlOK;
    }
    int32_t GetWidth() override { return fMode.width; }
    int32_t GetHeight() override { return fMode.height; }
    dlResult GetFrameRate(dlTimeValue* duration, dlTimeScale* scale) override {
        if (duration) *duration = fMode.frameDuration;
        if (scale) *scale = fMode.timeScale;
        return dlOK;
    }
    dlDisplayModeID GetDisplayMode() override { return fMode.displayMode; }

private:
    dlSimulatedMode fMode;
    std::string fName;
};

class ModeIterator : public Counted<dlDisplayModeIterator> {
public:
    explicit ModeIterator(std::shared_ptr<Card> card) : fCard(std::move(card)) {}
    dlResult Next(dlDisplayMode** mode) override {
        if (!mode || fNext >= fCard->modes.size()) return dlFail;
        *mode = new Mode(fCard->modes[fNext], fCard->modeNames[fNext]);
        ++fNext;
        return dlOK;
    }

private:
    std::shared_ptr<Card> fCard;
    size_t fNext = 0;
};

class Frame : public Counted<dlVideoFrame> {
public:
    Frame(int32_t w, int32_t h, int32_t row) : fWidth(w), fHeight(h), fRow(row), fBytes(size_t(row) * size_t(h)) {}
    int32_t GetWidth() override { return fWidth; }
    int32_t GetHeight() override { return fHeight; }
    int32_t GetRowBytes() override { return fRow; }
    dlResult GetBytes(void** bytes) override {
        if (!bytes) return dlFail;
        *bytes = fBytes.data();
        return dlOK;
    }
    const std::vector<uint8_t>& Bytes() const { return fBytes; }

private:
    int32_t fWidth, fHeight, fRow;
    std::vector<uint8_t> fBytes;
};

class Ancillary : public Counted<dlAncillaryData> {
public:
    explicit Ancillary(dlDisplayModeID mode) : fMode(mode) {}
    dlDisplayModeID GetDisplayMode() override { return fMode; }

private:
    dlDisplayModeID fMode;
};

// Borrows the fed pixels for the duration of the callback.
class InputFrame : public Counted<dlVideoInputFrame> {
public:
    InputFrame(int32_t w, int32_t h, int32_t row, const void* bytes, dlDisplayModeID mode)
        : fWidth(w), fHeight(h), fRow(row), fBytes(bytes), fMode(mode) {}
    int32_t GetWidth() override { return fWidth; }
    int32_t GetHeight() override { return fHeight; }
    int32_t GetRowBytes() override { return fRow; }
    dlResult GetBytes(void** bytes) override {
        if (!bytes) return dlFail;
        *bytes = const_cast<void*>(fBytes);
        return dlOK;
    }
    dlResult GetAncillaryData(dlAncillaryData** ancillary) override {
        if (!ancillary) return dlFail;
        *ancillary = new Ancillary(fMode);
        return dlOK;
    }

private:
    int32_t fWidth, fHeight, fRow;
    const void* fBytes;
    dlDisplayModeID fMode;
};

class AudioPacket : public Counted<dlAudioInputPacket> {
public:
    AudioPacket(const int16_t* samples, int32_t frames) : fSamples(samples), fFrames(frames) {}
    int32_t GetSampleFrameCount() override { return fFrames; }
    dlResult GetBytes(void** bytes) override {
        if (!bytes) return dlFail;
        *bytes = const_cast<int16_t*>(fSamples);
        return dlOK;
    }

private:
    const int16_t* fSamples;
    int32_t fFrames;
};

const dlSimulatedMode* FindMode(const Card& card, dlDisplayModeID mode) {
    for (const auto& m : card.modes)
        if (m.displayMode == mode) return &m;
    return nullptr;
}

class Input : public Counted<dlInput> {
public:
    explicit Input(std::shared_ptr<Card> card) : fCard(std::move(card)) {}
    dlResult GetDisplayModeIterator(dlDisplayModeIterator** iterator) override {
        if (!iterator) return dlFail;
        *iterator = new ModeIterator(fCard);
        return dlOK;
    }
    dlResult DoesSupportVideoMode(dlDisplayModeID mode, uint32_t pixelFormat, uint32_t, bool* supported,
                                  dlDisplayMode** displayMode) override {
        const dlSimulatedMode* found = pixelFormat == dlPixelFormat8BitYUV ? FindMode(*fCard, mode) : nullptr;
        if (supported) *supported = found != nullptr;
        if (!found) return dlFail;
        if (displayMode) *displayMode = new Mode(*found, found->name ? found->name : "");
        return dlOK;
    }
    dlResult EnableVideoInput(dlDisplayModeID mode, uint32_t pixelFormat, uint32_t flags) override {
        std::lock_guard<std::mutex> hold(gLock);
        if (fCard->busy || pixelFormat != dlPixelFormat8BitYUV || !FindMode(*fCard, mode)) return dlFail;
        if (fCard->state.inputEnabled && fCard->state.inputMode == mode && fCard->state.inputFlags == flags)
            return dlOK;
        fCard->state.inputEnabled = 1;
        fCard->state.inputMode = mode;
        fCard->state.inputFlags = flags;
        return dlOK;
    }
    dlResult DisableVideoInput() override {
        std::lock_guard<std::mutex> hold(gLock);
        fCard->state.inputEnabled = 0;
        return dlOK;
    }
    dlResult EnableAudioInput(uint32_t rate, uint32_t type, uint32_t channels) override {
        if (rate != dlAudioSampleRate48kHz || type != dlAudioSampleType16bitInteger || channels != 2) return dlFail;
        std::lock_guard<std::mutex> hold(gLock);
        fCard->state.audioInputEnabled = 1;
        return dlOK;
    }
    dlResult DisableAudioInput() override {
        std::lock_guard<std::mutex> hold(gLock);
        fCard->state.audioInputEnabled = 0;
        return dlOK;
    }
    dlResult SetCallback(dlInputCallback* callback) override {
        std::lock_guard<std::recursive_mutex> delivering(fCard->deliveryLock);
        fCard->callback = callback;
        std::lock_guard<std::mutex> hold(gLock);
        fCard->state.hasCallback = callback != nullptr;
        return dlOK;
    }
    dlResult StartStreams() override {
        std::lock_guard<std::mutex> hold(gLock);
        if (!fCard->state.inputEnabled) return dlFail;
        fCard->state.streaming = 1;
        return dlOK;
    }
    dlResult StopStreams() override {
        std::lock_guard<std::mutex> hold(gLock);
        fCard->state.streaming = 0;
        return dlOK;
    }
    dlResult FlushStreams() override { return dlOK; }

private:
    std::shared_ptr<Card> fCard;
};

class Attributes : public Counted<dlAttributes> {
public:
    explicit Attributes(std::shared_ptr<Card> card) : fCard(std::move(card)) {}
    dlResult GetFlag(uint32_t attribute, bool* value) override {
        if (!value || attribute != dlAttributeSupportsInputFormatDetection) return dlFail;
        *value = fCard->detectsFormat;
        return dlOK;
    }

private:
    std::shared_ptr<Card> fCard;
};

class Output : public Counted<dlOutput> {
public:
    explicit Output(std::shared_ptr<Card> card) : fCard(std::move(card)) {}
    dlResult GetDisplayModeIterator(dlDisplayModeIterator** iterator) override {
        if (!iterator) return dlFail;
        *iterator = new ModeIterator(fCard);
        return dlOK;
    }
    dlResult EnableVideoOutput(dlDisplayModeID mode, uint32_t) override {
        std::lock_guard<std::mutex> hold(gLock);
        if (fCard->busy || fCard->state.videoEnabled) return dlFail;
        fCard->state.videoEnabled = 1;
        fCard->state.enabledMode = mode;
        return dlOK;
    }
    dlResult DisableVideoOutput() override {
        std::lock_guard<std::mutex> hold(gLock);
        fCard->state.videoEnabled = 0;
        return dlOK;
    }
    dlResult EnableAudioOutput(uint32_t rate, uint32_t type, uint32_t channels, uint32_t) override {
        if (rate != dlAudioSampleRate48kHz || type != dlAudioSampleType16bitInteger || channels != 2) return dlFail;
        std::lock_guard<std::mutex> hold(gLock);
        fCard->state.audioEnabled = 1;
        return dlOK;
    }
    dlResult DisableAudioOutput() override {
        std::lock_guard<std::mutex> hold(gLock);
        fCard->state.audioEnabled = 0;
        return dlOK;
    }
    dlResult CreateVideoFrame(int32_t w, int32_t h, int32_t row, uint32_t pixelFormat, uint32_t,
                              dlVideoFrame** frame) override {
        if (!frame || w <= 0 || h <= 0 || row < w * 2 || pixelFormat != dlPixelFormat8BitYUV) return dlFail;
        *frame = new Frame(w, h, row);
        std::lock_guard<std::mutex> hold(gLock);
        ++fCard->state.framesCreated;
        fCard->state.frameWidth = w;
        fCard->state.frameHeight = h;
        fCard->state.frameRowBytes = row;
        return dlOK;
    }
    dlResult DisplayVideoFrameSync(dlVideoFrame* frame) override {
        auto* shown = dynamic_cast<Frame*>(frame);
        std::lock_guard<std::mutex> hold(gLock);
        if (!shown || !fCard->state.videoEnabled) return dlFail;
        ++fCard->state.framesShown;
        std::memcpy(fCard->state.firstBytes, shown->Bytes().data(), std::min<size_t>(8, shown->Bytes().size()));
        return dlOK;
    }
    dlResult WriteAudioSamplesSync(const void* samples, uint32_t frames, uint32_t* written) override {
        std::lock_guard<std::mutex> hold(gLock);
        if (!samples || !fCard->state.audioEnabled) return dlFail;
        fCard->state.audioFramesWritten += frames;
        if (written) *written = frames;
        return dlOK;
    }

private:
    std::shared_ptr<Card> fCard;
};

class Configuration : public Counted<dlConfiguration> {
public:
    explicit Configuration(std::shared_ptr<Card> card) : fCard(std::move(card)) {}
    dlResult SetInt(uint32_t setting, int64_t value) override {
        std::lock_guard<std::mutex> hold(gLock);
        if (setting != dlConfigVideoOutputConversionMode) return dlFail;
        fCard->state.conversionMode = value;
        return dlOK;
    }
    dlResult SetFlag(uint32_t setting, bool value) override {
        std::lock_guard<std::mutex> hold(gLock);
        if (setting == dlConfigFieldFlickerRemoval)
            fCard->state.fieldFlickerRemoval = value;
        else if (setting == dlConfigLowLatencyVideoOutput)
            fCard->state.lowLatency = value;
        else
            return dlFail;
        return dlOK;
    }

private:
    std::shared_ptr<Card> fCard;
};

class Device : public Counted<dlDevice> {
public:
    explicit Device(std::shared_ptr<Card> card) : fCard(std::move(card)) {}
    dlResult GetDisplayName(char** name) override {
        if (!name) return dlFail;
        *name = Copy(fCard->name);
        return dlOK;
    }
    dlResult GetModelName(char** name) override {
        if (!name || !fCard->modelReadable) return dlFail;
        *name = Copy(fCard->model);
        return dlOK;
    }
    dlResult QueryInterface(uint32_t iid, void** out) override {
        if (!out) return dlFail;
        if (iid == dlIIDOutput && fCard->canPlay) {
            *out = static_cast<dlOutput*>(new Output(fCard));
            return dlOK;
        }
        if (iid == dlIIDInput && fCard->hasInput) {
            *out = static_cast<dlInput*>(new Input(fCard));
            return dlOK;
        }
        if (iid == dlIIDAttributes) {
            *out = static_cast<dlAttributes*>(new Attributes(fCard));
            return dlOK;
        }
        if (iid == dlIIDConfiguration) {
            *out = static_cast<dlConfiguration*>(new Configuration(fCard));
            return dlOK;
        }
        return dlFail;
    }

private:
    std::shared_ptr<Card> fCard;
};

class Iterator : public Counted<dlIterator> {
public:
    Iterator() {
        std::lock_guard<std::mutex> hold(gLock);
        fCards = gCards;
    }
    dlResult Next(dlDevice** device) override {
        if (!device || fNext >= fCards.size()) return dlFail;
        *device = new Device(fCards[fNext++]);
        return dlOK;
    }

private:
    std::vector<std::shared_ptr<Card>> fCards;
    size_t fNext = 0;
};

std::shared_ptr<Card> Find(const char* name) {
    for (const auto& card : gCards)
        if (name && card->name == name) return card;
    return nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) dlIterator* CreateDeckLinkIteratorInstance_0002() {
    return new Iterator;
}

void dlSimulator_AddDevice(const char* name, const dlSimulatedMode* modes, int modeCount, int canPlay) {
    auto card = std::make_shared<Card>();
    card->name = name ? name : "";
    card->model = card->name;
    for (int i = 0; modes && i < modeCount; ++i) {
        card->modes.push_back(modes[i]);
        card->modeNames.emplace_back(modes[i].name ? modes[i].name : "");
    }
    card->canPlay = canPlay != 0;
    std::lock_guard<std::mutex> hold(gLock);
    gCards.push_back(card);
}

void dlSimulator_RemoveAll() {
    std::lock_guard<std::mutex> hold(gLock);
    gCards.clear();
}

void dlSimulator_SetBusy(const char* name, int busy) {
    std::lock_guard<std::mutex> hold(gLock);
    if (auto card = Find(name)) card->busy = busy != 0;
}

int dlSimulator_GetState(const char* name, dlSimulatedState* out) {
    std::lock_guard<std::mutex> hold(gLock);
    auto card = Find(name);
    if (!card || !out) return -1;
    *out = card->state;
    return 0;
}

void dlSimulator_SetInput(const char* name, int hasInput, int detectsFormat) {
    std::lock_guard<std::mutex> hold(gLock);
    if (auto card = Find(name)) {
        card->hasInput = hasInput != 0;
        card->detectsFormat = detectsFormat != 0;
    }
}

void dlSimulator_SetModelName(const char* name, const char* model) {
    std::lock_guard<std::mutex> hold(gLock);
    if (auto card = Find(name)) {
        card->modelReadable = model != nullptr;
        card->model = model ? model : "";
    }
}

void dlSimulator_Remove(const char* name) {
    std::lock_guard<std::mutex> hold(gLock);
    gCards.erase(std::remove_if(gCards.begin(), gCards.end(),
                                [&](const std::shared_ptr<Card>& card) { return name && card->name == name; }),
                 gCards.end());
}

int dlSimulator_Feed(const char* name, int32_t width, int32_t height, int32_t rowBytes, const void* pixels,
                     const int16_t* sound, int32_t soundFrames) {
    std::shared_ptr<Card> card;
    dlDisplayModeID mode = 0;
    {
        std::lock_guard<std::mutex> hold(gLock);
        card = Find(name);
        if (!card || !card->state.streaming) return -1;
        mode = card->state.inputMode;
    }
    std::lock_guard<std::recursive_mutex> delivering(card->deliveryLock);
    if (!card->callback) return -1;
    InputFrame* frame = pixels ? new InputFrame(width, height, rowBytes, pixels, mode) : nullptr;
    AudioPacket* packet = sound ? new AudioPacket(sound, soundFrames) : nullptr;
    card->callback->VideoInputFrameArrived(frame, packet);
    if (frame) frame->Release();
    if (packet) packet->Release();
    std::lock_guard<std::mutex> hold(gLock);
    ++card->state.framesDelivered;
    return 0;
}

int dlSimulator_ChangeFormat(const char* name, uint32_t displayMode) {
    std::shared_ptr<Card> card;
    const dlSimulatedMode* found = nullptr;
    {
        std::lock_guard<std::mutex> hold(gLock);
        card = Find(name);
        if (!card) return -1;
        found = FindMode(*card, displayMode);
        if (!found || !card->state.streaming ||
            !(card->state.inputFlags & dlVideoInputEnableFormatDetection))
            return -1;
    }
    std::lock_guard<std::recursive_mutex> delivering(card->deliveryLock);
    if (!card->callback) return -1;
    Mode* mode = new Mode(*found, found->name ? found->name : "");
    card->callback->VideoInputFormatChanged(1, mode, 0);
    mode->Release();
    return 0;
}
