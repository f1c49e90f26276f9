#include "eSashData.h"

#include "zTable.h"

namespace {

constexpr unsigned kAllBits = 0xFFFFFFFFu;
constexpr char kWhenChanged = 0;
constexpr char kAlways = 1;

} // namespace

eSashData::eSashData() : fTable(new zTable("windowsash", 0, nullptr)) {}

eSashData::~eSashData() {
    delete fTable;
}

template <class F> int eSashData::write(int sashID, F&& change) {
    zTableAutoLockWrite hold(fTable);
    zRecord* record = sashID > 0 ? fTable->GetRecord(sashID) : nullptr;
    if (!record || record == fTable->Root()) return -1;
    change(*record);
    return 0;
}

template <class F> int eSashData::read(int sashID, F&& get) {
    zTableAutoLockRead hold(fTable);
    const zRecord* record = sashID > 0 ? fTable->GetRecord(sashID) : nullptr;
    if (!record || record == fTable->Root()) return -1;
    get(*record);
    return 0;
}

int eSashData::Observe(int observerID) {
    zTableAutoLockWrite hold(fTable);
    return fTable->Observe(observerID, -1, kAllBits);
}

int eSashData::StopObserving(int observerID) {
    zTableAutoLockWrite hold(fTable);
    return fTable->StopObserving(observerID, -1, kAllBits);
}

int eSashData::AddSash() {
    zTableAutoLockWrite hold(fTable);
    return fTable->InsertRecord(new zRecord);
}

int eSashData::RemoveSash(int sashID) {
    zTableAutoLockWrite hold(fTable);
    if (sashID <= 0 || sashID == fTable->RootID()) return -1;
    return fTable->RemoveRecord(sashID);
}

int eSashData::RemoveSashByWindowID(int windowID) {
    zTableAutoLockWrite hold(fTable);
    zRecord* record = fTable->Root()->FindChildByInt32Variable(kWindowID, windowID, false, kAllBits);
    if (!record) return -1;
    return fTable->RemoveRecord(record->RecordID());
}

int eSashData::SetWindowID(int sashID, int windowID) {
    return write(sashID, [&](zRecord& r) { r.SetInt32(kWindowID, windowID, kWhenChanged); });
}

int eSashData::GetWindowID(int sashID, int* windowID) {
    return read(sashID, [&](const zRecord& r) {
        if (windowID) *windowID = r.AsInt32(kWindowID, 0);
    });
}

int eSashData::SetTitle(int sashID, const zString& title) {
    return write(sashID, [&](zRecord& r) { r.SetCString(kTitle, title.Str(), kWhenChanged); });
}

int eSashData::GetTitle(int sashID, zString* title) {
    return read(sashID, [&](const zRecord& r) {
        if (title) *title = r.AsCString(kTitle, "");
    });
}

int eSashData::SetMinMax(int sashID, const zRect& minMax) {
    return write(sashID, [&](zRecord& r) { r.SetRect(kMinMax, minMax, kWhenChanged); });
}

int eSashData::GetMinMax(int sashID, zRect* minMax) {
    return read(sashID, [&](const zRecord& r) {
        if (minMax) *minMax = r.AsRect(kMinMax, zRect(0, 0, 0, 0));
    });
}

int eSashData::SetDisableResize(int sashID, bool disable) {
    return write(sashID, [&](zRecord& r) { r.SetBool(kNoResize, disable, kWhenChanged); });
}

int eSashData::GetDisableResize(int sashID, bool* disable) {
    return read(sashID, [&](const zRecord& r) {
        if (disable) *disable = r.AsBool(kNoResize, false);
    });
}

int eSashData::SetResizeByRequest(int sashID, const zRect& delta) {
    return write(sashID, [&](zRecord& r) { r.SetRect(kResizeBy, delta, kAlways); });
}

int eSashData::GetResizeByRequest(int sashID, zRect* delta) {
    return read(sashID, [&](const zRecord& r) {
        if (delta) *delta = r.AsRect(kResizeBy, zRect(0, 0, 0, 0));
    });
}

int eSashData::SetTicker(int sashID, int milliseconds) {
    return write(sashID, [&](zRecord& r) { r.SetInt32(kTicker, milliseconds, kAlways); });
}

int eSashData::GetTicker(int sashID, int* milliseconds) {
    return read(sashID, [&](const zRecord& r) {
        if (milliseconds) *milliseconds = r.AsInt32(kTicker, 0);
    });
}

int eSashData::SetOneShotTimer(int sashID, int milliseconds) {
    return write(sashID, [&](zRecord& r) { r.SetInt32(kOneShot, milliseconds, kAlways); });
}

int eSashData::GetOneShotTimer(int sashID, int* milliseconds) {
    return read(sashID, [&](const zRecord& r) {
        if (milliseconds) *milliseconds = r.AsInt32(kOneShot, 0);
    });
}

int eSashData::TriggerCommand(int sashID, const char* command) {
    return write(sashID, [&](zRecord& r) { r.SetCString(kCommand, command ? command : "", kAlways); });
}

int eSashData::Close(int sashID) {
    return write(sashID, [&](zRecord& r) { r.SetBool(kClose, true, kAlways); });
}

int eSashData::TriggerClose(int sashID) {
    return write(sashID, [&](zRecord& r) { r.SetBool(kTriggerClose, true, kWhenChanged); });
}

int eSashData::CanClose(int sashID, bool mayClose) {
    return write(sashID, [&](zRecord& r) {
        r.SetBool(kTriggerClose, false, kWhenChanged);
        r.SetBool(kCanClose, mayClose, kAlways);
    });
}

int eSashData::TriggerSnapshot(int sashID, const zRect& rect, const char* filename, bool isWindow) {
    return write(sashID, [&](zRecord& r) {
        // One notification that carries all three.
        r.SuspendNotifications();
        r.SetCString("filename", filename ? filename : "", kAlways);
        r.SetBool("is_window", isWindow, kAlways);
        r.SetRect(kSnapshot, rect, kAlways);
        r.ResumeNotifications();
    });
}
