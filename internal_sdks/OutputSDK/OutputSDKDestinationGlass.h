#pragma once

#include "SDKBaseGlass.h"
#include "gxDestination.h"

#include <map>
#include <memory>
#include <vector>

class OutputSDKDestinationOutputGlass;
class bEncoderFormat;
class OutputSDKLibrary;
class SDKParameterValidValues;
struct ePurse;

// An output plug-in without dynamic outputs as a destination of the output settings: one output
// record of the plug-in's brand, and per output (by its GUID) the parameter values and settings
// glass of the description's "destination" section. The values of an output are the plug-in's
// settings text kept under its GUID.
class OutputSDKDestinationGlass : public gxDestination {
public:
    static constexpr const char* kEmptyID = "_EMPTY";

    // A fresh destination for each loaded plug-in without dynamic outputs, in the plug-in
    // manager's order (none before the manager starts): the destination manager's list of them.
    static void AppendDestinations(ePurse& purse, std::vector<gxDestination*>& out);

    OutputSDKDestinationGlass(ePurse& purse, OutputSDKLibrary& library);
    ~OutputSDKDestinationGlass() override;

    const char* DestinationName() override;
    const char* DestinationBrand() override { return DestinationName(); }
    int DestinationType() override { return 1; }
    int FormatType() const override;
    const char* AffiliateID() override { return DestinationName(); }
    const char* HelpPageSection() override { return "flash_partner"; }
    void SetGlassSettings(const zRecord& output) override;
    void GetGlassSettings(zRecord& output) override;
    bool GenerateDestinationSummaryString(zString& out, const char* label, const moOutputAccessor& output,
                                          const zRecord* settings, bool flag) override;
    bool GenerateGUIStatusLine(zString& out) override;

    // Picks (or makes) the settings glass of the output the record names.
    void LoadDataGlassBeforeEmbed(const zRecord& output);
    void LoadDataGlassBeforeEmbed(zRecord& output) override {
        LoadDataGlassBeforeEmbed(static_cast<const zRecord&>(output));
    }
    // Whether this destination edits the output: its branding is this plug-in's, in every mode
    // (a record of another destination is never taken over).
    bool SupportsSettings(const moOutputAccessor& output, int mode) override;
    // Whether the preset's format is this plug-in's.
    using gxDestination::SupportsPreset;
    bool SupportsPreset(const bEncoderFormat& format);
    SDKBaseGlass* GetDataGlass() override;
    // Each output has a panel of its own: another output of the plug-in loads its panel again.
    bool RequiresReload() override { return true; }
    virtual int GetDefaultDestinationSettings(zRecord& output, int outputType);

    const zRecord& Settings() const { return fSettings; }
    OutputSDKLibrary& Library() { return fLibrary; }
    // The values of an output id, or null.
    SDKParameterValidValues* ValuesFor(const char* id);

private:
    zString localized_name();

    zRecord fSettings;
    ePurse& fPurse;
    OutputSDKLibrary& fLibrary;
    std::map<zString, std::unique_ptr<SDKParameterValidValues>> fValues;
    std::map<zString, std::unique_ptr<OutputSDKDestinationOutputGlass>> fGlasses;
    OutputSDKDestinationOutputGlass* fCurrent = nullptr;
};

// The settings glass of one output of a plug-in destination: the "destination" section.
class OutputSDKDestinationOutputGlass : public SDKBaseGlass {
public:
    static constexpr const char* kResourceName = "OutputDestinationGlass.xml";

    OutputSDKDestinationOutputGlass(OutputSDKDestinationGlass& destination, ePurse& purse,
                                    SDKParameterValidValues& values, const char* outputID);
    int LoadGuiRecord() override;
    int LoadResult() const { return fLoadResult; }
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void ScreenToData() override;

private:
    OutputSDKDestinationGlass& fDestination;
    int fLoadResult = -1;
};

// Loads a glass's description file from the resources and the generated parts of its section:
// 0, or -1 when the file is missing or does not parse.
int OutputSDKLoadGuiRecord(SDKBaseGlass& glass, const char* resourceName);
