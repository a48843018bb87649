// The base of the parse tree (nodes with flags and source positions, pairs, source-position
// markers, compound dotted names), the compile unit that owns a tree and its scopes, and the
// services of the compile context that every part of the compiler reaches through the context
// current on its thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ascompiler/IdentTbl.h"
#include "ascompiler/IdentTblVec.h"
#include "ascompiler/IncSrc.h"
#include "ascompiler/ObjVec.h"
#include "ascompiler/StrTbl.h"
#include "ascompiler/StrVec.h"
#include "movie/FlashCompileContext.h"   // EActionCompileError

class TActionScanner;
class TSWFAction;
class TSWFOffsetMarker;
class TConstantPool;
class TFlashActionScript;
class TFlashMovie;
class TFlashButton;
class TFlashPlaceObject;

// Where a construct stands in the source; FileName is empty for the compile source itself.
struct TSourcePos {
    std::string FileName;
    int32_t Line = 0;
    int32_t Column = 0;
};

// Node flag bits.
inline constexpr int nfDiscarded = 0;      // leaves nothing on the stack
inline constexpr int nfReferenceOnly = 1;  // an lvalue pushes what identifies it, not its value
inline constexpr int nfNewExpression = 2;
inline constexpr int nfObjectLiteral = 3;
inline constexpr int nfArrayLiteral = 4;
inline constexpr int nfDoWhile = 5;
inline constexpr int nfPostfix = 6;
inline constexpr int nfCommaExpression = 7;
inline constexpr int nfClassMember = 8;
inline constexpr int nfGetter = 9;
inline constexpr int nfSetter = 10;

class TParseTreeNode : public TObject {
public:
    TParseTreeNode() = default;
    TParseTreeNode(const TParseTreeNode&) = delete;
    TParseTreeNode& operator=(const TParseTreeNode&) = delete;

    // Emits the node's actions into the current script.
    virtual void GenerateCode() {}
    // GenerateCode one nesting level deeper: parents generate their children through it, so that
    // a tree too deep for the stack or code that grows without bound is refused with
    // EActionCompileError (TCompileServices::BeginCodeGeneration).
    void Generate();

    void SetFlag(int Bit) { Flags_ = static_cast<uint16_t>(Flags_ | (1u << Bit)); }
    bool HasFlag(int Bit) const { return (Flags_ >> Bit) & 1u; }
    uint16_t Flags() const { return Flags_; }
    // Emits Pop when the node is flagged discarded; the last step of an expression's code.
    void DiscardResult();

    // Set for calls, event handlers and new-expressions; its line is the "line %d" of errors.
    TSourcePos Position;

    std::string ClassName() const override { return "TParseTreeNode"; }

private:
    uint16_t Flags_ = 0;
};

class TNodeVector : public TObjectVector<TParseTreeNode> {
public:
    TNodeVector() : TObjectVector(false) {}
    std::string ClassName() const override { return "TNodeVector"; }
};

// Two node references: an event name with its optional string, or an object-literal property.
class TPairNode : public TParseTreeNode {
public:
    TPairNode(TParseTreeNode* AFirst, TParseTreeNode* ASecond) : First(AFirst), Second(ASecond) {}
    TParseTreeNode* First;
    TParseTreeNode* Second;
    std::string ClassName() const override { return "TPairNode"; }
};

// The position captured where the grammar marks one.
class TSourcePosNode : public TParseTreeNode {
public:
    explicit TSourcePosNode(TSourcePos APos) : Pos(std::move(APos)) {}
    TSourcePos Pos;
    std::string ClassName() const override { return "TSourcePosNode"; }
};

// The parts of a dotted text: leading and doubled dots are skipped ("a..b" gives "a", "b").
std::vector<std::string> SplitDottedName(const std::string& Text);

// Selects the compound-name constructor that splits a dotted id into its parts.
struct TDottedId {
    TStrId Id;
};

