#pragma once

#include "eDataGlass.h"
#include "gxDestination.h"
#include "zRecord.h"

#include <vector>

// Helpers of the QuickTime streaming destinations.
class QtStreamingDestinationUtils {
public:
    // Indexes of SetTransport and GetDefaultSettings.
    enum : int { kAnnounce = 0, kLocalServer = 1, kUnicast = 2, kMulticast = 3 };

    // A random address of 224.x.x.1 to 238.x.x.254.
    static void GenerateMulticastAddress(zString& out);
    static void SetTransport(moOutputAccessor& output, int index, bool flag);
    static void GetDefaultSettings(moOutputAccessor& output, int index);
    static void get_rtsp_url(const moOutputAccessor& output, zString& out);
    static void GenerateSummaryString(const moOutputAccessor& output, zString& out);
};

// What the QuickTime streaming glasses share: the settings record, the view
// handlers and the transport that marks their records.
class QtStreamingDestinationGlass : public gxDestination, public eDataGlass {
public:
    static constexpr const char* kGroupKey = "p_output_qt_streaming_group";

    QtStreamingDestinationGlass(ePurse& purse, int transportIndex);
    ~QtStreamingDestinationGlass() override;

    const char* HelpPageSection() override { return "flash_partner"; }
    int DestinationType() override { return 2; }
    int FormatType() const override;
    int InternalType() override { return kSectionQtStreaming; }
    eDataGlass* GetDataGlass() override { return this; }
    bool SupportsSettings(const moOutputAccessor& output, int mode) override;
    bool FullyConfigured(const moOutputAccessor& output) override;
    bool SupportsPreset(const gxEncoderFormatPreset* preset) override;
    // A record of another transport leaves the settings as they are.
    void SetGlassSettings(const zRecord& output) override;
    void GetGlassSettings(zRecord& output) override;
    bool GenerateGUIStatusLine(zString& out) override;
    int LoadGuiRecord() override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    virtual bool handle_Change(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);

    const zRecord& Settings() const { return fSettings; }
    // A view's number; 0 when it holds none.
    int ScreenToData_Number(const char* view);

protected:
    virtual const char* gui_file() const = 0;
    virtual std::vector<const char*> edit_views() const = 0;

    zRecord fSettings;
    std::vector<int> fHandlers;
    int fTransportIndex;
};

class QtUnicastDestinationGlass : public QtStreamingDestinationGlass {
public:
    explicit QtUnicastDestinationGlass(ePurse& purse);
    const char* DestinationName() override;
    const char* DestinationBrand() override { return "Quicktime Unicast Brand"; }
    const char* AffiliateID() override { return "QT_UNICAST_AFFILIATE_ID"; }
    void DataToScreen() override;
    void ScreenToData() override;

protected:
    const char* gui_file() const override { return "qt_unicast_gui.xml"; }
    std::vector<const char*> edit_views() const override;
};

class QtMulticastDestinationGlass : public QtStreamingDestinationGlass {
public:
    explicit QtMulticastDestinationGlass(ePurse& purse);
    const char* DestinationName() override;
    const char* DestinationBrand() override { return "Quicktime Multicast Brand"; }
    const char* AffiliateID() override { return "QT_MULTICAST_AFFILIATE_ID"; }
    bool FullyConfigured(const moOutputAccessor& output) override;
    void DataToScreen() override;
    void ScreenToData() override;
    bool HandleCommand(const char* command) override;

protected:
    const char* gui_file() const override { return "qt_multicast_gui.xml"; }
    std::vector<const char*> edit_views() const override;
};
