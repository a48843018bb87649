#include "ascompiler/StrTbl.h"

TStringTable::TStringTable() {
    for (const char* text : {"", "this", "prototype", "super", "arguments", "_global", "Object"}) Intern(text);
}

TStrId TStringTable::Intern(const std::string& Text) {
    if (const auto* item = Ids_.Find(Text)) return item->Value;
    const TStrId id = Strings_.Add(Text);
    Ids_.Add(Text, id);
    // The table grows for a context's lifetime, with every name of every source: the buckets grow
    // with it, so that finding a name stays quick.
    if (uint32_t(Ids_.Count()) > 2 * Ids_.BucketCount()) Ids_.Rehash(4 * Ids_.BucketCount() + 1);
    return id;
}
