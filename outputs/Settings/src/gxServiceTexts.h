#pragma once

#include <initializer_list>
#include <string>

// Texts the online-service destinations share.
namespace gxServiceTexts {

// The localised text of the key (the key itself when it has none) with each
// "%s" in turn replaced by the next value; a value is never read as a format.
std::string Format(const char* key, std::initializer_list<const char*> values);
// A secret for display: all but its last four characters hidden ("****" for four or fewer).
std::string Mask(const char* secret);
// A new random keychain account name beginning with the prefix.
std::string NewKeychainAccount(const char* prefix);

} // namespace gxServiceTexts
