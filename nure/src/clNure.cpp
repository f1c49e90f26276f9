#include "clNure.h"

#include "zBoot.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zZoza.h"

namespace {

struct Name {
    unsigned id;
    const char* name;
};

const Name kNames[] = {
    {z4CC("url."), "url"},           {z4CC("wdth"), "width"},
    {z4CC("rect"), "rect"},          {z4CC("hght"), "height"},
    {z4CC("fit."), "fit"},           {z4CC("flow"), "flow"},
    {z4CC("FFam"), "font_family"},   {z4CC("bord"), "border"},
    {z4CC("FSiz"), "font_size"},     {z4CC("gap."), "gap"},
    {z4CC("titl"), "title"},         {z4CC("#inp"), "input_count"},
    {z4CC("text"), "text"},          {z4CC("just"), "justification"},
    {z4CC("tmsc"), "timescale"},     {z4CC("dPos"), "default_position"},
    {z4CC("dura"), "duration"},      {z4CC("fnID"), "font_id"},
    {z4CC("txID"), "text_id"},       {z4CC("name"), "name"},
    {z4CC("FSty"), "font_style"},    {z4CC("lang"), "language"},
    {z4CC("shdT"), "shadow"},        {z4CC("shdC"), "shadow_color"},
    {z4CC("shdO"), "shadow_offset"}, {z4CC("shdB"), "shadow_blur"},
};

} // namespace

int clNure::gToken = 0;

zBoot gclNure_Bootstrap(clNure::boot_Startup, clNure::boot_Shutdown, clNure::kModuleID);

void clNure::boot_Module() {
    // A code registered already keeps its first registration.
    zBoot(boot_Startup, boot_Shutdown, kModuleID);
}

void clNure::boot_Startup() {
    zBoot::Depends(zZoza::kCode, zZoza::boot_Module);
    string_defines();
}

void clNure::boot_Shutdown() {}

void clNure::string_defines() {
    zStringID* names = zStringID::Default();
    for (const Name& entry : kNames)
        names->Add(static_cast<int>(entry.id), entry.name);
}