// A dotted name as its parts; the full name is interned once, when first asked for.
class TCompoundName : public TParseTreeNode {
public:
    explicit TCompoundName(TStrId Part) { Parts_.push_back(Part); }
    explicit TCompoundName(TDottedId Dotted);

    void AddPart(TStrId Part);
    TStrId FullName();
    TStrId LastPart() const { return Parts_.back(); }
    int32_t Count() const { return static_cast<int32_t>(Parts_.size()); }
    // EVectorRangeError for an index outside the parts.
    TStrId Part(int32_t Index) const;
    const TStrIdArray& Parts() const { return Parts_; }

    std::string ClassName() const override { return "TCompoundName"; }

private:
    TStrIdArray Parts_;
    TStrId FullName_ = sidNone;
};

// One compiled source (a frame, button or clip script, or a class file): its target, its parse tree
// and scopes (owned, freed with the unit) and its constant pool.
class TCompileUnit : public TObject {
public:
    // Target: a TFlashActionScript, TFlashButton or TFlashPlaceObject, or none for a class file.
    explicit TCompileUnit(TObject* Target);
    ~TCompileUnit() override;
    TCompileUnit(const TCompileUnit&) = delete;
    TCompileUnit& operator=(const TCompileUnit&) = delete;

    TObject* Target() const { return Target_; }
    TFlashButton* TargetButton() const;
    TFlashPlaceObject* TargetPlace() const;

    // The program node, set when the parse ends.
    TParseTreeNode* Root = nullptr;

    // Takes a node or scope over; it lives as long as the unit.
    void Adopt(std::unique_ptr<TObject> Object);
    int32_t AdoptedCount() const { return Objects_.Count(); }

    TConstantPool& ConstantPool() { return *Pool_; }

    std::string ClassName() const override { return "TCompileUnit"; }

private:
    TObject* Target_;
    TObjectVector<TObject> Objects_{true};
    std::unique_ptr<TConstantPool> Pool_;
};

// Compile options.
inline constexpr uint8_t coRegisters = 1;   // locals and parameters in registers
inline constexpr uint8_t coFunction2 = 2;   // functions as DefineFunction2
inline constexpr uint8_t coSWF4 = 4;        // SWF 4 mode

// What the parts of the compiler need of the compile context: string and class tables, options,
// the current unit and script, the scope and breakable stacks, include paths, the include stack
// and the scanner. The compile context builds on it; tests use it on its own. Everything a compile
// works with lives here, so compiles with different contexts can run on different threads.
class TCompileServices {
public:
    TCompileServices();
    virtual ~TCompileServices();
    TCompileServices(const TCompileServices&) = delete;
    TCompileServices& operator=(const TCompileServices&) = delete;

    TStringTable& StringTable() { return *Strings_; }
    TClassTable& ClassTable() { return *Classes_; }

    uint8_t Options() const { return Options_; }
    void SetOptions(uint8_t Options) { Options_ = Options; }
    bool SWF4Mode() const { return (Options_ & coSWF4) != 0; }
    // The owner movie's SWF version (class-path version folders, version-dependent code).
    virtual uint8_t SWFVersion() const { return SWFVersion_; }
    void SetSWFVersion(uint8_t Version) { SWFVersion_ = Version; }
    // The movie the compile works for; none for services used on their own.
    virtual TFlashMovie* OwnerMovie() const { return nullptr; }

    TCompileUnit* CurrentUnit() const { return CurrentUnit_; }
    void SetCurrentUnit(TCompileUnit* Unit) { CurrentUnit_ = Unit; }
    // The current unit's pool; an error when no unit is current.
    TConstantPool& ConstantPool();
    // Hands Object to the current unit; an error when no unit is current.
    void Adopt(std::unique_ptr<TObject> Object);

    TFlashActionScript* CurrentScript() const { return CurrentScript_; }
    void SetCurrentScript(TFlashActionScript* Script) { CurrentScript_ = Script; }

