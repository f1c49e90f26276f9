#pragma once

class zRecord;
class zString;

// The user name and password an RTMP server may ask for. The output record
// keeps the user name ("output_username") and a reference to the password,
// which lives in the user's keychain; only the copy of the record handed to
// the movie writer carries the password, in the writer's protected form
// ("output_password": Base64 of the password's bytes enciphered under a key
// made from the user name's first 16 bytes).
class FlashAuthAdobe {
public:
    static constexpr const char* kUserKey = "output_username";
    static constexpr const char* kPasswordKey = "output_password";
    // The keychain account that holds the record's password.
    static constexpr const char* kCredentialKey = "output_credential";
    static constexpr const char* kKeychainService = "net.orvelle.halvane.rtmp";

    // Sets the user name and keeps the password in the keychain under the
    // record's reference (made on first use). An empty password removes it.
    // 0, or -1 when the keychain refused it (the record is then unchanged).
    int StoreUsernamePassword(zRecord& record, const char* user, const char* password);

    // The writer's form of a password and back; an empty user name or text
    // gives an empty password.
    static void ProtectPassword(const char* user, const char* password, zString& out);
    static void RevealPassword(const char* user, const char* protectedText, zString& out);

    // The record's password: from "output_password" when the record carries
    // one, else from the keychain; false when there is none.
    static bool GetPassword(const zRecord& record, zString& out);
    // Adds "output_password" to a record about to be handed to the movie
    // writer; false (record unchanged) when no password is kept for it.
    static bool AddWriterPassword(zRecord& record);
    // Takes "output_password" out of a record before it is stored anywhere.
    static void RemoveWriterPassword(zRecord& record);
};
