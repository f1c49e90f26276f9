#pragma once

#include "eDataGlass.h"
#include "zRecord.h"
#include "zString.h"

#include <string>

class eGridList_pi;
class eRecordDataSource;
class gxSourcesManager;

// The USB devices window: the devices on every bus with their bus number
// and speed, by default only those that look like cameras, the device the
// application asked about marked in red, and a line for a bus without one.
class gxUSBDevicesGlass : public eDataGlass {
public:
    static constexpr unsigned kWindowClass = z4CC("usbd");
    static constexpr const char* kGuiFile = "usb_devices_gui.xml";
    static constexpr const char* kWindowName = "usb_devices_window";
    static constexpr const char* kGuiName = "usb_devices_gui";
    static constexpr const char* kGridName = "usb_devices_grid";
    static constexpr const char* kShowAllName = "show_all_devices";

    gxUSBDevicesGlass(ePurse& purse, gxSourcesManager* sources, const char* markedName);
    ~gxUSBDevicesGlass() override;

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    void GetWindowInformation(zRecord& info) override;

    void RefreshUSBDevices();
    // The folder the devices are read from (the system's by default).
    void SetDeviceFolder(const char* folder) { fFolder = folder ? folder : ""; }
    const zRecord& Devices() const { return fDevices; }
    eRecordDataSource& Source() { return *fSource; }
    const char* MarkedName() const { return fMarked.Str(); }

private:
    eGridList_pi* fGrid = nullptr;
    eRecordDataSource* fSource;
    zRecord fDevices;
    zString fMarked;
    gxSourcesManager* fSources;
    std::string fFolder;
};
