// Action emission: typed and SWF 4 pushes, constant-pool references and the ConstantPool record
// checked byte for byte against the SWF action layout, and the finishing of action lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CompilerTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture with no members of its own; each test works on the inherited `unit`, `context` and
// `Actions()` list.
class Emission : public CompilerFixture {};

// Equal strings share one pool index, and pushes that follow each other merge into one Push record
// with several values.
TEST_F(Emission, StringsArePushedByPoolIndexAndThePoolGoesFirst) {
    // x = "a"; y = "a";
    EmitPushString(Id("x"));
    EmitPushString(Id("a"));
    Emit(TActionKind::SetVariable);
    EmitPushString(Id("y"));
    EmitPushString(Id("a"));
    Emit(TActionKind::SetVariable);
    // The ConstantPool is emitted last, yet it lands at the front of the bytes. It holds x, a and
    // y in the order they were first pushed.
    Emit(TActionKind::ConstantPool);

    // Pool body 8 = 2 count bytes + "x\0a\0y\0". Each Push body is 4 = two pairs of type 0x08 and
    // a one-byte index.
    const Bytes expected = {
        0x88, 0x08, 0x00, 0x03, 0x00, 'x', 0, 'a', 0, 'y', 0,   // ConstantPool: count 3, "x", "a", "y"
        0x96, 0x04, 0x00, 0x08, 0x00, 0x08, 0x01,                // Push const8 0, const8 1
        0x1D,                                                    // SetVariable
        0x96, 0x04, 0x00, 0x08, 0x02, 0x08, 0x01,                // Push const8 2, const8 1
        0x1D,
    };
    EXPECT_EQ(ActionBytes(Actions()), expected);
}

// All six pushes merge into one record. Its body is 0x1A = 26: integer 5 + boolean 2 + null 1 +
// undefined 1 + register 2 + literal 15 (type byte, 13 characters and a terminator).
TEST_F(Emission, TypedPushValues) {
    EmitPushInteger(7);
    EmitPushBoolean(true);
    EmitPushNull();
    EmitPushUndefined();
    EmitPushRegister(3, "this");
    EmitPushLiteralString("FlashVar_null");   // a literal text, never taken for null
    // StoreRegister takes its register number as the Variant operand and writes it as a one-byte
    // body.
    Emit(TActionKind::StoreRegister, Variant(0));
    const Bytes expected = {
        0x96, 0x1A, 0x00,
        0x07, 0x07, 0x00, 0x00, 0x00,                                        // integer 7
        0x05, 0x01,                                                          // boolean true
        0x02, 0x03,                                                          // null, undefined
        0x04, 0x03,                                                          // register 3
        0x00, 'F', 'l', 'a', 's', 'h', 'V', 'a', 'r', '_', 'n', 'u', 'l', 'l', 0x00,
        0x87, 0x01, 0x00, 0x00,                                              // StoreRegister 0
    };
    EXPECT_EQ(ActionBytes(Actions()), expected);
    // The literal went out as a type-0 string and not as a pool reference.
    EXPECT_EQ(unit.ConstantPool().Count(), 0);   // literals are never pooled
}

// In SWF 4 mode every value is pushed as type-0 text: true as "1", 3.5 as "3.5" and 42 as "42".
// The body is (1+2)+(1+4)+(1+3)+(1+2) = 15 = 0x0F.
TEST_F(Emission, SWF4ModePushesText) {
    context.SetOptions(coSWF4);
    EmitPushBoolean(true);
    EmitPushDouble(3.5);
    EmitPushInteger(42);
    EmitPushString(Id("x"));
    Emit(TActionKind::ConstantPool);   // nothing in SWF 4 mode
    const Bytes expected = {
        0x96, 0x0F, 0x00, 0x00, '1', 0, 0x00, '3', '.', '5', 0, 0x00, '4', '2', 0, 0x00, 'x', 0,
    };
    EXPECT_EQ(ActionBytes(Actions()), expected);
    EXPECT_EQ(unit.ConstantPool().Count(), 0);
}

