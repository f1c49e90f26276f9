#pragma once

#include "eGlass.h"
#include "zRecord.h"

class bBeamFunctions;
class eGridList_pi;
class eRecordDataSource;
class roRendererFactory;

// The capture devices of the render engine, each with a check "autoload";
// the unchecked ones are kept in the preference group "exclude_devices".
class gxDeviceManagerGlass : public eGlass {
public:
    static constexpr const char* kGuiFile = "device_manager_gui.xml";
    static constexpr const char* kWindowName = "device_manager_window";
    static constexpr const char* kGuiName = "device_manager_gui";
    static constexpr const char* kGridName = "device_grid";
    static constexpr const char* kPrefsGroup = "exclude_devices";
    static constexpr unsigned kAutoload = z4CC("vDAL"); // "autoload_device"

    gxDeviceManagerGlass(ePurse* purse, bBeamFunctions* beam, roRendererFactory* factory);
    ~gxDeviceManagerGlass() override;

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool WindowPositionIsPointInPrefs() override { return true; }
    void DataToScreen();

    const zRecord& Devices() const { return fDevices; }
    const zRecord& Excluded() const { return fExcluded; }
    eRecordDataSource& Source() { return *fSource; }

private:
    bBeamFunctions* fBeam;
    roRendererFactory* fFactory;
    eGridList_pi* fGrid = nullptr;
    zRecord fDevices;
    zRecord fExcluded;
    eRecordDataSource* fSource;
};
