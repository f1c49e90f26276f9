#pragma once

#include "gxApp.h"

// The concrete application: the product's own app-info values, its GUI
// description files and two command-line switches.
class HalvaneApp : public gxApp {
public:
    int Run(bool documentsFromOS, zRecord* commandLine) override;
    void FillAppInfo(zRecord& info) override;
    bool LoadPhoenixXML() override;
    bool SupportsDynamicAffiliates() override { return true; }
};
