#pragma once

#include <map>
#include <string>

// Titles by interface language in capitals.
typedef std::map<std::string, std::string> gxPartnerTitles;
