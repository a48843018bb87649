#include "swf/SWFmd5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string HexDigest(const std::string& data, size_t chunk = 0) {
    TMD5Context context;
    MD5Init(context);
    if (chunk == 0) {
        MD5Update(context, data.data(), uint32_t(data.size()));
    } else {
        // Feeding the input in pieces must give the digest of the whole.
        for (size_t i = 0; i < data.size(); i += chunk)
            MD5Update(context, data.data() + i, uint32_t(std::min(chunk, data.size() - i)));
    }
    TMD5Digest digest;
    MD5Final(context, digest);
    static const char kHex[] = "0123456789abcdef";
    std::string result;
    for (uint8_t b : digest) {
        result += kHex[b >> 4];
        result += kHex[b & 15];
    }
    return result;
}

struct DigestCase {
    std::string input;
    const char* digest;
};

TEST(MD5, DigestsOfRfc1321TestSuiteAndBlockBoundaries) {
    const DigestCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Lengths around the 56-byte padding limit and the 64-byte block (md5sum of 'a' * n).
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexDigest(c.input), c.digest) << "length " << c.input.size();
        EXPECT_EQ(HexDigest(c.input, 7), c.digest) << "in 7-byte pieces, length " << c.input.size();
    }
}

TEST(MD5, FinalClearsTheContext) {
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, "abc", 3);
    TMD5Digest digest;
    MD5Final(context, digest);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&context);
    for (size_t i = 0; i < sizeof(context); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(MD5Crypt, MatchesOpenSSL) {
    // Expected values from `openssl passwd -1 -salt <salt> <password>`.
    struct Case {
        std::string password, salt;
        const char* hash;
    };
    const Case cases[] = {
        {"", "ab", "$1$ab$rn6aQS/o7141mj179E/zA."},
        {"a", "ab", "$1$ab$NM4FR4Dl/CzoTSJTd3YJ3."},
        {"password", "ab", "$1$ab$oKsM6dtDD2L1bKowOBX.7."},
        {"hello world", "ab", "$1$ab$SfsDN3VogYB83XXCAUx7a/"},
        // Longer than one 16-byte digest: the alternate digest is added twice.
        {"0123456789abcdef0123456789abcdefX", "ab", "$1$ab$5Q73kLDgoFzVwpUYv8mTG0"},
        {std::string(255, 'x'), "ab", "$1$ab$KNKhh9AJNJE4.3LpKYPMj."},
        // 256 bytes: the length has nine bits to walk.
        {std::string(256, 'x'), "ab", "$1$ab$UBaHIIrge88EDelRC6uzi1"},
        {"p\xc3\xa4ssw\xc3\xb6rd", "ab", "$1$ab$bRZzLnQPD1ql12pSoshc71"},
        {"pw", "./", "$1$./$aHpah1tPT4iAQ7BSrRhMa1"},
        // A "$" inside the two salt characters is an ordinary character.
        {"secret", "a$", "$1$a$$1F2.rkyHbr7xT0pJJD126/"},
    };
    for (const auto& c : cases) EXPECT_EQ(MD5Crypt(c.password, c.salt), c.hash) << c.password;
}

TEST(MD5Crypt, SaltIsCutToTwoCharactersAfterTheMagic) {
    const std::string expected = "$1$ab$oKsM6dtDD2L1bKowOBX.7.";
    EXPECT_EQ(MD5Crypt("password", "$1$ab"), expected);
    EXPECT_EQ(MD5Crypt("password", "abcdefgh"), expected);
    EXPECT_EQ(MD5Crypt("password", "$1$abcdefgh"), expected);
}

TEST(MD5Crypt, ShortSaltIsReplacedByARandomOne) {
    const std::string alphabet =
        "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    bool differed = false;
    std::string first = MD5Crypt("password", "");
    for (const std::string salt : {"", "", "x", "$1$", "$1$x"}) {
        std::string hash = MD5Crypt("password", salt);
        ASSERT_EQ(hash.size(), 28u);
        EXPECT_EQ(hash.substr(0, 3), "$1$");
        EXPECT_NE(alphabet.find(hash[3]), std::string::npos);
        EXPECT_NE(alphabet.find(hash[4]), std::string::npos);
        EXPECT_EQ(hash[5], '$');
        // The random salt is a real salt: hashing again with it reproduces the hash.
        EXPECT_EQ(MD5Crypt("password", hash.substr(3, 2)), hash);
        differed = differed || hash != first;
    }
    // 4096 possible salts: five draws all equal to the first would be a broken generator.
    EXPECT_TRUE(differed);
}

TEST(MD5Crypt, Crypt64EncodeTakesTheLowGroupFirst) {
    EXPECT_EQ(Crypt64Encode(0, 2), "..");
    EXPECT_EQ(Crypt64Encode(1 | (63 << 6), 2), "/z");
    EXPECT_EQ(Crypt64Encode(0xFFFFFF, 4), "zzzz");
    EXPECT_EQ(Crypt64Encode(12345, 0), "");
}

}  // namespace
