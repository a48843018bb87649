// Statement nodes and the action layout each one emits. Loops and switches stand on the compile
// context's breakable stack while their bodies are generated, so that break and continue find them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ascompiler/ConstPool.h"
#include "ascompiler/IdentTbl.h"
#include "ascompiler/ParseTreeBase.h"

class TSWFOffsetMarker;
class TSWFActionList;

// Raised for a WaitForFrame whose statement is more than 255 actions long.
FW_DECLARE_EXCEPTION(EComponentError, Exception)

// Counts the skip count of every WaitForFrame in List again, after the list has been finished
// (function definitions moved, dead pushes removed).
void FixWaitForFrameSkipCounts(TSWFActionList& List);
// Forgets the WaitForFrame records of the compile that ended.
void ClearWaitForFrameRecords();

class TStmtListNode : public TParseTreeNode {
public:
    TNodeVector Statements;
    void Add(TParseTreeNode* Node) { Statements.Add(Node); }
    void GenerateCode() override;
    std::string ClassName() const override { return "TStmtListNode"; }
};

class TNullStmtNode : public TParseTreeNode {
public:
    std::string ClassName() const override { return "TNullStmtNode"; }
};

// A "//#" line: no code.
class TListingStmtNode : public TParseTreeNode {
public:
    TListingStmtNode(int32_t ALine, std::string AText) : Line(ALine), Text(std::move(AText)) {}
    int32_t Line;
    std::string Text;
    std::string ClassName() const override { return "TListingStmtNode"; }
};

// Also the conditional expression «c ? a : b».
class TIfStmtNode : public TParseTreeNode {
public:
    TIfStmtNode(TParseTreeNode* ACondition, TParseTreeNode* AThen, TParseTreeNode* AElse)
        : Condition(ACondition), Then(AThen), Else(AElse) {}
    TParseTreeNode* Condition;
    TParseTreeNode* Then;
    TParseTreeNode* Else;
    void GenerateCode() override;
    std::string ClassName() const override { return "TIfStmtNode"; }
};

// Loops and switches: where break statements jump to.
class TBreakableNode : public TParseTreeNode {
public:
    // A new branch to the end of the construct.
    void EmitExit();

protected:
    // Places every exit made so far here.
    void PlaceExits();
    std::vector<TSWFOffsetMarker*> Exits_;
};

class TSwitchCaseNode : public TParseTreeNode {
public:
    TSwitchCaseNode(TParseTreeNode* AExpression, TParseTreeNode* AStatements)
        : Expression(AExpression), Statements(AStatements) {}
    TParseTreeNode* Expression;   // none for default
    TParseTreeNode* Statements;   // or none
    TSWFOffsetMarker* BodyMarker = nullptr;
    std::string ClassName() const override { return "TSwitchCaseNode"; }
};

class TSwitchCaseListNode : public TParseTreeNode {
public:
    TNodeVector Cases;
    std::string ClassName() const override { return "TSwitchCaseListNode"; }
};

class TSwitchStmtNode : public TBreakableNode {
public:
    TSwitchStmtNode(TParseTreeNode* AExpression, TSwitchCaseListNode* ACases) : Expression(AExpression), Cases(ACases) {}
    TParseTreeNode* Expression;
    TSwitchCaseListNode* Cases;
    void GenerateCode() override;
    std::string ClassName() const override { return "TSwitchStmtNode"; }
};

class TWaitForFrameNode : public TParseTreeNode {
public:
    TWaitForFrameNode(int32_t AFrame, TParseTreeNode* AStatement) : Frame(AFrame), Statement(AStatement) {}
    int32_t Frame;
    TParseTreeNode* Statement;
    TParseTreeNode* FrameExpr = nullptr;   // a frame other than a number: waited for by WaitForFrame2
    void GenerateCode() override;
    std::string ClassName() const override { return "TWaitForFrameNode"; }
};

class TLoopStmtNode : public TBreakableNode {
public:
    TLoopStmtNode(TParseTreeNode* ACondition, TParseTreeNode* ABody) : Condition(ACondition), Body(ABody) {}
    TParseTreeNode* Condition;
    TParseTreeNode* Body;
    // Where continue jumps to; placed before the body is generated.
    TSWFOffsetMarker* ContinueMarker = nullptr;
    void GenerateCode() override;
    std::string ClassName() const override { return "TLoopStmtNode"; }

protected:
    // A branch to the loop's end when Condition is false.
    void ExitUnlessCondition();
    // The body, the jump back to ContinueMarker and the exits placed after it.
    void GenerateBodyAndLoop();
};

