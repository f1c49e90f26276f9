#include "appleevents/aeObjectPath.h"

#include <cstdlib>
#include <vector>

DescType aeCodeFromText(const std::string& text) {
    std::string padded = (text + "    ").substr(0, 4);
    return (DescType(uint8_t(padded[0])) << 24) | (DescType(uint8_t(padded[1])) << 16) |
           (DescType(uint8_t(padded[2])) << 8) | DescType(uint8_t(padded[3]));
}

bool aeHexBytes(const std::string& hex, std::string& out) {
    if (hex.size() % 2) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        std::string pair = hex.substr(i, 2);
        long v = std::strtol(pair.c_str(), &end, 16);
        if (!end || *end) return false;
        out.push_back(char(v));
    }
    return true;
}

// A descriptor of the given type from its text.
bool aeValueFromText(const std::string& type, const std::string& value, AEDesc* out) {
    if (type == "utf8") return AECreateDesc(typeUTF8Text, value.data(), long(value.size()), out) == 0;
    if (type == "long") {
        int32_t v = int32_t(std::strtol(value.c_str(), nullptr, 10));
        return AECreateDesc(typeSInt32, &v, 4, out) == 0;
    }
    if (type == "type") {
        DescType v = aeCodeFromText(value);
        return AECreateDesc(typeType, &v, 4, out) == 0;
    }
    if (type == "bool") {
        unsigned char v = value == "true";
        return AECreateDesc(typeBoolean, &v, 1, out) == 0;
    }
    if (type == "null") return AECreateDesc(typeNull, nullptr, 0, out) == 0;
    // An object specifier written as a path, for properties that take an object.
    if (type == "path") return aeObjectFromPath(value, out);
    if (type == "hex") {
        // "hex" takes CODE:HEXBYTES, a descriptor of any type and content.
        size_t colon = value.find(':');
        std::string bytes;
        if (colon == std::string::npos || !aeHexBytes(value.substr(colon + 1), bytes)) return false;
        return AECreateDesc(aeCodeFromText(value.substr(0, colon)), bytes.data(), long(bytes.size()), out) ==
               0;
    }
    return false;
}

static bool element(const std::string& part, AEDesc* container, AEDesc* out) {
    size_t colon = part.find(':');
    if (colon == std::string::npos) return false;
    std::string kind = part.substr(0, colon), arg = part.substr(colon + 1);
    AEDesc key;
    DescType want = 0, form = 0;
    auto ordinal = [&](const std::string& a) -> bool {
        const char* names[][2] = {
            {"first", "firs"}, {"last", "last"}, {"middle", "midd"}, {"any", "any "}, {"all", "all "}};
        for (auto& n : names)
            if (a == n[0]) {
                DescType c = aeCodeFromText(n[1]);
                return AECreateDesc(typeAbsoluteOrdinal, &c, 4, &key) == 0;
            }
        return aeValueFromText("long", a, &key);
    };
    if (kind == "window") {
        want = aeCodeFromText("cwin");
        form = formAbsolutePosition;
        if (!ordinal(arg)) return false;
    } else if (kind == "view") {
        want = aeCodeFromText("cobj");
        if (arg.rfind("name=", 0) == 0) {
            form = formName;
            aeValueFromText("utf8", arg.substr(5), &key);
        } else {
            form = formAbsolutePosition;
            if (!ordinal(arg)) return false;
        }
    } else if (kind == "prop") {
        want = typeProperty;
        form = formPropertyID;
        aeValueFromText("type", arg, &key);
    } else if (kind == "setting") {
        want = aeCodeFromText("rdat");
        form = formName;
        aeValueFromText("utf8", arg, &key);
    } else if (kind == "obj") {
        // WANT:FORM:TYPE:VALUE
        std::vector<std::string> f;
        size_t at = 0;
        for (int i = 0; i < 3; ++i) {
            size_t next = arg.find(':', at);
            if (next == std::string::npos) return false;
            f.push_back(arg.substr(at, next - at));
            at = next + 1;
        }
        f.push_back(arg.substr(at));
        want = aeCodeFromText(f[0]);
        form = aeCodeFromText(f[1]);
        if (!aeValueFromText(f[2], f[3], &key)) return false;
    } else {
        return false;
    }
    return CreateObjSpecifier(want, container, form, &key, true, out) == 0;
}

bool aeObjectFromPath(const std::string& path, AEDesc* out) {
    AEDesc current;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        AEDesc next;
        if (!element(part, &current, &next)) return false;
        AEDisposeDesc(&current);
        current = next;
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    *out = current;
    return true;
}