// 257 distinct names take pool indexes 0 to 256. Index 255 still fits one byte (type 8). Index 256
// needs type 9 with a little-endian 16-bit index, hence the tail 0x09, 0x00, 0x01.
TEST_F(Emission, PoolIndexesFrom256AreSixteenBit) {
    for (int i = 0; i < 257; ++i) EmitPushString(Id("s" + std::to_string(i)));
    // The 257 pushes merged into a single Push, so the last action holds every value.
    auto* push = dynamic_cast<TSWFActionPush*>(Actions().Last());
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->GetValueInfo(255)->ValueType, pvConstant8);
    EXPECT_EQ(push->GetValueInfo(256)->ValueType, pvConstant16);
    const Bytes bytes = ActionBytes(Actions());
    const Bytes tail(bytes.end() - 3, bytes.end());
    EXPECT_EQ(tail, (Bytes{0x09, 0x00, 0x01}));
}

// Each name is 30001 characters plus a terminator, 30002 bytes. Two of them make a pool body of
// 60006, which fits; the third would make 90008.
TEST_F(Emission, APoolThatWouldOverflowItsRecordPushesLiterals) {
    const std::string big(30000, 'a');
    EmitPushString(Id(big + "1"));
    EmitPushString(Id(big + "2"));
    EmitPushString(Id(big + "3"));   // 2 + 3 × 30002 bytes would pass the 65535 of a record body
    // Only the first two names were pooled; the third stayed out.
    EXPECT_EQ(unit.ConstantPool().Count(), 2);
    auto* push = dynamic_cast<TSWFActionPush*>(Actions().Last());
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->GetValueInfo(2)->ValueType, pvString);
    EXPECT_EQ(push->GetValue(2).AsString(), big + "3");
    // The two-entry pool must still serialize within its record limit.
    Emit(TActionKind::ConstantPool);
    EXPECT_NO_THROW(ActionBytes(Actions()));
}

// Array operands are folded into each record's body. For FSCommand the body length is 0x10 = 16:
// "FSCommand:quit" is 14 bytes, plus its terminator, plus the terminator of the empty target.
TEST_F(Emission, KindsWithOperandsAndErrors) {
    Emit(TActionKind::GetURL2, VarArrayOf({true, false, 2}));
    Emit(TActionKind::GotoFrame, Variant(4));
    Emit(TActionKind::GotoFrame2, Variant(true));
    Emit(TActionKind::FSCommand, VarArrayOf({"quit", ""}));
    Emit(TActionKind::FSCommand2);
    // These two kinds return no action and add no bytes, so they do not appear in the expected
    // stream.
    EXPECT_EQ(Emit(TActionKind::EndOfFunction), nullptr);
    EXPECT_EQ(Emit(TActionKind::Listing), nullptr);
    const Bytes expected = {
        0x9A, 0x01, 0x00, 0x42,                     // GetURL2: load target, POST
        0x81, 0x02, 0x00, 0x04, 0x00,               // GotoFrame 4
        0x9F, 0x01, 0x00, 0x01,                     // GotoFrame2 play
        0x83, 0x10, 0x00, 'F', 'S', 'C', 'o', 'm', 'm', 'a', 'n', 'd', ':', 'q', 'u', 'i', 't', 0, 0,
        0x2D,                                       // FSCommand2
    };
    EXPECT_EQ(ActionBytes(Actions()), expected);

    // `Emit` refuses function heads with this exact message; they go through `EmitFunctionHead`
    // instead.
    try {
        Emit(TActionKind::DefineFunction2);
        FAIL() << "function heads have their own entry";
    } catch (const EActionCompileError& e) {
        EXPECT_STREQ(e.what(), "Unknown action command.");
    }
    // A kind value outside the enumeration is rejected the same way.
    EXPECT_THROW(Emit(static_cast<TActionKind>(200)), EActionCompileError);

    // Without a current script, `Emit` throws even for an operand-free kind such as Play.
    context.SetCurrentScript(nullptr);
    EXPECT_THROW(Emit(TActionKind::Play), EActionCompileError);
}

