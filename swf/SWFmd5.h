// MD5 message digest (RFC 1321) and the MD5-based crypt password hash ("$1$" salt "$" hash),
// used for the passwords of the Protect and EnableDebugger tags.
#pragma once

#include <cstdint>
#include <string>

struct TMD5Context {
    uint32_t State[4];   // A, B, C, D
    uint32_t Count[2];   // number of input bits, low word first
    uint8_t Buffer[64];  // input not yet transformed
};

using TMD5Digest = uint8_t[16];

void MD5Init(TMD5Context& context);
void MD5Update(TMD5Context& context, const void* buffer, uint32_t length);
// Pads, writes the 16-byte digest and clears the context.
void MD5Final(TMD5Context& context, TMD5Digest digest);

// Count characters of the crypt alphabet, the low 6 bits of Value first.
std::string Crypt64Encode(uint32_t value, int count);

// The MD5-crypt hash of Password with a 2-character salt: a leading "$1$" of Salt is dropped,
// longer salts are cut to 2 characters, and a salt shorter than 2 is replaced by a random one.
std::string MD5Crypt(const std::string& password, const std::string& salt);
