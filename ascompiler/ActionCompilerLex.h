// The ActionScript scanner: splits source text into tokens by longest match (at equal length the
// rule listed first wins), keeps the reading position for error messages, interns identifiers and
// strings in the context's string table, converts numerals and follows "#include" lines into the
// files they name. Each compile context owns one and resets it before each parse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ascompiler/LexLib.h"
#include "ascompiler/ParseTreeBase.h"
#include "ascompiler/StrTbl.h"

// Token codes. 0 is the end of input; a single character that is no other token is its own code;
// the others are numbered from 257.
enum TToken : int {
    tkEnd = 0,
    tkBreak = 257, tkCase, tkCatch, tkClass, tkContinue, tkDefault, tkDelete, tkDo, tkElse, tkExtends, tkFalse,
    tkFinally, tkFor, tkFunction, tkIf, tkIfFrameLoaded, tkImport, tkIn, tkInterface, tkImplements, tkKeyPress,
    tkNew, tkNull, tkOn, tkOnClipEvent, tkPrivate, tkPublic, tkReturn, tkStatic, tkSwitch, tkTellTarget, tkThrow,
    tkTrue, tkTry, tkTypeof, tkUndefined, tkVar, tkVoid, tkWhile, tkWith,
    tkEval,             // "eval" directly followed by "("
    tkGetterHead,       // "function", whitespace, "get", one whitespace character
    tkSetterHead,
    tkNot,              // "!" and "not"
    tkLogicalOr,        // "||" and "or"
    tkLogicalAnd,       // "&&" and "and"
    tkEquals,           // "=="
    tkNotEquals,        // "!=" and "<>"
    tkStrictEquals,     // "==="
    tkStrictNotEquals,  // "!=="
    tkLessEquals,       // "<="
    tkGreaterEquals,    // ">="
    tkBitAnd, tkBitOr, tkBitXor,
    tkIncrement, tkDecrement,
    tkShiftLeft, tkShiftRight, tkShiftRightUnsigned,
    tkAdd, tkEq, tkNe, tkLt, tkLe, tkGt, tkGe, tkInstanceOf,   // word operators
    tkCompoundAssign,   // value: the operator code
    tkIdentifier,       // value: string id
    tkString,           // value: string id of the unescaped text
    tkNumber,           // value: the number
    tkBadNumber,        // a numeral that does not convert; no grammar rule accepts it
    tkPath,             // SWF 4 mode only; value: string id of the whole text
    tkListing,          // a "//#" line; value: its text
    tkInvalidChar,      // a zero byte in the source; no grammar rule accepts it
};

// Operator codes of compound assignments.
inline constexpr int opAddAssign = 2;      // "+="
inline constexpr int opSubAssign = 3;      // "-="
inline constexpr int opMulAssign = 4;      // "*="
inline constexpr int opDivAssign = 5;      // "/="
inline constexpr int opModAssign = 6;      // "%="
inline constexpr int opAndAssign = 7;      // "&="
inline constexpr int opXorAssign = 8;      // "^="
inline constexpr int opOrAssign = 9;       // "|="
inline constexpr int opShlAssign = 10;     // "<<="
inline constexpr int opShrAssign = 11;     // ">>="
inline constexpr int opUShrAssign = 12;    // ">>>="

struct TTokenValue {
    TStrId Id = sidNone;   // identifier, string, path
    double Number = 0;     // number
    int OpCode = 0;        // compound assignment
    std::string Text;      // listing: at most 255 characters, from the "//#"
};

// Included files may include others up to this depth.
inline constexpr int32_t MaxIncludeDepth = 64;

class TActionScanner {
public:
    // The compile source (borrowed until the next SetInput).
    void SetInput(TStream& Stream) { Reader_.SetInput(Stream); }
    // Line 1, column 0, no file name, no matched text, at the start of a line; included files
    // still open are dropped.
    void Reset();

    // The next token (its value in Value()); tkEnd at the end of all input. Uses the current compile
    // context's string table, options and include paths.
    int NextToken();
    const TTokenValue& Value() const { return Value_; }
    const std::string& MatchedText() const { return Text_; }

    int32_t Line() const { return Reader_.Line(); }
    // Characters read in the current line.
    int32_t Column() const { return Reader_.Column(); }
    // The included file being read as written in its include line; empty in the compile source.
    const std::string& FileName() const { return Reader_.FileName(); }
    TSourcePos Position() const { return {Reader_.FileName(), Reader_.Line(), Reader_.Column()}; }

private:
    int ScanToken();
    // The I-th character ahead of the token start, read on demand; lexEnd past the end.
    int Peek(size_t I);
    // Keeps the first Length characters read ahead as the matched text and gives back the rest.
    void Accept(size_t Length);
    void SkipBlockComment();
    void BeginInclude(const std::string& Name);

    TLexReader Reader_;
    std::vector<TLexChar> Ahead_;
    std::string Text_;
    TTokenValue Value_;
    bool LineStart_ = true;
    // Characters ahead that a target-path scan covered without finding a path.
    size_t PathRejectedAhead_ = 0;
    // The token returned last (tkEnd before the first): after one that ends an operand, "/" is
    // a division, never the start of a target path.
    int LastToken_ = tkEnd;
};

