// The compiler's string table: every identifier, string literal and dotted class name is interned
// once and handled as a 32-bit id (its position in the table) afterwards. Strings compare with case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ascompiler/StrIntDictCS.h"
#include "ascompiler/StrVec.h"

using TStrId = int32_t;
using TStrIdArray = std::vector<TStrId>;

// Ids every table starts with.
inline constexpr TStrId sidEmpty = 0;
inline constexpr TStrId sidThis = 1;
inline constexpr TStrId sidPrototype = 2;
inline constexpr TStrId sidSuper = 3;
inline constexpr TStrId sidArguments = 4;
inline constexpr TStrId sidGlobal = 5;
inline constexpr TStrId sidObject = 6;
// "No id" where a type or name may be absent.
inline constexpr TStrId sidNone = -1;

class TStringTable : public TObject {
public:
    TStringTable();
    TStringTable(const TStringTable&) = delete;
    TStringTable& operator=(const TStringTable&) = delete;

    // The id of Text; a string not seen before gets the next position.
    TStrId Intern(const std::string& Text);
    // EVectorRangeError for an id that is not in the table.
    const std::string& StringOf(TStrId Id) const { return Strings_.Get(Id); }
    int32_t Count() const { return Strings_.Count(); }

    std::string ClassName() const override { return "TStringTable"; }

private:
    TStrVector Strings_;
    TStrIntDict Ids_{113};
};
