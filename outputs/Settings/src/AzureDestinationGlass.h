#pragma once

#include "RTMPDestinationGlass.h"

// The Azure service's RTMP settings; its brand is always wanted.
class AzureDestinationGlass : public RTMPDestinationGlass {
public:
    explicit AzureDestinationGlass(ePurse& purse);
    const char* DestinationName() override;
    const char* DestinationBrand() override { return "p_output_azure_brand"; }
    const char* AffiliateID() override { return "AZURE_FLASH_AFFILIATE_ID"; }
    int InternalType() override { return kSectionServices; }
    bool SupportsSettings(const moOutputAccessor& output, int mode) override;

protected:
    const char* gui_file() const override { return "azure_destination_gui.xml"; }
    const char* preset_group() const override { return "azure"; }
};
