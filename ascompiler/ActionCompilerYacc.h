// The ActionScript parser: checks the scanner's tokens against the grammar and builds the parse
// tree while it reads, opening and closing scopes and declaring names as it goes, so that code
// generation finds every name bound. The first syntax error ends the parse.
#pragma once

#include <string>

#include "ascompiler/ActionCompilerLex.h"
#include "ascompiler/ParseTreeBase.h"

// Parses one source from Scanner (already given its input and reset) into the current compile
// unit; on success the unit's root is the program node. On a syntax error returns false with
// ErrorPos set to the reading position after the token that could not be taken. Errors found by
// the grammar's actions (unknown classes, event names) are raised as EActionCompileError. When
// the parse ends because constructs nest too deeply, Reason (when given) says so.
bool ParseActionSource(TActionScanner& Scanner, TSourcePos& ErrorPos, std::string* Reason = nullptr);

// Nesting deeper than this many constructs (statements, parenthesised or bracketed expressions,
// argument lists, assignments and unary operators inside one another) ends the parse with an error.
inline constexpr int MaxParseDepth = 256;
