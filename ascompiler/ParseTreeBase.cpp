/*
 * Implements the parse-tree node base, dotted compound names, the compile unit and the compile
 * services that are reached through the calling thread's current context. Code generation goes
 * through Generate, which wraps each node in EnterNode and LeaveNode, so nesting depth and the
 * total number of generated nodes stay within the bounds that BeginCodeGeneration sets. NewNode
 * and OpenScope hand nodes and scopes to the current unit through Adopt, so a unit must be current
 * before either is used. Included files are looked up along the include paths, each of which is
 * added only once.
 */
#include "ascompiler/ParseTreeBase.h"

#include <algorithm>

#include "ascompiler/ActionCompilerLex.h"
#include "ascompiler/ConstPool.h"
#include "movie/FlashObjectsButtons.h"
#include "movie/FlashObjectsPlace.h"
#include "rtl/SysUtils.h"

// ---------------------------------------------------------------------------------------------
// Nodes

void TParseTreeNode::Generate() {
    TCompileServices& context = Context();
    context.EnterNode();
    // LeaveNode runs on an exception as well, so the depth matches again after a failing child;
    // the budget spent is not given back.
    try {
        GenerateCode();
    } catch (...) {
        context.LeaveNode();
        throw;
    }
    context.LeaveNode();
}

void TParseTreeNode::DiscardResult() {
    if (HasFlag(nfDiscarded)) Emit(TActionKind::Pop);
}

std::vector<std::string> SplitDottedName(const std::string& Text) {
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        while (pos < Text.size() && Text[pos] == '.') ++pos;
        if (pos >= Text.size()) break;
        const size_t dot = Text.find('.', pos);
        const size_t end = dot == std::string::npos ? Text.size() : dot;
        parts.push_back(Text.substr(pos, end - pos));
        pos = end;
    }
    return parts;
}

TCompoundName::TCompoundName(TDottedId Dotted) {
    TStringTable& strings = Context().StringTable();
    const std::string& text = strings.StringOf(Dotted.Id);
    // A name without dots keeps its id as the only part and is not interned again.
    if (text.find('.') == std::string::npos) {
        Parts_.push_back(Dotted.Id);
        return;
    }
    for (const std::string& part : SplitDottedName(text)) Parts_.push_back(strings.Intern(part));
}

void TCompoundName::AddPart(TStrId Part) {
    Parts_.push_back(Part);
    // Clearing the cached id makes the next FullName rebuild it with the new part.
    FullName_ = sidNone;
}

TStrId TCompoundName::FullName() {
    // Built once by joining the parts with dots and interning the result: parts "a" and "b" give
    // the id of "a.b".
    if (FullName_ == sidNone) {
        TStringTable& strings = Context().StringTable();
        std::string text;
        for (size_t i = 0; i < Parts_.size(); ++i) {
            if (i) text += '.';
            text += strings.StringOf(Parts_[i]);
        }
        FullName_ = strings.Intern(text);
    }
    return FullName_;
}

TStrId TCompoundName::Part(int32_t Index) const {
    if (Index < 0 || Index >= Count())
        throw EVectorRangeError(Format("%s: bounds check error. Incorrect index = %d", ClassName(), Index), Index);
    return Parts_[Index];
}

// ---------------------------------------------------------------------------------------------
// TCompileUnit

TCompileUnit::TCompileUnit(TObject* Target) : Target_(Target), Pool_(std::make_unique<TConstantPool>()) {}

TCompileUnit::~TCompileUnit() = default;

TFlashButton* TCompileUnit::TargetButton() const { return dynamic_cast<TFlashButton*>(Target_); }

TFlashPlaceObject* TCompileUnit::TargetPlace() const { return dynamic_cast<TFlashPlaceObject*>(Target_); }

void TCompileUnit::Adopt(std::unique_ptr<TObject> Object) { Objects_.Add(std::move(Object)); }

// ---------------------------------------------------------------------------------------------
// TCompileServices

namespace {
thread_local TCompileServices* CurrentContext_ = nullptr;
}

TCompileServices* CurrentContext() { return CurrentContext_; }

