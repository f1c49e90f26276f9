// Plug-in descriptions, options replies and settings texts are outside input: any text is read
// into a template, valued, written and copied without a fault.
#include "SDKParameterTemplate.h"
#include "SourceSDKParameterTemplate.h"
#include "zXML.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    zRecord record;
    zXML::ParseBuffer(255, &record, text.c_str());
    SourceSDKParameterTemplate description;
    description.ReadDescription(record);
    description.Read(record, 0);
    zRecord written;
    description.Write(written, false);
    description.WriteAll(written);
    SDKParameterTemplate copy;
    copy.Copy(description);
    for (const auto& entry : copy.Parameters())
        copy.WriteSingleParameter(written, entry.first.Str());
    return 0;
}
