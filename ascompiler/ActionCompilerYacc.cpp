/*
 * Parses ActionScript source into parse-tree nodes with a recursive-descent parser, and registers
 * declarations in compile scopes as it goes. TParser pulls tokens on demand from a TActionScanner
 * into a lookahead queue. Its Parse methods each start at the current token and leave the first
 * token they do not use unread. While parsing it opens and closes scopes through the shared
 * compile services, so names, classes and imports are recorded in source order. Errors leave as
 * exceptions, and ParseActionSource turns them into an error position and reason, closes any
 * scopes left open, and stores the finished tree in the current compile unit.
 */
#include "ascompiler/ActionCompilerYacc.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <utility>

#include "ascompiler/ParseTreeDecl.h"
#include "ascompiler/ParseTreeExpr.h"
#include "ascompiler/ParseTreeStmt.h"
#include "ascompiler/StdClassName.h"
#include "rtl/SysUtils.h"
#include "swf/SWFObjectsPush.h"
#include "swf/SWFStrings.h"

namespace {

// Ends the parse at a token the grammar does not accept there; Reason, when set, says why.
struct TSyntaxError {
    // Empty when the failing check gives no reason; ParseActionSource copies it to the caller's
    // Reason string.
    std::string Reason;
};
// Ends the parse where constructs nest deeper than MaxParseDepth.
struct TNestingError {};

// One scanned token and its value. Peek builds tokens from the scanner, and SplitPropertyPath
// builds two of its own and puts them back in front of the lookahead.
struct TToken {
    int Code = tkEnd;
    TTokenValue Value;
    TSourcePos End;   // the reading position right after the token
};

// Holds the scanner, the lookahead queue and the nesting count for one parse. It is built once per
// source by ParseActionSource and dropped after the first error, since every failure throws out of
// the Parse methods without closing the scopes they opened.
class TParser {
public:
    // Context_ is bound at construction to the compile services Context() returns; every scope,
    // string and class operation below goes through it.
    explicit TParser(TActionScanner& Scanner) : Scanner_(Scanner), Context_(Context()) {}

    TProgramNode* ParseStart();
    // The token the parse stopped at. It goes through Peek, so when the lookahead is empty it
    // reads one more token from the scanner. It is only read after a failure.
    const TToken& ErrorToken() { return Peek(0); }

private:
    // ---- Tokens
    const TToken& Peek(size_t Ahead = 0);
    // Reads as many tokens ahead as Ahead needs, so At(x, 2) fills three places of the queue.
    bool At(int Code, size_t Ahead = 0) { return Peek(Ahead).Code == Code; }
    TToken Take();
    bool Accept(int Code);
    TToken Expect(int Code);
    // The end of a statement: ";", or without one (as the language inserts it) before "}", at
    // the end of the source, or before a token on a later line.
    void ExpectStatementEnd();
    // Throws TSyntaxError, caught in ParseActionSource, which reports the position of the token
    // still at the front of the lookahead.
    [[noreturn]] void Fail(std::string Reason = {}) { throw TSyntaxError{std::move(Reason)}; }
    // The position a SourcePos marker captures: after the token being looked at.
    TSourcePos MarkerPos() { return Peek(0).End; }

    // ---- Programs and items
    TProgramNode* ParseItemList(int Terminator, bool AllowEmpty);
    TParseTreeNode* ParseItem();
    TParseTreeNode* ParseEventHandler();
    TParseTreeNode* ParseImport();
    TCompoundName* ParseQualifiedName();

    // ---- Functions
    bool AtFunctionDecl();
    bool AtNamePath(size_t Ahead);
    // A variable's name: an identifier, a target path, or before SWF 7 a dotted name.
    TStrId ExpectDeclaredName();
    TFuncDefNode* ParseFunctionDecl();
    TFuncDefNode* ParseFunctionExpr();
    TArgDeclListNode* ParseParamList();
    TStrId ParseTypeOpt();
    TParseTreeNode* ParseFunctionBody();

    // ---- Classes
    TParseTreeNode* ParseClass();
    TParseTreeNode* ParseInterface();
    // Finds the class a written name refers to, or throws EActionCompileError with Message, whose
    // %s receives the name as written. The class found is marked cfUsed.
    TClassInfo* ResolveClass(TCompoundName* Name, const char* Message);
    void LinkSuperClass(TClassDefNode& Node);

    // ---- Statements
    TParseTreeNode* ParseStatement();
    TStmtListNode* ParseStatementList(bool AllowEmpty);
    // Tokens that end a statement list without being taken: '}' for blocks and bodies, case and
    // default for switch arms, and the end of the source.
    bool AtStatementListEnd();
    TParseTreeNode* ParseVarStatement();
    TVarDeclListNode* ParseVarDeclList(bool& EndedByFunction, bool AllowFunctionEnd);
    TParseTreeNode* ParseExprStatement();
    TParseTreeNode* ParseSwitch();
    TParseTreeNode* ParseFor();
    TParseTreeNode* ParseTry();
    TParseTreeNode* ParseBracedStatementListOpt();
    TParseTreeNode* ParseInlineCode();
    TInlineCodeNode::TPushedValue ParsePushedValue();

    // ---- Expressions
    TParseTreeNode* ParseExpr();
    TParseTreeNode* ParseAssignExpr();
    TParseTreeNode* ParseConditional();
    TParseTreeNode* ParseBinary(int MinPrecedence);
    TParseTreeNode* ParseUnary();
    TParseTreeNode* ParseOperand();
    TParseTreeNode* ParsePrimary();
    // A primary's first part (a name or call, path, eval, literal or parenthesised expression),
    // then its members, indexes and method calls; with StopAtCall, the first call ends it.
    TParseTreeNode* ParsePrimaryHead();
    TParseTreeNode* ParseSuffixes(TParseTreeNode* Primary, bool StopAtCall);
    TExprListNode* ParseArgList(int Closing);
    // The name after "." : an identifier, or a word the language reserves for a value
    // («o.undefined», «o.null»), which names a member there.
    TStrId ExpectMemberName();
    TParseTreeNode* ParseObjectLiteral();
    // In SWF 4 mode «name:word» scans as one target path; in an object literal it is a property
    // name, ":" and the word. Takes the path, gives the name and puts ":" and the word back.
    TStrId SplitPropertyPath();
    TLvalueNode* ExpectLvalue(TParseTreeNode* Node);

    // One level of nested constructs: items, statements, expressions in parentheses, brackets or
    // argument lists, right-hand sides and unary operators. Every recursion of the parser passes
    // through one of them, so the limit bounds the stack the parse takes.
    struct TDepth {
        // A guard object: the count rises when a nested construct starts and falls when the
        // guarded Parse method returns or throws. Past MaxParseDepth it prints a message and
        // throws TNestingError, which ParseActionSource reports with a reason naming the limit.
        explicit TDepth(TParser& Parser) : Parser_(Parser) {
            if (++Parser_.Depth_ > MaxParseDepth) {
                std::fputs("yyparse stack overflow\n", stdout);
                throw TNestingError();
            }
        }
        ~TDepth() { --Parser_.Depth_; }
        TParser& Parser_;
    };

