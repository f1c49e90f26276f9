#pragma once

#include <string>
#include <utility>
#include <vector>

// OAuth 1.0a request signing with HMAC-SHA1: the pieces a request is signed
// from, kept apart from any transport so that each step can be checked.
namespace gxOAuth1 {

using Params = std::vector<std::pair<std::string, std::string>>;

// Percent-encoding of the signature rules: every byte but ALPHA, DIGIT and
// "-._~" becomes %XX with upper-case hex digits.
std::string Encode(const std::string& text);
// The inverse; "+" stays "+", a broken escape is kept as it stands.
std::string Decode(const std::string& text);
// The members of a query or form body ("a=1&b=2"), decoded.
Params ParseForm(const std::string& form);
// The base URL of the signature: scheme and host in lower case, the port only
// when it is not the scheme's default, the path, no query or fragment.
std::string BaseURL(const std::string& url);
// METHOD&encoded base URL&encoded normalised parameters (sorted by encoded
// name, then encoded value). The parameters are the query's, the form body's
// and the oauth_ ones, without oauth_signature.
std::string SignatureBase(const std::string& method, const std::string& url, const Params& params);
// HMAC-SHA1 of the text under the key, as Base64.
std::string HmacSha1Base64(const std::string& key, const std::string& text);

struct Credentials {
    std::string consumerKey, consumerSecret;
    std::string token, tokenSecret; // empty before a token is granted
};

// The Authorization header value ("OAuth ...") for the request. extra holds
// oauth_ parameters of this request (oauth_callback, oauth_verifier); body
// holds the members of a form-encoded body. nonce and timestamp are the
// caller's so that a signature can be reproduced.
std::string AuthorizationHeader(const std::string& method, const std::string& url, const Params& extra,
                                const Params& body, const Credentials& credentials, const std::string& nonce,
                                const std::string& timestamp);

} // namespace gxOAuth1
