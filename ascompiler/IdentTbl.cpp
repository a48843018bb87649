/*
 * Implements the scope tables: entries are declared, found and turned into registers, built-in
 * class scopes are made on demand, and class files are registered from class-path folders. Each
 * table keeps its entries in append order and searches them latest-first, then its class-link
 * chain, then its enclosing scopes. Function scopes collect notes from nested code (names used
 * there, names looked up at run time) that AllocateRegisters reads, and that call assigns
 * registers once only, so these notes must come first. The class table compares names without
 * regard to case, caches one member scope per built-in class and links it to its superclass's
 * scope.
 */
#include "ascompiler/IdentTbl.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

#include "ascompiler/ParseTreeBase.h"
#include "ascompiler/StdClassName.h"
#include "rtl/SysUtils.h"

// A class entry has no type (sidNone) and takes the kind of the table it is declared in.
TClassInfo::TClassInfo(TStrId AName, TBaseIdentTable* ATable) : TIdentInfo(AName, sidNone, ATable->Kind(), ATable) {}

TClassInfo::~TClassInfo() = default;

// ---------------------------------------------------------------------------------------------
// TBaseIdentTable

TIdentInfo* TBaseIdentTable::Declare(TStrId Name, TStrId Type) {
    // No check for an earlier entry of the name; the pointer is taken before the move because
    // entry is empty once Add has it.
    auto entry = std::make_unique<TIdentInfo>(Name, Type, Kind_, this);
    TIdentInfo* declared = entry.get();
    Entries_.Add(std::move(entry));
    return declared;
}

TClassInfo* TBaseIdentTable::FindClassOrCreate(TStrId Name) {
    // ClassLookup also searches parents, so a class already known to an enclosing table is
    // returned rather than declared again here.
    if (TClassInfo* found = ClassLookup(Name)) return found;
    auto entry = std::make_unique<TClassInfo>(Name, this);
    TClassInfo* created = entry.get();
    Entries_.Add(std::move(entry));
    return created;
}

TAliasInfo* TBaseIdentTable::AddAlias(TStrId Name, TClassInfo* Class) {
    auto entry = std::make_unique<TAliasInfo>(Name, Class, this);
    TAliasInfo* added = entry.get();
    Entries_.Add(std::move(entry));
    return added;
}

// Refuses a cycle. For example, with B.ClassLink already A, A.LinkClass(B) visits B, then A, which
// is this, and returns false.
bool TBaseIdentTable::LinkClass(TBaseIdentTable* Link) {
    for (const TBaseIdentTable* table = Link; table; table = table->ClassLink)
        if (table == this) return false;
    ClassLink = Link;
    return true;
}

// Scanning from the end makes a redeclared name hide its earlier entries.
TIdentInfo* TBaseIdentTable::Lookup(TStrId Name, int Mode) const {
    for (int32_t i = Entries_.Count() - 1; i >= 0; --i) {
        TIdentInfo* entry = Entries_[i];
        if (!SameName(entry->Name, Name)) continue;
        if (auto* alias = dynamic_cast<TAliasInfo*>(entry)) return alias->Class;
        return entry;
    }
    TIdentInfo* found = nullptr;
    // The class-link chain is searched with lmClassLinks alone, so a superclass scope's enclosing
    // scopes are not reached through it; enclosing scopes come only after the links fail.
    if ((Mode & lmClassLinks) && ClassLink) found = ClassLink->Lookup(Name, lmClassLinks);
    if (!found && (Mode & lmParents) && Parent_) found = Parent_->Lookup(Name, Mode);
    return found;
}