void SetCurrentContext(TCompileServices* Context) { CurrentContext_ = Context; }

TCompileServices& Context() {
    if (!CurrentContext_) throw Exception("ActionScript compiler: no compile context is current.");
    return *CurrentContext_;
}

TCompileServices::TCompileServices()
    : Strings_(std::make_unique<TStringTable>()),
      Classes_(std::make_unique<TClassTable>(*Strings_)),
      Scanner_(std::make_unique<TActionScanner>()) {}

TCompileServices::~TCompileServices() {
    // Clears the current context only on the destroying thread; any other thread's current context
    // is not touched.
    if (CurrentContext_ == this) CurrentContext_ = nullptr;
}

TConstantPool& TCompileServices::ConstantPool() {
    if (!CurrentUnit_) throw Exception("ActionScript compiler: no compile unit is current.");
    return CurrentUnit_->ConstantPool();
}

// For a unit that has adopted 1000 objects (scopes count as well as nodes), the budget is 8 * 1000
// + 65536 = 73536 calls to EnterNode.
void TCompileServices::BeginCodeGeneration(const TCompileUnit& Unit) {
    GenerateDepth_ = 0;
    // Every node once, with room for the operands SWF 4 mode generates twice.
    GenerateBudget_ = 8 * int64_t(Unit.AdoptedCount()) + 65536;
}

void TCompileServices::EnterNode() {
    // Both checks throw before the depth is raised, which is why Generate calls EnterNode before
    // its try block.
    if (GenerateDepth_ >= MaxCodeDepth)
        throw EActionCompileError(Format("Expressions or statements are nested more than %d levels deep.", MaxCodeDepth));
    if (--GenerateBudget_ < 0) throw EActionCompileError("The script generates too much code to compile.");
    ++GenerateDepth_;
}

void TCompileServices::Adopt(std::unique_ptr<TObject> Object) {
    if (!CurrentUnit_) throw Exception("ActionScript compiler: no compile unit is current.");
    CurrentUnit_->Adopt(std::move(Object));
}

TIdentTable* TCompileServices::OpenScope(int Kind) {
    // The parent is the current lookup scope, so the outermost scope chains to the class table.
    auto scope = std::make_unique<TIdentTable>(Kind, &LookupScope());
    TIdentTable* opened = scope.get();
    // If no unit is current, Adopt throws, and the scope is freed without being pushed.
    Adopt(std::move(scope));
    Scopes_.Push(opened);
    return opened;
}

// The scope itself stays alive, because the unit keeps it after it is closed.
void TCompileServices::CloseScope() { Scopes_.Pop(); }

TBaseIdentTable& TCompileServices::LookupScope() {
    if (Scopes_.Count()) return *Scopes_.Peek();
    return *Classes_;
}

void TCompileServices::AddIncludePath(const std::string& Dir) {
    if (!DirectoryExists(Dir)) throw EActionCompileError(Format("Include path \"%s\" not found.", Dir));
    // File names are case-sensitive here, so folders differing in case are different folders.
    const std::string path = IncludeTrailingPathDelimiter(Dir);
    // The duplicate test is an exact string comparison made after the delimiter is added, so "inc"
    // and "inc/" count as one folder.
    if (IncludePaths_.IndexOf(path) == VectorNotFound) IncludePaths_.Add(path);
}

std::unique_ptr<TStream> TCompileServices::OpenIncludeFile(const std::string& Name) {
    std::string name = Name;
    // Backslashes become slashes first, so "lib\a.as" is searched as "lib/a.as", and a name
    // starting with a backslash is treated as absolute.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!name.empty() && name.front() == '/') return std::make_unique<TFileStream>(name, fmOpenRead | fmShareDenyWrite);
    // Joined to each path in turn; the process's current folder is left alone.
    for (const std::string& dir : IncludePaths_) {
        const std::string candidate = dir + name;
        if (FileExists(candidate)) return std::make_unique<TFileStream>(candidate, fmOpenRead | fmShareDenyWrite);
    }
    // The error names the file with its slashes already converted.
    throw EActionCompileError(Format("Include file \"%s\" not found.", name));
}
