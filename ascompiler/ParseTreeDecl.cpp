/*
 * Compiles the declaration nodes of the parse tree into SWF actions through the shared Emit
 * helpers and the compile context. Variable and argument nodes declare their names in the lookup
 * scope while the tree is built. Code generation then stores each value as a class member, a
 * register or a named local, depending on the entry's flags and Register. Function definitions
 * become DefineFunction2, with allocated registers and preload or suppress flags for this,
 * arguments and super, or a plain DefineFunction. Class and interface definitions emit run-time
 * code that creates the package objects, skips the whole definition when the class already exists,
 * and installs the constructor, statics, prototype members and properties, passing the current
 * object along in register 1.
 */
#include "ascompiler/ParseTreeDecl.h"

#include <algorithm>
#include <array>
#include <utility>

#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsButtons.h"
#include "movie/FlashObjectsPlace.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsButtons.h"
#include "swf/SWFObjectsClipActions.h"

namespace {

using K = TActionKind;

// All three helpers go through the context's string table, so an id only has meaning within the
// current compile context.
TStringTable& Strings() { return Context().StringTable(); }
const std::string& Str(TStrId Id) { return Strings().StringOf(Id); }
TStrId Intern(const std::string& Text) { return Strings().Intern(Text); }

// During class generation, register 1 holds the object being filled: a package, then the
// constructor, then the prototype.
void PushRegister1() { EmitPushRegister(1); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Variables and parameters

TVarDeclNode::TVarDeclNode(TStrId Name, TStrId Type, TParseTreeNode* AValue) : Value(AValue) {
    // The name is declared when the node is built during parsing, so names bound after this point
    // in the same scope find the entry.
    Entry = Context().LookupScope().Declare(Name, Type);
    Entry->Flags |= ifDeclared;
    // A variable holding a function is kept by name, so that nested functions reach it.
    if (dynamic_cast<TFuncDefNode*>(Value)) Entry->Register = regNever;
}

// The branches are checked in order: class member first, then a local held in a register, then a
// local kept by name.
void TVarDeclNode::GenerateCode() {
    // Register 1 holds the constructor for static lists and the prototype for instance lists (see
    // TClassImplNode::GenerateCode). The stack becomes object, name, value for SetMember. A member
    // without a value emits nothing.
    if (HasFlag(nfClassMember)) {
        if (!Value) return;
        PushRegister1();
        EmitPushString(Entry->Name);
        // With this flag, a function value is compiled anonymously, so the function object itself
        // becomes the member's value.
        Value->SetFlag(nfClassMember);
        Value->Generate();
        Emit(K::SetMember);
        return;
    }
    // StoreRegister leaves the value on the stack, so the Pop is needed. A register local without
    // a value emits nothing, because the register starts out empty.
    if (Entry->Register >= 1) {
        if (!Value) return;
        Value->Generate();
        EmitStoreRegister(static_cast<uint8_t>(Entry->Register), Str(Entry->Name));
        Emit(K::Pop);
        return;
    }
    // DefineLocal takes a name and a value. DefineLocal2 declares the name alone.
    EmitPushString(Entry->Name);
    if (Value) {
        Value->Generate();
        Emit(K::DefineLocal);
    } else {
        Emit(K::DefineLocal2);
    }
}

// Passing the class-member flag down makes every declaration in a class body take the SetMember
// path.
void TVarDeclListNode::GenerateCode() {
    for (TParseTreeNode* declaration : Declarations) {
        if (HasFlag(nfClassMember)) declaration->SetFlag(nfClassMember);
        declaration->Generate();
    }
}

// Parameters are declared in the function's own scope. GenerateFunction later reads their Register
// to build the DefineFunction2 parameter list.
TArgDeclNode::TArgDeclNode(TStrId Name, TStrId Type) {
    Entry = Context().LookupScope().Declare(Name, Type);
    Entry->Flags |= ifDeclared;
}

// ---------------------------------------------------------------------------------------------
// Functions

TStrId TFuncDefNode::MemberName() const {
    // A getter of "x" is stored as "__get__x" and a setter as "__set__x". If both flags were set,
    // the getter form would win.
    if (HasFlag(nfGetter)) return Intern("__get__" + Str(Name));
    if (HasFlag(nfSetter)) return Intern("__set__" + Str(Name));
    return Name;
}

void TFuncDefNode::GenerateFunction(TStrId FunctionName, const std::function<void()>& Prologue,
                                   const std::function<void()>& Epilogue) {
    TCompileServices& context = Context();
    TSWFAction* function = nullptr;
    if (context.Options() & coFunction2) {
        // A function whose variables are looked up by computed names keeps its parameters and
        // locals by name; this, arguments and super follow their written uses as elsewhere.
        const bool keepLocalsInRegisters = (context.Options() & coRegisters) && !Scope->NamesLookedUpAtRunTime();
        // AllocateRegisters gives the register count written into the function head. When
        // keepLocalsInRegisters is false, only the this, arguments and super registers are
        // candidates.
        const uint8_t count = Scope->AllocateRegisters(keepLocalsInRegisters);
        std::vector<TFunctionParam> params;
        for (TArgDeclNode* param : Params->Params)
            params.push_back({param->Entry->Name, static_cast<uint8_t>(param->Entry->Register >= 1 ? param->Entry->Register : 0)});
        function = EmitFunctionHead(K::DefineFunction2, FunctionName, params, count);
        auto* define = static_cast<TSWFActionDefineFunction2*>(function);
        const bool usesThis = Scope->IsUsed(sidThis);
        const bool usesArguments = Scope->IsUsed(sidArguments);
        const bool usesSuper = Scope->IsUsed(sidSuper);
        // For each of this, arguments and super, exactly one of the two flags is set, taken from
        // the uses the scope recorded.
        define->PreloadThis = usesThis;
        define->SuppressThis = !usesThis;
        define->PreloadArguments = usesArguments;
        define->SuppressArguments = !usesArguments;
        define->PreloadSuper = usesSuper;
        define->SuppressSuper = !usesSuper;
    } else {
        // A plain DefineFunction has no registers, so every parameter is passed by name.
        std::vector<TFunctionParam> params;
        for (TArgDeclNode* param : Params->Params) params.push_back({param->Entry->Name, 0});
        function = EmitFunctionHead(K::DefineFunction, FunctionName, params, 0);
    }
    // The prologue and epilogue are emitted inside the body. The end marker placed after
    // EndOfFunction closes the function, so any action emitted later falls outside it.
    if (Prologue) Prologue();
    GenerateOptional(Body);
    if (Epilogue) Epilogue();
    Emit(K::EndOfFunction);
    EmitBranchTarget(FunctionEndMarker(function));
}

void TFuncDefNode::GenerateCode() {
    TStrId name = Name;
    // Marking this as used makes a method receive this, even when only the setter epilogue or a
    // member write needs it.
    if (HasFlag(nfClassMember)) {
        // Methods are stored as members of the prototype or the constructor, never by name.
        name = sidEmpty;
        Scope->MarkUse(sidThis);
    }
    // A class's setter that runs to its end returns what the getter gives now
    // («this.__get__x()»), as the value of the assignment that called it.
    std::function<void()> epilogue;
    // The stack becomes 0 (argument count), this, "__get__<name>", and CallMethod then returns the
    // getter's result.
    if (HasFlag(nfClassMember) && HasFlag(nfSetter))
        epilogue = [this]() {
            EmitPushInteger(0);
            TLvalueNode::NewThis(Scope)->Generate();
            EmitPushString(Intern("__get__" + Str(Name)));
            Emit(K::CallMethod);
            Emit(K::Return);
        };
    GenerateFunction(name, nullptr, epilogue);
    // An anonymous definition leaves the function object as a value. DiscardResult applies the
    // node's discarded handling to it.
    if (name == sidEmpty) DiscardResult();
}

// ---------------------------------------------------------------------------------------------
// Event handlers

namespace {

// The index of a name is its bit in ButtonConditions, so the order of this list fixes the emitted
// flags.
constexpr std::array<const char*, 9> ButtonEventNames = {
    "rollOver", "rollOut", "press", "release", "dragOver", "dragOut", "releaseOutside", "menuDragOver", "menuDragOut",
};

// The index of a name is its bit in ClipEvents. Nineteen names fit the 32-bit mask.
constexpr std::array<const char*, 19> ClipEventNames = {
    "keyUp", "keyDown", "mouseUp", "mouseDown", "mouseMove", "unload", "enterFrame", "load", "dragOver", "rollOut",
    "rollOver", "releaseOutside", "release", "press", "initialize", "data", "construct", "keyPress", "dragOut",
};

struct TKeyName {
    const char* Name;
    uint8_t Code;
};

// Texts are looked up case-sensitively by KeyCode. The first match wins, and several texts share a
// code, such as "<Enter>" and "Key.ENTER".
constexpr TKeyName KeyNames[] = {
    {"<Enter>", 13}, {"<Up>", 14}, {"<Down>", 15}, {"<Left>", 1}, {"<Right>", 2}, {"<PageUp>", 16},
    {"<PageDown>", 17}, {"Key.BACKSPACE", 8}, {"Key.CAPSLOCK", 20}, {"Key.CONTROL", 17}, {"Key.DELETEKEY", 46},
    {"Key.DOWN", 40}, {"Key.END", 35}, {"Key.ENTER", 13}, {"Key.ESCAPE", 27}, {"Key.HOME", 36}, {"Key.INSERT", 45},
    {"Key.LEFT", 37}, {"Key.PGDN", 34}, {"Key.PGUP", 33}, {"Key.RIGHT", 39}, {"Key.SHIFT", 16}, {"Key.SPACE", 32},
    {"Key.TAB", 9}, {"Key.UP", 38},
};

// The names are compared exactly, with case. The result is the bit index, or -1 when the name is
// unknown.
template <size_t N>
int EventBit(const std::array<const char*, N>& Names, const std::string& Name) {
    for (size_t i = 0; i < N; ++i)
        if (Name == Names[i]) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Events are folded into bit masks. For example, button events press and release give bits 2 and
// 3, so ButtonConditions = 4 | 8 = 12. Bits set by pairs before a key pair stay set, and pairs
// after it are not examined.
void TEventListNode::Compute(TEventKind AKind, int32_t Line) {
    Kind = AKind;
    for (TPairNode* pair : Events) {
        if (pair->Second) {
            // A key text makes the whole handler a key handler.
            Kind = TEventKind::Key;
            // The pair members are cast without a check: the parser must supply TStrNode values
            // here.
            KeyText = Str(static_cast<TStrNode*>(pair->Second)->Id);
            return;
        }
        const std::string& name = Str(static_cast<TStrNode*>(pair->First)->Id);
        if (Kind == TEventKind::Clip) {
            const int bit = EventBit(ClipEventNames, name);
            if (bit < 0) throw EActionCompileError(Format("Unknown clip event: %s in line %d", name, Line));
            ClipEvents |= 1u << bit;
        } else if (Kind == TEventKind::Button) {
            const int bit = EventBit(ButtonEventNames, name);
            if (bit < 0) throw EActionCompileError(Format("Unknown button event: %s in line %d", name, Line));
            ButtonConditions = static_cast<uint16_t>(ButtonConditions | (1u << bit));
        }
    }
}

// A one-character text gives its byte value ("a" gives 97). A longer text that is not in KeyNames
// gives 0.
uint8_t TEventListNode::KeyCode() const {
    if (KeyText.size() == 1) return static_cast<uint8_t>(KeyText[0]);
    for (const TKeyName& key : KeyNames)
        if (KeyText == key.Name) return key.Code;
    return 0;
}

// A program with an event list is compiled into the handler's own action list instead of the
// current script.
void TProgramNode::GenerateCode() {
    if (EventList) {
        GenerateHandler();
        return;
    }
    for (TParseTreeNode* item : Items) item->Generate();
}

void TProgramNode::GenerateHandler() {
    TCompileServices& context = Context();
    TCompileUnit* unit = context.CurrentUnit();
    // Without a current unit, both targets are null, and the check below throws.
    TFlashButton* button = unit ? unit->TargetButton() : nullptr;
    TFlashPlaceObject* place = unit ? unit->TargetPlace() : nullptr;
    TSWFActionList* actions = nullptr;
    switch (EventList->Kind) {
        case TEventKind::Button:
            if (button) actions = button->AddCondAction(EventList->ButtonConditions);
            break;
        case TEventKind::Clip:
            if (place) actions = place->AddClipActionRecord(EventList->ClipEvents);
            break;
        case TEventKind::Key:
            // When a button is present, a key handler goes to the button. The key code is masked
            // to its low 7 bits for the button condition and passed whole to the clip record.
            if (button) {
                TSWFButtonCondAction* condition = button->AddCondAction(0);
                condition->KeyCode = EventList->KeyCode() & 0x7F;
                actions = condition;
            } else if (place) {
                TSWFClipActionRecord* record = place->AddClipActionRecord(0);
                record->SetKeyCode(EventList->KeyCode());
                actions = record;
            }
            break;
    }
    // This is reached when the unit has no target of the needed kind, such as a clip handler on a
    // button-only unit.
    if (!actions) throw EActionCompileError(Format("Invalid event handler type in line %d", EventList->Position.Line));

    // The script is a local object, so the current-script pointer is reset to null on both exits.
    // A later emit would otherwise reach a destroyed object.
    TFlashActionScript script(context.OwnerMovie(), actions);
    context.SetCurrentScript(&script);
    try {
        for (TParseTreeNode* item : Items) item->Generate();
        // The constant pool is emitted after the items, because generating them fills the unit's
        // pool. Here unit is non-null, since actions could only be set through one of its targets.
        EmitConstantPool(unit->ConstantPool());
    } catch (...) {
        context.SetCurrentScript(nullptr);
        throw;
    }
    context.SetCurrentScript(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Classes and interfaces

std::vector<TStrId> TClassDefNode::GetDependencies() const {
    // Only the superclass is a dependency here. TClassImplNode adds the interfaces.
    std::vector<TStrId> names;
    if (SuperName) names.push_back(SuperName->FullName());
    return names;
}

std::vector<TStrId> TClassImplNode::GetDependencies() const {
    std::vector<TStrId> names = TClassDefNode::GetDependencies();
    if (Interfaces) names.insert(names.end(), Interfaces->Names.begin(), Interfaces->Names.end());
    return names;
}

// For "a.b.C", this creates _global.a and _global.a.b where they are missing and leaves
// _global.a.b in register 1. Each pass consumes the object left on the stack by the previous
// StoreRegister.
void TClassDefNode::GeneratePackages() {
    EmitPushString(sidGlobal);
    Emit(K::GetVariable);
    EmitStoreRegister(1);
    for (int32_t i = 0; i + 1 < Name->Count(); ++i) {
        const TStrId part = Name->Part(i);
        EmitPushString(part);
        Emit(K::GetMember);
        // The double Not turns the member into a boolean, and the If skips the creation when the
        // member already exists.
        Emit(K::Not);
        Emit(K::Not);
        TSWFActionIf* exists = EmitIf();
        PushRegister1();
        EmitPushString(part);
        EmitPushInteger(0);
        EmitPushString(sidObject);
        // NewObject with 0 arguments and the name "Object" makes an empty object, which is stored
        // as the package part on the object in register 1.
        Emit(K::NewObject);
        Emit(K::SetMember);
        EmitBranchTarget(exists->GetMarker());
        PushRegister1();
        EmitPushString(part);
        Emit(K::GetMember);
        EmitStoreRegister(1);
    }
}

// For "a.b.C", this pushes _global.a.b.C. The parts are read without any existence test.
void TClassDefNode::PushClassObject(TStrId FullName) {
    EmitPushString(sidGlobal);
    Emit(K::GetVariable);
    for (const std::string& part : SplitDottedName(Str(FullName))) {
        EmitPushString(Intern(part));
        Emit(K::GetMember);
    }
}

// The package object left by GeneratePackages is the object of this GetMember. The caller places
// the If's marker at the end of its definition.
TSWFActionIf* TClassDefNode::GenerateExistenceCheck(TStrId ShortName) {
    GeneratePackages();
    EmitPushString(ShortName);
    Emit(K::GetMember);
    Emit(K::Not);
    Emit(K::Not);
    return EmitIf();
}

void TClassImplNode::GenerateCode() {
    const TStrId shortName = Name->LastPart();
    TSWFActionIf* exists = GenerateExistenceCheck(shortName);

    // The constructor, with the implicit super call before its body.
    PushRegister1();
    // The stack holds the package (register 1), the short name and then the constructor.
    // StoreRegister makes register 1 the constructor while keeping it on the stack for SetMember.
    EmitPushString(shortName);
    Constructor->Scope->MarkUse(sidThis);
    Constructor->Scope->MarkUse(sidSuper);
    Constructor->GenerateFunction(sidEmpty, [this]() {
        // The super call is emitted only if the constructor body made no super(...) call of its
        // own, because such a call clears SuperCallPending. A CallMethod with an undefined name
        // calls the super object itself.
        if (SuperName && Constructor->Scope->SuperCallPending) {
            EmitPushInteger(0);
            EmitPushSuper(Constructor->Scope->SuperEntry);
            EmitPushUndefined();
            Emit(K::CallMethod);
            Emit(K::Pop);
        }
    });
    EmitStoreRegister(1);
    Emit(K::SetMember);

    // Extends takes the constructor and the superclass object.
    if (SuperName && Context().SWFVersion() >= 7) {
        PushRegister1();
        PushClassObject(SuperName->FullName());
        Emit(K::Extends);
    } else if (SuperName) {
        // Extends is a SWF 7 action: before it, the prototype is an instance of the superclass
        // (whose constructor runs once for it), as in the first form of the language.
        PushRegister1();
        // The stack holds constructor, "prototype", 0 arguments, the superclass's package and its
        // short name, so NewMethod builds the instance that becomes the prototype.
        EmitPushString(sidPrototype);
        EmitPushInteger(0);
        const std::vector<std::string> parts = SplitDottedName(Str(SuperName->FullName()));
        EmitPushString(sidGlobal);
        Emit(K::GetVariable);
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            EmitPushString(Intern(parts[i]));
            Emit(K::GetMember);
        }
        EmitPushString(Intern(parts.back()));
        Emit(K::NewMethod);
        Emit(K::SetMember);
    }
    // ImplementsOp takes the interface objects, their count, then the constructor.
    if (Interfaces && !Interfaces->Names.empty()) {
        for (TStrId name : Interfaces->Names) PushClassObject(name);
        EmitPushInteger(static_cast<int32_t>(Interfaces->Names.size()));
        PushRegister1();
        Emit(K::ImplementsOp);
    }

    // Statics live on the constructor.
    for (TVarDeclListNode* list : Body->VarLists)
        if (list->Static) list->Generate();
    // A method without an entry counts as an instance method.
    auto isStatic = [](const TFuncDefNode* method) { return method->Entry && (method->Entry->Flags & ifStatic); };
    // Static members are emitted while register 1 still holds the constructor.
    for (TFuncDefNode* method : Body->Methods) {
        if (!isStatic(method)) continue;
        PushRegister1();
        EmitPushString(method->MemberName());
        method->Generate();
        Emit(K::SetMember);
    }

    // From here on, register 1 is the prototype. Pop drops the copy that StoreRegister left on the
    // stack.
    PushRegister1();
    EmitPushString(sidPrototype);
    Emit(K::GetMember);
    EmitStoreRegister(1);
    Emit(K::Pop);

    struct TProperty {
        TStrId Name;
        TStrId Getter = sidNone;
        TStrId Setter = sidNone;
    };
    // There is one record per property name, holding the member names of its getter and setter. A
    // side that is absent stays sidNone.
    std::vector<TProperty> properties;
    // Instance variables with a value are set on the prototype, where every instance finds them
    // before its constructor runs (a superclass's constructor sees the subclass's values too).
    for (TVarDeclListNode* list : Body->VarLists)
        if (!list->Static) list->Generate();
    for (TFuncDefNode* method : Body->Methods) {
        if (isStatic(method)) continue;
        PushRegister1();
        EmitPushString(method->MemberName());
        method->Generate();
        Emit(K::SetMember);
        // Only getters and setters form properties. Plain methods are done at this point.
        if (!method->HasFlag(nfGetter) && !method->HasFlag(nfSetter)) continue;
        auto found = std::find_if(properties.begin(), properties.end(),
                                  [method](const TProperty& property) { return property.Name == method->Name; });
        // The first accessor of a name creates the record, and the second one fills the other
        // slot. A repeated getter or setter overwrites the earlier one.
        if (found == properties.end()) found = properties.insert(properties.end(), TProperty{method->Name});
        (method->HasFlag(nfGetter) ? found->Getter : found->Setter) = method->MemberName();
    }

    // Properties in the order of a 113-bucket table by name id: buckets ascending, the latest
    // entry of a bucket first.
    std::vector<size_t> order(properties.size());
    // For example, name ids 5 and 118 both fall in bucket 5. The record at index 1 then sorts
    // before the one at index 0.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&properties](size_t A, size_t B) {
        const uint32_t bucketA = static_cast<uint32_t>(properties[A].Name) % 113;
        const uint32_t bucketB = static_cast<uint32_t>(properties[B].Name) % 113;
        return bucketA != bucketB ? bucketA < bucketB : A > B;
    });
    // A missing accessor is passed as null. A present one is read back from the prototype, where
    // it was just stored.
    auto pushAccessor = [](TStrId MemberName) {
        if (MemberName == sidNone) {
            EmitPushNull();
            return;
        }
        PushRegister1();
        EmitPushString(MemberName);
        Emit(K::GetMember);
    };
    // The arguments are pushed last to first, so the call is prototype.addProperty(name, getter,
    // setter) with 3 arguments. Its result is dropped.
    for (size_t index : order) {
        const TProperty& property = properties[index];
        pushAccessor(property.Setter);
        pushAccessor(property.Getter);
        EmitPushString(property.Name);
        EmitPushInteger(3);
        PushRegister1();
        EmitPushString(Intern("addProperty"));
        Emit(K::CallMethod);
        Emit(K::Pop);
    }
    // When the class already existed, the If jumped here and the whole definition was skipped.
    EmitBranchTarget(exists->GetMarker());
}

// An interface becomes an empty function that returns undefined, stored under its short name in
// its package. Register 1 then holds it for the ImplementsOp below.
void TClassIntfNode::GenerateCode() {
    const TStrId shortName = Name->LastPart();
    TSWFActionIf* exists = GenerateExistenceCheck(shortName);
    PushRegister1();
    EmitPushString(shortName);
    TSWFAction* function = EmitFunctionHead(K::DefineFunction, sidEmpty, {}, 0);
    EmitPushUndefined();
    Emit(K::Return);
    EmitBranchTarget(FunctionEndMarker(function));
    EmitStoreRegister(1);
    Emit(K::SetMember);
    if (SuperName) {
        // The same operand order as a class's implements list: interfaces, count, constructor.
        PushClassObject(SuperName->FullName());
        EmitPushInteger(1);
        PushRegister1();
        Emit(K::ImplementsOp);
    }
    EmitBranchTarget(exists->GetMarker());
}