class TForStmtNode : public TLoopStmtNode {
public:
    TForStmtNode(TParseTreeNode* AInit, TParseTreeNode* ACondition, TParseTreeNode* AUpdate)
        : TLoopStmtNode(ACondition, nullptr), Init(AInit), Update(AUpdate) {}
    TParseTreeNode* Init;
    TParseTreeNode* Update;
    void GenerateCode() override;
    std::string ClassName() const override { return "TForStmtNode"; }
};

class TForInStmtNode : public TLoopStmtNode {
public:
    TForInStmtNode(TStrId AVariable, TParseTreeNode* AObject, TIdentInfo* AEntry)
        : TLoopStmtNode(nullptr, nullptr), Variable(AVariable), Object(AObject), Entry(AEntry) {}
    TStrId Variable;
    TParseTreeNode* Object;
    TIdentInfo* Entry;
    bool DeclaresVariable = false;   // «for (var name in ...)»
    void GenerateCode() override;
    std::string ClassName() const override { return "TForInStmtNode"; }
};

class TBreakStmtNode : public TParseTreeNode {
public:
    void GenerateCode() override;
    std::string ClassName() const override { return "TBreakStmtNode"; }
};

class TContinueStmtNode : public TParseTreeNode {
public:
    void GenerateCode() override;
    std::string ClassName() const override { return "TContinueStmtNode"; }
};

class TReturnStmtNode : public TParseTreeNode {
public:
    explicit TReturnStmtNode(TParseTreeNode* AValue) : Value(AValue) {}
    TParseTreeNode* Value;   // or none
    void GenerateCode() override;
    std::string ClassName() const override { return "TReturnStmtNode"; }
};

class TThrowStmtNode : public TParseTreeNode {
public:
    explicit TThrowStmtNode(TParseTreeNode* AValue) : Value(AValue) {}
    TParseTreeNode* Value;
    void GenerateCode() override;
    std::string ClassName() const override { return "TThrowStmtNode"; }
};

class TWithStmtNode : public TParseTreeNode {
public:
    TWithStmtNode(TParseTreeNode* AObject, TParseTreeNode* ABody) : Object(AObject), Body(ABody) {}
    TParseTreeNode* Object;
    TParseTreeNode* Body;
    void GenerateCode() override;
    std::string ClassName() const override { return "TWithStmtNode"; }
};

class TSetTargetNode : public TParseTreeNode {
public:
    TSetTargetNode(TParseTreeNode* ATarget, TParseTreeNode* ABody) : Target(ATarget), Body(ABody) {}
    TParseTreeNode* Target;
    TParseTreeNode* Body;   // or none
    void GenerateCode() override;
    std::string ClassName() const override { return "TSetTargetNode"; }
};

class TCatchNode : public TParseTreeNode {
public:
    TCatchNode(TStrId AVariable, TStrId AType, TParseTreeNode* ABody) : Variable(AVariable), Type(AType), Body(ABody) {}
    TStrId Variable;
    TStrId Type;
    TParseTreeNode* Body;   // or none
    std::string ClassName() const override { return "TCatchNode"; }
};

class TTryStmtNode : public TParseTreeNode {
public:
    TTryStmtNode(TParseTreeNode* ABody, TCatchNode* ACatch, TParseTreeNode* AFinally, bool AHasFinally)
        : Body(ABody), Catch(ACatch), Finally(AFinally), HasFinally(AHasFinally) {}
    TParseTreeNode* Body;
    TCatchNode* Catch;          // or none
    TParseTreeNode* Finally;    // the finally statements, or none
    bool HasFinally;            // a finally clause was written (possibly empty)
    void GenerateCode() override;
    std::string ClassName() const override { return "TTryStmtNode"; }
};

// An @PCode block: actions written by name, assembled as they stand. A Push takes its values with
// the type they are written in, in every mode, as the action format holds them.
class TInlineCodeNode : public TParseTreeNode {
public:
    struct TPushedValue {
        Variant Value;
        uint8_t Type;
    };
    struct TInlineAction {
        uint8_t Code;
        std::vector<TPushedValue> Values;   // a Push's values
    };
    std::vector<TInlineAction> Actions;
    void GenerateCode() override;
    std::string ClassName() const override { return "TInlineCodeNode"; }
};

// Generates Node when there is one.
inline void GenerateOptional(TParseTreeNode* Node) {
    if (Node) Node->GenerateCode();
}