// DefineFunction2 body 0x0F = 15: "f\0" 2 + parameter count 2 + register count 1 + flags 2 + two
// parameters of (register byte + name) 3 each + code size 2. A register of 0 passes the parameter
// by name.
TEST_F(Emission, FunctionHeadsCarryParametersAndRegisters) {
    TSWFAction* head = EmitFunctionHead(TActionKind::DefineFunction2, Id("f"), {{Id("a"), 1}, {Id("b"), 0}}, 3);
    EmitPushRegister(1);
    Emit(TActionKind::Return);
    // Placing the head's end marker closes the body. The code size 6 is measured up to it: Push (3
    // + 2) plus Return 1.
    EmitBranchTarget(FunctionEndMarker(head));
    const Bytes expected = {
        0x8E, 0x0F, 0x00, 'f', 0, 0x02, 0x00, 0x03, 0x00, 0x00,   // name, 2 params, 3 registers, no flags
        0x01, 'a', 0, 0x00, 'b', 0,                               // a in register 1, b by name
        0x06, 0x00,                                               // body size 6
        0x96, 0x02, 0x00, 0x04, 0x01, 0x3E,
    };
    EXPECT_EQ(ActionBytes(Actions()), expected);

    Actions().Clear();
    // The plain DefineFunction form writes no registers. Its body is 7 = empty-name terminator 1 +
    // count 2 + "a\0" 2 + code size 2.
    TSWFAction* plain = EmitFunctionHead(TActionKind::DefineFunction, sidEmpty, {{Id("a"), 0}}, 0);
    EmitBranchTarget(FunctionEndMarker(plain));
    EXPECT_EQ(ActionBytes(Actions()), (Bytes{0x9B, 0x07, 0x00, 0x00, 0x01, 0x00, 'a', 0x00, 0x00, 0x00}));
    EXPECT_EQ(FunctionEndMarker(Actions().Last()), nullptr);   // a marker is no function
    // `EmitFunctionHead` accepts only the two function kinds.
    EXPECT_THROW(EmitFunctionHead(TActionKind::Play, sidEmpty, {}, 0), EActionCompileError);
}

// A function definition with its end marker; an empty name defines an anonymous function.
void Function(const std::string& Name, TStringTable& Strings, const std::function<void()>& Body = {}) {
    // Declares one register and no parameters. `Body` runs between the head and its marker, so any
    // definitions it emits are nested in this function's code size.
    TSWFAction* head = EmitFunctionHead(TActionKind::DefineFunction2, Strings.Intern(Name), {}, 1);
    if (Body) Body();
    EmitBranchTarget(FunctionEndMarker(head));
}

// Each case compares the action list, as described by `Describe`, before and after
// `OptimizeActionList`.
TEST_F(Emission, FinishingMovesNamedFunctionsAndDropsDeadPushes) {
    TStringTable& strings = context.StringTable();
    struct Case {
        const char* name;
        std::function<void()> build;
        const char* before;
        const char* after;
    };
    // A one-value push followed by Pop is dropped in pairs, while a two-value push keeps its Pop,
    // since the Pop removes only one value. Named functions move to the front, after the pool. An
    // anonymous function stays, because its value is consumed by DefineLocal or SetVariable.
    const Case cases[] = {
        {"void 0; twice", [] { EmitPushInteger(0); Emit(TActionKind::Pop); EmitPushUndefined(); Emit(TActionKind::Pop); },
         "push1 pop push1 pop", ""},
        {"two values and Pop stay", [] { EmitPushInteger(1); EmitPushInteger(2); Emit(TActionKind::Pop); },
         "push2 pop", "push2 pop"},
        {"function f() {} x = 1; function g() {}",
         [&] {
             Function("f", strings);
             EmitPushString(Id("x"));
             EmitPushInteger(1);
             Emit(TActionKind::SetVariable);
             Function("g", strings);
             Emit(TActionKind::ConstantPool);
         },
         "pool fn:f marker push2 1D fn:g marker", "pool fn:f marker fn:g marker push2 1D"},
        {"var f = function () {};",
         [&] {
             EmitPushInteger(0);
             Emit(TActionKind::Pop);
             EmitPushString(Id("f"));
             Function("", strings);
             Emit(TActionKind::DefineLocal);
         },
         "push1 pop push1 fn: marker 3C", "push1 fn: marker 3C"},
        // A function value stored by SetVariable keeps its place beside the store.
        {"x = 1; onEnterFrame = function () {};",
         [&] {
             EmitPushString(Id("x"));
             EmitPushInteger(1);
             Emit(TActionKind::SetVariable);
             EmitPushString(Id("onEnterFrame"));
             Function("", strings);
             Emit(TActionKind::SetVariable);
         },
         "push2 1D push1 fn: marker 1D", "push2 1D push1 fn: marker 1D"},
        // A nested definition stays inside the function around it, moved or not.
        {"function outer() { function inner() {} }",
         [&] { Function("outer", strings, [&] { Function("inner", strings); }); },
         "fn:outer fn:inner marker marker", "fn:outer fn:inner marker marker"},
        {"x = 1; function outer() { function inner() {} }",
         [&] {
             EmitPushString(Id("x"));
             EmitPushInteger(1);
             Emit(TActionKind::SetVariable);
             Function("outer", strings, [&] { Function("inner", strings); });
         },
         "push2 1D fn:outer fn:inner marker marker", "fn:outer fn:inner marker marker push2 1D"},
    };
    // The list is cleared before each case, so the cases share no actions.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actions().Clear();
        c.build();
        EXPECT_EQ(Describe(Actions()), c.before);
        OptimizeActionList(Actions());
        EXPECT_EQ(Describe(Actions()), c.after);
        EXPECT_NO_THROW(ActionBytes(Actions()));   // every branch still finds its marker
    }
}

