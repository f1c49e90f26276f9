#pragma once

#include <string>

// A reply of the kind the online-service clients read: a list of objects
// with text, numbers, flags, nested arrays and escapes, about 1 MB. The
// benchmark reads it, and a test pins what it reads into.
inline std::string bJSONListingDocument() {
    std::string t = "{\"kind\":\"listing\",\"items\":[";
    for (int i = 0; t.size() < 1000000; ++i) {
        if (i) t += ',';
        t += "{\"id\":\"item-" + std::to_string(i) + "\",\"title\":\"Caf\\u00e9 show \\\"" +
             std::to_string(i) + "\\\" \\/ part\",\"views\":" + std::to_string(i * 37) +
             ",\"live\":" + (i % 2 ? "true" : "false") + ",\"score\":" + std::to_string(i) +
             ".25,\"tags\":[\"a\",\"b\",\"" + std::to_string(i % 7) + "\"],\"owner\":{\"name\":\"user" +
             std::to_string(i % 100) + "\",\"url\":\"https://example.invalid/u/" + std::to_string(i) + "\"}}";
    }
    return t + "]}";
}