    TActionScanner& Scanner_;
    TCompileServices& Context_;
    // Lookahead queue; its front is the current token. It may also hold the ':' and word tokens
    // SplitPropertyPath puts back.
    std::deque<TToken> Ahead_;
    // Number of TDepth guards now alive.
    int Depth_ = 0;
    int32_t TakenLine_ = 0;   // the line the last token taken ends on
};

// ---------------------------------------------------------------------------------------------
// Tokens

const TToken& TParser::Peek(size_t Ahead) {
    // Reads tokens until the queue has a token at index Ahead. Value and Position are read right
    // after NextToken, so they belong to the token just scanned. The reference returned points
    // into the queue and stays valid until that token is taken.
    while (Ahead_.size() <= Ahead) {
        TToken token;
        token.Code = Scanner_.NextToken();
        token.Value = Scanner_.Value();
        token.End = Scanner_.Position();
        Ahead_.push_back(std::move(token));
    }
    return Ahead_[Ahead];
}

// Peek(0) first, so there is a token to take even when nothing was looked at yet. TakenLine_
// records the line the token ends on, for ExpectStatementEnd's line check.
TToken TParser::Take() {
    Peek(0);
    TToken token = std::move(Ahead_.front());
    Ahead_.pop_front();
    TakenLine_ = token.End.Line;
    return token;
}

// Takes the current token only if it has this code; otherwise nothing is consumed and false is
// returned.
bool TParser::Accept(int Code) {
    if (!At(Code)) return false;
    Take();
    return true;
}

// Fails without a reason when the code does not match, so the error points at the unexpected
// token.
TToken TParser::Expect(int Code) {
    if (!At(Code)) Fail();
    return Take();
}

// '}' and the end of the source are only looked at, not taken, because the enclosing block or
// ParseStart must still take them.
void TParser::ExpectStatementEnd() {
    if (Accept(';') || At('}') || At(tkEnd)) return;
    if (Peek(0).End.Line <= TakenLine_) Fail();
}

// ---------------------------------------------------------------------------------------------
// Programs and items

TProgramNode* TParser::ParseStart() {
    // A whole source needs at least one item and must then stand at tkEnd; tokens left over make
    // the parse fail.
    TProgramNode* program = ParseItemList(tkEnd, false);
    Expect(tkEnd);
    return program;
}

// ProgramScope Item {Item}: a program over a new program scope, closed at its end. An event
// handler's body may hold no item at all (AllowEmpty); a whole source needs one.
TProgramNode* TParser::ParseItemList(int Terminator, bool AllowEmpty) {
    // The scope is opened before any item is parsed, so the declarations inside the items land in
    // it. When an item throws, CloseScope here is skipped, and ParseActionSource closes the scope
    // instead.
    TIdentTable* scope = Context_.OpenScope(skProgram);
    auto* program = NewNode<TProgramNode>(scope);
    // Without AllowEmpty the first item is parsed unconditionally, so an empty source fails inside
    // ParseItem at the end-of-source token.
    if (!AllowEmpty) program->Items.Add(ParseItem());
    while (!At(Terminator)) program->Items.Add(ParseItem());
    Context_.CloseScope();
    return program;
}

// Keywords that begin a class, an interface, an event handler or an import are dispatched at once;
// anything else is a named function declaration or a statement.
TParseTreeNode* TParser::ParseItem() {
    TDepth depth(*this);
    switch (Peek().Code) {
        case tkClass: return ParseClass();
        case tkInterface: return ParseInterface();
        case tkOn:
        case tkOnClipEvent: return ParseEventHandler();
        case tkImport: return ParseImport();
        default: break;
    }
    if (AtFunctionDecl()) return ParseFunctionDecl();
    return ParseStatement();
}

// Parses «on(...)» and «onClipEvent(...)» handlers. The position is the end of the keyword,
// captured before it is taken. The handler's body is an item list over a program scope of its own
// and may be empty.
TParseTreeNode* TParser::ParseEventHandler() {
    const TSourcePos pos = MarkerPos();
    const bool clip = Take().Code == tkOnClipEvent;
    Expect('(');
    auto* events = NewNode<TEventListNode>();
    bool keyForm = false;
    // The keyPress form is only read after «on», and holds exactly one string: «on (keyPress
    // "<Left>")». It becomes a single pair whose first part is the interned word «keyPress».
    if (!clip && At(tkKeyPress)) {
        const TStrId keyName = Context_.StringTable().Intern("keyPress");
        Take();
        const TToken text = Expect(tkString);
        events->Events.push_back(NewNode<TPairNode>(NewNode<TStrNode>(keyName), NewNode<TStrNode>(text.Value.Id)));
        keyForm = true;
    } else {
        // Otherwise a comma list of event names, each with an optional string argument in
        // parentheses: «on (press, release)», «onClipEvent (data)».
        do {
            const TToken name = Expect(tkIdentifier);
            TParseTreeNode* argument = nullptr;
            if (Accept('(')) {
                argument = NewNode<TStrNode>(Expect(tkString).Value.Id);
                Expect(')');
            }
            // The second part of a pair stays null when the event has no argument.
            events->Events.push_back(NewNode<TPairNode>(NewNode<TStrNode>(name.Value.Id), argument));
        } while (Accept(','));
    }
    Expect(')');
    Expect('{');
    TProgramNode* handler = ParseItemList('}', true);
    Expect('}');
    events->Position = pos;
    // The event kind is Key for the keyPress form, Clip for onClipEvent and Button for any other
    // «on»; it is passed along with the handler's line.
    events->Compute(keyForm ? TEventKind::Key : clip ? TEventKind::Clip : TEventKind::Button, pos.Line);
    handler->EventList = events;
    handler->Position = pos;
    return handler;
}

// A dot is only taken when an identifier follows it. This leaves «.*» of a wildcard import unread
// for ParseImport.
TCompoundName* TParser::ParseQualifiedName() {
    auto* name = NewNode<TCompoundName>(Expect(tkIdentifier).Value.Id);
    while (At('.') && At(tkIdentifier, 1)) {
        Take();
        name->AddPart(Take().Value.Id);
    }
    return name;
}

// Both import forms add aliases to the current scope: «import a.b.C» adds «C» for one class, and
// «import a.b.*» adds one alias for each known class directly inside the package.
TParseTreeNode* TParser::ParseImport() {
    Take();
    TCompoundName* name = ParseQualifiedName();
    TStringTable& strings = Context_.StringTable();
    TIdentTable* scope = Context_.CurrentScope();
    if (At('.') && At('*', 1)) {
        Take();
        Take();
        ExpectStatementEnd();
        // Every known class directly inside the package, the built-in ones included.
        const int32_t partCount = name->Count();
        const std::string package = strings.StringOf(name->FullName()) + ".";
        // Each built-in class name with the package as prefix and no further dot is looked up with
        // BuiltInClass before the class table is walked, so that those classes can be found among
        // its entries below.
        for (const char* standard : StandardClassNames) {
            const std::string builtIn = standard;
            if (builtIn.size() > package.size() && SameText(builtIn.substr(0, package.size()), package) &&
                builtIn.find('.', package.size()) == std::string::npos)
                Context_.ClassTable().BuiltInClass(strings.Intern(builtIn));
        }
        const TClassTable& classes = Context_.ClassTable();
        // Example for «import flash.geom.*»: partCount is 2, so «flash.geom.Point» (three parts
        // matching the first two) gets the alias «Point», while «flash.geom.x.Y» has four parts
        // and is skipped.
        for (int32_t i = 0; i < classes.Entries().Count(); ++i) {
            auto* info = dynamic_cast<TClassInfo*>(classes.Entries()[i]);
            if (!info) continue;
            const std::vector<std::string> parts = SplitDottedName(strings.StringOf(info->Name));
            if (static_cast<int32_t>(parts.size()) != partCount + 1) continue;
            bool inPackage = true;
            for (int32_t p = 0; p < partCount && inPackage; ++p)
                inPackage = SameText(parts[p], strings.StringOf(name->Part(p)));
            if (inPackage) scope->AddAlias(strings.Intern(parts.back()), info);
        }
        return NewNode<TImportNode>(name);
    }
    // A single import looks the full name up in the scopes first and then among the built-in
    // classes; when neither knows it, compilation stops with an error naming the class.
    TClassInfo* info = Context_.LookupScope().ClassLookup(name->FullName());
    if (!info) info = Context_.ClassTable().BuiltInClass(name->FullName());
    if (!info) throw EActionCompileError(Format("Class %s not found.", strings.StringOf(name->FullName())));
    scope->AddAlias(name->LastPart(), info);
    return NewNode<TImportNode>(name);
}

// ---------------------------------------------------------------------------------------------
// Functions

bool TParser::AtFunctionDecl() {
    // The scanner gives getter and setter heads as single tokens. «function» counts as a
    // declaration only when a name or a name path follows; «function (» is an expression and is
    // left to the statement parser.
    return At(tkGetterHead) || At(tkSetterHead) || (At(tkFunction) && (At(tkIdentifier, 1) || AtNamePath(1)));
}

// Outside SWF 4 mode a target path may name a function or a variable («function /:f()»,
// «var /clip/:v»): the definition is made under that path.
bool TParser::AtNamePath(size_t Ahead) { return At(tkPath, Ahead) && !Context_.SWF4Mode(); }

// Example: «var _root.v» before SWF 7 yields one interned name «_root.v»; in SWF 7 and later, or
// in SWF 4 mode, the name stops at the identifier, and the dot is left for the caller, where it
// fails.
TStrId TParser::ExpectDeclaredName() {
    if (AtNamePath(0)) return Take().Value.Id;
    TStrId name = Expect(tkIdentifier).Value.Id;
    // Before SWF 7 a variable may be declared under a dotted name («var _root.v = 1»).
    if (!Context_.SWF4Mode() && Context_.SWFVersion() < 7) {
        TStringTable& strings = Context_.StringTable();
        while (At('.') && At(tkIdentifier, 1)) {
            Take();
            name = strings.Intern(strings.StringOf(name) + "." + strings.StringOf(Take().Value.Id));
        }
    }
    return name;
}

// The name is declared in the enclosing scope before the function's scope is opened, so it is
// visible where the function is defined. Parameters and body are parsed inside the new scope,
// which is closed before the node is built.
TFuncDefNode* TParser::ParseFunctionDecl() {
    TDepth depth(*this);
    const int head = Take().Code;
    const TStrId name = AtNamePath(0) ? Take().Value.Id : Expect(tkIdentifier).Value.Id;
    // FunctionScope: the name in the enclosing scope, then the function's own scope.
    TIdentTable* enclosing = Context_.CurrentScope();
    // The entry is declared without a type; the return type is stored into it only after the body
    // has been parsed.
    TIdentInfo* entry = Context_.LookupScope().Declare(name, sidNone);
    // A function declared inside a function is defined by name, so it is never given a register.
    if (enclosing && enclosing->Kind() == skFunction) entry->Register = regNever;
    TIdentTable* scope = Context_.OpenScope(skFunction);
    Expect('(');
    TArgDeclListNode* params = nullptr;
    // A getter takes no parameters. A setter takes exactly one, with an optional type. Any other
    // function takes a list, possibly empty.
    if (head == tkGetterHead) {
        params = NewNode<TArgDeclListNode>();
    } else if (head == tkSetterHead) {
        params = NewNode<TArgDeclListNode>();
        const TStrId param = Expect(tkIdentifier).Value.Id;
        params->Params.push_back(NewNode<TArgDeclNode>(param, ParseTypeOpt()));
    } else {
        params = ParseParamList();
    }
    Expect(')');
    const TStrId returnType = ParseTypeOpt();
    TParseTreeNode* body = ParseFunctionBody();
    Context_.CloseScope();
    auto* function = NewNode<TFuncDefNode>(name, params, returnType, body, scope, entry);
    entry->Type = returnType;
    // Getters and setters are flagged ifDeclared plus their own kind; any other named function
    // gets ifFunction.
    if (head == tkGetterHead) {
        function->SetFlag(nfGetter);
        entry->Flags |= ifDeclared | ifGetter;
    } else if (head == tkSetterHead) {
        function->SetFlag(nfSetter);
        entry->Flags |= ifDeclared | ifSetter;
    } else {
        entry->Flags |= ifFunction;
    }
    return function;
}

// An anonymous function: it gets its own scope like a declaration, but it has no name and no scope
// entry, so the node gets sidEmpty and a null entry.
TFuncDefNode* TParser::ParseFunctionExpr() {
    TDepth depth(*this);
    Expect(tkFunction);
    TIdentTable* scope = Context_.OpenScope(skFunction);
    Expect('(');
    TArgDeclListNode* params = ParseParamList();
    Expect(')');
    const TStrId returnType = ParseTypeOpt();
    TParseTreeNode* body = ParseFunctionBody();
    Context_.CloseScope();
    return NewNode<TFuncDefNode>(sidEmpty, params, returnType, body, scope, nullptr);
}

// Returns an empty list when ')' follows at once; otherwise names with optional types separated by
// commas, so a trailing comma fails at the ')'.
TArgDeclListNode* TParser::ParseParamList() {
    auto* params = NewNode<TArgDeclListNode>();
    if (At(')')) return params;
    do {
        const TStrId name = Expect(tkIdentifier).Value.Id;
        params->Params.push_back(NewNode<TArgDeclNode>(name, ParseTypeOpt()));
    } while (Accept(','));
    return params;
}

// Returns sidEmpty when no ':' follows. A dotted type is joined into one interned name, as in
// «flash.geom.Point».
TStrId TParser::ParseTypeOpt() {
    if (!Accept(':')) return sidEmpty;
    // A type may be named in full: «var p:flash.geom.Point».
    TStrId type = Expect(tkIdentifier).Value.Id;
    while (At('.') && At(tkIdentifier, 1)) {
        Take();
        TStringTable& strings = Context_.StringTable();
        type = strings.Intern(strings.StringOf(type) + "." + strings.StringOf(Take().Value.Id));
    }
    return type;
}

// «{}» yields a null body rather than an empty statement list.
TParseTreeNode* TParser::ParseFunctionBody() {
    Expect('{');
    if (Accept('}')) return nullptr;
    TStmtListNode* list = ParseStatementList(false);
    Expect('}');
    return list;
}

// ---------------------------------------------------------------------------------------------
// Classes and interfaces

TClassInfo* TParser::ResolveClass(TCompoundName* Name, const char* Message) {
    // Any TBaseIdentTable the services give for lookups; the written name is the full dotted name.
    TBaseIdentTable& scope = Context_.LookupScope();
    const TStrId written = Name->FullName();
    TClassInfo* info = nullptr;
    // Only a one-part name is looked up as an ordinary identifier, which finds an alias added by
    // an import; the cast leaves null when the name is something other than a class.
    if (Name->Count() == 1) info = dynamic_cast<TClassInfo*>(scope.Lookup(written, lmAll));
    if (!info) info = scope.ClassLookup(written);
    // A built-in class without a class file, or with one that is never read, is known from its
    // intrinsic declaration.
    if (!info || ((info->ClassFlags & cfBuiltIn) && !info->ClassScope)) {
        // When BuiltInClass knows no such class, the info found before, if any, is kept.
        if (TClassInfo* builtIn = Context_.ClassTable().BuiltInClass(info ? info->Name : written)) info = builtIn;
    }
    if (!info) throw EActionCompileError(Format(Message, Context_.StringTable().StringOf(written)));
    info->ClassFlags |= cfUsed;
    return info;
}

// The class scope inherits the superclass's names; a class that would extend itself (a class
// declared again with itself or one of its subclasses as superclass) is an error.
void TParser::LinkSuperClass(TClassDefNode& Node) {
    // A class without a superclass needs no link. LinkClass returning false stops compilation with
    // the cyclic-dependency error.
    if (!Node.SuperClass || Node.Scope->LinkClass(Node.SuperClass->ClassScope)) return;
    throw EActionCompileError(
        Format("Cyclic class dependency at class %s.", Context_.StringTable().StringOf(Node.Name->FullName())));
}

// Order: the implemented interfaces and the superclass are resolved first, then the class entry is
// found or created and its scope opened and linked, then the members are parsed inside that scope,
// and the constructor is chosen before the scope is closed.
TParseTreeNode* TParser::ParseClass() {
    Take();
    TCompoundName* name = ParseQualifiedName();
    TCompoundName* superName = nullptr;
    if (Accept(tkExtends)) superName = ParseQualifiedName();
    TClassImplListNode* interfaces = nullptr;
    if (Accept(tkImplements)) {
        interfaces = NewNode<TClassImplListNode>();
        do {
            TClassInfo* info = ResolveClass(ParseQualifiedName(), "Interface %s not found.");
            interfaces->Names.push_back(info->Name);
        } while (Accept(','));
    }

    // ClassScope: the superclass by its full name, the class's entry and its scope.
    auto* node = NewNode<TClassImplNode>();
    node->Name = name;
    node->Interfaces = interfaces;
    if (superName) {
        node->SuperClass = ResolveClass(superName, "Superclass %s not found.");
        // The superclass name is rebuilt from the resolved class, so an imported short name like
        // «B» is stored as its full dotted name.
        node->SuperName = NewNode<TCompoundName>(TDottedId{node->SuperClass->Name});
    }
    node->Info = Context_.LookupScope().FindClassOrCreate(name->FullName());
    // A class file may be named in another case than its class: the class keeps its own spelling,
    // which is the one a case-sensitive player looks up.
    node->Info->Name = name->FullName();
    node->Scope = Context_.OpenScope(skClass);
    node->Info->ClassScope = node->Scope;
    node->Scope->ClassNameNode = name;
    LinkSuperClass(*node);

    Expect('{');
    // Members, none or more; a ";" between them or after the last one is empty.
    auto* body = NewNode<TClassBodyNode>();
    // Stray ';' before or between members are skipped; a member may then carry static, public and
    // private in any order, repeated or not.
    for (;;) {
        while (Accept(';')) {}
        if (At('}')) break;
        uint8_t modifiers = 0;
        for (;;) {
            if (Accept(tkStatic)) modifiers |= ifStatic;
            else if (Accept(tkPublic)) modifiers |= ifPublic;
            else if (Accept(tkPrivate)) modifiers |= ifPrivate;
            else break;
        }
        if (At(tkVar)) {
            // ParseVarStatement returns the list ParseVarDeclList built; a member variable list
            // still needs its statement end.
            auto* list = static_cast<TVarDeclListNode*>(ParseVarStatement());
            list->SetFlag(nfClassMember);
            if (modifiers & ifStatic) list->Static = true;
            // The modifier bits are copied onto the entry of each variable in the list, as they
            // are for a method below.
            for (TParseTreeNode* declaration : list->Declarations)
                static_cast<TVarDeclNode*>(declaration)->Entry->Flags |= modifiers;
            body->VarLists.push_back(list);
        } else if (AtFunctionDecl()) {
            TFuncDefNode* method = ParseFunctionDecl();
            method->SetFlag(nfClassMember);
            method->Entry->Flags |= modifiers;
            body->Methods.push_back(method);
        } else {
            Fail();
        }
    }
    Expect('}');

    // The constructor is the method named like the class; without one an empty one is made.
    const TStrId shortName = name->LastPart();
    // Example: in «class a.b.Foo», the first method named «Foo» that is neither a getter nor a
    // setter is moved out of Methods and becomes the constructor.
    for (auto it = body->Methods.begin(); it != body->Methods.end(); ++it) {
        if ((*it)->Name == shortName && !(*it)->HasFlag(nfGetter) && !(*it)->HasFlag(nfSetter)) {
            node->Constructor = *it;
            body->Methods.erase(it);
            break;
        }
    }
    if (!node->Constructor) {
        // The made-up constructor's scope is opened and closed at once inside the class scope, and
        // it gets no parameters, no type and a null body.
        TIdentTable* scope = Context_.OpenScope(skFunction);
        Context_.CloseScope();
        node->Constructor = NewNode<TFuncDefNode>(shortName, NewNode<TArgDeclListNode>(), sidEmpty, nullptr, scope, nullptr);
        node->Constructor->SetFlag(nfClassMember);
    }
    node->Body = body;
    Context_.CloseScope();
    return node;
}

// Parses an interface header the way ParseClass does, with at most one extended interface and no
// implements list. Its members may only be «function name(params) [: type]» signatures.
TParseTreeNode* TParser::ParseInterface() {
    Take();
    TCompoundName* name = ParseQualifiedName();
    auto* node = NewNode<TClassIntfNode>();
    node->Name = name;
    if (Accept(tkExtends)) {
        node->SuperClass = ResolveClass(ParseQualifiedName(), "Superclass %s not found.");
        node->SuperName = NewNode<TCompoundName>(TDottedId{node->SuperClass->Name});
    }
    node->Info = Context_.LookupScope().FindClassOrCreate(name->FullName());
    // A class file may be named in another case than its class: the class keeps its own spelling,
    // which is the one a case-sensitive player looks up.
    node->Info->Name = name->FullName();
    node->Scope = Context_.OpenScope(skClass);
    node->Info->ClassScope = node->Scope;
    node->Scope->ClassNameNode = name;
    LinkSuperClass(*node);
    Expect('{');
    // Signatures are checked and dropped.
    while (Accept(tkFunction)) {
        Expect(tkIdentifier);
        Expect('(');
        ParseParamList();
        Expect(')');
        ParseTypeOpt();
        ExpectStatementEnd();
    }
    Expect('}');
    Context_.CloseScope();
    return node;
}

// ---------------------------------------------------------------------------------------------
// Statements

bool TParser::AtStatementListEnd() { return At('}') || At(tkCase) || At(tkDefault) || At(tkEnd); }

// Function declarations may appear anywhere among statements. Without AllowEmpty the first
// statement is parsed unconditionally, so the list holds at least one.
TStmtListNode* TParser::ParseStatementList(bool AllowEmpty) {
    auto* list = NewNode<TStmtListNode>();
    if (!AllowEmpty) list->Add(AtFunctionDecl() ? ParseFunctionDecl() : ParseStatement());
    while (!AtStatementListEnd()) list->Add(AtFunctionDecl() ? ParseFunctionDecl() : ParseStatement());
    return list;
}

// "{" StatementListOpt "}": the statements, or none.
TParseTreeNode* TParser::ParseBracedStatementListOpt() {
    Expect('{');
    TParseTreeNode* list = At('}') ? nullptr : ParseStatementList(false);
    Expect('}');
    return list;
}

// The statement kind is chosen by the first token; anything without a keyword of its own is an
// expression statement.
TParseTreeNode* TParser::ParseStatement() {
    TDepth depth(*this);
    switch (Peek().Code) {
        case ';':
            Take();
            return NewNode<TNullStmtNode>();
        case '{':
            // «{}» is an empty statement, not an empty block or object.
            if (At('}', 1)) {
                Take();
                Take();
                return NewNode<TNullStmtNode>();
            }
            // «{ name :» starts an object literal, so it is parsed as an expression: «{a: 1}».
            if (At(tkIdentifier, 1) && At(':', 2)) return ParseExprStatement();
            {
                Take();
                TStmtListNode* list = ParseStatementList(false);
                Expect('}');
                return list;
            }
        case tkVar: return ParseVarStatement();
        case tkIf: {
            Take();
            Expect('(');
            TParseTreeNode* condition = ParseExpr();
            Expect(')');
            TParseTreeNode* thenPart = ParseStatement();
            TParseTreeNode* elsePart = Accept(tkElse) ? ParseStatement() : nullptr;
            return NewNode<TIfStmtNode>(condition, thenPart, elsePart);
        }
        case tkSwitch: return ParseSwitch();
        case tkIfFrameLoaded: {
            // ifFrameLoaded([scene,] frame): a frame number written in the source is waited for by
            // WaitForFrame, any other frame (a label, a computed value) by WaitForFrame2. A scene
            // before the frame is not used.
            Take();
            Expect('(');
            // Example: «ifFrameLoaded(5)» and «ifFrameLoaded(-1)» are numbers alone.
            // «ifFrameLoaded("s", 5)» is parsed as expressions: the second replaces the first, and
            // because it is a number node, frame becomes 5 and FrameExpr stays null.
            // «ifFrameLoaded("label")» keeps the string in FrameExpr.
            const bool numberOnly = (At(tkNumber) && At(')', 1)) || (At('-') && At(tkNumber, 1) && At(')', 2));
            TParseTreeNode* frameExpr = nullptr;
            double frame = 0;
            if (numberOnly) {
                const bool negative = Accept('-');
                frame = negative ? -Expect(tkNumber).Value.Number : Expect(tkNumber).Value.Number;
            } else {
                frameExpr = ParseAssignExpr();
                if (Accept(',')) frameExpr = ParseAssignExpr();
                if (auto* number = dynamic_cast<TNumberNode*>(frameExpr)) {
                    frame = number->Value;
                    frameExpr = nullptr;
                }
            }
            Expect(')');
            TParseTreeNode* statement = ParseStatement();
            // NaN and infinities become 0; other values are truncated and then clamped to
            // -1..65535, so 3.7 gives 3, -5 gives -1 and 70000 gives 65535.
            const double whole = std::isfinite(frame) ? std::trunc(frame) : 0;
            auto* node =
                NewNode<TWaitForFrameNode>(static_cast<int32_t>(std::max(-1.0, std::min(65535.0, whole))), statement);
            node->FrameExpr = frameExpr;
            return node;
        }
        case tkWhile: {
            Take();
            Expect('(');
            TParseTreeNode* condition = ParseExpr();
            Expect(')');
            return NewNode<TLoopStmtNode>(condition, ParseStatement());
        }
        // The body of a do loop must be in braces and may be empty, in which case it is null.
        case tkDo: {
            Take();
            TParseTreeNode* body = ParseBracedStatementListOpt();
            Expect(tkWhile);
            Expect('(');
            TParseTreeNode* condition = ParseExpr();
            Expect(')');
            ExpectStatementEnd();
            auto* loop = NewNode<TLoopStmtNode>(condition, body);
            loop->SetFlag(nfDoWhile);
            return loop;
        }
        case tkFor: return ParseFor();
        case tkBreak:
            Take();
            ExpectStatementEnd();
            return NewNode<TBreakStmtNode>();
        case tkContinue:
            Take();
            ExpectStatementEnd();
            return NewNode<TContinueStmtNode>();
        case tkReturn: {
            Take();
            // The value is absent only before ';', '}' or the end of the source, so an expression
            // on the next line still belongs to the return.
            TParseTreeNode* value = At(';') || At('}') || At(tkEnd) ? nullptr : ParseExpr();
            ExpectStatementEnd();
            return NewNode<TReturnStmtNode>(value);
        }
        case tkWith: {
            Take();
            Expect('(');
            // The object of «with» is a primary: a name, path, literal or parenthesised expression
            // with its members, indexes and calls.
            TParseTreeNode* object = ParsePrimary();
            Expect(')');
            return NewNode<TWithStmtNode>(object, ParseStatement());
        }
        case tkTellTarget: {
            Take();
            Expect('(');
            TParseTreeNode* target = ParseExpr();
            Expect(')');
            return NewNode<TSetTargetNode>(target, ParseStatement());
        }
        case tkTry: return ParseTry();
        case tkThrow: {
            Take();
            TParseTreeNode* value = ParseExpr();
            ExpectStatementEnd();
            return NewNode<TThrowStmtNode>(value);
        }
        case '@': return ParseInlineCode();
        // A listing token becomes a node with the line it ends on and its text.
        case tkListing: {
            const TToken listing = Take();
            return NewNode<TListingStmtNode>(listing.End.Line, listing.Value.Text);
        }
        default: return ParseExprStatement();
    }
}

// "@PCode" "{" {ActionName [Value {"," Value}]} "}": actions without a body by their names, and
// Push with its values.
TParseTreeNode* TParser::ParseInlineCode() {
    // After '@' the identifier must be exactly «PCode» and a '{' must follow. Actions follow one
    // another with no separator until '}'.
    Take();
    TStringTable& strings = Context_.StringTable();
    if (!At(tkIdentifier) || strings.StringOf(Peek().Value.Id) != "PCode") Fail();
    Take();
    Expect('{');
    auto* node = NewNode<TInlineCodeNode>();
    while (!Accept('}')) {
        if (!At(tkIdentifier)) Fail();
        const std::string& name = strings.StringOf(Peek().Value.Id);
        // A negative code means the name is unknown. Among codes of 0x80 and above only 0x96,
        // which this block reads with values, is accepted, and 0x9E is rejected as well.
        const int32_t code = ActionCodeByName(name);
        // Actions with a body other than Push need operands this block does not write.
        if (code < 0 || (code >= 0x80 && code != 0x96) || code == 0x9E)
            Fail(Format("\"%s\" is no action an @PCode block can hold", name));
        Take();
        TInlineCodeNode::TInlineAction action{static_cast<uint8_t>(code), {}};
        // The 0x96 action takes one or more comma-separated values.
        if (code == 0x96) {
            do {
                action.Values.push_back(ParsePushedValue());
            } while (Accept(','));
        }
        node->Actions.push_back(std::move(action));
    }
    return node;
}

// A Push value: a string, a number (an integer where it is one, otherwise a double), NaN,
// Infinity, true, false, null or undefined.
TInlineCodeNode::TPushedValue TParser::ParsePushedValue() {
    // A leading '-' is only allowed before a number, NaN or Infinity; before anything else it
    // fails here.
    const bool negative = Accept('-');
    const TToken& token = Peek();
    // Tokens other than identifiers get an empty name, so the NaN and Infinity tests do not match
    // them.
    const std::string& name = token.Code == tkIdentifier ? Context_.StringTable().StringOf(token.Value.Id) : "";
    double number = 0;
    if (token.Code == tkNumber) number = token.Value.Number;
    else if (name == "NaN") number = std::nan("");
    else if (name == "Infinity") number = HUGE_VAL;
    else if (negative) Fail();
    // Starts as undefined, which the tkUndefined case keeps.
    TInlineCodeNode::TPushedValue value{Variant(), pvUndefined};
    switch (token.Code) {
        case tkString: value = {Variant(Context_.StringTable().StringOf(token.Value.Id)), pvString}; break;
        case tkTrue:
        case tkFalse: value = {Variant(token.Code == tkTrue), pvBoolean}; break;
        case tkNull: value = {Variant::Null(), pvNull}; break;
        case tkUndefined: break;
        case tkNumber:
        case tkIdentifier: {
            if (token.Code == tkIdentifier && name != "NaN" && name != "Infinity")
                Fail(Format("\"%s\" is no value a Push can hold", name));
            if (negative) number = -number;
            // Examples: 3 is stored as the integer 3. 2.5, -0, 3000000000 and -2147483648 are
            // stored as doubles, the last two because they are beyond 2147483647. NaN is never
            // equal to its truncation, and Infinity is too large, so both are doubles.
            const bool whole = number == std::trunc(number) && std::fabs(number) <= 2147483647.0 &&
                               !(number == 0 && std::signbit(number));
            value = whole ? TInlineCodeNode::TPushedValue{Variant(static_cast<int>(number)), pvInteger}
                          : TInlineCodeNode::TPushedValue{Variant(number), pvDouble};
            break;
        }
        default: Fail();
    }
    // The token is taken only after its value has been read, because token refers into the
    // lookahead queue.
    Take();
    return value;
}

// A list that ParseVarDeclList ended at a function expression needs no statement end.
TParseTreeNode* TParser::ParseVarStatement() {
    Expect(tkVar);
    bool endedByFunction = false;
    TVarDeclListNode* list = ParseVarDeclList(endedByFunction, true);
    if (!endedByFunction) ExpectStatementEnd();
    return list;
}

// VarDecl {"," VarDecl}. With AllowFunctionEnd, «var f = function ...» alone needs no ";".
TVarDeclListNode* TParser::ParseVarDeclList(bool& EndedByFunction, bool AllowFunctionEnd) {
    auto* list = NewNode<TVarDeclListNode>();
    EndedByFunction = false;
    do {
        // Each name may be a path or, before SWF 7, a dotted name, and each may have a type and an
        // initial value.
        const TStrId name = ExpectDeclaredName();
        const TStrId type = ParseTypeOpt();
        TParseTreeNode* value = nullptr;
        bool isFunction = false;
        if (Accept('=')) {
            isFunction = At(tkFunction);
            value = isFunction ? ParseFunctionExpr() : ParseAssignExpr();
        }
        list->Add(NewNode<TVarDeclNode>(name, type, value));
        // Only a lone declaration ending in a function expression ends the list early: «var f =
        // function () {}» stands alone, while «var a = 1, f = function () {}» still needs its end.
        if (AllowFunctionEnd && isFunction && list->Declarations.Count() == 1 && !At(',')) {
            EndedByFunction = true;
            return list;
        }
    } while (Accept(','));
    return list;
}

// A statement is an assignment, an expression or a lone function expression, followed by more
// comma-separated expressions. The result is flagged nfDiscarded because its value is not used.
TParseTreeNode* TParser::ParseExprStatement() {
    // «lvalue = function ...» is a statement of its own, without ";".
    TParseTreeNode* first = nullptr;
    if (At(tkFunction)) {
        first = ParseFunctionExpr();
    } else {
        // Parsing stops before '=' so that «target = function» can be seen before the right side
        // is parsed.
        TParseTreeNode* left = ParseConditional();
        if (At('=') && At(tkFunction, 1)) {
            TLvalueNode* target = ExpectLvalue(left);
            Take();
            auto* assign = NewNode<TAssignNode>(target, aoAssign, ParseFunctionExpr());
            assign->SetFlag(nfDiscarded);
            return assign;
        }
        if (At('=') || At(tkCompoundAssign)) {
            TLvalueNode* target = ExpectLvalue(left);
            const TToken op = Take();
            // For a compound assignment the operator's code comes from the token's value.
            first = NewNode<TAssignNode>(target, op.Code == '=' ? aoAssign : op.Value.OpCode, ParseAssignExpr());
        } else {
            first = left;
        }
    }
    TParseTreeNode* expr = first;
    // Every result except a lone function expression is wrapped in a comma list, even when it
    // holds one expression.
    if (!dynamic_cast<TFuncDefNode*>(first) || At(',')) {
        auto* list = NewNode<TExprListNode>();
        list->SetFlag(nfCommaExpression);
        list->Add(first);
        while (Accept(',')) list->Add(At(tkFunction) ? ParseFunctionExpr() : ParseAssignExpr());
        expr = list;
    }
    ExpectStatementEnd();
    expr->SetFlag(nfDiscarded);
    return expr;
}

// «switch (e) {}» gives a null case list. A label directly followed by another gets null
// statements, which lets «case 1: case 2: ...» share statements.
TParseTreeNode* TParser::ParseSwitch() {
    Take();
    Expect('(');
    TParseTreeNode* expression = ParseExpr();
    Expect(')');
    Expect('{');
    TSwitchCaseListNode* cases = nullptr;
    if (!At('}')) {
        cases = NewNode<TSwitchCaseListNode>();
        do {
            TParseTreeNode* caseExpr = nullptr;
            if (Accept(tkCase)) caseExpr = ParseExpr();
            else Expect(tkDefault);
            Expect(':');
            TParseTreeNode* statements = AtStatementListEnd() ? nullptr : ParseStatementList(false);
            cases->Cases.Add(NewNode<TSwitchCaseNode>(caseExpr, statements));
        } while (!At('}'));
    }
    Expect('}');
    return NewNode<TSwitchStmtNode>(expression, cases);
}

// A for-in loop is recognised from the tokens ahead: «for (var x in o)» or «for (x in o)». The
// variable is declared in the current lookup scope with ifDeclared in both forms, and the object
// is a primary.
TParseTreeNode* TParser::ParseFor() {
    Take();
    Expect('(');
    const bool varIn = At(tkVar) && At(tkIdentifier, 1) && At(tkIn, 2);
    if (varIn || (At(tkIdentifier) && At(tkIn, 1))) {
        if (varIn) Take();
        const TStrId variable = Take().Value.Id;
        // Takes «in».
        Take();
        TParseTreeNode* object = ParsePrimary();
        Expect(')');
        TIdentInfo* entry = Context_.LookupScope().Declare(variable, sidEmpty);
        entry->Flags |= ifDeclared;
        auto* loop = NewNode<TForInStmtNode>(variable, object, entry);
        loop->DeclaresVariable = varIn;
        loop->Body = ParseStatement();
        return loop;
    }
    TParseTreeNode* init = nullptr;
    // In the three-part form the var list may not end at a function expression, so the ';' is
    // always needed; each of the three parts may be empty.
    if (Accept(tkVar)) {
        bool endedByFunction = false;
        init = ParseVarDeclList(endedByFunction, false);
    } else if (!At(';')) {
        init = ParseExpr();
        init->SetFlag(nfDiscarded);
    }
    Expect(';');
    TParseTreeNode* condition = At(';') ? nullptr : ParseExpr();
    Expect(';');
    TParseTreeNode* update = nullptr;
    if (!At(')')) {
        update = ParseExpr();
        update->SetFlag(nfDiscarded);
    }
    Expect(')');
    auto* loop = NewNode<TForStmtNode>(init, condition, update);
    loop->Body = ParseStatement();
    return loop;
}

// The try body is any statement. The catch has one variable with an optional type. A finally block
// is required when no catch was given.
TParseTreeNode* TParser::ParseTry() {
    Take();
    TParseTreeNode* body = ParseStatement();
    TCatchNode* catchNode = nullptr;
    if (Accept(tkCatch)) {
        Expect('(');
        const TStrId variable = Expect(tkIdentifier).Value.Id;
        const TStrId type = ParseTypeOpt();
        Expect(')');
        catchNode = NewNode<TCatchNode>(variable, type, ParseBracedStatementListOpt());
    }
    TParseTreeNode* finallyBody = nullptr;
    // hasFinally is kept apart from finallyBody because «finally {}» yields a null body.
    bool hasFinally = false;
    if (!catchNode || At(tkFinally)) {
        Expect(tkFinally);
        hasFinally = true;
        finallyBody = ParseBracedStatementListOpt();
    }
    return NewNode<TTryStmtNode>(body, catchNode, finallyBody, hasFinally);
}

// ---------------------------------------------------------------------------------------------
// Expressions

TLvalueNode* TParser::ExpectLvalue(TParseTreeNode* Node) {
    // Only nodes built as TLvalueNode can be assigned, so «f() = 1» fails here.
    auto* lvalue = dynamic_cast<TLvalueNode*>(Node);
    if (!lvalue) Fail();
    return lvalue;
}

// AssignExpr or FunctionExpr, separated by commas: a comma expression (a lone function
// expression stays itself).
TParseTreeNode* TParser::ParseExpr() {
    // Any result except a lone function expression is a comma list, even «a» alone.
    TDepth depth(*this);
    TParseTreeNode* first = At(tkFunction) ? static_cast<TParseTreeNode*>(ParseFunctionExpr()) : ParseAssignExpr();
    if (dynamic_cast<TFuncDefNode*>(first) && !At(',')) return first;
    auto* list = NewNode<TExprListNode>();
    list->SetFlag(nfCommaExpression);
    list->Add(first);
    while (Accept(',')) list->Add(At(tkFunction) ? ParseFunctionExpr() : ParseAssignExpr());
    return list;
}

// Assignment groups to the right through recursion: «a = b = c» is «a = (b = c)».
TParseTreeNode* TParser::ParseAssignExpr() {
    TDepth depth(*this);
    TParseTreeNode* left = ParseConditional();
    if (!At('=') && !At(tkCompoundAssign)) return left;
    TLvalueNode* target = ExpectLvalue(left);
    const TToken op = Take();
    TParseTreeNode* value = ParseAssignExpr();
    return NewNode<TAssignNode>(target, op.Code == '=' ? aoAssign : op.Value.OpCode, value);
}

// The conditional operator is built as a TIfStmtNode. Its condition is parsed from precedence 1,
// so it includes «||». Both branches are assignment expressions, so «c ? x = 1 : y = 2» is
// accepted.
TParseTreeNode* TParser::ParseConditional() {
    TParseTreeNode* condition = ParseBinary(1);
    if (!Accept('?')) return condition;
    TParseTreeNode* thenPart = ParseAssignExpr();
    Expect(':');
    TParseTreeNode* elsePart = ParseAssignExpr();
    return NewNode<TIfStmtNode>(condition, thenPart, elsePart);
}

namespace {

// How one binary operator token is built; the table in BinaryInfo gives ten levels.
struct TBinaryInfo {
    int Precedence;   // 10 binds tightest
    TBinOp Op;
    bool Swap;        // build the mirrored operator with the operands exchanged
};

// The binary operator a token stands for; precedence 0 for a token that is none.
TBinaryInfo BinaryInfo(int Code) {
    switch (Code) {
        case '*': return {10, TBinOp::Mul, false};
        case '/': return {10, TBinOp::Div, false};
        case '%': return {10, TBinOp::Mod, false};
        case '+': return {9, TBinOp::Add, false};
        case '-': return {9, TBinOp::Sub, false};
        case tkAdd: return {9, TBinOp::StrAdd, false};
        case tkShiftLeft: return {8, TBinOp::Shl, false};
        case tkShiftRight: return {8, TBinOp::Shr, false};
        case tkShiftRightUnsigned: return {8, TBinOp::UShr, false};
        case '<': return {7, TBinOp::Less, false};
        case '>': return {7, TBinOp::Less, true};
        case tkLessEquals: return {7, TBinOp::GreaterEq, true};
        case tkGreaterEquals: return {7, TBinOp::GreaterEq, false};
        case tkInstanceOf: return {7, TBinOp::InstanceOf, false};
        case tkEquals: return {6, TBinOp::Equal, false};
        case tkNotEquals: return {6, TBinOp::NotEqual, false};
        case tkStrictEquals: return {6, TBinOp::StrictEqual, false};
        case tkStrictNotEquals: return {6, TBinOp::StrictNotEqual, false};
        case tkEq: return {6, TBinOp::StrEq, false};
        case tkNe: return {6, TBinOp::StrNe, false};
        case tkLt: return {6, TBinOp::StrLt, false};
        case tkGt: return {6, TBinOp::StrLt, true};
        case tkLe: return {6, TBinOp::StrGe, true};
        case tkGe: return {6, TBinOp::StrGe, false};
        case tkBitAnd: return {5, TBinOp::BitAnd, false};
        case tkBitXor: return {4, TBinOp::BitXor, false};
        case tkBitOr: return {3, TBinOp::BitOr, false};
        case tkLogicalAnd: return {2, TBinOp::LogicalAnd, false};
        case tkLogicalOr: return {1, TBinOp::LogicalOr, false};
        default: return {0, TBinOp::Mul, false};
    }
}

}  // namespace

// Precedence climbing. Example «a + b * c»: after a, '+' has level 9, so the right side is parsed
// from level 10, which takes «b * c». Because the right side starts one level higher, «a - b - c»
// groups as «(a - b) - c».
TParseTreeNode* TParser::ParseBinary(int MinPrecedence) {
    TParseTreeNode* left = ParseUnary();
    for (;;) {
        const TBinaryInfo info = BinaryInfo(Peek().Code);
        if (info.Precedence == 0 || info.Precedence < MinPrecedence) return left;
        Take();
        TParseTreeNode* right = ParseBinary(info.Precedence + 1);
        left = info.Swap ? NewNode<TBinOpNode>(info.Op, right, left) : NewNode<TBinOpNode>(info.Op, left, right);
    }
}

// Prefix operators nest through recursion, each level guarded by TDepth: «- - x». Prefix ++ and --
// need an lvalue primary and build an assignment with no value.
TParseTreeNode* TParser::ParseUnary() {
    auto unary = [this](TUnOp Op) {
        TDepth depth(*this);
        Take();
        return NewNode<TUnOpNode>(Op, ParseUnary());
    };
    switch (Peek().Code) {
        case '-': return unary(TUnOp::Negate);
        case tkNot: return unary(TUnOp::Not);
        case '!': return unary(TUnOp::Not);
        case '~': return unary(TUnOp::BitNot);
        case tkDelete: return unary(TUnOp::Delete);
        case tkTypeof: return unary(TUnOp::TypeOf);
        case tkVoid: return unary(TUnOp::Void);
        case tkIncrement:
        case tkDecrement: {
            const int op = Take().Code == tkIncrement ? aoIncrement : aoDecrement;
            TLvalueNode* target = ExpectLvalue(ParsePrimary());
            return NewNode<TAssignNode>(target, op, nullptr);
        }
        default: return ParseOperand();
    }
}

// A number literal takes no members. A string literal does. true, false, null and undefined become
// string nodes with a special kind and an empty id.
TParseTreeNode* TParser::ParseOperand() {
    switch (Peek().Code) {
        case tkNumber: return NewNode<TNumberNode>(Take().Value.Number);
        // A string literal may have members: «"abc".length», «"a,b".split(",")».
        case tkString: return ParseSuffixes(NewNode<TStrNode>(Take().Value.Id), false);
        case tkNull: Take(); return NewNode<TStrNode>(sidEmpty, TStrSpecial::Null);
        case tkUndefined: Take(); return NewNode<TStrNode>(sidEmpty, TStrSpecial::Undefined);
        case tkTrue: Take(); return NewNode<TStrNode>(sidEmpty, TStrSpecial::True);
        case tkFalse: Take(); return NewNode<TStrNode>(sidEmpty, TStrSpecial::False);
        case tkNew: {
            Take();
            // A bare «new X», not followed by '(', '.' or '[', is a constructor call with no
            // arguments; its position is taken after the name, at the end of the next token.
            if (At(tkIdentifier) && !At('(', 1) && !At('.', 1) && !At('[', 1)) {
                const TStrId name = Take().Value.Id;
                auto* call = NewNode<TFuncCallNode>(nullptr, name, NewNode<TExprListNode>(), MarkerPos());
                call->MarkNewExpression();
                return call;
            }
            // The constructor call ends at its first argument list: «new X().m()» calls m of the
            // new object.
            // «new (e)(args)» constructs what e gives, even when e is itself a call.
            const bool parenthesized = At('(');
            TParseTreeNode* head = ParsePrimaryHead();
            // «new X(1)» is already a call from ParsePrimaryHead and is used as it is. «new
            // (f())(2)» starts with '(', so the head is not used as the call and the first call in
            // the suffixes, «(2)», is constructed.
            TParseTreeNode* constructed = parenthesized ? nullptr : dynamic_cast<TFuncCallNode*>(head);
            if (!constructed) constructed = ParseSuffixes(head, true);
            if (auto* call = dynamic_cast<TFuncCallNode*>(constructed)) call->MarkNewExpression();
            else if (dynamic_cast<TExprCallNode*>(constructed)) constructed->SetFlag(nfNewExpression);
            else Fail();
            return ParseSuffixes(constructed, false);
        }
        default: break;
    }
    TParseTreeNode* primary = ParsePrimary();
    // The postfix operator is only taken after an lvalue; otherwise it is left unread.
    if ((At(tkIncrement) || At(tkDecrement)) && dynamic_cast<TLvalueNode*>(primary)) {
        const int op = Take().Code == tkIncrement ? aoIncrement : aoDecrement;
        auto* assign = NewNode<TAssignNode>(static_cast<TLvalueNode*>(primary), op, nullptr);
        assign->SetFlag(nfPostfix);
        return assign;
    }
    return primary;
}

TParseTreeNode* TParser::ParsePrimary() { return ParseSuffixes(ParsePrimaryHead(), false); }

// An identifier followed by '(' is a call by name, whose position is the end of the '('. «eval(e)»
// gives an lvalue whose name is computed, and tells the current scope, if there is one, that names
// are looked up at run time. A parenthesised expression yields whatever ParseExpr returns.
TParseTreeNode* TParser::ParsePrimaryHead() {
    TParseTreeNode* primary = nullptr;
    switch (Peek().Code) {
        case tkIdentifier: {
            const TStrId name = Take().Value.Id;
            if (At('(')) {
                const TSourcePos pos = MarkerPos();
                Take();
                TExprListNode* args = ParseArgList(')');
                Expect(')');
                primary = NewNode<TFuncCallNode>(nullptr, name, args, pos);
            } else {
                primary = NewNode<TLvalueNode>(name);
            }
            break;
        }
        case tkPath: primary = TLvalueNode::NewPath(Take().Value.Id); break;
        case tkEval: {
            Take();
            Expect('(');
            TParseTreeNode* name = ParseExpr();
            Expect(')');
            primary = NewNode<TLvalueNode>(nullptr, name);
            if (TIdentTable* scope = Context_.CurrentScope()) scope->NoteRunTimeNameLookup();
            break;
        }
        case '[': {
            Take();
            TExprListNode* items = ParseArgList(']');
            Expect(']');
            items->SetFlag(nfArrayLiteral);
            primary = items;
            break;
        }
        case '{': primary = ParseObjectLiteral(); break;
        case '(': {
            Take();
            primary = ParseExpr();
            Expect(')');
            break;
        }
        default: Fail();
    }
    return primary;
}

// Applies members, indexes and calls left to right: «a.b[0].c(1)()» builds a member, an index, a
// method call and then a call of its result.
TParseTreeNode* TParser::ParseSuffixes(TParseTreeNode* Primary, bool StopAtCall) {
    TParseTreeNode* primary = Primary;
    for (;;) {
        if (At('.')) {
            Take();
            const TStrId name = ExpectMemberName();
            if (At('(')) {
                const TSourcePos pos = MarkerPos();
                Take();
                TExprListNode* args = ParseArgList(')');
                Expect(')');
                primary = NewNode<TFuncCallNode>(primary, name, args, pos);
                if (StopAtCall) return primary;
            } else {
                // A member is stored like an index whose key is a constant string node.
                primary = NewNode<TLvalueNode>(primary, NewNode<TStrNode>(name));
            }
        } else if (At('[')) {
            Take();
            TParseTreeNode* index = ParseExpr();
            Expect(']');
            primary = NewNode<TLvalueNode>(primary, index);
        } else if (At('(')) {
            // A call of what the expression so far gives: «a[0]()», «f()()», «(e)()».
            Take();
            TExprListNode* args = ParseArgList(')');
            Expect(')');
            primary = NewNode<TExprCallNode>(primary, args);
            if (StopAtCall) return primary;
        } else {
            return primary;
        }
    }
}

// Example: «{a:b}» in SWF 4 mode scans as the path «a:b». It gives the name «a», then puts a ':'
// token and a «b» token in front of the lookahead for ParseObjectLiteral's Expect(':') and value
// parse.
TStrId TParser::SplitPropertyPath() {
    TStringTable& strings = Context_.StringTable();
    const std::string text = strings.StringOf(Peek().Value.Id);
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const std::string word = text.substr(colon + 1);
    // Fails when the name is empty or holds '/' or '.', or when the word is empty or holds '/',
    // '.' or ':'.
    if (colon == 0 || name.find_first_of("/.") != std::string::npos || word.empty() || word.find_first_of("/.:") != std::string::npos)
        Fail();
    const TToken path = Take();
    TToken colonToken;
    colonToken.Code = ':';
    // Both new tokens end where the path ended, so error positions and line checks refer to the
    // path.
    colonToken.End = path.End;
    TToken wordToken;
    wordToken.End = path.End;
    // A word spelled like one of these keywords gets that keyword's code, so «{f:function ...}»
    // and «{a:true}» parse as if scanned apart; any other word becomes an identifier.
    constexpr std::pair<const char*, int> words[] = {
        {"function", tkFunction}, {"true", tkTrue}, {"false", tkFalse}, {"null", tkNull}, {"undefined", tkUndefined},
        {"new", tkNew},
    };
    wordToken.Code = tkIdentifier;
    for (const auto& [spelling, code] : words)
        if (word == spelling) wordToken.Code = code;
    wordToken.Value.Id = strings.Intern(word);
    // The word goes in first, so that the ':' pushed after it becomes the current token.
    Ahead_.push_front(std::move(wordToken));
    Ahead_.push_front(std::move(colonToken));
    return strings.Intern(name);
}

TStrId TParser::ExpectMemberName() {
    const char* word = At(tkUndefined) ? "undefined" : At(tkNull) ? "null" : At(tkTrue) ? "true" : At(tkFalse) ? "false" : nullptr;
    if (!word) return Expect(tkIdentifier).Value.Id;
    Take();
    return Context_.StringTable().Intern(word);
}

// The closing token is checked but not taken. A trailing comma fails, since an expression is then
// parsed at the closing token: «[1,]».
TExprListNode* TParser::ParseArgList(int Closing) {
    auto* list = NewNode<TExprListNode>();
    if (At(Closing)) return list;
    // A function expression may be an argument or an element: «setTimeout(function () {...}, 10)».
    do {
        list->Add(At(tkFunction) ? static_cast<TParseTreeNode*>(ParseFunctionExpr()) : ParseAssignExpr());
    } while (Accept(','));
    return list;
}

// Each value is added before its name, so «{a: 1, b: 2}» is the list [1, "a", 2, "b"]. Names are
// identifiers or split paths; «{}» gives an empty list.
TParseTreeNode* TParser::ParseObjectLiteral() {
    Expect('{');
    auto* list = NewNode<TExprListNode>();
    list->SetFlag(nfObjectLiteral);
    if (Accept('}')) return list;
    do {
        const TStrId name = At(tkPath) ? SplitPropertyPath() : Expect(tkIdentifier).Value.Id;
        Expect(':');
        TParseTreeNode* value =
            At(tkFunction) ? static_cast<TParseTreeNode*>(ParseFunctionExpr()) : ParseAssignExpr();
        list->Add(value);
        list->Add(NewNode<TStrNode>(name));
    } while (Accept(','));
    Expect('}');
    return list;
}

}  // namespace

