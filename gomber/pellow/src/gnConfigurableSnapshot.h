#pragma once

#include "gnSnapshot.h"

#include "zList.h"

class gnFocus;
class zString;

// The grabber the executors use: follows the capture focus, picks the
// display grabber that shows it and turns the executors' requests (insets
// from the focus rectangle's edges) into the display grabbers' form.
class gnConfigurableSnapshot : public gnSnapshot {
public:
    gnConfigurableSnapshot() = default;
    ~gnConfigurableSnapshot() override;

    // Takes the grabber; one without a name is deleted at once.
    void AddDevice(const char* name, gnSnapshot* grabber);
    int Device_Count() const;
    int Device_Name(int index, zString& name) const;
    // -1 lets the focus choose; -1 is answered for an index without grabber.
    int SetCurrentDeviceByIndex(int index);
    int CurrentDeviceIndex() const { return fCurrent; }
    gnSnapshot* CurrentDeviceSnapshot() const { return DeviceSnapshotByIndex(fCurrent); }
    gnSnapshot* DeviceSnapshotByIndex(int index) const;
    void SetFocus(gnFocus* focus);

    void SetPaused(bool paused) override;
    void EnableVideo(bool enable) override;
    void EnableAudio(bool enable) override;
    void SetIgnoreScreenDiffs(bool ignore) override;

    gnSnapshotBuffer* NewBuffer() override;
    bool IsScreenSaverActive() override;
    int MouseInfo(zRect& rect, zBuffer& pixels, int& rowBytes, int& colorSpace) override;
    // The request holds insets from the focus rectangle's four edges.
    int Grab(gnSnapshotBuffer** buffer, const zRect& insets, zRect* grabbed) override;
    zRect MaximumRect() override;

    // The device whose rectangle overlaps `focus` most (wider or higher than
    // the best so far; the first wins ties); -1 with no devices.
    int device_for_rect(const zRect& focus) const;

protected:
    int do_open() override;
    void do_close() override;

private:
    gnSnapshot* chosen();

    zList<zString*> fNames;
    zList<gnSnapshot*> fDevices;
    int fCurrent = -1;
    gnFocus* fFocus = nullptr;
    zRect fLastFocus{0, 0, -1, -1};
};
