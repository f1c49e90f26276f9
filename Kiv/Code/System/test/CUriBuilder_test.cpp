#include "CDataUri.h"
#include "CString.h"
#include "CUri.h"
#include "CUriBuilder.h"
#include "CUriParameter.h"
#include "CUriParameterCollection.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>

using namespace Orvelle::Kiv;

namespace {

const char* const kNull = "<null>";

std::string Take(CString* s) {
    RObject<CString> held = s;
    return held != nullptr ? std::string(held->GetChars()) : std::string(kNull);
}

std::string UriText(CUri* uri) {
    RObject<CUri> held = uri;
    return held != nullptr ? Take(held->GetAbsoluteUri()) : std::string(kNull);
}

} // namespace

TEST(CUriBuilder, PortIsLeftOutOnlyForItsSchemesDefault) {
    struct Case {
        const char* scheme;
        uint16_t port;
        const char* text;
    };
    const Case cases[] = {
        {"http", 80, "http://host/p"},        {"HTTP", 80, "HTTP://host:80/p"},
        {"http", 8080, "http://host:8080/p"}, {"https", 443, "https://host/p"},
        {"https", 80, "https://host:80/p"},   {"ftp", 21, "ftp://host/p"},
        {"rtsp", 554, "rtsp://host:554/p"},   {"http", 0, "http://host/p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + std::to_string(c.port));
        RObject<CUriBuilder> builder = new CUriBuilder(c.scheme, "host", c.port, "/p", nullptr);
        EXPECT_EQ(c.text, UriText(builder->GetUri(false)));
    }
}

TEST(CUriBuilder, UserPartAndEscaping) {
    RObject<CUriBuilder> builder = new CUriBuilder("http", "cam", 8000, "/live feed", "?a=1");
    // Without escaping the blank makes the text unusable.
    EXPECT_EQ(kNull, UriText(builder->GetUri(false)));
    EXPECT_EQ("http://cam:8000/live%20feed?a=1", UriText(builder->GetUri(true)));

    builder->SetUserName("admin");
    EXPECT_EQ("http://admin@cam:8000/live%20feed?a=1", UriText(builder->GetUri(true)));
    builder->SetPassword("secret");
    builder->SetPath("/already%20escaped");
    EXPECT_EQ("http://admin:secret@cam:8000/already%20escaped?a=1", UriText(builder->GetUri(true)));
    EXPECT_EQ("admin", Take(builder->GetUserName()));
    EXPECT_EQ("secret", Take(builder->GetPassword()));
    EXPECT_EQ("/already%20escaped", Take(builder->GetPath()));
    // A password without a user name is not written.
    builder->SetUserName("");
    EXPECT_EQ("http://cam:8000/already%20escaped?a=1", UriText(builder->GetUri(false)));

    builder->SetScheme(nullptr);
    EXPECT_EQ(kNull, Take(builder->GetScheme()));
    EXPECT_EQ(nullptr, builder->GetUri(false));
    builder->SetScheme("");
    EXPECT_EQ(nullptr, builder->GetUri(false));
}

TEST(CUriBuilder, RoundTripsAUri) {
    RObject<CUri> uri = CUri::CreateWithUrl("https://me:pw@example.org:8443/a/b?x=1&y=2#top");
    ASSERT_NE(nullptr, uri);
    RObject<CUriBuilder> builder = new CUriBuilder(uri);
    EXPECT_EQ("https", Take(builder->GetScheme()));
    EXPECT_EQ("https://me:pw@example.org:8443/a/b?x=1&y=2#top", UriText(builder->GetUri(false)));

    RObject<CUriBuilder> empty = new CUriBuilder(static_cast<CUri*>(nullptr));
    EXPECT_EQ(nullptr, empty->GetUri(true));
}

TEST(CUriBuilder, ExtraInfoFromParameters) {
    RObject<CUriParameterCollection> parameters = new CUriParameterCollection();
    RObject<CString> one = new CString("1");
    RObject<CString> spaced = new CString(" b c ");
    ASSERT_EQ(RESULT_OK, parameters->Add("a", one));
    ASSERT_EQ(RESULT_OK, parameters->Add("x", spaced));
    RObject<CUriParameter> bare = new CUriParameter("flag", static_cast<const char*>(nullptr));
    ASSERT_EQ(RESULT_OK, parameters->Add(bare));

    EXPECT_EQ("?a=1&x=b c&flag#frag", Take(CUriBuilder::BuildExtraInfoString(parameters, "frag")));
    EXPECT_EQ("?a=1&x=b c&flag#frag", Take(CUriBuilder::BuildExtraInfoString(parameters, "#frag")));
    EXPECT_EQ("?a=1&x=b c&flag", Take(CUriBuilder::BuildExtraInfoString(parameters, "")));
    EXPECT_EQ("#f", Take(CUriBuilder::BuildExtraInfoString(nullptr, "f")));
    EXPECT_EQ("", Take(CUriBuilder::BuildExtraInfoString(nullptr, nullptr)));

    RObject<CUriBuilder> builder = new CUriBuilder("http", "h", 0, "/p", parameters, "f");
    EXPECT_EQ("http://h/p?a=1&x=b%20c&flag#f", UriText(builder->GetUri(true)));
}

TEST(CUriParameterCollection, AddParametersSplitsPairs) {
    RObject<CUriParameterCollection> parameters = new CUriParameterCollection();
    RObject<CString> text = new CString("a=1&b&c= 2&D=x=y");
    ASSERT_EQ(RESULT_OK, parameters->AddParameters(text));
    ASSERT_EQ(4, parameters->GetCount());
    struct Expected {
        const char* name;
        const char* value;
    };
    const Expected expected[] = {{"a", "1"}, {"b", kNull}, {"c", "2"}, {"D", "x=y"}};
    for (int i = 0; i < 4; ++i) {
        RObject<CUriParameter> parameter = parameters->Get(i);
        ASSERT_NE(nullptr, parameter);
        EXPECT_EQ(expected[i].name, Take(parameter->GetName()));
        EXPECT_EQ(expected[i].value, Take(parameter->GetValue()));
    }
    EXPECT_EQ(nullptr, parameters->Get(4));
    EXPECT_EQ(nullptr, parameters->Get(-1));

    RObject<CUriParameter> byName = parameters->Get("d");
    ASSERT_NE(nullptr, byName);
    EXPECT_EQ("D", Take(byName->GetName()));
    EXPECT_EQ("2", Take(parameters->GetValue("C")));
    EXPECT_EQ(kNull, Take(parameters->GetValue("b")));
    EXPECT_EQ(kNull, Take(parameters->GetValue("missing")));
    EXPECT_EQ(nullptr, parameters->Get("missing"));
}

TEST(CUriParameterCollection, AddQueryNeedsAQuestionMark) {
    RObject<CUriParameterCollection> parameters = new CUriParameterCollection();
    RObject<CString> noQuery = new CString("a=1");
    EXPECT_EQ(RESULT_URI_NO_QUERY, parameters->AddQuery(noQuery));
    EXPECT_EQ(0, parameters->GetCount());
    RObject<CString> query = new CString("/path?a=1&b=2");
    EXPECT_EQ(RESULT_OK, parameters->AddQuery(query));
    EXPECT_EQ(2, parameters->GetCount());
    EXPECT_EQ("2", Take(parameters->GetValue("b")));
}

TEST(CUriParameterCollection, HoldsAtMost128) {
    RObject<CUriParameterCollection> parameters = new CUriParameterCollection();
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(RESULT_OK, parameters->Add("n", static_cast<const CString*>(nullptr)));
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, parameters->Add("n", static_cast<const CString*>(nullptr)));
    RObject<CUriParameter> extra = new CUriParameter("x", "y");
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, parameters->Add(extra));
    EXPECT_EQ(1, extra->GetReferenceCount());
    EXPECT_EQ(128, parameters->GetCount());

    // A long text stops at the first refused pair.
    RObject<CUriParameterCollection> fromText = new CUriParameterCollection();
    std::string many;
    for (int i = 0; i < 130; ++i)
        many += "k" + std::to_string(i) + "=v&";
    RObject<CString> text = new CString(many.c_str());
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, fromText->AddParameters(text));
    EXPECT_EQ(128, fromText->GetCount());
}

