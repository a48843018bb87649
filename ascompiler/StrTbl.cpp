#include "ascompiler/StrTbl.h"

TStringTable::TStringTable() {
    for (const char* text : {"", "this", "prototype", "super", "arguments", "_global", "Object"}) Intern(text);
}

TStrId TStringTable::Intern(const std::string& Text) {
    if (const auto* item = Ids_.Find(Text)) return item->Value;
    const TStrId id = Strings_.Add(Text);
    Ids_.Add(Text, id);
    return id;
}
