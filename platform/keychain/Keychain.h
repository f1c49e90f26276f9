#pragma once

#include <string>

// The user's secure store of generic passwords, each named by a service and an
// account name. The Secret Service of the session bus keeps them when one
// answers there; otherwise a file only the user may read, "keychain" in the
// Halvane folder of the user's configuration folder.
namespace hkeychain {

// The password stored for (service, account); false, with the output
// unchanged, when there is none or the store cannot be read.
bool FindGenericPassword(const std::string& service, const std::string& account, std::string& password);

// Stores the password for (service, account), replacing one already there.
bool SetGenericPassword(const std::string& service, const std::string& account, const std::string& password);

// Removes the password of (service, account); true when none is left.
bool DeleteGenericPassword(const std::string& service, const std::string& account);

// True when the Secret Service of the session bus keeps the passwords.
bool UsesSecretService();

// The file that keeps the passwords when no Secret Service answers.
std::string FallbackFilePath();

} // namespace hkeychain
