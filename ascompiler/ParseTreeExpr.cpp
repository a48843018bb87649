/*
 * Compiles expression nodes into SWF actions: literals, name and member references, assignments,
 * operators, expression lists, calls and the built-in functions. Name and call nodes bind to scope
 * entries when they are built. Resolve, run at generation time, then fixes class short names,
 * rewrites class members to this or class chains, finds super properties, and turns SWF 4 member
 * chains into target paths. Lvalue code is split into PushReference, Read and Write, so an
 * assignment pushes the reference once and reads or writes through it, with
 * TIdentTable::TempRegister carrying the assignment's value. Many paths branch on SWF4Mode and
 * emit older actions or text arithmetic where SWF 4 lacks the newer forms.
 */
#include "ascompiler/ParseTreeExpr.h"

#include <array>
#include <cmath>
#include <limits>

#include "ascompiler/ParseTreeDecl.h"
#include "ascompiler/StdClassName.h"
#include "movie/FlashObjects.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "rtl/SysUtils.h"

namespace {

using K = TActionKind;

TStringTable& Strings() { return Context().StringTable(); }
const std::string& Str(TStrId Id) { return Strings().StringOf(Id); }

// Entries of a class body: a class member is an entry declared in a class scope.
bool IsClassMember(const TIdentInfo* Entry) {
    // TClassInfo entries are excluded, even when they are declared in a class scope.
    return Entry && Entry->Kind == skClass && !dynamic_cast<const TClassInfo*>(Entry);
}

// Built-in classes whose constructor called as a function converts its arguments.
bool IsConversionClass(const std::string& Name) {
    // SameText matches without regard to case, so a call written "string(x)" also counts as a
    // conversion.
    for (const char* name : {"Array", "Boolean", "Date", "Function", "Number", "Object", "String"})
        if (SameText(Name, name)) return true;
    return false;
}

// The class scope an entry of a class body belongs to.
TIdentTable* OwningClassScope(const TIdentInfo* Entry) { return dynamic_cast<TIdentTable*>(Entry->Table); }

// A plain name used inside a class that names one of its members (found from the class side
// when it is declared after its use) is reached through an object: the class for a static
// member, "this" otherwise. Entry is then cleared; a name that is no member is left alone.
void ResolveClassMember(TStrId Name, TIdentTable* Scope, TIdentInfo*& Entry, TParseTreeNode*& Object) {
    // Only an unbound name or a program-level entry is looked up again from the class side. Inside
    // a method, the class scope is the function scope's parent.
    if ((!Entry || Entry->Kind == skProgram) && Scope) {
        TIdentInfo* member = nullptr;
        if (Scope->Kind() == skFunction && Scope->Parent()) member = Scope->Parent()->Lookup(Name, lmAll);
        else if (Scope->Kind() == skClass) member = Scope->Lookup(Name, lmAll);
        if (IsClassMember(member)) Entry = member;
    }
    if (!IsClassMember(Entry)) return;
    if (Entry->Flags & ifStatic) {
        TIdentTable* classScope = OwningClassScope(Entry);
        // A static member s of class a.B becomes a.B.s. Without a class name node, Object is left
        // unchanged.
        if (classScope && classScope->ClassNameNode) Object = NewNameChain(classScope->ClassNameNode->FullName(), true);
    } else {
        Object = TLvalueNode::NewThis(Scope);
    }
    // Clearing the entry stops later register and class handling from treating the member as a
    // local.
    Entry = nullptr;
}

// The literal behind a node when it is a plain string literal, else none.
const TStrNode* StringLiteral(const TParseTreeNode* Node) {
    // The special literals (true, false, null, undefined) do not count as text here.
    const auto* str = dynamic_cast<const TStrNode*>(Node);
    return str && str->Special == TStrSpecial::None ? str : nullptr;
}

// The dotted text of a chain of plain names («a.b.c»), or empty when Node is no such chain.
std::string ChainText(const TParseTreeNode* Node) {
    // Walked from the last name to the head without recursion: a chain can be as long as the source.
    std::vector<TStrId> names;
    // Every link must be a non-path TLvalueNode with a literal name. The names are collected from
    // the last to the head.
    for (const TParseTreeNode* link = Node; link;) {
        const auto* lvalue = dynamic_cast<const TLvalueNode*>(link);
        if (!lvalue || lvalue->IsPath) return {};
        const TStrId name = lvalue->NameId();
        if (name == sidNone) return {};
        names.push_back(name);
        link = lvalue->Object;
    }
    // For a.b.c, names is [c, b, a], and the text grows "a", "a.b", "a.b.c". An empty head name is
    // allowed only when it stands alone.
    std::string text = Str(names.back());
    if (text.empty() && names.size() > 1) return {};
    for (auto name = names.rbegin() + 1; name != names.rend(); ++name) text += "." + Str(*name);
    return text;
}

// The target path of a member chain in SWF 4 mode: "_root" becomes "/", "_parent" "..", the
// middle parts are joined with "/" and the last follows ":" («_root.a.b» gives «/a:b»).
std::string SWF4PathOf(const std::string& Chain) {
    // Resolve calls this only for a chain with an object, so parts has at least two entries. More
    // than 25 parts throws a range error.
    std::vector<std::string> parts = SplitDottedName(Chain);
    constexpr size_t maxParts = 25;
    if (parts.size() > maxParts)
        throw EVectorRangeError(Format("TPathParts: bounds check error. Incorrect index = %d", int32_t(maxParts)),
                                int32_t(maxParts));
    // For "a.b.c", the loop gives "a/b" and the result is "a/b:c". For "_parent.x", the result is
    // "..:x". A leading "/" is not doubled.
    std::string target = parts[0] == "_root" ? "/" : parts[0] == "_parent" ? ".." : parts[0];
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
        if (target.back() != '/') target += '/';
        target += parts[i];
    }
    return target + ":" + parts.back();
}

// The last part of a class's name as it is known now: a class file read after the script was
// parsed may have given the class its declared spelling.
TStrId ClassShortName(const TClassInfo& Info) { return Strings().Intern(SplitDottedName(Str(Info.Name)).back()); }

