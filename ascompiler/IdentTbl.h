// Scopes and the class table. A scope (TIdentTable) binds names to identifier entries that carry
// type, kind, register and flags; lookups walk to class links (superclass scopes) and enclosing
// scopes and end in the class table, so classes are visible from everywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ascompiler/ObjVec.h"
#include "ascompiler/StrTbl.h"

class TBaseIdentTable;
class TIdentTable;
class TCompileUnit;
class TCompoundName;
class TCompileServices;

// Scope kinds; an entry's kind is that of the scope it was declared in.
inline constexpr int skFunction = 0;
inline constexpr int skClass = 1;
inline constexpr int skProgram = 2;

// Entry flags.
inline constexpr uint8_t ifDeclared = 1;
inline constexpr uint8_t ifFunction = 2;
inline constexpr uint8_t ifStatic = 4;
inline constexpr uint8_t ifPublic = 8;
inline constexpr uint8_t ifPrivate = 16;
inline constexpr uint8_t ifGetter = 32;   // declared with the getter head
inline constexpr uint8_t ifSetter = 64;   // declared with the setter head

// Class flags.
inline constexpr uint8_t cfUsed = 1;
inline constexpr uint8_t cfCompiled = 2;
inline constexpr uint8_t cfBuiltIn = 4;

// Lookup modes: 0 this table alone; bit 1 enclosing scopes; bit 2 class links.
inline constexpr int lmLocal = 0;
inline constexpr int lmParents = 1;
inline constexpr int lmClassLinks = 2;
inline constexpr int lmAll = 3;

// Registers of an entry: 0 none yet, -1 never (kept by name), 1 or more the register.
inline constexpr int32_t regNone = 0;
inline constexpr int32_t regNever = -1;

class TIdentInfo : public TObject {
public:
    TIdentInfo(TStrId AName, TStrId AType, int AKind, TBaseIdentTable* ATable)
        : Name(AName), Type(AType), Kind(AKind), Table(ATable) {}
    TIdentInfo(const TIdentInfo&) = delete;
    TIdentInfo& operator=(const TIdentInfo&) = delete;

    TStrId Name;
    TStrId Type;          // the type name's id, the empty id, or sidNone
    int Kind;
    int32_t Register = regNone;
    uint8_t Flags = 0;
    TBaseIdentTable* Table;   // the table that owns the entry

    std::string ClassName() const override { return "TIdentInfo"; }
};

class TClassInfo : public TIdentInfo {
public:
    TClassInfo(TStrId AName, TBaseIdentTable* ATable);
    ~TClassInfo() override;

    TIdentTable* ClassScope = nullptr;   // set when the class body is parsed
    std::string SourcePath;              // the class file
    uint8_t ClassFlags = 0;
    std::unique_ptr<TCompileUnit> Unit;  // the class file's unit, once loaded

    std::string ClassName() const override { return "TClassInfo"; }
};

// An imported short name standing for a class.
class TAliasInfo : public TIdentInfo {
public:
    TAliasInfo(TStrId AName, TClassInfo* AClass, TBaseIdentTable* ATable)
        : TIdentInfo(AName, sidNone, 0, ATable), Class(AClass) {}
    TClassInfo* Class;

    std::string ClassName() const override { return "TAliasInfo"; }
};

class TIdentInfoVector : public TObjectVector<TIdentInfo> {
public:
    using TObjectVector::TObjectVector;
    std::string ClassName() const override { return "TIdentInfoVector"; }
};

class TBaseIdentTable : public TObject {
public:
    TBaseIdentTable(int AKind, TBaseIdentTable* AParent) : Kind_(AKind), Parent_(AParent) {}
    TBaseIdentTable(const TBaseIdentTable&) = delete;
    TBaseIdentTable& operator=(const TBaseIdentTable&) = delete;

    // Whether two ids name the same thing in this table.
    virtual bool SameName(TStrId A, TStrId B) const { return A == B; }

    int Kind() const { return Kind_; }
    TBaseIdentTable* Parent() const { return Parent_; }
    const TIdentInfoVector& Entries() const { return Entries_; }
    // The superclass's class scope, for class scopes.
    TBaseIdentTable* ClassLink = nullptr;
    // Sets ClassLink to Link unless Link's chain of class links leads back to this table (a class
    // that extends itself, directly or through others); false then, and nothing is linked.
    bool LinkClass(TBaseIdentTable* Link);

