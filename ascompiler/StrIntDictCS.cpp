/*
 * Computes the string dictionaries' bucket hash, which THash takes modulo its bucket count to pick
 * a key's chain.
 */
#include "ascompiler/StrIntDictCS.h"

uint32_t StrDictHash(const std::string& Key) {
    uint32_t hash = 0;
    for (size_t i = 0; i < Key.size(); ++i) {
        const uint32_t shift = static_cast<uint32_t>((8 * (i + 1)) % 32);
        hash += static_cast<uint32_t>(static_cast<uint8_t>(Key[i])) << shift;
    }
    return hash;
}