// On success the root is stored in the current compile unit, if there is one, and true is
// returned. A syntax or nesting error sets ErrorPos, fills Reason when it is given, closes the
// scopes opened since the start, and returns false. Any other exception closes those scopes too
// and is rethrown.
bool ParseActionSource(TActionScanner& Scanner, TSourcePos& ErrorPos, std::string* Reason) {
    TCompileServices& context = Context();
    // The scope depth is recorded before parsing, because an exception skips the CloseScope calls
    // of every Parse method it leaves.
    const int32_t depth = context.ScopeDepth();
    TParser parser(Scanner);
    try {
        TProgramNode* root = parser.ParseStart();
        if (TCompileUnit* unit = context.CurrentUnit()) unit->Root = root;
        return true;
    } catch (const TSyntaxError& error) {
        // ErrorToken is the token still at the front of the lookahead, which is the one that did
        // not fit.
        ErrorPos = parser.ErrorToken().End;
        std::fputs("syntax error\n", stdout);
        if (Reason) *Reason = error.Reason;
    } catch (const TNestingError&) {
        ErrorPos = parser.ErrorToken().End;
        if (Reason) *Reason = Format("constructs are nested more than %d levels deep", MaxParseDepth);
    } catch (...) {
        while (context.ScopeDepth() > depth) context.CloseScope();
        throw;
    }
    while (context.ScopeDepth() > depth) context.CloseScope();
    return false;
}
