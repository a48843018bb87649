/*
 * Computes MD5 digests in steps and builds the MD5-crypt password hash on top of them. MD5Init
 * sets the starting state. MD5Update keeps a running bit count in the context, holds up to 63
 * bytes of an unfinished block in its buffer, and passes each full 64-byte block to MD5Transform.
 * MD5Final pads, appends the count, writes the digest and zeroes the context, so a context must be
 * initialised again before reuse. MD5Crypt calls these in a fixed order and encodes its final
 * digest with Crypt64Encode.
 */
#include "swf/SWFmd5.h"

#include <algorithm>
#include <cstring>

#include "rtl/SysUtils.h"

namespace {

// Crypt64Encode indexes this 64-character string with six bits at a time.
const char kCryptAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Begins the MD5Crypt result, is part of its hashed input, and is stripped from a given salt.
const char kCryptMagic[] = "$1$";

// Per-step shift amounts and the sine-derived constants of the four rounds.
const uint8_t kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

uint32_t RotateLeft(uint32_t value, unsigned count) {
    return (value << count) | (value >> (32 - count));
}

// The 64-step block function: four rounds of sixteen steps over one 64-byte block.
void MD5Transform(uint32_t state[4], const uint8_t block[64]) {
    // The block becomes sixteen little-endian words: byte 4i is the low byte of word i.
    uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 |
                   uint32_t(block[i * 4 + 2]) << 16 | uint32_t(block[i * 4 + 3]) << 24;

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int step = 0; step < 64; ++step) {
        uint32_t f;
        int wordIndex;
        switch (step / 16) {
            // Each round has its own mixing function and word order. Round one takes the words in
            // sequence, and the others step through them by the index formulas, e.g. step 16 uses
            // word 1, step 32 word 5 and step 48 word 0.
            case 0: f = (b & c) | (~b & d); wordIndex = step; break;
            case 1: f = (d & b) | (~d & c); wordIndex = (5 * step + 1) % 16; break;
            case 2: f = b ^ c ^ d; wordIndex = (3 * step + 5) % 16; break;
            default: f = c ^ (b | ~d); wordIndex = (7 * step) % 16; break;
        }
        uint32_t next = b + RotateLeft(a + f + kSine[step] + words[wordIndex], kShift[step]);
        // The four registers rotate so that each step's result becomes the new b.
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding the previous state makes each block's output depend on every block before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5Of(const std::string& data, TMD5Digest digest) {
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, data.data(), uint32_t(data.size()));
    MD5Final(context, digest);
}

}  // namespace

void MD5Init(TMD5Context& context) {
    // The fixed starting state of MD5; every digest begins from it.
    context.State[0] = 0x67452301;
    context.State[1] = 0xefcdab89;
    context.State[2] = 0x98badcfe;
    context.State[3] = 0x10325476;
    context.Count[0] = 0;
    context.Count[1] = 0;
    std::memset(context.Buffer, 0, sizeof(context.Buffer));
}

void MD5Update(TMD5Context& context, const void* buffer, uint32_t length) {
    const uint8_t* input = static_cast<const uint8_t*>(buffer);
    // The number of bytes waiting in the buffer: the bit count divided by 8, modulo 64. It is
    // taken before the count is raised below.
    uint32_t used = (context.Count[0] >> 3) & 0x3F;

    // The bit count is one 64-bit value split over two words; adding it as a whole carries from
    // the low word into the high word.
    uint64_t bits = (uint64_t(context.Count[1]) << 32 | context.Count[0]) + uint64_t(length) * 8;
    context.Count[0] = uint32_t(bits);
    context.Count[1] = uint32_t(bits >> 32);

    uint32_t offset = 0;
    // Example: with 60 bytes waiting and 10 new, 4 bytes fill the block, which is transformed; no
    // full block remains, so the last 6 go to the start of the buffer.
    if (used > 0) {
        uint32_t take = std::min(length, 64 - used);
        std::memcpy(context.Buffer + used, input, take);
        offset = take;
        used += take;
        // Still short of 64 bytes: all the input has been buffered.
        if (used < 64) return;
        MD5Transform(context.State, context.Buffer);
    }
    for (; offset + 64 <= length; offset += 64) MD5Transform(context.State, input + offset);
    // A remainder shorter than 64 bytes waits for the next call or for MD5Final.
    if (offset < length) std::memcpy(context.Buffer, input + offset, length - offset);
}