// Hoisting must move the outer function as one block with its nested function inside, ahead of the
// assignment.
TEST_F(Emission, AHoistedFunctionKeepsItsNestedFunctionInItsBody) {
    TStringTable& strings = context.StringTable();
    EmitPushString(Id("x"));
    EmitPushInteger(1);
    Emit(TActionKind::SetVariable);
    Function("outer", strings, [&] { Function("inner", strings); });
    OptimizeActionList(Actions());
    const Bytes bytes = ActionBytes(Actions());
    // outer: code 8E, length, "outer", 0 params, 1 register, no flags, then its code size, which
    // covers inner's whole record (3 + 6 + 2 + 1 + 2 + 2 = 16 bytes).
    ASSERT_GE(bytes.size(), 16u + 16u);
    EXPECT_EQ(bytes[0], 0x8E);
    EXPECT_EQ(std::string(bytes.begin() + 3, bytes.begin() + 8), "outer");
    // Outer's code size sits in bytes 14–15, after 0x8E, the 2-byte length, "outer\0" (bytes 3–8),
    // 2 count bytes, 1 register byte and 2 flag bytes.
    EXPECT_EQ(bytes[14] | bytes[15] << 8, 16);
    EXPECT_EQ(bytes[16], 0x8E);
    EXPECT_EQ(std::string(bytes.begin() + 19, bytes.begin() + 24), "inner");
    // Inner has no body, so its code size is 0. Its record therefore ends at byte 31.
    EXPECT_EQ(bytes[30] | bytes[31] << 8, 0);
    EXPECT_EQ(bytes[32], 0x96);   // the assignment follows both
}

// Kinds that need array operands, or that are function heads or the pool, are skipped.
TEST_F(Emission, ActionKindsCoverTheCatalogue) {
    // Each kind without operands appends exactly one record.
    for (int kind = 0; kind < ActionKindCount; ++kind) {
        const auto k = static_cast<TActionKind>(kind);
        if (k == TActionKind::DefineFunction || k == TActionKind::DefineFunction2 || k == TActionKind::GetURL2 ||
            k == TActionKind::FSCommand || k == TActionKind::ConstantPool)
            continue;
        Actions().Clear();
        // Every remaining kind receives the same `Variant(1)` operand, whether or not it uses one.
        Emit(k, Variant(1));
        const bool appendsNothing = k == TActionKind::EndOfFunction || k == TActionKind::Listing;
        EXPECT_EQ(Actions().Count(), appendsNothing ? 0 : 1) << "kind " << kind;
    }
}

}  // namespace
