#include "gxServiceTexts.h"

#include "ePatois.h"
#include "zIDGenerator.h"
#include "zString.h"

namespace gxServiceTexts {

std::string Format(const char* key, std::initializer_list<const char*> values) {
    const char* text = key ? ePatois::Lookup(key) : nullptr;
    std::string out = text ? text : (key ? key : "");
    size_t from = 0;
    for (const char* value : values) {
        const size_t at = out.find("%s", from);
        if (at == std::string::npos) break;
        const std::string v = value ? value : "";
        out.replace(at, 2, v);
        from = at + v.size();
    }
    return out;
}

std::string Mask(const char* secret) {
    const std::string text = secret ? secret : "";
    if (text.size() <= 4) return std::string(text.size(), '*');
    return std::string(text.size() - 4, '*') + text.substr(text.size() - 4);
}

std::string NewKeychainAccount(const char* prefix) {
    zString uuid;
    zIDGenerator::GenerateUUID(uuid);
    return std::string(prefix ? prefix : "") + (uuid.Str() ? uuid.Str() : "");
}

} // namespace gxServiceTexts
