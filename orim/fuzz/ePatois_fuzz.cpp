// Any bytes as a localisation table file, read as the program reads each file
// of its table family: the texts of the chosen language taken, the product
// placeholders filled in. Every key with a text must then answer a text in
// which no placeholder is left.
#include "ePatois.h"

#include "zBoot.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zRecord.h"
#include "zXML.h"
#include "zXPath.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kPlaceholders[] = {
    "#APPLICATION_NAME#", "#APPLICATION_PRO_NAME#", "#APPLICATION_STD_NAME#", "#APPLICATION_LITE_NAME#",
    "#COMPANY_NAME#",     "#SUPPORT_EMAIL#",        "#COMPANY_WEBSITE#"};

zRecord AppInfo() {
    zRecord info;
    info.SetCString("name", "Halvane");
    info.SetCString("standardProductName", "Halvane Studio");
    info.SetCString("proProductName", "Halvane Pro");
    info.SetCString("liteProductName", "Halvane Lite");
    info.SetCString("company", "Orvelle");
    info.SetCString("supportEmail", "help@orvelle.net");
    info.SetCString("website", "orvelle.net");
    return info;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zBoot::Startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    ePatois patois;
    patois.Initialize(AppInfo(), nullptr);
    patois.LoadLanguage("en");
    zBuffer buffer(const_cast<uint8_t*>(data), unsigned(size), false);
    zBufferStream stream(buffer, 4096);
    if (patois.LoadTable(stream) != 0) return 0;

    // The same file as a tree, for its keys.
    zBufferStream again(buffer, 4096);
    zRecord file;
    if (zXML::ParseStream(zXML::kAttributes, &file, again) != 0) abort();
    const zRecord* language = zXPath::Exact(static_cast<const zRecord&>(file), "/patois/language[@id='en']");
    if (!language) return 0;
    for (int i = 0; i < language->ChildCount(); ++i) {
        const zRecord& entry = *language->Child(unsigned(i));
        const char* key = entry.AsCString(zXML::kTagID, nullptr);
        if (!key || !*key || !(entry.ExistsName("mac") || entry.ExistsName("s"))) continue;
        const char* text = patois.LookupKey(key);
        if (!text) abort();
        for (const char* placeholder : kPlaceholders)
            if (std::strstr(text, placeholder)) abort();
    }
    return 0;
}
