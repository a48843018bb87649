// Expression nodes: literals, lvalues (names, members, eval, target paths), assignments, unary and
// binary operators, expression lists (comma expressions, array and object literals, arguments) and
// calls, with the built-in functions that compile to single actions. Each node binds its names when
// the parser builds it and emits its actions in GenerateCode; an expression leaves one value on the
// stack unless it is flagged discarded.
#pragma once

#include <cstdint>
#include <string>

#include "ascompiler/ConstPool.h"
#include "ascompiler/IdentTbl.h"
#include "ascompiler/ParseTreeBase.h"

class TNumberNode : public TParseTreeNode {
public:
    explicit TNumberNode(double AValue) : Value(AValue) {}
    double Value;
    void GenerateCode() override;
    std::string ClassName() const override { return "TNumberNode"; }
};

// The special values a string node can stand for instead of a string.
enum class TStrSpecial : uint8_t { None, True, False, Null, Undefined };

class TStrNode : public TParseTreeNode {
public:
    explicit TStrNode(TStrId AId, TStrSpecial ASpecial = TStrSpecial::None) : Id(AId), Special(ASpecial) {}
    TStrId Id;
    TStrSpecial Special;
    void GenerateCode() override;
    std::string ClassName() const override { return "TStrNode"; }
};

// Property names of getProperty, setProperty and target paths; -1 for any other name.
int32_t PropertyIndex(const std::string& Name);

// Something that can be read and written: a variable (by name or in a register), a member of an
// object («o.x», «o[e]»), eval(e), or a target path «target:prop».
class TLvalueNode : public TParseTreeNode {
public:
    // A plain name, bound in the current scope.
    explicit TLvalueNode(TStrId Name);
    // A member of Object (or, without an object, eval of NameExpr); NameExpr is a TStrNode for
    // «o.x» and any expression for «o[e]».
    TLvalueNode(TParseTreeNode* AObject, TParseTreeNode* ANameExpr);
    // A target path token (its whole text).
    static TLvalueNode* NewPath(TStrId PathText);
    // A plain name that takes no part in name binding (parts of a class's full-name chain).
    static TLvalueNode* NewUnbound(TStrId Name);
    // "this" as seen from InScope (marks its use there).
    static TLvalueNode* NewThis(TIdentTable* InScope);

    TParseTreeNode* Object = nullptr;
    TParseTreeNode* NameNode = nullptr;
    std::string PathText;       // path form: the whole text
    std::string TargetText;     // path form: the part before ":"
    int32_t PropertyIdx = -1;   // path form: the property after ":" or -1
    bool IsPath = false;
    bool Resolved = false;
    TIdentInfo* Entry = nullptr;
    TIdentTable* Scope = nullptr;
    // «super.x» where a superclass declares x with a getter or setter: the name x, read by calling
    // «super.__get__x()» and written by «super.__set__x(v)»; sidNone for every other form.
    TStrId SuperProperty = sidNone;

    // A plain identifier: no object, a string name, no path.
    bool IsPlainName() const;
    // The name id of a plain or member form with a string name, else sidNone.
    TStrId NameId() const;
    // The register the variable lives in, or 0.
    int32_t RegisterOf() const;

    void GenerateCode() override;
    // Pushes what identifies the lvalue (object and name, name, or nothing for a register).
    void PushReference();
    // The get action of the form, after PushReference.
    void Read();
    // The set action of the form, after PushReference and the value.
    void Write();
    // Binds a plain name that no scope held at parse time, and turns class members into
    // «this.x» or «C.x»; done once, before the first code is generated.
    void Resolve();
    // The text by which a variable lookup finds the value: the dotted chain of plain names
    // («a.b.c», «this.x» for a member) or a target path without property; empty for any other
    // form (an index, a call in the chain, a register). Resolves every link first.
    std::string VariablePath();

    std::string ClassName() const override { return "TLvalueNode"; }

private:
    TLvalueNode() = default;
    void Bind();
    void FindSuperProperty();
    bool SuperPropertyChecked_ = false;
};

