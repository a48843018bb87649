// Declaration nodes: variables, parameters, functions (registers and DefineFunction2 flags), the
// programs that form whole sources and button or clip event handlers, imports, and classes and
// interfaces, whose definitions compile into code that builds packages, constructor, prototype,
// statics and properties at run time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ascompiler/ConstPool.h"
#include "ascompiler/IdentTbl.h"
#include "ascompiler/ParseTreeBase.h"
#include "ascompiler/ParseTreeExpr.h"
#include "ascompiler/ParseTreeStmt.h"

class TVarDeclNode : public TParseTreeNode {
public:
    // Declares Name in the current scope.
    TVarDeclNode(TStrId Name, TStrId Type, TParseTreeNode* AValue);
    TParseTreeNode* Value;   // or none
    TIdentInfo* Entry;
    void GenerateCode() override;
    std::string ClassName() const override { return "TVarDeclNode"; }
};

class TVarDeclListNode : public TParseTreeNode {
public:
    TNodeVector Declarations;
    bool Static = false;
    void Add(TVarDeclNode* Node) { Declarations.Add(Node); }
    void GenerateCode() override;
    std::string ClassName() const override { return "TVarDeclListNode"; }
};

class TArgDeclNode : public TParseTreeNode {
public:
    // Declares Name in the current (function) scope.
    TArgDeclNode(TStrId Name, TStrId Type);
    TIdentInfo* Entry;
    std::string ClassName() const override { return "TArgDeclNode"; }
};

class TArgDeclListNode : public TParseTreeNode {
public:
    std::vector<TArgDeclNode*> Params;
    std::string ClassName() const override { return "TArgDeclListNode"; }
};

class TFuncDefNode : public TParseTreeNode {
public:
    TFuncDefNode(TStrId AName, TArgDeclListNode* AParams, TStrId AReturnType, TParseTreeNode* ABody, TIdentTable* AScope,
                 TIdentInfo* AEntry)
        : Name(AName), ReturnType(AReturnType), Body(ABody), Params(AParams), Scope(AScope), Entry(AEntry) {}
    TStrId Name;
    TStrId ReturnType;
    TParseTreeNode* Body;      // or none
    TArgDeclListNode* Params;
    TIdentTable* Scope;
    TIdentInfo* Entry;         // the name's entry in the enclosing scope, or none

    // The member name a class method is stored under ("__get__x", "__set__x" or the name).
    TStrId MemberName() const;
    void GenerateCode() override;
    // The definition with Prologue emitted before the body (a constructor's implicit super call)
    // and Epilogue after it (where a setter gives the property's value).
    void GenerateFunction(TStrId FunctionName, const std::function<void()>& Prologue,
                          const std::function<void()>& Epilogue = nullptr);
    std::string ClassName() const override { return "TFuncDefNode"; }
};

enum class TEventKind : uint8_t { Button, Clip, Key };

class TEventListNode : public TParseTreeNode {
public:
    std::vector<TPairNode*> Events;   // (name as TStrNode, string as TStrNode or none)
    TEventKind Kind = TEventKind::Button;
    uint16_t ButtonConditions = 0;
    uint32_t ClipEvents = 0;
    std::string KeyText;
    // Sets the kind and computes the event sets; EActionCompileError for an unknown event name.
    void Compute(TEventKind AKind, int32_t Line);
    // The key code of KeyText: its character code, a named key's code, or 0.
    uint8_t KeyCode() const;
    std::string ClassName() const override { return "TEventListNode"; }
};

class TProgramNode : public TParseTreeNode {
public:
    explicit TProgramNode(TIdentTable* AScope) : Scope(AScope) {}
    TNodeVector Items;
    TIdentTable* Scope;
    TEventListNode* EventList = nullptr;   // set for an event handler
    void GenerateCode() override;
    std::string ClassName() const override { return "TProgramNode"; }

private:
    void GenerateHandler();
};

class TImportNode : public TParseTreeNode {
public:
    explicit TImportNode(TCompoundName* AName) : Name(AName) {}
    TCompoundName* Name;
    std::string ClassName() const override { return "TImportNode"; }
};

class TClassBodyNode : public TParseTreeNode {
public:
    std::vector<TVarDeclListNode*> VarLists;
    std::vector<TFuncDefNode*> Methods;
    std::string ClassName() const override { return "TClassBodyNode"; }
};

class TClassImplListNode : public TParseTreeNode {
public:
    std::vector<TStrId> Names;   // full names
    std::string ClassName() const override { return "TClassImplListNode"; }
};

class TClassDefNode : public TParseTreeNode {
public:
    TCompoundName* Name = nullptr;
    TCompoundName* SuperName = nullptr;   // full name, or none
    TClassInfo* SuperClass = nullptr;
    TClassInfo* Info = nullptr;            // the class's own entry
    TIdentTable* Scope = nullptr;
    // The full-name ids of the classes this one needs compiled first.
    virtual std::vector<TStrId> GetDependencies() const;
    std::string ClassName() const override { return "TClassDefNode"; }

protected:
    // Builds the packages of the class's name; the innermost package is left in register 1 and on
    // the stack.
    void GeneratePackages();
    // Pushes _global and walks the parts of FullName.
    void PushClassObject(TStrId FullName);
    // Builds the packages and tests whether the innermost one holds ShortName already; the If
    // returned jumps past the definition when it does.
    TSWFActionIf* GenerateExistenceCheck(TStrId ShortName);
};

class TClassImplNode : public TClassDefNode {
public:
    TClassBodyNode* Body = nullptr;
    TClassImplListNode* Interfaces = nullptr;   // or none
    TFuncDefNode* Constructor = nullptr;
    std::vector<TStrId> GetDependencies() const override;
    void GenerateCode() override;
    std::string ClassName() const override { return "TClassImplNode"; }
};

class TClassIntfNode : public TClassDefNode {
public:
    void GenerateCode() override;
    std::string ClassName() const override { return "TClassIntfNode"; }
};
