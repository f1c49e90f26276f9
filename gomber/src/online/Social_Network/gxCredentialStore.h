#pragma once

#include <string>

// Where a social network's account tokens are kept between runs: the user's
// secure credential store. Items are named; values are single words.
class gxCredentialStore {
public:
    virtual ~gxCredentialStore() = default;
    virtual bool Get(const char* name, std::string& value) = 0;
    virtual bool Set(const char* name, const char* value) = 0;
    virtual void Remove(const char* name) = 0;
};