void MD5Final(TMD5Context& context, TMD5Digest digest) {
    uint8_t lengthBytes[8];
    for (int i = 0; i < 4; ++i) {
        // The bit count is saved before padding because the padding calls raise it.
        lengthBytes[i] = uint8_t(context.Count[0] >> (8 * i));
        lengthBytes[i + 4] = uint8_t(context.Count[1] >> (8 * i));
    }
    // One 0x80 byte and zeros up to 56 bytes modulo 64, then the bit count.
    static const uint8_t kPadding[64] = {0x80};
    uint32_t used = (context.Count[0] >> 3) & 0x3F;
    // Pads until 56 bytes of the block are used: 55 waiting bytes need 1 padding byte, 56 need 64,
    // and 60 need 60. The 8 count bytes then complete the last block exactly.
    uint32_t padLength = used < 56 ? 56 - used : 120 - used;
    MD5Update(context, kPadding, padLength);
    MD5Update(context, lengthBytes, 8);

    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) digest[i * 4 + k] = uint8_t(context.State[i] >> (8 * k));
    // The whole context, state included, is zeroed, so MD5Init must run before the context is used
    // again.
    std::memset(&context, 0, sizeof(context));
}

std::string Crypt64Encode(uint32_t value, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) {
        // Example: the value 0 with a count of 2 gives the alphabet's first character twice.
        result += kCryptAlphabet[value & 0x3F];
        value >>= 6;
    }
    return result;
}

std::string MD5Crypt(const std::string& password, const std::string& salt) {
    std::string saltText = salt;
    // A salt given with the "$1$" prefix is accepted, and only the two characters after the prefix
    // are used.
    if (saltText.compare(0, 3, kCryptMagic) == 0) saltText.erase(0, 3);
    if (saltText.size() >= 2) {
        saltText.resize(2);
    } else {
        saltText.clear();
        // A salt of fewer than two characters is replaced, so the same password then hashes
        // differently on each call.
        for (int i = 0; i < 2; ++i) saltText += kCryptAlphabet[Random(64)];
    }

    TMD5Digest digest;
    // The alternate digest of password, salt and password, which is mixed into the main context
    // below.
    MD5Of(password + saltText + password, digest);

    TMD5Context context;
    MD5Init(context);
    MD5Update(context, password.data(), uint32_t(password.size()));
    MD5Update(context, kCryptMagic, 3);
    MD5Update(context, saltText.data(), uint32_t(saltText.size()));
    // The alternate digest is repeated, 16 bytes at a time, to cover the password length: a
    // 20-character password adds 16 bytes, then 4.
    for (size_t n = password.size(); n > 0; n -= std::min<size_t>(n, 16))
        MD5Update(context, digest, uint32_t(std::min<size_t>(n, 16)));
    // One byte per bit of the password length, lowest bit first.
    const uint8_t zero = 0;
    // Example: a length of 5 (binary 101) adds a zero byte, the first password character, then a
    // zero byte. An empty password adds nothing.
    for (size_t bits = password.size(); bits > 0; bits >>= 1) {
        if (bits & 1)
            MD5Update(context, &zero, 1);
        else
            MD5Update(context, password.data(), 1);
    }
    MD5Final(context, digest);

    // Stretching rounds that make each guess cost a thousand digests.
    for (int i = 0; i < 1000; ++i) {
        MD5Init(context);
        // Odd rounds start with the password and end with the digest, and even rounds the other
        // way round. The salt is skipped in rounds divisible by 3, and the middle password in
        // rounds divisible by 7.
        if (i & 1)
            MD5Update(context, password.data(), uint32_t(password.size()));
        else
            MD5Update(context, digest, 16);
        if (i % 3 != 0) MD5Update(context, saltText.data(), uint32_t(saltText.size()));
        if (i % 7 != 0) MD5Update(context, password.data(), uint32_t(password.size()));
        if (i & 1)
            MD5Update(context, digest, 16);
        else
            MD5Update(context, password.data(), uint32_t(password.size()));
        MD5Final(context, digest);
    }

    auto group = [&](int first, int second, int third) {
        return Crypt64Encode(uint32_t(digest[first]) << 16 | uint32_t(digest[second]) << 8 |
                                 digest[third],
                             4);
    };
    // Each group packs three digest bytes into 24 bits and writes four characters, the low bits of
    // the last byte first. The leftover byte 11 adds two characters, 22 in all.
    std::string encoded = group(0, 6, 12) + group(1, 7, 13) + group(2, 8, 14) + group(3, 9, 15) +
                          group(4, 10, 5) + Crypt64Encode(digest[11], 2);
    // The result is "$1$", the two salt characters, "$" and the 22 encoded characters.
    return kCryptMagic + saltText + "$" + encoded;
}
