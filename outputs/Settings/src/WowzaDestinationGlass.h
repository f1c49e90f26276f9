#pragma once

#include "RTMPDestinationGlass.h"

// A Wowza server's RTMP settings, also read from the server's configuration file.
class WowzaDestinationGlass : public RTMPDestinationGlass {
public:
    static constexpr unsigned kOpenWowzaReply = 0x4F57584D; // 'OWXM'

    explicit WowzaDestinationGlass(ePurse& purse);
    const char* DestinationName() override;
    const char* DestinationBrand() override { return "p_output_wowza_brand"; }
    const char* AffiliateID() override { return "WOWZA_FLASH_AFFILIATE_ID"; }
    int InternalType() override { return kSectionServices; }
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;

protected:
    const char* gui_file() const override { return "wowza_destination_gui.xml"; }
};
