#pragma once

// Gives the process-wide localisation tables the texts a test names, from a
// table file written to a temporary folder; the tables are dropped again
// when the holder goes, so later tests see keys as they stand.

#include "ePatois.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace patois_test {

class PatoisTexts {
public:
    explicit PatoisTexts(const std::vector<std::pair<std::string, std::string>>& texts) {
        char folder[] = "/tmp/beam_patois_XXXXXX";
        if (!mkdtemp(folder)) {
            ADD_FAILURE() << "no temporary folder";
            return;
        }
        m_dir = folder;
        std::string xml = "<patois><language id='en'>";
        for (const auto& [key, text] : texts)
            xml += "<" + key + " s='" + text + "' />";
        xml += "</language></patois>";
        FILE* file = std::fopen((m_dir + "/patois_common_en.xml").c_str(), "w");
        if (!file) {
            ADD_FAILURE() << "table not written";
            return;
        }
        std::fputs(xml.c_str(), file);
        std::fclose(file);
        ePatois::Startup();
        zRecord info;
        info.SetCString("name", "Halvane");
        ePatois::Default()->Initialize(info, (m_dir + "/patois_common_en").c_str());
        ePatois::Default()->LoadLanguage("en");
    }
    ~PatoisTexts() {
        ePatois::Shutdown();
        if (!m_dir.empty()) std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    PatoisTexts(const PatoisTexts&) = delete;
    PatoisTexts& operator=(const PatoisTexts&) = delete;

private:
    std::string m_dir;
};

} // namespace patois_test
