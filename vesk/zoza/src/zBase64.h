#pragma once

// Base64 with the standard alphabet and "=" padding, no line breaks.
extern "C" {

// Size of the encoded text of len bytes with its terminator; -1 when it would
// not fit an int. A negative len counts as 0.
int Base64encode_len(int len);
// Writes the encoding and a terminator; answers the count written with the terminator.
int Base64encode(char* out, const char* bytes, int len);
// Enough room for the decoded bytes of text's leading alphabet run and a terminator.
int Base64decode_len(const char* text);
// Decodes the leading run of alphabet characters (stopping at "=", white space
// or anything else), terminates the result and answers the decoded byte count.
int Base64decode(char* out, const char* text);
}