    // A new entry of this table's kind; earlier entries of the name stay, lookups find the latest.
    TIdentInfo* Declare(TStrId Name, TStrId Type);
    // The class found by class lookup, else a new class entry appended here.
    TClassInfo* FindClassOrCreate(TStrId Name);
    TAliasInfo* AddAlias(TStrId Name, TClassInfo* Class);
    // Latest entry first; an alias yields its class. Mode: see lmLocal ... lmAll.
    TIdentInfo* Lookup(TStrId Name, int Mode) const;
    // A class of that name (or the class of an alias of that name) here or in a parent.
    TClassInfo* ClassLookup(TStrId FullName) const;

    std::string ClassName() const override { return "TBaseIdentTable"; }

protected:
    TIdentInfoVector Entries_{true};

private:
    int Kind_;
    TBaseIdentTable* Parent_;
};

// Usage marks of a scope.
inline constexpr uint8_t umThis = 1;
inline constexpr uint8_t umSuper = 2;
inline constexpr uint8_t umArguments = 4;

// A scope of a function, class or program. Created through TCompileServices::OpenScope, which
// hands it to the current compile unit.
class TIdentTable : public TBaseIdentTable {
public:
    TIdentTable(int AKind, TBaseIdentTable* AParent) : TBaseIdentTable(AKind, AParent) {}

    // Register 0 is the scratch register of expressions.
    static constexpr int32_t TempRegister = 0;

    uint8_t UsageMarks = 0;
    TIdentInfo* ThisEntry = nullptr;
    TIdentInfo* SuperEntry = nullptr;
    TIdentInfo* ArgumentsEntry = nullptr;
    int32_t RegisterCounter = 1;
    bool SuperCallPending = true;           // cleared by an explicit call of super
    TCompoundName* ClassNameNode = nullptr;  // class scopes: the class's name

    // Marks the use of "this", "super" or "arguments" (sidThis, sidSuper, sidArguments); the first
    // time, an entry for the name is declared. Returns that entry.
    TIdentInfo* MarkUse(TStrId What);
    bool IsUsed(TStrId What) const;

    // Gives registers to the marked this, arguments and super entries, then (when
    // KeepLocalsInRegisters) to every other entry still without one; an entry whose name already
    // has a register shares it. Stops once the counter passes 254. Returns the register count
    // (the counter's final value); a second call changes nothing.
    uint8_t AllocateRegisters(bool KeepLocalsInRegisters);

    // Notes that code of this scope uses Name without declaring it here. A function that
    // encloses this one may declare Name, before or after the use; its entries of that name are
    // then kept by name, since this code reaches them by name and never through its registers.
    void NoteUseOfUndeclaredName(TStrId Name);
    // Notes that code of this scope looks variables up by names computed as it runs (eval, set).
    // Those names may be any parameter or local of this function or of an enclosing function, so
    // these functions keep their parameters and locals by name.
    void NoteRunTimeNameLookup();
    bool NamesLookedUpAtRunTime() const { return NamesLookedUpAtRunTime_; }

    std::string ClassName() const override { return "TIdentTable"; }

private:
    bool RegistersAllocated_ = false;
    std::set<TStrId> NamesUsedInNestedFunctions_;
    bool NamesLookedUpAtRunTime_ = false;
};

// Every class found on the class paths, by full dotted name compared without regard to case.
class TClassTable : public TBaseIdentTable {
public:
    explicit TClassTable(TStringTable& Strings) : TBaseIdentTable(skProgram, nullptr), Strings_(Strings) {}

    bool SameName(TStrId A, TStrId B) const override;

    // Registers the "*.as" files of Dir and of its sub-folders (package folders, and the player
    // version folders "FP7", "FP8", "FP9" that apply to Context's SWF version); Dir becomes an include
    // path of Context, which fails for a missing folder.
    void ScanClassPath(TCompileServices& Context, const std::string& Dir, const std::string& Prefix);

    // The built-in class Name names (in any case), from its intrinsic declaration: registered in
    // its standard spelling, with a class scope of its own that declares its members and is linked
    // to its superclass's, so that a subclass finds inherited members. nullptr when Name is no
    // built-in class.
    TClassInfo* BuiltInClass(TStrId Name);
    // The class scope of that built-in class alone, made once, without registering the class
    // (so that no name of a script starts to stand for it); nullptr for any other name.
    TIdentTable* IntrinsicScope(TStrId Name);

    std::string ClassName() const override { return "TClassTable"; }

private:
    TStringTable& Strings_;
    std::vector<std::pair<TStrId, std::unique_ptr<TIdentTable>>> IntrinsicScopes_;
};