// Unlike Lookup, class links are ignored, and an entry that is neither a class nor an alias is
// skipped, so a variable of the same name does not hide a class.
TClassInfo* TBaseIdentTable::ClassLookup(TStrId FullName) const {
    for (const TBaseIdentTable* table = this; table; table = table->Parent_) {
        for (int32_t i = table->Entries_.Count() - 1; i >= 0; --i) {
            TIdentInfo* entry = table->Entries_[i];
            if (!table->SameName(entry->Name, FullName)) continue;
            if (auto* info = dynamic_cast<TClassInfo*>(entry)) return info;
            if (auto* alias = dynamic_cast<TAliasInfo*>(entry)) return alias->Class;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TIdentTable

namespace {
// Any id other than this, super and arguments is an internal error.
uint8_t UsageMarkOf(TStrId What) {
    switch (What) {
        case sidThis: return umThis;
        case sidSuper: return umSuper;
        case sidArguments: return umArguments;
        default: throw Exception(Format("Scope usage mark of string id %d", What));
    }
}
}  // namespace

TIdentInfo* TIdentTable::MarkUse(TStrId What) {
    const uint8_t mark = UsageMarkOf(What);
    TIdentInfo** slot = What == sidThis ? &ThisEntry : What == sidSuper ? &SuperEntry : &ArgumentsEntry;
    if (!*slot) {
        *slot = Declare(What, sidEmpty);
        (*slot)->Flags |= ifDeclared;
    }
    UsageMarks |= mark;
    return *slot;
}

bool TIdentTable::IsUsed(TStrId What) const {
    return (UsageMarks & UsageMarkOf(What)) != 0;
}

uint8_t TIdentTable::AllocateRegisters(bool KeepLocalsInRegisters) {
    constexpr int32_t lastRegister = 254;
    if (!RegistersAllocated_) {
        RegistersAllocated_ = true;
        // The order this, arguments, super is the order of the preloaded registers.
        for (TIdentInfo* special : {ThisEntry, ArgumentsEntry, SuperEntry}) {
            // A special entry gets a register only when its use was marked. For example, with this
            // and super marked, this gets 1 and super 2, leaving the counter at 3.
            if (special && IsUsed(special->Name) && special->Register == regNone)
                special->Register = RegisterCounter++;
        }
        if (KeepLocalsInRegisters) {
            // The loop stops once the counter reaches 255; entries after that keep regNone.
            for (int32_t i = 0; i < Entries_.Count() && RegisterCounter <= lastRegister; ++i) {
                TIdentInfo* entry = Entries_[i];
                if (entry == ThisEntry || entry == ArgumentsEntry || entry == SuperEntry) continue;
                if (entry->Register != regNone) continue;
                // A name that nested code reaches by name can never live in a register.
                if (NamesUsedInNestedFunctions_.count(entry->Name)) {
                    entry->Register = regNever;
                    continue;
                }
                for (int32_t j = 0; j < i; ++j) {
                    const TIdentInfo* earlier = Entries_[j];
                    // Shares the register of an earlier entry of the same name. An earlier
                    // regNever entry (-1) is not shared.
                    if (earlier->Register >= 1 && SameName(earlier->Name, entry->Name)) {
                        entry->Register = earlier->Register;
                        break;
                    }
                }
                if (entry->Register == regNone) entry->Register = RegisterCounter++;
            }
        }
    }
    // The counter is one past the last register given, so it counts register 0 as well: this plus
    // one local gives 3.
    return static_cast<uint8_t>(std::min<int32_t>(RegisterCounter, 255));
}

void TIdentTable::NoteUseOfUndeclaredName(TStrId Name) {
    // Starts at the parent and stops at the first scope that is not a function scope, so class and
    // program scopes are never marked.
    for (TBaseIdentTable* outer = Parent(); outer && outer->Kind() == skFunction; outer = outer->Parent())
        if (auto* function = dynamic_cast<TIdentTable*>(outer)) function->NamesUsedInNestedFunctions_.insert(Name);
}

void TIdentTable::NoteRunTimeNameLookup() {
    // Unlike NoteUseOfUndeclaredName, this starts with this scope itself.
    for (TBaseIdentTable* scope = this; scope && scope->Kind() == skFunction; scope = scope->Parent())
        if (auto* function = dynamic_cast<TIdentTable*>(scope)) function->NamesLookedUpAtRunTime_ = true;
}

// ---------------------------------------------------------------------------------------------
// TClassTable

bool TClassTable::SameName(TStrId A, TStrId B) const {
    // Equal ids match at once; otherwise the two strings are compared with SameText.
    return A == B || SameText(Strings_.StringOf(A), Strings_.StringOf(B));
}

TIdentTable* TClassTable::IntrinsicScope(TStrId Name) {
    const std::string written = Strings_.StringOf(Name);
    std::string spelling;
    for (const char* standard : StandardClassNames)
        if (SameText(written, standard)) spelling = standard;
    if (spelling.empty()) return nullptr;
    const TStrId id = Strings_.Intern(spelling);
    for (const auto& [scopeName, scope] : IntrinsicScopes_)
        if (scopeName == id) return scope.get();
    // The scope is cached before its members and superclass are handled, so a recursive call for
    // the same name returns it instead of building it again.
    IntrinsicScopes_.emplace_back(id, std::make_unique<TIdentTable>(skClass, nullptr));
    TIdentTable* members = IntrinsicScopes_.back().second.get();
    const TIntrinsicClass* declaration = FindIntrinsicClass(spelling);
    if (declaration) {
        std::istringstream names(declaration->Members);
        for (std::string member; names >> member;)
            members->Declare(Strings_.Intern(member), sidNone)->Flags |= ifDeclared | ifPublic;
    }
    // Without an intrinsic declaration the superclass is Object. A name whose superclass is
    // itself, or is empty, gets no link.
    const std::string super = declaration ? declaration->SuperClass : "Object";
    if (!super.empty() && !SameText(super, spelling))
        if (TIdentTable* base = IntrinsicScope(Strings_.Intern(super))) members->LinkClass(base);
    return members;
}

TClassInfo* TClassTable::BuiltInClass(TStrId Name) {
    TIdentTable* members = IntrinsicScope(Name);
    if (!members) return nullptr;
    std::string spelling;
    for (const char* standard : StandardClassNames)
        if (SameText(Strings_.StringOf(Name), standard)) spelling = standard;
    TClassInfo* info = FindClassOrCreate(Strings_.Intern(spelling));
    info->ClassFlags |= cfBuiltIn;
    // A class scope that is already set is kept.
    if (!info->ClassScope) info->ClassScope = members;
    return info;
}

void TClassTable::ScanClassPath(TCompileServices& Context, const std::string& Dir, const std::string& Prefix) {
    namespace fs = std::filesystem;
    // A prefix of "." stands for the root package.
    const std::string prefix = Prefix == "." ? std::string() : Prefix;
    const std::string dir = IncludeTrailingPathDelimiter(Dir);

    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::error_code error;
    // Listing errors end the loop without throwing; kind errors make an entry count as neither
    // folder nor file.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code kindError;
        if (it->is_directory(kindError)) {
            folders.push_back(name);
        } else if (it->is_regular_file(kindError) && name.size() > 3 && SameText(name.substr(name.size() - 3), ".as")) {
            files.push_back(name);
        }
    }

    for (const std::string& file : files) {
        // For example, prefix "a.b." and file "C.as" give the class "a.b.C".
        const std::string className = prefix + file.substr(0, file.size() - 3);
        TClassInfo* info = FindClassOrCreate(Strings_.Intern(className));
        info->SourcePath = dir + file;
        // Plain assignment, so any flags the class had before are replaced.
        if (IsStandardClassName(className)) info->ClassFlags = cfBuiltIn;
    }
    // Fails with the include-path error when the folder does not exist.
    Context.AddIncludePath(dir);

    const int version = Context.SWFVersion();
    for (const std::string& folder : folders) {
        if (folder == "." || folder == "..") continue;
        // Player version folders hold classes of the package they stand in.
        if (SameText(folder, "FP7") || SameText(folder, "FP8") || SameText(folder, "FP9")) {
            // FP7 applies only at version 7 and FP9 only at 9, while FP8 applies at any version
            // above 7. At version 9, both FP8 and FP9 are scanned.
            const bool applies = SameText(folder, "FP7") ? version == 7 : SameText(folder, "FP9") ? version == 9 : version > 7;
            if (applies) ScanClassPath(Context, dir + folder, prefix);
        } else {
            // Any other folder is a package, so its name and a dot extend the prefix.
            ScanClassPath(Context, dir + folder, prefix + folder + ".");
        }
    }
}
