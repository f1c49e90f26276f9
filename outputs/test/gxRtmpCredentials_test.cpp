// RTMP credentials: the writer's protected password form, and the record that
// keeps only a keychain reference.
#include "gxDestinationTestSupport.h"

#include "gxRtmpCredentials.h"
#include "keychain/Keychain.h"
#include "zBase64.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

int decoded_length(const char* text) {
    std::vector<char> out(size_t(Base64decode_len(text)) + 1);
    return Base64decode(out.data(), text);
}

std::string as_xml(const zRecord& record) {
    zBuffer buffer;
    zXML::RecordToBuffer(buffer, record, zXML::kAttributes, true);
    return reinterpret_cast<const char*>(buffer.GetData());
}

} // namespace

TEST(gxRtmpCredentials, WriterFormRoundTripsEveryLengthAndHidesThePassword) {
    const char* passwords[] = {"a",         "seven77",          "eight888",
                               "nine99999", "sixteen-bytes-16", "a much longer password, 33 bytes"};
    for (const char* password : passwords) {
        zString text, back, again;
        FlashAuthAdobe::ProtectPassword("streamer", password, text);
        EXPECT_EQ(decoded_length(text.Str()), int(std::strlen(password))) << password;
        EXPECT_EQ(std::string(text.Str()).find(password), std::string::npos) << password;
        FlashAuthAdobe::RevealPassword("streamer", text.Str(), back);
        EXPECT_STREQ(back.Str(), password);
        FlashAuthAdobe::ProtectPassword("streamer", password, again);
        EXPECT_STREQ(again.Str(), text.Str()) << "the same input gives the same text";
    }
    // Only the user name's first 16 bytes make the key (a password of at
    // least one block, since shorter ones are masked by a fixed pad).
    zString a, b, c;
    FlashAuthAdobe::ProtectPassword("sixteen_chars_xxA", "secret!!", a);
    FlashAuthAdobe::ProtectPassword("sixteen_chars_xxB", "secret!!", b);
    FlashAuthAdobe::ProtectPassword("sixteen_chars_xyA", "secret!!", c);
    EXPECT_STREQ(a.Str(), b.Str());
    EXPECT_STRNE(a.Str(), c.Str());
    // Empty inputs give empty passwords, and a wrong user name does not reveal it.
    zString none;
    FlashAuthAdobe::ProtectPassword("user", "", none);
    EXPECT_STREQ(none.Str(), "");
    FlashAuthAdobe::RevealPassword("", a.Str(), none);
    EXPECT_STREQ(none.Str(), "");
    FlashAuthAdobe::RevealPassword("other-user", a.Str(), none);
    EXPECT_STRNE(none.Str(), "secret!!");
}

TEST(gxRtmpCredentials, StoredRecordKeepsOnlyAReferenceAndTheWriterCopyCarriesThePassword) {
    destination_test::PrivateHome home;
    ASSERT_FALSE(hkeychain::UsesSecretService());
    const char* password = "hunter2-on-air";
    zRecord output("output");
    output.SetInt32("output_type", 2);
    output.SetCString("output_password", "stale text from an older document");
    FlashAuthAdobe store;
    ASSERT_EQ(store.StoreUsernamePassword(output, "broadcaster", password), 0);
    EXPECT_STREQ(output.AsCString("output_username", ""), "broadcaster");
    EXPECT_FALSE(output.ExistsName("output_password"));
    const std::string reference = output.AsCString(FlashAuthAdobe::kCredentialKey, "");
    ASSERT_FALSE(reference.empty());
    const std::string stored = as_xml(output);
    EXPECT_EQ(stored.find(password), std::string::npos);

    zString read;
    ASSERT_TRUE(FlashAuthAdobe::GetPassword(output, read));
    EXPECT_STREQ(read.Str(), password);

    // The copy handed to the movie writer: user name plain, password protected.
    zRecord forWriter(output);
    ASSERT_TRUE(FlashAuthAdobe::AddWriterPassword(forWriter));
    const char* protectedText = forWriter.AsCString("output_password", "");
    EXPECT_EQ(decoded_length(protectedText), int(std::strlen(password)));
    zString revealed;
    FlashAuthAdobe::RevealPassword(forWriter.AsCString("output_username", ""), protectedText, revealed);
    EXPECT_STREQ(revealed.Str(), password);
    FlashAuthAdobe::RemoveWriterPassword(forWriter);
    EXPECT_FALSE(forWriter.ExistsName("output_password"));

    // A new password keeps the reference; an empty one removes it from the keychain.
    ASSERT_EQ(store.StoreUsernamePassword(output, "broadcaster", "second"), 0);
    EXPECT_EQ(reference, output.AsCString(FlashAuthAdobe::kCredentialKey, ""));
    ASSERT_TRUE(FlashAuthAdobe::GetPassword(output, read));
    EXPECT_STREQ(read.Str(), "second");
    ASSERT_EQ(store.StoreUsernamePassword(output, "broadcaster", ""), 0);
    EXPECT_FALSE(output.ExistsName(FlashAuthAdobe::kCredentialKey));
    std::string left;
    EXPECT_FALSE(hkeychain::FindGenericPassword(FlashAuthAdobe::kKeychainService, reference, left));
    zRecord copy(output);
    EXPECT_FALSE(FlashAuthAdobe::AddWriterPassword(copy));
    EXPECT_FALSE(copy.ExistsName("output_password"));
}

TEST(gxRtmpCredentials, RecordsOfOlderDocumentsWithTheWriterFormStillRead) {
    zRecord output("output");
    zString text;
    FlashAuthAdobe::ProtectPassword("old-user", "older secret", text);
    output.SetCString("output_username", "old-user");
    output.SetCString("output_password", text.Str());
    zString read;
    ASSERT_TRUE(FlashAuthAdobe::GetPassword(output, read));
    EXPECT_STREQ(read.Str(), "older secret");
}