    // A new scope inside the innermost one (or the class table), owned by the current unit.
    TIdentTable* OpenScope(int Kind);
    void CloseScope();
    // The innermost open scope, or none.
    TIdentTable* CurrentScope() const { return Scopes_.Count() ? Scopes_.Peek() : nullptr; }
    // Where a lookup starts: the innermost scope, or the class table when none is open.
    TBaseIdentTable& LookupScope();
    int32_t ScopeDepth() const { return Scopes_.Count(); }

    // Enclosing loops and switches, innermost last.
    void PushBreakable(TParseTreeNode* Node) { Breakables_.Push(Node); }
    void PopBreakable() { Breakables_.Pop(); }
    TParseTreeNode* InnermostBreakable() const { return Breakables_.Count() ? Breakables_.Peek() : nullptr; }
    const TNodeVector& Breakables() const { return Breakables_; }

    // Folders searched for included files, in the order added, each once. EActionCompileError
    // "Include path \"%s\" not found." for a folder that does not exist.
    void AddIncludePath(const std::string& Dir);
    const TStrVector& IncludePaths() const { return IncludePaths_; }
    // Opens an included file read-only: an absolute name directly, any other along the include
    // paths. EActionCompileError "Include file \"%s\" not found." when no path holds it.
    std::unique_ptr<TStream> OpenIncludeFile(const std::string& Name);
    TSourceStateVector& IncludeStack() { return IncludeStack_; }

    // The scanner of this context's parses.
    TActionScanner& Scanner() { return *Scanner_; }

    // Each WaitForFrame of the running compile with the marker placed after its statement, so
    // that its skip count can be counted again once the finished list has been rewritten.
    // A WaitForFrame or WaitForFrame2 record and the marker after the actions it skips.
    using TWaitForFrameRecords = std::vector<std::pair<TSWFAction*, TSWFOffsetMarker*>>;
    TWaitForFrameRecords& WaitForFrameRecords() { return WaitForFrames_; }

    // Code generation of Unit starts: nodes may nest MaxCodeDepth levels deep, and may be
    // generated a bounded number of times in all (SWF 4 mode generates some operands twice, so
    // nested operators could double the code at each level).
    void BeginCodeGeneration(const TCompileUnit& Unit);
    // Around each node's GenerateCode; EActionCompileError past either bound.
    void EnterNode();
    void LeaveNode() { --GenerateDepth_; }

private:
    std::unique_ptr<TStringTable> Strings_;
    std::unique_ptr<TClassTable> Classes_;
    uint8_t Options_ = coRegisters | coFunction2;
    uint8_t SWFVersion_ = 8;
    TCompileUnit* CurrentUnit_ = nullptr;
    TFlashActionScript* CurrentScript_ = nullptr;
    TIdentTableVector Scopes_{false};
    TNodeVector Breakables_;
    TStrVector IncludePaths_;
    TSourceStateVector IncludeStack_;
    std::unique_ptr<TActionScanner> Scanner_;
    TWaitForFrameRecords WaitForFrames_;
    int32_t GenerateDepth_ = 0;
    int64_t GenerateBudget_ = 0;
};

// How deeply parse-tree nodes may nest for code generation, which recurses once per level.
inline constexpr int32_t MaxCodeDepth = 1000;

// The context of the compile running on the calling thread, or none. Parse-tree nodes and scopes
// find their compile through it; each thread has its own.
TCompileServices* CurrentContext();
void SetCurrentContext(TCompileServices* Context);
// The current context; an error when none is set.
TCompileServices& Context();

// Creates a node owned by the current compile unit.
template <typename TNode, typename... TArgs>
TNode* NewNode(TArgs&&... Args) {
    auto node = std::make_unique<TNode>(std::forward<TArgs>(Args)...);
    TNode* created = node.get();
    Context().Adopt(std::move(node));
    return created;
}
