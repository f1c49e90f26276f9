#include "bAudioMeterUpdater.h"

#include "bDecibelConverter.h"
#include "ewAudioMeter_XI.h"
#include "roAudioMixer.h"
#include "roAudioOutputDevice.h"
#include "zAutoCritical.h"
#include "zCritical.h"

namespace {

// The output device's peak kind the meters show.
constexpr int kMeterPeakType = 2;
// Below this a channel counts as silent when a mono meter folds the two.
constexpr float kFoldThreshold = 0.1f;

void hold_interface(xIUnknown* object) {
    if (object) object->AddRef();
}

void release_interface(xIUnknown* object) {
    if (object) object->Release();
}

void reset_view(ewAudioMeter_XI* view) {
    if (view) view->Reset();
}

// A peak above full scale lights the over mark and is compressed by the
// headroom, so 1.0 shows at the scale (6/7) and 1 + headroom / 6 at the top.
void show_peak(ewAudioMeter_XI* view, float peak, float scale, float headroom) {
    if (!view) return;
    const bool over = peak > 1.0f;
    if (over) peak = (peak - 1.0f) / headroom + 1.0f;
    view->SetLevel(over, peak * scale);
}

} // namespace

struct bAudioMeterUpdater::meter_entry {
    int32_t sourceIndex = 0;
    roXIAudioLevels* levels = nullptr;
    roXIVolume* volume = nullptr;
    ewAudioMeter_XI* left = nullptr;
    ewAudioMeter_XI* right = nullptr;

    meter_entry(int32_t index, roXIAudioLevels* l, roXIVolume* v, ewAudioMeter_XI* leftView,
                ewAudioMeter_XI* rightView)
        : sourceIndex(index), levels(l), volume(v), left(leftView), right(rightView) {
        hold_interface(levels);
        hold_interface(volume);
        hold_interface(left);
        hold_interface(right);
    }
    ~meter_entry() {
        release_interface(levels);
        release_interface(volume);
        release_interface(left);
        release_interface(right);
    }
    meter_entry(const meter_entry&) = delete;
    meter_entry& operator=(const meter_entry&) = delete;
};

bAudioMeterUpdater::bAudioMeterUpdater() : fLock(zCritical::Factory(0)) {}

bAudioMeterUpdater::~bAudioMeterUpdater() {
    RemoveAllMeters();
    delete fLock;
}

void bAudioMeterUpdater::AddMeter(roXIAudioLevels* levels, ewAudioMeter_XI* left, ewAudioMeter_XI* right) {
    add_entry(std::make_unique<meter_entry>(0, levels, nullptr, left, right));
}

void bAudioMeterUpdater::AddMeter(roXIVolume* volume, int32_t sourceIndex, ewAudioMeter_XI* left,
                                  ewAudioMeter_XI* right) {
    add_entry(std::make_unique<meter_entry>(sourceIndex, nullptr, volume, left, right));
}

void bAudioMeterUpdater::add_entry(std::unique_ptr<meter_entry> entry) {
    zAutoCritical hold(fLock);
    fMeters.push_back(std::move(entry));
}

int32_t bAudioMeterUpdater::RemoveMeter(int32_t sourceIndex) {
    zAutoCritical hold(fLock);
    for (auto it = fMeters.begin(); it != fMeters.end(); ++it) {
        meter_entry& entry = **it;
        if (entry.sourceIndex != sourceIndex) continue;
        reset_view(entry.left);
        reset_view(entry.right);
        fMeters.erase(it);
        return 0;
    }
    return -1;
}

void bAudioMeterUpdater::RemoveAllMeters() {
    zAutoCritical hold(fLock);
    fMeters.clear();
}

void bAudioMeterUpdater::ResetMeters() {
    zAutoCritical hold(fLock);
    for (const auto& entry : fMeters) {
        reset_view(entry->left);
        reset_view(entry->right);
    }
}

void bAudioMeterUpdater::UpdateMeters() {
    zAutoCritical hold(fLock);
    for (const auto& entry : fMeters) {
        float left = kNoPeak;
        float right = kNoPeak;
        if (entry->volume && entry->sourceIndex != 0)
            entry->volume->GetPeakValueFor(entry->sourceIndex, &left, &right);
        else if (entry->levels)
            entry->levels->GetPeakAudio(&left, &right, kMeterPeakType);

        float scale = 0;
        float headroom = 0;
        bDecibelConverter::MeterConstants(scale, headroom);

        // A mono meter shows the side that sounds, or both averaged when both do.
        if (!entry->right && right > kFoldThreshold)
            left = left > kFoldThreshold ? (left + right) / 2 : right;

        show_peak(entry->left, left, scale, headroom);
        show_peak(entry->right, right, scale, headroom);
    }
}
