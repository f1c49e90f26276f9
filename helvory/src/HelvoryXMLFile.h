#pragma once

#include <string>
#include <vector>

// A preference file or document of the main application read as XML, with
// malformed markup repaired as far as the parser can. No network access and
// no entity expansion while reading.
class HelvoryXMLFile {
public:
    HelvoryXMLFile() = default;
    ~HelvoryXMLFile();
    HelvoryXMLFile(const HelvoryXMLFile&) = delete;
    HelvoryXMLFile& operator=(const HelvoryXMLFile&) = delete;

    // False (with the reason in Error()) when the file cannot be read as XML.
    bool Load(const std::string& path);
    const std::string& Error() const { return fError; }

    // The text of every node the XPath expression selects, in document order.
    std::vector<std::string> Select(const char* xpath) const;

    // The document as text with every secret replaced by kMask: the value of
    // an attribute or the text of an element whose name says it holds one
    // (IsSecretName), and the "value" attribute and text of an element whose
    // "name" or "key" attribute names one.
    std::string ScrubbedText() const;

    static constexpr const char* kMask = "********";
    // Names that hold passwords, tokens, keys of services and the like (any case).
    static bool IsSecretName(const char* name);

private:
    void* fDoc = nullptr;
    std::string fError;
};