// A member named on a variable declared with a sealed built-in class as its type must be one the
// class or a class it extends declares.
void CheckTypedMember(const TParseTreeNode* Object, TStrId Member) {
    // Only a plain name with a declared type is checked. Class names themselves, classes written
    // in the project and unsealed built-ins are skipped.
    const auto* holder = dynamic_cast<const TLvalueNode*>(Object);
    if (!holder || !holder->IsPlainName() || !holder->Entry || !holder->Scope) return;
    const TStrId type = holder->Entry->Type;
    if (type == sidNone || type == sidEmpty || dynamic_cast<const TClassInfo*>(holder->Entry)) return;
    // The class the type names: imported or registered, else a built-in class by its name.
    const auto* info = dynamic_cast<const TClassInfo*>(holder->Scope->Lookup(type, lmAll));
    if (info && !(info->ClassFlags & cfBuiltIn)) return;
    // If no class entry is found, the type's own name is used to find a built-in class.
    const TStrId name = info ? info->Name : type;
    if (!IsSealedBuiltInClass(Str(name))) return;
    const TIdentTable* members = Context().ClassTable().IntrinsicScope(name);
    // lmClassLinks takes in the class and the classes it extends. Without an intrinsic scope for
    // the class, nothing is checked.
    if (!members || members->Lookup(Member, lmClassLinks)) return;
    throw EActionCompileError(Format("There is no property with the name '%s'.", Str(Member)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Literals

void TNumberNode::GenerateCode() {
    // A discarded literal pushes nothing. For example, 3.0 is pushed as integer 3, while
    // 2147483648, 0.5, -0, NaN and infinities are pushed as doubles, which keeps their value and
    // sign.
    if (HasFlag(nfDiscarded)) return;
    // Whole numbers that fit 32 bits are pushed as integers; larger ones keep their value as doubles.
    if (std::isfinite(Value) && Value == std::trunc(Value) && Value >= std::numeric_limits<int32_t>::min() &&
        Value <= std::numeric_limits<int32_t>::max() && !(Value == 0 && std::signbit(Value)))
        EmitPushInteger(static_cast<int32_t>(Value));
    else
        EmitPushDouble(Value);
}

void TStrNode::GenerateCode() {
    if (HasFlag(nfDiscarded)) return;
    // A discarded literal pushes nothing.
    switch (Special) {
        case TStrSpecial::True: EmitPushBoolean(true); break;
        case TStrSpecial::False: EmitPushBoolean(false); break;
        case TStrSpecial::Null: EmitPushNull(); break;
        case TStrSpecial::Undefined: EmitPushUndefined(); break;
        case TStrSpecial::None: EmitPushString(Id); break;
    }
}

// The position in this list is the property index used by GetProperty and SetProperty, so the
// order must stay. For example, "_alpha" gives 6. The match ignores case, and an unknown name
// gives -1.
int32_t PropertyIndex(const std::string& Name) {
    static constexpr std::array<const char*, 22> names = {
        "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
        "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
        "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse",
    };
    for (size_t i = 0; i < names.size(); ++i)
        if (SameText(Name, names[i])) return static_cast<int32_t>(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Lvalues

TLvalueNode::TLvalueNode(TStrId Name) : Scope(Context().CurrentScope()) {
    // A plain name binds at once to the scope that is current while parsing.
    NameNode = NewNode<TStrNode>(Name);
    Bind();
}

// A member access is marked resolved, because class-member rewriting applies only to plain names.
TLvalueNode::TLvalueNode(TParseTreeNode* AObject, TParseTreeNode* ANameExpr)
    : Object(AObject), NameNode(ANameExpr), Resolved(true), Scope(Context().CurrentScope()) {}

// The context takes ownership, and the returned pointer lives as long as the context.
TLvalueNode* TLvalueNode::NewPath(TStrId PathText) {
    auto node = std::unique_ptr<TLvalueNode>(new TLvalueNode());
    TLvalueNode* path = node.get();
    Context().Adopt(std::move(node));
    path->IsPath = true;
    path->Resolved = true;
    path->Scope = Context().CurrentScope();
    path->PathText = Str(PathText);
    // The text is split at its last colon. "/a/b:_x" gives target "/a/b" and property 0. A text
    // without a colon, or with an unknown property name, is read and written as a whole variable
    // path.
    const size_t colon = path->PathText.rfind(':');
    path->TargetText = colon == std::string::npos ? path->PathText : path->PathText.substr(0, colon);
    path->PropertyIdx = colon == std::string::npos ? -1 : PropertyIndex(path->PathText.substr(colon + 1));
    return path;
}

// There is no Bind, so no scope lookup, use marking or class rewriting takes place. NewNameChain
// uses this for chain heads.
TLvalueNode* TLvalueNode::NewUnbound(TStrId Name) {
    auto node = std::unique_ptr<TLvalueNode>(new TLvalueNode());
    TLvalueNode* plain = node.get();
    Context().Adopt(std::move(node));
    plain->NameNode = NewNode<TStrNode>(Name);
    plain->Resolved = true;
    plain->Scope = Context().CurrentScope();
    return plain;
}

// Bind marks this as used in InScope, so a DefineFunction2 there preloads it.
TLvalueNode* TLvalueNode::NewThis(TIdentTable* InScope) {
    auto node = std::unique_ptr<TLvalueNode>(new TLvalueNode());
    TLvalueNode* self = node.get();
    Context().Adopt(std::move(node));
    self->NameNode = NewNode<TStrNode>(sidThis);
    self->Scope = InScope;
    self->Bind();
    return self;
}

// A super held in a register is read from it. Otherwise it is looked up by the name "super".
void EmitPushSuper(const TIdentInfo* SuperEntry) {
    if (SuperEntry && SuperEntry->Register >= 1) {
        EmitPushRegister(static_cast<uint8_t>(SuperEntry->Register), "super");
    } else {
        EmitPushString(sidSuper);
        Emit(TActionKind::GetVariable);
    }
}

// With IncludeLast false, "a.b.C" gives the chain a.b, and a single-part name gives null. With
// IncludeLast true, it gives a.b.C.
TParseTreeNode* NewNameChain(TStrId FullName, bool IncludeLast) {
    std::vector<std::string> parts = SplitDottedName(Str(FullName));
    if (!IncludeLast && !parts.empty()) parts.pop_back();
    if (parts.empty()) return nullptr;
    TParseTreeNode* chain = TLvalueNode::NewUnbound(Strings().Intern(parts[0]));
    for (size_t i = 1; i < parts.size(); ++i)
        chain = NewNode<TLvalueNode>(chain, NewNode<TStrNode>(Strings().Intern(parts[i])));
    return chain;
}

// A name is plain only when it is a literal with no object and no path.
bool TLvalueNode::IsPlainName() const { return !IsPath && !Object && dynamic_cast<TStrNode*>(NameNode); }

// A computed member name or a path gives sidNone.
TStrId TLvalueNode::NameId() const {
    const auto* name = dynamic_cast<const TStrNode*>(NameNode);
    return name && !IsPath ? name->Id : sidNone;
}

// A result of 0 means the value is reached by name or through an object.
int32_t TLvalueNode::RegisterOf() const {
    if (Object || IsPath || !Entry || !IsPlainName()) return 0;
    return Entry->Register >= 1 ? Entry->Register : 0;
}

void TLvalueNode::Bind() {
    const TStrId name = NameId();
    if (!Scope) return;
    // MarkUse records the use that decides the DefineFunction2 preload flags and returns the entry
    // of the special name.
    if (name == sidThis || name == sidSuper || name == sidArguments) {
        Entry = Scope->MarkUse(name);
        Resolved = true;
        return;
    }
    // The local lookup comes first. Only a miss notes the name as undeclared here and searches the
    // enclosing scopes.
    Entry = Scope->Lookup(name, lmLocal);
    if (!Entry) {
        Scope->NoteUseOfUndeclaredName(name);
        Entry = Scope->Lookup(name, lmAll);
        // A variable of an enclosing function used here cannot live in that function's registers.
        if (Entry && Entry->Kind == skFunction && Entry->Table != Scope && !dynamic_cast<TClassInfo*>(Entry))
            Entry->Register = regNever;
    }
    // A class found under another full name, such as the short name B of an imported a.B, is
    // rewritten to the chain a with the member B.
    if (auto* info = dynamic_cast<TClassInfo*>(Entry)) {
        info->ClassFlags |= cfUsed;
        if (info->Name != name) {
            Object = NewNameChain(info->Name, false);
            NameNode = NewNode<TStrNode>(Strings().Intern(SplitDottedName(Str(info->Name)).back()));
        }
        Resolved = true;
    }
}

// Resolve may run several times (from VariablePath, PushReference and GenerateCode). Each step
// either repeats harmlessly or is guarded by IsPath, SuperPropertyChecked_ or Resolved.
void TLvalueNode::Resolve() {
    // The class's short name is taken again here, because its spelling may have changed since
    // binding.
    if (auto* info = dynamic_cast<TClassInfo*>(Entry); info && !IsPath)
        if (auto* name = dynamic_cast<TStrNode*>(NameNode)) name->Id = ClassShortName(*info);
    if (auto* member = dynamic_cast<TStrNode*>(NameNode); member && Object && !IsPath)
        CheckTypedMember(Object, member->Id);
    if (Object && !IsPath && Context().SWF4Mode()) {
        // SWF 4 has no members: a chain of names is read and written as a target path.
        const std::string chain = ChainText(this);
        // For example, _root.clip._x becomes target "/clip" with property 0, and _root.a.b becomes
        // the variable path "/a:b". A chain with a computed link stays a member access.
        if (!chain.empty()) {
            PathText = SWF4PathOf(chain);
            const size_t colon = PathText.rfind(':');
            TargetText = PathText.substr(0, colon);
            PropertyIdx = PropertyIndex(PathText.substr(colon + 1));
            IsPath = true;
            Object = nullptr;
        }
    }
    // This runs before the Resolved test, so member accesses such as super.x are checked too.
    if (!SuperPropertyChecked_) FindSuperProperty();
    if (Resolved || Object || IsPath || !IsPlainName()) return;
    Resolved = true;
    ResolveClassMember(NameId(), Scope, Entry, Object);
}

void TLvalueNode::FindSuperProperty() {
    SuperPropertyChecked_ = true;
    const auto* base = dynamic_cast<const TLvalueNode*>(Object);
    const TStrNode* member = StringLiteral(NameNode);
    // Only super.<literal name> directly qualifies, where super is a plain name.
    if (IsPath || !base || !member || base->Object || base->IsPath || base->NameId() != sidSuper) return;
    const TBaseIdentTable* classScope = Scope;
    while (classScope && classScope->Kind() != skClass) classScope = classScope->Parent();
    // The search walks from the enclosing class up through every superclass. The first getter or
    // setter with the name makes reads and writes go through the __get__ and __set__ calls.
    for (const TBaseIdentTable* super = classScope ? classScope->ClassLink : nullptr; super; super = super->ClassLink) {
        const TIdentInfoVector& entries = super->Entries();
        for (int32_t i = 0; i < entries.Count(); ++i) {
            if ((entries[i]->Flags & (ifGetter | ifSetter)) && super->SameName(entries[i]->Name, member->Id)) {
                SuperProperty = member->Id;
                return;
            }
        }
    }
}

std::string TLvalueNode::VariablePath() {
    // The whole chain is resolved first, since SWF 4 conversion can turn it into a path.
    for (TLvalueNode* link = this; link; link = dynamic_cast<TLvalueNode*>(link->Object)) link->Resolve();
    // A property path has no variable text, so it gives an empty result.
    if (IsPath) return PropertyIdx < 0 ? PathText : std::string();
    const TLvalueNode* head = this;
    while (const auto* inner = dynamic_cast<const TLvalueNode*>(head->Object)) head = inner;
    // A chain that starts at a register local or a path gives an empty text.
    if (head->IsPath || head->RegisterOf()) return {};
    return ChainText(this);
}

// The stack then holds, by form: target and property index, path text, object and name, nothing
// for a register, or the name. Read and Write consume exactly that.
void TLvalueNode::PushReference() {
    Resolve();
    if (SuperProperty != sidNone) return;   // the accessor call pushes its operands itself
    if (IsPath) {
        if (PropertyIdx >= 0) {
            EmitPushLiteralString(TargetText);
            EmitPushInteger(PropertyIdx);
        } else {
            EmitPushLiteralString(PathText);
        }
        return;
    }
    if (Object) {
        Object->Generate();
        NameNode->Generate();
        return;
    }
    if (RegisterOf()) return;
    NameNode->Generate();
}

// The super getter is called with 0 arguments on the super object.
void TLvalueNode::Read() {
    if (SuperProperty != sidNone) {
        EmitPushInteger(0);
        Object->Generate();
        EmitPushString(Strings().Intern("__get__" + Str(SuperProperty)));
        Emit(K::CallMethod);
    } else if (IsPath) {
        Emit(PropertyIdx >= 0 ? K::GetProperty : K::GetVariable);
    } else if (Object) {
        Emit(K::GetMember);
    } else if (const int32_t reg = RegisterOf()) {
        EmitPushRegister(static_cast<uint8_t>(reg), Str(NameId()));
    } else {
        Emit(K::GetVariable);
    }
}

// Write expects the value on top of what PushReference left. For a super setter, that value
// becomes the single argument of the call.
void TLvalueNode::Write() {
    if (SuperProperty != sidNone) {
        EmitPushInteger(1);
        Object->Generate();
        EmitPushString(Strings().Intern("__set__" + Str(SuperProperty)));
        Emit(K::CallMethod);
        Emit(K::Pop);
    } else if (IsPath) {
        Emit(PropertyIdx >= 0 ? K::SetProperty : K::SetVariable);
    } else if (Object) {
        Emit(K::SetMember);
    } else if (const int32_t reg = RegisterOf()) {
        EmitStoreRegister(static_cast<uint8_t>(reg), Str(NameId()));
        Emit(K::Pop);
    } else {
        Emit(K::SetVariable);
    }
}

void TLvalueNode::GenerateCode() {
    Resolve();
    const bool discarded = HasFlag(nfDiscarded);
    if (!Object && discarded) return;   // reading a variable for nothing emits nothing
    PushReference();
    // Assignments and delete set nfReferenceOnly and do their own reading and writing.
    if (HasFlag(nfReferenceOnly)) return;
    Read();
    // Only member reads pass through DiscardResult. A discarded member read is still emitted, so a
    // getter still runs.
    if (Object) DiscardResult();
}

// ---------------------------------------------------------------------------------------------
// Assignments

TAssignNode::TAssignNode(TLvalueNode* ATarget, int AOperator, TParseTreeNode* AValue)
    : Target(ATarget), Operator(AOperator), Value(AValue), Scope(Context().CurrentScope()) {
    // The target only pushes its reference. TAssignNode::GenerateCode reads and writes through it
    // itself.
    Target->SetFlag(nfReferenceOnly);
}

namespace {

// Code 6 is the one CompoundAction maps to Modulo.
constexpr int opModAssignCode = 6;

// Operator codes 2 to 11 map to the listed actions. Any other code gives BitURShift.
K CompoundAction(int Operator) {
    switch (Operator) {
        case 2: return K::Add2;
        case 3: return K::Subtract;
        case 4: return K::Multiply;
        case 5: return K::Divide;
        case 6: return K::Modulo;
        case 7: return K::BitAnd;
        case 8: return K::BitXor;
        case 9: return K::BitOr;
        case 10: return K::BitLShift;
        case 11: return K::BitRShift;
        default: return K::BitURShift;
    }
}

}  // namespace

void TAssignNode::GenerateCode() {
    const bool discarded = HasFlag(nfDiscarded);
    const bool swf4 = Context().SWF4Mode();
    Target->Resolve();
    // Each read pushes a fresh reference, because Read consumes the one it uses.
    auto readTarget = [this]() {
        Target->PushReference();
        Target->Read();
    };
    if (Operator == aoIncrement || Operator == aoDecrement) {
        if (swf4) {
            // Text arithmetic with "1"; the value of the expression is read from the target.
            const bool postfix = HasFlag(nfPostfix);
            // For a postfix a++ whose value is used, the stack goes: old a, then "a", a, "1", Add.
            // Write stores the sum and leaves old a as the result. The prefix form reads the new
            // value back after Write.
            if (postfix && !discarded) readTarget();
            Target->PushReference();
            readTarget();
            EmitPushLiteralString("1");
            Emit(Operator == aoIncrement ? K::Add : K::Subtract);
            Target->Write();
            if (!postfix && !discarded) readTarget();
            return;
        }
        // Both forms keep the reference under the value. StoreRegister leaves the value in place
        // for the step, so the temp register holds the old value for postfix and the new one for
        // prefix.
        const K step = Operator == aoIncrement ? K::Increment : K::Decrement;
        Target->PushReference();
        readTarget();
        if (HasFlag(nfPostfix)) {
            if (!discarded) EmitStoreRegister(TIdentTable::TempRegister);
            Emit(step);
        } else {
            Emit(step);
            if (!discarded) EmitStoreRegister(TIdentTable::TempRegister);
        }
        Target->Write();
        // The temp register supplies the expression's value after Write has consumed the stack.
        if (!discarded) EmitPushRegister(TIdentTable::TempRegister);
        return;
    }
    Target->PushReference();
    if (Operator == opModAssignCode && swf4) {
        // a - int(a / b) * b
        readTarget();
        // The stack becomes reference, a, a / b, then a - int(a / b) * b. The target is read
        // twice, and Value is generated twice.
        readTarget();
        Value->Generate();
        Emit(K::Divide);
        Emit(K::ToInteger);
        Value->Generate();
        Emit(K::Multiply);
        Emit(K::Subtract);
    } else if (Operator != aoAssign) {
        readTarget();
        Value->Generate();
        // Under SWF 4, += uses the older Add action.
        Emit(swf4 && Operator == 2 ? K::Add : CompoundAction(Operator));
    } else {
        Value->Generate();
    }
    if (discarded) {
        Target->Write();
    } else if (swf4) {
        // SWF 4 has no registers here, so the result is read back from the target.
        Target->Write();
        readTarget();
    } else {
        // StoreRegister keeps the value on the stack for Write, and the register gives it back as
        // the expression's result.
        EmitStoreRegister(TIdentTable::TempRegister);
        Target->Write();
        EmitPushRegister(TIdentTable::TempRegister);
    }
}

// ---------------------------------------------------------------------------------------------
// Operators

namespace {

// The actions of a binary operator whose operands are on the stack. Kept out of
// TBinOpNode::GenerateCode, which recurses once per nesting level: its frame stays small.
[[gnu::noinline]] void EmitBinaryOperator(TBinOp Operator, bool swf4) {
    // Equality falls back to the SWF 4 Equals action when Equals2 is not available.
    const K equals = swf4 ? K::Equals : K::Equals2;
    switch (Operator) {
        case TBinOp::Mul: Emit(K::Multiply); break;
        case TBinOp::Div: Emit(K::Divide); break;
        case TBinOp::Mod: Emit(K::Modulo); break;
        case TBinOp::Add: Emit(swf4 ? K::Add : K::Add2); break;
        case TBinOp::Sub: Emit(K::Subtract); break;
        case TBinOp::StrAdd: Emit(K::StringAdd); break;
        case TBinOp::Shl: Emit(K::BitLShift); break;
        case TBinOp::Shr: Emit(K::BitRShift); break;
        case TBinOp::UShr: Emit(K::BitURShift); break;
        case TBinOp::Less: Emit(swf4 ? K::Less : K::Less2); break;
        // a >= b is emitted as not (a < b).
        case TBinOp::GreaterEq: Emit(swf4 ? K::Less : K::Less2); Emit(K::Not); break;
        case TBinOp::InstanceOf: Emit(K::InstanceOf); break;
        case TBinOp::Equal: Emit(equals); break;
        case TBinOp::NotEqual: Emit(equals); Emit(K::Not); break;
        // Under SWF 4, strict comparisons use plain Equals.
        case TBinOp::StrictEqual: Emit(swf4 ? K::Equals : K::StrictEquals); break;
        case TBinOp::StrictNotEqual: Emit(swf4 ? K::Equals : K::StrictEquals); Emit(K::Not); break;
        case TBinOp::StrEq: Emit(K::StringEquals); break;
        case TBinOp::StrNe: Emit(K::StringEquals); Emit(K::Not); break;
        case TBinOp::StrLt: Emit(K::StringLess); break;
        case TBinOp::StrGe: Emit(K::StringLess); Emit(K::Not); break;
        case TBinOp::BitAnd: Emit(K::BitAnd); break;
        case TBinOp::BitXor: Emit(K::BitXor); break;
        case TBinOp::BitOr: Emit(K::BitOr); break;
        // The logical operators are compiled with branches in TBinOpNode::GenerateCode, so nothing
        // is emitted here.
        case TBinOp::LogicalAnd:
        case TBinOp::LogicalOr: break;
    }
}

}  // namespace

void TBinOpNode::GenerateCode() {
    const bool swf4 = Context().SWF4Mode();
    Left->Generate();
    // For a && b, the stack holds a, a. Not and If jump past b when a is false, keeping a as the
    // result. Otherwise Pop drops a and b is evaluated. For ||, the jump happens when a is true.
    if (Operator == TBinOp::LogicalAnd || Operator == TBinOp::LogicalOr) {
        // SWF 4 has no PushDuplicate: the left operand is evaluated again.
        if (swf4) Left->Generate();
        else Emit(K::PushDuplicate);
        if (Operator == TBinOp::LogicalAnd) Emit(K::Not);
        TSWFActionIf* branch = EmitIf();
        Emit(K::Pop);
        Right->Generate();
        EmitBranchTarget(branch->GetMarker());
        DiscardResult();
        return;
    }
    if (Operator == TBinOp::Mod && swf4) {
        // left - int(left / right) * right
        Left->Generate();
        // The left operand is generated twice and the right operand twice as well.
        Right->Generate();
        Emit(K::Divide);
        Emit(K::ToInteger);
        Right->Generate();
        Emit(K::Multiply);
        Emit(K::Subtract);
        DiscardResult();
        return;
    }
    Right->Generate();
    EmitBinaryOperator(Operator, swf4);
    DiscardResult();
}

// Negation is emitted as 0 - x, and bitwise not as x ^ -1. Void evaluates its operand for its
// effects and gives undefined.
void TUnOpNode::GenerateCode() {
    switch (Operator) {
        case TUnOp::Negate:
            EmitPushInteger(0);
            Operand->Generate();
            Emit(K::Subtract);
            break;
        case TUnOp::BitNot:
            Operand->Generate();
            EmitPushInteger(-1);
            Emit(K::BitXor);
            break;
        case TUnOp::Not:
            Operand->Generate();
            Emit(K::Not);
            break;
        case TUnOp::TypeOf:
            Operand->Generate();
            Emit(K::TypeOf);
            break;
        case TUnOp::Void:
            Operand->Generate();
            Emit(K::Pop);
            EmitPushUndefined();
            break;
        case TUnOp::Delete:
            // Clearing SuperProperty makes PushReference push the reference instead of returning
            // early.
            if (auto* target = dynamic_cast<TLvalueNode*>(Operand)) {
                target->SetFlag(nfReferenceOnly);
                target->Resolve();
                target->SuperProperty = sidNone;   // delete removes the member itself, calling no accessor
                if (!target->Object && !target->IsPath && target->RegisterOf()) {
                    // A local held in a register has no name to delete by: it stays, and delete
                    // gives false, as for any variable that cannot be deleted.
                    EmitPushBoolean(false);
                    break;
                }
                // Delete takes an object and a name. Delete2 takes a name alone, and a path text
                // is passed as that name.
                target->PushReference();
                Emit(target->Object ? K::Delete : K::Delete2);
            } else {
                // A value that is not a reference is used as the name for Delete2.
                Operand->Generate();
                Emit(K::Delete2);
            }
            break;
    }
    DiscardResult();
}

void TExprListNode::GenerateCode() {
    const int32_t count = Items.Count();
    // Every item but the last is discarded. If the whole list is discarded, the last item is
    // discarded too.
    if (HasFlag(nfCommaExpression)) {
        for (int32_t i = 0; i < count; ++i) {
            if (i < count - 1 || HasFlag(nfDiscarded)) Items[i]->SetFlag(nfDiscarded);
            Items[i]->Generate();
        }
        return;
    }
    if (HasFlag(nfObjectLiteral)) {
        // Name and value of each property in source order, the last one on top: InitObject
        // creates the last property first, so that enumeration gives them in source order.
        for (int32_t i = 0; i + 1 < count; i += 2) {
            // For {a: 1, b: 2}, the items are [a, 1, b, 2], and the stack becomes 1, "a", 2, "b",
            // then count 2. With an odd count, the last item is dropped.
            Items[i + 1]->Generate();
            Items[i]->Generate();
        }
    } else {
        // Items are pushed last first, so the first item ends up just under the count. Call
        // arguments take this form: f(x, y) pushes y, x, 2.
        for (int32_t i = count - 1; i >= 0; --i) Items[i]->Generate();
    }
    if (HasFlag(nfObjectLiteral)) {
        EmitPushInteger(count / 2);
        Emit(K::InitObject);
        DiscardResult();
    } else if (HasFlag(nfArrayLiteral)) {
        EmitPushInteger(count);
        Emit(K::InitArray);
        DiscardResult();
    } else {
        // As an argument list, the count is left on top for the call that follows.
        EmitPushInteger(count);
    }
}

// ---------------------------------------------------------------------------------------------
// Calls

TFuncCallNode::TFuncCallNode(TParseTreeNode* AObject, TStrId AName, TExprListNode* AArgs, TSourcePos APos)
    : Object(AObject), Name(AName), Args(AArgs), Scope(Context().CurrentScope()) {
    Position = std::move(APos);
    TBaseIdentTable& scope = Context().LookupScope();
    if (Object) {
        const std::string chain = ChainText(Object);
        if (!chain.empty()) {
            // If the chain and the name form a class name, such as a.b.C(...), the call is
            // recorded as a cast or new of that class.
            if (TClassInfo* info = scope.ClassLookup(Strings().Intern(chain + "." + Str(Name)))) {
                info->ClassFlags |= cfUsed;
                DottedClass = info;
            }
        }
        Resolved = true;
        return;
    }
    // A call named "set" (in any case) can reach names computed at run time, so the scope notes it
    // and GenerateFunction then keeps locals out of registers.
    if (Scope && SameText(Str(Name), "set")) Scope->NoteRunTimeNameLookup();
    if (Name == sidSuper) {
        if (Scope) {
            Scope->MarkUse(sidSuper);
            // An explicit super(...) call replaces the implicit one the constructor prologue would
            // emit.
            Scope->SuperCallPending = false;
        }
        Resolved = true;
        return;
    }
    // The lookup follows TLvalueNode::Bind, including the class-name rewrite below.
    Entry = scope.Lookup(Name, lmLocal);
    if (!Entry) {
        if (Scope) Scope->NoteUseOfUndeclaredName(Name);
        Entry = scope.Lookup(Name, lmAll);
        // A function value of an enclosing function is reached by name, never through its registers.
        if (Entry && Entry->Kind == skFunction && Entry->Table != Scope && !dynamic_cast<TClassInfo*>(Entry))
            Entry->Register = regNever;
    }
    if (auto* info = dynamic_cast<TClassInfo*>(Entry)) {
        info->ClassFlags |= cfUsed;
        if (info->Name != Name) {
            Object = NewNameChain(info->Name, false);
            Name = Strings().Intern(SplitDottedName(Str(info->Name)).back());
        }
        Resolved = true;
    }
}

// A new of a dotted class name marks that class as used too.
void TFuncCallNode::MarkNewExpression() {
    SetFlag(nfNewExpression);
    if (DottedClass) DottedClass->ClassFlags |= cfUsed;
}

void TFuncCallNode::Resolve() {
    if (Resolved || Object) return;
    Resolved = true;
    ResolveClassMember(Name, Scope, Entry, Object);
}

void TFuncCallNode::GenerateCode() {
    const bool isNew = HasFlag(nfNewExpression);
    // The class's short name is taken again, since its spelling may have changed after binding.
    if (auto* info = dynamic_cast<TClassInfo*>(Entry)) Name = ClassShortName(*info);
    if (Object && !DottedClass) CheckTypedMember(Object, Name);
    // GenerateBuiltIn runs before Resolve. A plain call whose name matches a built-in is therefore
    // always compiled as that built-in, even when a class member has the same name.
    if (!Object && !isNew && GenerateBuiltIn()) return;
    Resolve();
    TClassInfo* castClass = DottedClass ? DottedClass : dynamic_cast<TClassInfo*>(Entry);
    // Calling a built-in class that converts its argument («String(x)», «Array(a, b)») is that
    // conversion, not a cast.
    if (castClass && (castClass->ClassFlags & cfBuiltIn) && IsConversionClass(Str(castClass->Name))) castClass = nullptr;
    // A cast pushes the class object reached from _global, then its single argument, and CastOp
    // takes both.
    if (!isNew && castClass) {
        if (Args->Items.Count() != 1)
            throw EActionCompileError(Format("Invalid cast operation in line %d\nRequires 1 parameter.", Line()));
        EmitPushString(sidGlobal);
        Emit(K::GetVariable);
        for (const std::string& part : SplitDottedName(Str(castClass->Name))) {
            EmitPushString(Strings().Intern(part));
            Emit(K::GetMember);
        }
        Args->Items[0]->Generate();
        Emit(K::CastOp);
        DiscardResult();
        return;
    }
    // The arguments and their count come first, then the function or method to call.
    Args->Generate();
    if (Object) {
        Object->Generate();
        EmitPushString(Name);
        Emit(isNew ? K::NewMethod : K::CallMethod);
    } else {
        // Only a non-class entry held in a register is called through the register.
        const int32_t reg = Entry && Entry->Register >= 1 && !dynamic_cast<TClassInfo*>(Entry) ? Entry->Register : 0;
        if (isNew) {
            // «new Array(n)» with one argument goes through the constructor, which makes n empty
            // slots; a literal would hold n itself.
            if (SameText(Str(Name), "array") && Args->Items.Count() != 1) {
                // The arguments and their count are already on the stack, so InitArray builds the
                // array from them. For example, new Array(a, b) becomes [a, b].
                Emit(K::InitArray);
            } else if (reg) {
                EmitPushRegister(static_cast<uint8_t>(reg), Str(Name));
                EmitPushUndefined();
                Emit(K::NewMethod);
            } else {
                EmitPushString(Name);
                Emit(K::NewObject);
            }
        } else if (Name == sidSuper) {
            // The super object is called directly, through an undefined method name.
            EmitPushSuper(Scope ? Scope->SuperEntry : nullptr);
            EmitPushUndefined();
            Emit(K::CallMethod);
        } else if (reg) {
            EmitPushRegister(static_cast<uint8_t>(reg), Str(Name));
            EmitPushUndefined();
            Emit(K::CallMethod);
        } else {
            EmitPushString(Name);
            Emit(K::CallFunction);
        }
    }
    DiscardResult();
}

void TExprCallNode::GenerateCode() {
    Args->Generate();
    auto* member = dynamic_cast<TLvalueNode*>(Callee);
    if (member) member->Resolve();
    // A member callee is called as a method, so its object becomes this. Any other callee is
    // called with an undefined method name.
    if (member && member->Object && !member->IsPath) {
        member->Object->Generate();
        member->NameNode->Generate();
    } else {
        Callee->Generate();
        EmitPushUndefined();
    }
    Emit(HasFlag(nfNewExpression) ? K::NewMethod : K::CallMethod);
    DiscardResult();
}

// ---------------------------------------------------------------------------------------------
// Built-in functions

namespace {

enum class TBuiltIn : uint8_t {
    Simple, ArgNoValue, Substring, NoArgs, StartDrag, GetProperty, SetProperty, Duplicate, Remove, Set, GetURL,
    LoadMovie, LoadMovieNum, LoadVariables, LoadVariablesNum, UnloadMovie, UnloadMovieNum, GotoAndPlay,
    GotoAndStop, FSCommand, FSCommand2, Print, PrintNum, PrintAsBitmap, PrintAsBitmapNum,
};

// PushesUndefined is read only by the NoArgs kind. The other kinds decide for themselves whether
// to push undefined.
struct TBuiltInInfo {
    const char* Name;
    TBuiltIn Kind;
    K Action;            // the action of the simple and no-argument forms
    bool PushesUndefined;
    // The global function a call reaches when its arguments do not fit the action («String()»
    // gives ""), or none when such a call is an error.
    const char* GlobalFunction = nullptr;
};

// Names are matched without regard to case. Each kind's case in GenerateBuiltIn sets its argument
// count and the order of its operands.
constexpr TBuiltInInfo BuiltIns[] = {
    {"length", TBuiltIn::Simple, K::StringLength, false},
    {"int", TBuiltIn::Simple, K::ToInteger, false},
    {"random", TBuiltIn::Simple, K::RandomNumber, false},
    {"chr", TBuiltIn::Simple, K::AsciiToChar, false},
    {"ord", TBuiltIn::Simple, K::CharToAscii, false},
    {"mbord", TBuiltIn::Simple, K::MBCharToAscii, false},
    {"mbchr", TBuiltIn::Simple, K::MBAsciiToChar, false},
    {"mblength", TBuiltIn::Simple, K::MBStringLength, false},
    {"number", TBuiltIn::Simple, K::ToNumber, false, "Number"},
    {"string", TBuiltIn::Simple, K::ToString, false, "String"},
    {"call", TBuiltIn::ArgNoValue, K::Call, true},
    {"trace", TBuiltIn::ArgNoValue, K::Trace, true},
    {"substring", TBuiltIn::Substring, K::StringExtract, false},
    {"mbsubstring", TBuiltIn::Substring, K::MBStringExtract, false},
    {"targetPath", TBuiltIn::Simple, K::TargetPath, false, "targetPath"},
    {"getTimer", TBuiltIn::NoArgs, K::GetTime, false},
    {"stopDrag", TBuiltIn::NoArgs, K::EndDrag, true},
    {"play", TBuiltIn::NoArgs, K::Play, true},
    {"stop", TBuiltIn::NoArgs, K::Stop, true},
    {"nextFrame", TBuiltIn::NoArgs, K::NextFrame, true},
    {"prevFrame", TBuiltIn::NoArgs, K::PreviousFrame, true},
    {"stopAllSounds", TBuiltIn::NoArgs, K::StopSounds, true},
    {"toggleHighQuality", TBuiltIn::NoArgs, K::ToggleQuality, true},
    {"startDrag", TBuiltIn::StartDrag, K::StartDrag, true},
    {"getProperty", TBuiltIn::GetProperty, K::GetProperty, false},
    {"setProperty", TBuiltIn::SetProperty, K::SetProperty, true},
    {"duplicateMovieClip", TBuiltIn::Duplicate, K::CloneSprite, true},
    {"removeMovieClip", TBuiltIn::Remove, K::RemoveSprite, true},
    {"set", TBuiltIn::Set, K::SetVariable, false},
    {"getURL", TBuiltIn::GetURL, K::GetURL2, true},
    {"loadMovie", TBuiltIn::LoadMovie, K::GetURL2, true},
    {"loadMovieNum", TBuiltIn::LoadMovieNum, K::GetURL2, true},
    {"loadVariables", TBuiltIn::LoadVariables, K::GetURL2, true},
    {"loadVariablesNum", TBuiltIn::LoadVariablesNum, K::GetURL2, true},
    {"unloadMovie", TBuiltIn::UnloadMovie, K::GetURL2, true},
    {"unloadMovieNum", TBuiltIn::UnloadMovieNum, K::GetURL2, true},
    {"gotoAndPlay", TBuiltIn::GotoAndPlay, K::GotoFrame2, false},
    {"gotoAndStop", TBuiltIn::GotoAndStop, K::GotoFrame2, false},
    {"fscommand", TBuiltIn::FSCommand, K::FSCommand, false},
    {"fscommand2", TBuiltIn::FSCommand2, K::FSCommand2, false},
    {"print", TBuiltIn::Print, K::GetURL2, true},
    {"printNum", TBuiltIn::PrintNum, K::GetURL2, true},
    {"printAsBitmap", TBuiltIn::PrintAsBitmap, K::GetURL2, true},
    {"printAsBitmapNum", TBuiltIn::PrintAsBitmapNum, K::GetURL2, true},
};

// The three values become the GetURL2 flags: load into a target, load variables, and the send
// method (0 none, 1 get, 2 for any other text).
void EmitGetURL2(bool LoadTarget, bool LoadVariables, int Method) {
    Emit(K::GetURL2, Variant::ArrayOf({Variant(LoadTarget), Variant(LoadVariables), Variant(Method)}));
}

// 1 for a method text "get" (without regard to case), 2 for any other.
int SendMethod(const TStrNode& Text) { return SameText(Str(Text.Id), "get") ? 1 : 2; }

}  // namespace

bool TFuncCallNode::GenerateBuiltIn() {
    const std::string& written = Str(Name);
    const TBuiltInInfo* info = nullptr;
    // The loop does not stop at a match, so a later entry with the same name would win.
    for (const TBuiltInInfo& candidate : BuiltIns)
        if (SameText(written, candidate.Name)) info = &candidate;
    if (!info) return false;

    const int32_t count = Args->Items.Count();
    // Argument indexes are 1-based.
    auto arg = [this](int Index) { Args->Items[Index - 1]->Generate(); };
    auto check = [&](int32_t Expected) {
        if (count != Expected)
            throw EActionCompileError(Format("Invalid parameters count in \"%s\" in line %d\nRequires %d parameters, actual - %d.",
                                             written, Line(), Expected, count));
    };
    auto numberArg = [this](int Index) { return dynamic_cast<TNumberNode*>(Args->Items[Index - 1]); };
    auto stringArg = [this](int Index) { return StringLiteral(Args->Items[Index - 1]); };
    auto levelText = [](const TNumberNode& Number) {
        // The whole part, held to what 64 bits can count (a literal may be far larger).
        const double whole = std::isfinite(Number.Value) ? std::trunc(Number.Value) : 0;
        constexpr double limit = 9223372036854775807.0;   // 2^63
        // For example, 2.7 gives "_level2", -1.5 gives "_level-1", and NaN gives "_level0". Values
        // beyond 64 bits are clamped.
        const int64_t level = whole >= limit    ? std::numeric_limits<int64_t>::max()
                              : whole <= -limit ? std::numeric_limits<int64_t>::min()
                                                : static_cast<int64_t>(whole);
        return "_level" + IntToStr(level);
    };
    // The target "_level<n>" of the level calls: a number written in the source is pushed as that
    // text; a computed level is joined to "_level" as text as the script runs.
    auto levelTarget = [&](int Index) {
        // A computed level n is joined as "_level" + n while the script runs.
        if (const TNumberNode* level = numberArg(Index)) {
            EmitPushLiteralString(levelText(*level));
            return;
        }
        EmitPushLiteralString("_level");
        arg(Index);
        Emit(K::StringAdd);
    };
    // Actions that leave no value: a statement drops nothing, a value use gets undefined.
    bool producesNothing = false;

    switch (info->Kind) {
        case TBuiltIn::Simple:
            // With any count other than 1, number, string and targetPath call the global function.
            // String() is then a CallFunction of "String" with 0 arguments. The other Simple kinds
            // require exactly 1 argument.
            if (count != 1 && info->GlobalFunction) {
                Args->Generate();
                EmitPushString(Strings().Intern(info->GlobalFunction));
                Emit(K::CallFunction);
                break;
            }
            check(1);
            arg(1);
            Emit(info->Action);
            break;
        // The action leaves nothing, so undefined stands as the call's value.
        case TBuiltIn::ArgNoValue:
            check(1);
            arg(1);
            Emit(info->Action);
            EmitPushUndefined();
            break;
        // The arguments are pushed in source order: text, start, length.
        case TBuiltIn::Substring:
            check(3);
            arg(1), arg(2), arg(3);
            Emit(info->Action);
            break;
        case TBuiltIn::NoArgs:
            check(0);
            Emit(info->Action);
            if (info->PushesUndefined) EmitPushUndefined();
            break;
        case TBuiltIn::StartDrag:
            // StartDrag's operands, from the top: target, lock, constrain flag, then four bounds
            // when constrained. One argument pushes lock 0 and no constraint. Two arguments add
            // the given lock.
            if (count == 1) {
                EmitPushInteger(0), EmitPushInteger(0), arg(1);
            } else if (count == 2) {
                EmitPushInteger(0), arg(2), arg(1);
            } else if (count == 6) {
                // Six arguments give the bounds x1, y1, x2, y2, then constrain 1, lock and target.
                arg(3), arg(4), arg(5), arg(6), EmitPushInteger(1), arg(2), arg(1);
            } else {
                throw EActionCompileError(Format("Invalid parameters list in \"startDrag\" in line %d\n\"startDrag\" requires 1 "
                                                 "(target), 2 (target+lock) or 6 (target+lock+constraint) parameters",
                                                 Line()));
            }
            Emit(K::StartDrag);
            EmitPushUndefined();
            break;
        case TBuiltIn::GetProperty:
        case TBuiltIn::SetProperty: {
            const bool isGet = info->Kind == TBuiltIn::GetProperty;
            check(isGet ? 2 : 3);
            // The property argument must be a plain name such as _x. It is converted to an index
            // at compile time and is never evaluated.
            auto* property = dynamic_cast<TLvalueNode*>(Args->Items[1]);
            if (!property || !property->IsPlainName())
                throw EActionCompileError(Format(isGet ? "Invalid parameters list in \"getProperty\" in line %d"
                                                       : "Invalid parameters list in \"setProperty\" in line %d",
                                                 Line()));
            const int32_t index = PropertyIndex(Str(property->NameId()));
            if (index < 0) throw EActionCompileError(Format("Invalid property name in \"getProperty\" in line %d", Line()));
            arg(1);
            EmitPushInteger(index);
            if (isGet) {
                Emit(K::GetProperty);
            } else {
                arg(3);
                Emit(K::SetProperty);
                EmitPushUndefined();
            }
            break;
        }
        case TBuiltIn::Duplicate:
            // CloneSprite takes a display-list depth: the script's depth is moved past the
            // 16384 depths the timeline's tags use, as the method duplicateMovieClip does it.
            check(3);
            // The stack becomes target, new name, then 16384 + depth.
            arg(1), arg(2);
            EmitPushInteger(16384), arg(3);
            Emit(Context().SWF4Mode() ? K::Add : K::Add2);
            Emit(K::CloneSprite);
            EmitPushUndefined();
            break;
        case TBuiltIn::Remove:
            check(1);
            arg(1);
            Emit(K::RemoveSprite);
            EmitPushUndefined();
            break;
        // SetVariable takes a name expression and a value and leaves nothing.
        case TBuiltIn::Set:
            check(2);
            arg(1), arg(2);
            Emit(K::SetVariable);
            producesNothing = true;
            break;
        case TBuiltIn::GetURL: {
            int method = 0;
            // With one argument, the window is the empty text. A method can only be given as a
            // literal third argument.
            if (count == 1) {
                arg(1);
                EmitPushLiteralString("");
            } else if (count == 2 || count == 3) {
                arg(1), arg(2);
                if (count == 3) {
                    const TStrNode* text = stringArg(3);
                    if (!text) throw EActionCompileError(Format("Invalid parameters 3 in \"getUrl\" in line %d", Line()));
                    method = SendMethod(*text);
                }
            } else {
                throw EActionCompileError(Format(
                    "Invalid parameters list in \"getUrl\" in line %d\n\"getUrl\" requires 1, 2 or 3 parameters", Line()));
            }
            EmitGetURL2(false, false, method);
            EmitPushUndefined();
            break;
        }
        case TBuiltIn::LoadMovie:
        case TBuiltIn::LoadMovieNum:
        case TBuiltIn::LoadVariables:
        case TBuiltIn::LoadVariablesNum: {
            // Every form loads into a target. The Num forms turn their second argument into a
            // "_level<n>" target.
            const bool variables = info->Kind == TBuiltIn::LoadVariables || info->Kind == TBuiltIn::LoadVariablesNum;
            const bool byNumber = info->Kind == TBuiltIn::LoadMovieNum || info->Kind == TBuiltIn::LoadVariablesNum;
            if (count != 2 && count != 3)
                throw EActionCompileError(Format(
                    variables ? "Invalid parameters list in \"loadVariables\" in line %d\n\"loadVariables\" requires 2 or 3 parameters"
                              : "Invalid parameters list in \"loadMovie\" in line %d\n\"loadMovie\" requires 2 or 3 parameters",
                    Line()));
            arg(1);
            if (byNumber) {
                levelTarget(2);
            } else {
                arg(2);
            }
            int method = 0;
            if (count == 3) {
                const TStrNode* text = stringArg(3);
                if (!text) throw EActionCompileError(Format("Invalid parameters 3 in \"loadMovie\" in line %d", Line()));
                method = SendMethod(*text);
            }
            EmitGetURL2(true, variables, method);
            EmitPushUndefined();
            break;
        }
        case TBuiltIn::UnloadMovie:
        case TBuiltIn::UnloadMovieNum:
            check(1);
            // The address is empty, and the target is the clip or level to unload.
            EmitPushLiteralString("");
            if (info->Kind == TBuiltIn::UnloadMovieNum) {
                levelTarget(1);
            } else {
                arg(1);
            }
            EmitGetURL2(true, false, 0);
            EmitPushUndefined();
            break;
        case TBuiltIn::GotoAndPlay:
        case TBuiltIn::GotoAndStop: {
            const bool play = info->Kind == TBuiltIn::GotoAndPlay;
            if (count != 1 && count != 2)
                throw EActionCompileError(Format("Invalid parameters list in \"%s\" in line %d\n\"%s\" requires 1 or 2 parameters",
                                                 info->Name, Line(), info->Name));
            const uint8_t version = Context().SWFVersion();
            // From SWF 5 on, GotoFrame2 consumes the frame and leaves nothing, so no undefined is
            // pushed here.
            if (version >= 5) {
                // The frame is the last argument; a scene given before it is not used.
                arg(count);
                Emit(K::GotoFrame2, Variant(play));
                producesNothing = true;
            } else {
                // A number written in the source is a frame index, a text a label; a frame
                // computed as the script runs goes through GotoFrame2, which plays by itself.
                if (const TNumberNode* frame = numberArg(count)) {
                    const double value = std::isfinite(frame->Value) ? std::trunc(frame->Value) : 0;
                    // Frames written in the source are 1-based, and GotoFrame takes 0-based
                    // indexes. gotoAndStop(1) gives 0, values below 1 give 0, and values above
                    // 65536 give 65535.
                    Emit(K::GotoFrame, Variant(static_cast<int32_t>(std::max(0.0, std::min(65535.0, value - 1)))));
                    if (play) Emit(K::Play);
                } else if (const TStrNode* label = stringArg(count)) {
                    Emit(K::GoToLabel, Variant(Str(label->Id)));
                    if (play) Emit(K::Play);
                } else {
                    arg(count);
                    Emit(K::GotoFrame2, Variant(play));
                }
                EmitPushUndefined();
            }
            break;
        }
        case TBuiltIn::FSCommand: {
            // The argument may be left out («fscommand("quit")»): it is then empty.
            if (count != 1 && count != 2)
                throw EActionCompileError(Format("Invalid parameters count in \"%s\" in line %d\nRequires 1 or 2 parameters, actual - %d.",
                                                 written, Line(), count));
            // Both texts given as literals fit one FSCommand action. An omitted argument becomes
            // the empty text.
            const TStrNode* command = stringArg(1);
            const TStrNode* argument = count == 2 ? stringArg(2) : nullptr;
            if (command && (count == 1 || argument)) {
                Emit(K::FSCommand, Variant::ArrayOf({Variant(Str(command->Id)), Variant(argument ? Str(argument->Id) : "")}));
            } else {
                // A command or an argument other than a text in the source («fscommand("fullscreen",
                // true)», «fscommand(name, value)»): the address is joined as the script runs.
                if (command) {
                    // The stack becomes the address "FSCommand:<command>" and the argument as
                    // target for GetURL2.
                    EmitPushLiteralString("FSCommand:" + Str(command->Id));
                } else {
                    EmitPushLiteralString("FSCommand:");
                    arg(1);
                    Emit(K::StringAdd);
                }
                if (count == 2) {
                    arg(2);
                } else {
                    EmitPushLiteralString("");
                }
                EmitGetURL2(false, false, 0);
            }
            producesNothing = true;
            break;
        }
        case TBuiltIn::Print:
        case TBuiltIn::PrintNum:
        case TBuiltIn::PrintAsBitmap:
        case TBuiltIn::PrintAsBitmapNum: {
            // A request to the player at the address "print:#<box>" (or "printasbitmap:#<box>")
            // with the clip or level to print as its target; the box is one of three words.
            check(2);
            // For example, printNum(3, "bMax") pushes "print:#bmax" and "_level3". The box word
            // matches without regard to case and is lowered.
            const TStrNode* box = stringArg(2);
            const std::string boxText = box ? Str(box->Id) : std::string();
            if (!SameText(boxText, "bmovie") && !SameText(boxText, "bmax") && !SameText(boxText, "bframe"))
                throw EActionCompileError(Format("Invalid parameters 2 in \"%s\" in line %d", written, Line()));
            const bool bitmap = info->Kind == TBuiltIn::PrintAsBitmap || info->Kind == TBuiltIn::PrintAsBitmapNum;
            EmitPushLiteralString((bitmap ? "printasbitmap:#" : "print:#") + LowerCase(boxText));
            if (info->Kind == TBuiltIn::PrintNum || info->Kind == TBuiltIn::PrintAsBitmapNum) {
                levelTarget(1);
            } else {
                arg(1);
            }
            EmitGetURL2(false, false, 0);
            EmitPushUndefined();
            break;
        }
        case TBuiltIn::FSCommand2:
            if (count == 0) throw EActionCompileError(Format("Invalid parameters list in \"fscommand2\" in line %d\n", Line()));
            // The arguments are pushed last first, then their count. At least one argument is
            // needed.
            for (int32_t i = count; i >= 1; --i) arg(i);
            EmitPushInteger(count);
            Emit(K::FSCommand2);
            producesNothing = true;
            break;
    }
    // A value use gets undefined pushed after actions that leave nothing. Every other form goes
    // through the node's discarded handling.
    if (producesNothing) {
        if (!HasFlag(nfDiscarded)) EmitPushUndefined();
    } else {
        DiscardResult();
    }
    return true;
}
