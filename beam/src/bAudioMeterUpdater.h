#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class ewAudioMeter_XI;
class roXIAudioLevels;
class roXIVolume;
class zCritical;

// Drives level meter views from the render engine's peak levels: each meter
// reads an output device's levels or one mixer source's peaks and sets one
// view (mono) or two (left and right). The owner calls UpdateMeters from its
// ticker; panels may add and remove meters meanwhile from other threads.
class bAudioMeterUpdater {
public:
    // What a meter shows when its source has no peaks to give.
    static constexpr float kNoPeak = -100000.0f;

    bAudioMeterUpdater();
    // Removes every meter (views are not reset).
    ~bAudioMeterUpdater();
    bAudioMeterUpdater(const bAudioMeterUpdater&) = delete;
    bAudioMeterUpdater& operator=(const bAudioMeterUpdater&) = delete;

    // A meter of an output device's levels, with source index 0. The meter
    // holds a reference on each interface given; right null makes a mono meter.
    void AddMeter(roXIAudioLevels* levels, ewAudioMeter_XI* left, ewAudioMeter_XI* right);
    // A meter of one mixer source's peaks.
    void AddMeter(roXIVolume* volume, int32_t sourceIndex, ewAudioMeter_XI* left, ewAudioMeter_XI* right);
    // Resets the views of the first meter of that source and removes it; -1
    // when no meter has that index.
    int32_t RemoveMeter(int32_t sourceIndex);
    // Removes every meter without resetting its views.
    void RemoveAllMeters();
    void ResetMeters();
    // Reads every meter's current peaks and sets its views, in order of addition.
    void UpdateMeters();

private:
    struct meter_entry;

    void add_entry(std::unique_ptr<meter_entry> entry);

    zCritical* fLock;
    std::vector<std::unique_ptr<meter_entry>> fMeters;
};