TEST(CUriParameterCollection, CreateWithUriReadsTheQuery) {
    RObject<CUri> uri = CUri::CreateWithUrl("http://h/p?a=1#f");
    ASSERT_NE(nullptr, uri);
    EXPECT_EQ("?a=1#f", Take(uri->GetExtraInfo()));
    RObject<CUriParameterCollection> parameters = CUriParameterCollection::CreateWithUri(uri);
    ASSERT_EQ(1, parameters->GetCount());
    EXPECT_EQ("1", Take(parameters->GetValue("a")));

    RObject<CUri> fragmentOnly = CUri::CreateWithUrl("http://h/p#a=1");
    RObject<CUriParameterCollection> none = CUriParameterCollection::CreateWithUri(fragmentOnly);
    EXPECT_EQ(0, none->GetCount());
    RObject<CUriParameterCollection> noUri = CUriParameterCollection::CreateWithUri(nullptr);
    EXPECT_EQ(0, noUri->GetCount());
}

TEST(CUriParameter, ValuesAndNames) {
    RObject<CString> padded = new CString("  0x10 ");
    RObject<CUriParameter> hex = new CUriParameter("N", padded);
    EXPECT_EQ("0x10", Take(hex->GetValue()));
    EXPECT_EQ(16, hex->GetValueAsInt32(7));
    EXPECT_TRUE(hex->Equals("n"));
    EXPECT_FALSE(hex->Equals("m"));
    EXPECT_FALSE(hex->Equals(nullptr));

    RObject<CUriParameter> raw = new CUriParameter("a", " kept ");
    EXPECT_EQ(" kept ", Take(raw->GetValue()));
    RObject<CUriParameter> none = new CUriParameter("a", static_cast<const char*>(nullptr));
    EXPECT_EQ(7, none->GetValueAsInt32(7));
    RObject<CUriParameter> text = new CUriParameter("a", "abc");
    EXPECT_EQ(0, text->GetValueAsInt32(7));

    RObject<CString> name = new CString("held");
    RObject<CUriParameter> shared =
        new CUriParameter(name.ObjectPointer(), static_cast<const CString*>(nullptr));
    EXPECT_EQ(2, name->GetReferenceCount());
    shared = nullptr;
    EXPECT_EQ(1, name->GetReferenceCount());
}

