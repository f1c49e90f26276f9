#include "gnConfigurableSnapshot.h"

#include "gnFocus.h"

#include "zString.h"

namespace {

constexpr int kMaxSide = 2048;

int width_of(const zRect& r) {
    return r.right - r.left + 1;
}
int height_of(const zRect& r) {
    return r.bottom - r.top + 1;
}

} // namespace

gnConfigurableSnapshot::~gnConfigurableSnapshot() {
    while (!fNames.IsEmpty())
        delete fNames.RemoveFirst();
    while (!fDevices.IsEmpty())
        delete fDevices.RemoveFirst();
}

void gnConfigurableSnapshot::AddDevice(const char* name, gnSnapshot* grabber) {
    if (!name || !grabber) {
        // Taken all the same: a grabber without a name is not kept.
        delete grabber;
        return;
    }
    fNames.Append(new zString(name));
    fDevices.Append(grabber);
}

int gnConfigurableSnapshot::Device_Count() const {
    return int(fNames.Count());
}

int gnConfigurableSnapshot::Device_Name(int index, zString& name) const {
    int i = 0;
    for (auto* e = fNames.Head(); e; e = e->Next(), ++i)
        if (i == index) {
            name = *e->Value();
            return 0;
        }
    return -1;
}

gnSnapshot* gnConfigurableSnapshot::DeviceSnapshotByIndex(int index) const {
    if (index < 0) return nullptr;
    int i = 0;
    for (auto* e = fDevices.Head(); e; e = e->Next(), ++i)
        if (i == index) return e->Value();
    return nullptr;
}

int gnConfigurableSnapshot::SetCurrentDeviceByIndex(int index) {
    fCurrent = index;
    return index >= 0 && !DeviceSnapshotByIndex(index) ? -1 : 0;
}

void gnConfigurableSnapshot::SetFocus(gnFocus* focus) {
    fFocus = focus;
    fLastFocus = zRect(0, 0, -1, -1);
}

void gnConfigurableSnapshot::SetPaused(bool paused) {
    gnSnapshot::SetPaused(paused);
    for (auto* e = fDevices.Head(); e; e = e->Next())
        e->Value()->SetPaused(gnSnapshot::IsPaused());
}

void gnConfigurableSnapshot::EnableVideo(bool enable) {
    gnSnapshot::EnableVideo(enable);
    for (auto* e = fDevices.Head(); e; e = e->Next())
        e->Value()->EnableVideo(gnSnapshot::VideoIsEnabled());
}

void gnConfigurableSnapshot::EnableAudio(bool enable) {
    gnSnapshot::EnableAudio(enable);
    for (auto* e = fDevices.Head(); e; e = e->Next())
        e->Value()->EnableAudio(gnSnapshot::AudioIsEnabled());
}

void gnConfigurableSnapshot::SetIgnoreScreenDiffs(bool ignore) {
    gnSnapshot::SetIgnoreScreenDiffs(ignore);
    for (auto* e = fDevices.Head(); e; e = e->Next())
        e->Value()->SetIgnoreScreenDiffs(gnSnapshot::IgnoreScreenDiffs());
}

int gnConfigurableSnapshot::do_open() {
    for (auto* e = fDevices.Head(); e; e = e->Next())
        e->Value()->Open();
    return 0;
}

void gnConfigurableSnapshot::do_close() {
    for (auto* e = fDevices.Head(); e; e = e->Next())
        e->Value()->Close();
}

int gnConfigurableSnapshot::device_for_rect(const zRect& focus) const {
    int best = -1, bestWidth = 0, bestHeight = 0, i = 0;
    for (auto* e = fDevices.Head(); e; e = e->Next(), ++i) {
        zRect overlap = e->Value()->MaximumRect();
        overlap.Intersection(focus);
        const int w = overlap.Valid() ? width_of(overlap) : 0;
        const int h = overlap.Valid() ? height_of(overlap) : 0;
        if (best < 0 || w > bestWidth || h > bestHeight) {
            best = i;
            bestWidth = w;
            bestHeight = h;
        }
    }
    return best;
}

gnSnapshot* gnConfigurableSnapshot::chosen() {
    if (gnSnapshot* current = CurrentDeviceSnapshot()) return current;
    zRect f;
    if (fFocus && fFocus->Rect(f) == 0) return DeviceSnapshotByIndex(device_for_rect(f));
    return nullptr;
}

gnSnapshotBuffer* gnConfigurableSnapshot::NewBuffer() {
    gnSnapshot* device = chosen();
    return device ? device->NewBuffer() : nullptr;
}

bool gnConfigurableSnapshot::IsScreenSaverActive() {
    gnSnapshot* device = chosen();
    return device ? device->IsScreenSaverActive() : false;
}

int gnConfigurableSnapshot::MouseInfo(zRect& rect, zBuffer& pixels, int& rowBytes, int& colorSpace) {
    gnSnapshot* device = chosen();
    return device ? device->MouseInfo(rect, pixels, rowBytes, colorSpace) : -1;
}

zRect gnConfigurableSnapshot::MaximumRect() {
    zRect f;
    if (fFocus && fFocus->Rect(f) == 0) return f;
    if (gnSnapshot* current = CurrentDeviceSnapshot()) {
        zRect d = current->MaximumRect();
        if (width_of(d) > kMaxSide) d.right = d.left + kMaxSide - 1;
        if (height_of(d) > kMaxSide) d.bottom = d.top + kMaxSide - 1;
        return d;
    }
    if (width_of(fLastFocus) >= 2) return fLastFocus;
    return zRect(0, 0, -1, -1);
}

int gnConfigurableSnapshot::Grab(gnSnapshotBuffer** buffer, const zRect& insets, zRect* grabbed) {
    if (!buffer) return -1;
    if (!*buffer) *buffer = NewBuffer();
    zRect f;
    bool known = fFocus && fFocus->Rect(f) == 0;
    gnSnapshot* device = CurrentDeviceSnapshot();
    if (!device && !known && width_of(fLastFocus) >= 2) {
        f = fLastFocus;
        known = true;
    }
    if (!device && known) device = DeviceSnapshotByIndex(device_for_rect(f));
    if (!device) return -1;
    zRect request = insets;
    if (known) {
        const zRect d = device->MaximumRect();
        request.left = f.left + insets.left;
        request.top = f.top + insets.top;
        request.right = (d.right - f.right) + insets.right;
        request.bottom = (d.bottom - f.bottom) + insets.bottom;
        fLastFocus = f;
    }
    return device->Grab(buffer, request, grabbed);
}