// Builds the chain of plain names over the leading parts of a dotted full name (a.b for a.b.C);
// none for a name of one part.
TParseTreeNode* NewNameChain(TStrId FullName, bool IncludeLast);

// Pushes "super": from its register where the function preloads it (the DefineFunction2 form),
// else as a variable.
void EmitPushSuper(const TIdentInfo* SuperEntry);

// Operators of assignments (1 and the compound codes of the scanner) and of increments.
inline constexpr int aoAssign = 1;
inline constexpr int aoIncrement = 13;
inline constexpr int aoDecrement = 14;

class TAssignNode : public TParseTreeNode {
public:
    TAssignNode(TLvalueNode* ATarget, int AOperator, TParseTreeNode* AValue);
    TLvalueNode* Target;
    int Operator;
    TParseTreeNode* Value;
    TIdentTable* Scope;
    void GenerateCode() override;
    std::string ClassName() const override { return "TAssignNode"; }
};

// Binary operators. The parser turns ">", "gt", "<=" and "le" into "<", "lt", ">=" and "ge" with
// the operands exchanged.
enum class TBinOp : uint8_t {
    Mul, Div, Mod, Add, Sub, StrAdd, Shl, Shr, UShr, Less, GreaterEq, InstanceOf, Equal, NotEqual, StrictEqual,
    StrictNotEqual, StrEq, StrNe, StrLt, StrGe, BitAnd, BitXor, BitOr, LogicalAnd, LogicalOr,
};

class TBinOpNode : public TParseTreeNode {
public:
    TBinOpNode(TBinOp AOperator, TParseTreeNode* ALeft, TParseTreeNode* ARight)
        : Operator(AOperator), Left(ALeft), Right(ARight) {}
    TBinOp Operator;
    TParseTreeNode* Left;
    TParseTreeNode* Right;
    void GenerateCode() override;
    std::string ClassName() const override { return "TBinOpNode"; }
};

enum class TUnOp : uint8_t { Negate, Not, BitNot, Delete, TypeOf, Void };

class TUnOpNode : public TParseTreeNode {
public:
    TUnOpNode(TUnOp AOperator, TParseTreeNode* AOperand) : Operator(AOperator), Operand(AOperand) {}
    TUnOp Operator;
    TParseTreeNode* Operand;
    void GenerateCode() override;
    std::string ClassName() const override { return "TUnOpNode"; }
};

// A list of expressions: a comma expression, an array or object literal, or call arguments.
class TExprListNode : public TParseTreeNode {
public:
    TNodeVector Items;
    void Add(TParseTreeNode* Node) { Items.Add(Node); }
    void GenerateCode() override;
    std::string ClassName() const override { return "TExprListNode"; }
};

class TFuncCallNode : public TParseTreeNode {
public:
    // Object may be none (a plain call of Name).
    TFuncCallNode(TParseTreeNode* AObject, TStrId AName, TExprListNode* AArgs, TSourcePos APos);

    TParseTreeNode* Object;
    TStrId Name;
    TExprListNode* Args;
    TClassInfo* DottedClass = nullptr;   // the class a dotted callee names (casts)
    TIdentInfo* Entry = nullptr;
    TIdentTable* Scope;
    bool Resolved = false;

    // Marks the class a dotted callee names as used; called when the call becomes a new-expression.
    void MarkNewExpression();
    void GenerateCode() override;
    std::string ClassName() const override { return "TFuncCallNode"; }

private:
    void Resolve();
    bool GenerateBuiltIn();
    int32_t Line() const { return Position.Line; }
};

// A call of a value that is neither a plain name nor a dotted member: «a[i]()» calls the member
// a[i] as a method of a; «f()()» and «(e)()» call the function the expression gives, with no
// object (CallMethod with an undefined name). As a new-expression it constructs instead.
class TExprCallNode : public TParseTreeNode {
public:
    TExprCallNode(TParseTreeNode* ACallee, TExprListNode* AArgs) : Callee(ACallee), Args(AArgs) {}
    TParseTreeNode* Callee;
    TExprListNode* Args;
    void GenerateCode() override;
    std::string ClassName() const override { return "TExprCallNode"; }
};