TEST(CDataUri, MediaTypeAndPayload) {
    struct Case {
        const char* text;
        const char* mediaType;
        const char* data;
    };
    const Case cases[] = {
        {"data:,hello", "text/plain;charset=US-ASCII", "hello"},
        {"data:image/png;base64,AAAA", "image/png;base64", "AAAA"},
        {"data:text/html,<p>a,b</p>", "text/html", "<p>a,b</p>"},
        {"data:image/png", kNull, kNull},
        {"nocolon,payload", kNull, "payload"},
        {"", kNull, kNull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RObject<CDataUri> uri = new CDataUri(c.text);
        EXPECT_EQ(c.mediaType, Take(uri->GetMediaType()));
        EXPECT_EQ(c.data, Take(uri->GetData()));
    }
    RObject<CDataUri> png = new CDataUri("data:image/png;base64,AAAA");
    EXPECT_FALSE(png->IsMediaType("image/png"));
    EXPECT_TRUE(png->IsMediaType("IMAGE/PNG;BASE64"));
    EXPECT_FALSE(png->IsMediaType(nullptr));
    RObject<CDataUri> broken = new CDataUri("data");
    EXPECT_FALSE(broken->IsMediaType("text/plain"));

    RObject<CString> text = new CString("data:,x");
    RObject<CDataUri> shared = new CDataUri(text.ObjectPointer());
    EXPECT_EQ(2, text->GetReferenceCount());
    EXPECT_EQ("x", Take(shared->GetData()));
}
