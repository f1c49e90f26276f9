#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CString;
class CUri;
class CUriParameter;

// AddQuery of a text without '?'.
inline constexpr int RESULT_URI_NO_QUERY = -19121;

// The name=value pairs of a query, in the order added, at most 128. Names and
// values are kept as written: no escape is replaced or added here.
class CUriParameterCollection : public CObject {
public:
    static constexpr int kMaximumCount = 128;

    CUriParameterCollection();
    ~CUriParameterCollection() override;

    CUriParameterCollection(const CUriParameterCollection&) = delete;
    CUriParameterCollection& operator=(const CUriParameterCollection&) = delete;

    // A new collection with the parameters of the URI's query (empty without one).
    static CUriParameterCollection* CreateWithUri(CUri* uri);

    // Stores the parameter with a reference. RESULT_INDEX_OUT_OF_RANGE when
    // the collection is full, RESULT_ARGUMENT_NULL for no parameter.
    int Add(CUriParameter* parameter);
    int Add(const char* name, const CString* value);
    int Add(CString* name, const CString* value);
    // "name=value" split at the first '='; without '=' a name without value.
    int Add(const CString* pair);
    // Pairs separated by '&', added in order; stops at the first failure and returns it.
    int AddParameters(const CString* text);
    // The pairs after the first '?'; RESULT_URI_NO_QUERY when there is none.
    int AddQuery(const CString* text);

    int GetCount() const { return count; }
    // With a reference for the caller; null outside 0..count-1.
    CUriParameter* Get(int index) const;
    // The first parameter of that name (ignoring case), with a reference; null when none.
    CUriParameter* Get(const char* name) const;
    // That parameter's value with a reference; null without the parameter or its value.
    CString* GetValue(const char* name) const;

private:
    CUriParameter* items[kMaximumCount] = {};
    int count = 0;
};

} // namespace Orvelle::Kiv
