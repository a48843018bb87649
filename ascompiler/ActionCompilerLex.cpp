/*
 * Splits ActionScript source into tokens by longest match. ScanToken reads characters ahead on
 * demand through Peek into Ahead_. Each rule that matches offers its length to a TMatch, which
 * keeps the longest candidate, or the lowest rule number when lengths are equal. Accept then keeps
 * the consumed characters as Text_ and gives the rest back to the reader. The winning kind either
 * loops on (whitespace, comments, include lines) or returns a token with its value set.
 * LineStart_, PathRejectedAhead_ and LastToken_ carry context from one token to the next, and
 * Reset clears them before a parse.
 */
#include "ascompiler/ActionCompilerLex.h"

#include <cstring>

#include "rtl/SysUtils.h"

namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsIdentStart(int c) { return IsLetter(c) || c == '_'; }
bool IsIdentChar(int c) { return IsIdentStart(c) || IsDigit(c); }
bool IsHexDigit(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// IsBlank leaves out line ends so include lines stay on one line; IsWhite, used in getter and
// setter heads, lets them span lines.
bool IsBlank(int c) { return c == ' ' || c == '\t'; }
bool IsWhite(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Tokens after which "/" divides: the ends of an operand.
bool EndsOperand(int Token) {
    switch (Token) {
        // Increment and decrement count as operand ends, so in "i++ / 2" the "/" divides and does
        // not start a target path.
        case tkIdentifier: case tkNumber: case tkBadNumber: case tkString: case tkPath: case tkTrue: case tkFalse:
        case tkNull: case tkUndefined: case tkIncrement: case tkDecrement: case ')': case ']':
            return true;
        default:
            return false;
    }
}
// What may follow a decimal or fraction numeral: a character that could not continue it.
bool IsNumberFollow(int c) { return c != lexEnd && !IsIdentChar(c); }

// How a match is turned into a token.
enum class TMatchKind {
    Token, Char, Skip, BlockComment, Listing, String, Include, Octal, Decimal, Fraction, Hex, Identifier, Path,
};

// The best match so far: the longest, and among equally long ones the rule listed first. Length
// counts trailing context (a character that must follow); Consumed does not.
struct TMatch {
    // Length picks the winner; Consumed is what Accept keeps. A line comment of length n+1
    // consumes n, so its line feed is scanned next as a Skip and sets LineStart_.
    size_t Length = 0;
    size_t Consumed = 0;
    // Starts above every rule number, so any real offer replaces it.
    int Rule = 1000;
    TMatchKind Kind = TMatchKind::Char;
    int Token = 0;
    int OpCode = 0;

    // Example: at "<<=", "<<" offers length 2 and "<<=" offers length 3, and 3 wins. At "in", the
    // keyword (rule 36) and the identifier (rule 94) both offer length 2, and the keyword wins by
    // its lower rule.
    void Offer(size_t length, size_t consumed, int rule, TMatchKind kind, int token = 0, int opCode = 0) {
        if (length > Length || (length == Length && rule < Rule)) *this = {length, consumed, rule, kind, token, opCode};
    }
};

// Rule numbers: their order decides between matches of equal length.
constexpr int ruleListing = 1, ruleBlockComment = 2, ruleLineComment = 3, ruleDoubleQuoted = 4,
              ruleSingleQuoted = 5, ruleInclude = 6, ruleOperator = 8, ruleKeyword = 36, ruleOctal = 90,
              ruleDecimal = 91, ruleFraction = 92, ruleHex = 93, ruleIdentifier = 94, ruleNot = 95, rulePath = 96,
              ruleSpace = 97, ruleWhite = 98, ruleAnyChar = 99;

// All operators offer at ruleOperator, so only their lengths compete; "=", "<", "+" and other
// single characters are not here and come through as Char tokens.
struct TOperator {
    const char* Text;
    int Token;
    int OpCode;
};

// ">>>=" (4) beats ">>>" (3), ">>=" (3) and ">>" (2) at the same position; "<>" is a second
// spelling of not-equals.
const TOperator Operators[] = {
    {"==", tkEquals, 0}, {"!=", tkNotEquals, 0}, {"<>", tkNotEquals, 0}, {"===", tkStrictEquals, 0},
    {"!==", tkStrictNotEquals, 0}, {"<=", tkLessEquals, 0}, {">=", tkGreaterEquals, 0}, {"||", tkLogicalOr, 0},
    {"&&", tkLogicalAnd, 0}, {"&", tkBitAnd, 0}, {"|", tkBitOr, 0}, {"^", tkBitXor, 0}, {"++", tkIncrement, 0},
    {"--", tkDecrement, 0}, {"<<", tkShiftLeft, 0}, {">>", tkShiftRight, 0}, {">>>", tkShiftRightUnsigned, 0},
    {"+=", tkCompoundAssign, opAddAssign}, {"-=", tkCompoundAssign, opSubAssign},
    {"*=", tkCompoundAssign, opMulAssign}, {"/=", tkCompoundAssign, opDivAssign},
    {"%=", tkCompoundAssign, opModAssign}, {"&=", tkCompoundAssign, opAndAssign},
    {"^=", tkCompoundAssign, opXorAssign}, {"|=", tkCompoundAssign, opOrAssign},
    {"<<=", tkCompoundAssign, opShlAssign}, {">>=", tkCompoundAssign, opShrAssign},
    {">>>=", tkCompoundAssign, opUShrAssign},
};

struct TWord {
    const char* Text;
    int Token;
};

// "not", "or" and "and" give the same tokens as "!", "||" and "&&"; "get" and "set" are words only
// inside a getter or setter head.
const TWord Words[] = {
    {"break", tkBreak}, {"case", tkCase}, {"catch", tkCatch}, {"class", tkClass}, {"continue", tkContinue},
    {"default", tkDefault}, {"delete", tkDelete}, {"do", tkDo}, {"else", tkElse}, {"extends", tkExtends},
    {"false", tkFalse}, {"finally", tkFinally}, {"for", tkFor}, {"function", tkFunction}, {"if", tkIf},
    {"ifFrameLoaded", tkIfFrameLoaded}, {"import", tkImport}, {"in", tkIn}, {"interface", tkInterface},
    {"implements", tkImplements}, {"keyPress", tkKeyPress}, {"new", tkNew}, {"null", tkNull}, {"on", tkOn},
    {"onClipEvent", tkOnClipEvent}, {"private", tkPrivate}, {"public", tkPublic}, {"return", tkReturn},
    {"static", tkStatic}, {"switch", tkSwitch}, {"tellTarget", tkTellTarget}, {"throw", tkThrow}, {"true", tkTrue},
    {"try", tkTry}, {"typeof", tkTypeof}, {"undefined", tkUndefined}, {"var", tkVar}, {"void", tkVoid},
    {"while", tkWhile}, {"with", tkWith}, {"not", tkNot}, {"or", tkLogicalOr}, {"and", tkLogicalAnd},
    {"add", tkAdd}, {"eq", tkEq}, {"ne", tkNe}, {"lt", tkLt}, {"le", tkLe}, {"gt", tkGt}, {"ge", tkGe},
    {"instanceof", tkInstanceOf},
};

// The value of HexDigits hexadecimal digits at Text[At], or -1 when they are not all there.
int32_t HexEscapeValue(const std::string& Text, size_t At, size_t HexDigits, size_t End) {
    // End is the index of the closing quote, so digits are never read past it: in "\x4" the
    // closing quote would be the second digit, and the result is -1.
    if (At + HexDigits > End) return -1;
    int32_t value = 0;
    for (size_t i = At; i < At + HexDigits; ++i) {
        const char c = Text[i];
        if (!IsHexDigit(c)) return -1;
        // OR-ing with 0x20 lowercases a letter, so 'A' and 'a' both give 10.
        value = value * 16 + (IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
}

// The text between the quotes with its escapes replaced. "\uXXXX" and "\xXX" give the character
// of that code in UTF-8 (a pair of "\u" surrogates gives one character); an escape whose digits
// are incomplete stands for its letter, as any other escaped character does.
std::string Unescape(const std::string& Quoted) {
    std::string text;
    std::u16string codes;   // consecutive numeric escapes, encoded together so surrogates pair up
    // The index of the closing quote; the loop starts at 1 to skip the opening one, which assumes
    // Quoted holds both quotes, as every String match does.
    const size_t end = Quoted.size() - 1;
    for (size_t i = 1; i < end; ++i) {
        char c = Quoted[i];
        if (c == '\\') {
            // The scanner skips each escaped pair when it looks for the closing quote, so a
            // backslash is never the last character before it and ++i stays below end.
            c = Quoted[++i];
            const size_t digits = c == 'u' ? 4 : c == 'x' ? 2 : 0;
            const int32_t code = digits ? HexEscapeValue(Quoted, i + 1, digits, end) : -1;
            if (code == 0) throw Exception("Lex scanner error: a string cannot hold the character 0");
            if (code > 0) {
                codes += char16_t(code);
                i += digits;
                continue;
            }
            switch (c) {
                case 'b': c = 8; break;
                case 'f': c = 12; break;
                case 'n': c = 10; break;
                case 'r': c = 13; break;
                case 't': c = 9; break;
                case 'v': c = 11; break;
                default: break;   // the character itself
            }
        }
        // An ordinary character flushes pending codes first, so the output keeps the source order.
        if (!codes.empty()) {
            text += UTF8Encode(codes);
            codes.clear();
        }
        text += c;
    }
    // Flushes codes from escapes that ran up to the closing quote.
    return text + UTF8Encode(codes);
}

// "0" and octal digits, read from the last to the second character.
bool OctalValue(const std::string& Text, double& Value) {
    uint64_t value = 0;
    const size_t count = Text.size();
    // Skips index 0, the leading "0". Example "017": '7' at power 0 gives 7, '1' at power 1 gives
    // 8, total 15; "0" alone never enters the loop and gives 0.
    for (size_t i = count; i-- > 1;) {
        // Past this bound the numeral returns false and becomes tkBadNumber.
        if (value > 268435455) return false;
        const uint64_t digit = static_cast<uint64_t>(Text[i] - '0');
        // A digit 8 or 9, as in "09", makes the numeral tkBadNumber.
        if (digit > 7) return false;
        const size_t power = count - 1 - i;
        if (digit != 0) {
            if (power > 20) return false;   // beyond 64 bits
            value += digit << (3 * power);
        }
    }
    Value = static_cast<double>(value);
    return true;
}

// "0x" and hexadecimal digits (the first 32) as a 32-bit integer: "FFFFFFFF" is -1.
bool HexValue(const std::string& Text, double& Value) {
    // At most 32 digits; past 8 significant digits the value overflows the check below, while
    // leading zeros as in "0x00000001" still pass.
    const std::string digits = Text.substr(2, 32);
    uint64_t value = 0;
    for (const char c : digits) {
        const int digit = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFu) return false;
    }
    // Reinterprets the low 32 bits as signed: "0xFFFFFFFF" gives -1, "0x100000000" has already
    // returned false.
    Value = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
}

}  // namespace

void TActionScanner::Reset() {
    TCompileServices* context = CurrentContext();
    // With no current context the reader gets no include stack.
    Reader_.Reset(context ? &context->IncludeStack() : nullptr);
    Ahead_.clear();
    Text_.clear();
    Value_ = {};
    LineStart_ = true;
    PathRejectedAhead_ = 0;
    LastToken_ = tkEnd;
}

int TActionScanner::Peek(size_t I) {
    while (Ahead_.size() <= I) {
        const TLexChar read = Reader_.GetChar();
        // lexEnd is not stored, so Ahead_ may hold fewer than I+1 characters and Accept copies
        // only what exists.
        if (read.Char == lexEnd) return lexEnd;
        Ahead_.push_back(read);
    }
    return Ahead_[I].Char;
}

void TActionScanner::Accept(size_t Length) {
    // Returns the characters beyond Length, the last one first; they are the trailing context,
    // such as the line feed after a comment.
    for (size_t i = Ahead_.size(); i > Length; --i) Reader_.UngetChar(Ahead_[i - 1]);
    Text_.clear();
    for (size_t i = 0; i < Length && i < Ahead_.size(); ++i) Text_ += static_cast<char>(Ahead_[i].Char);
    Ahead_.clear();
    // Only consumed text ending in a line feed starts a line; a space therefore clears LineStart_,
    // and leading blanks before "#include" are matched by the include rule itself.
    LineStart_ = !Text_.empty() && Text_.back() == '\n';
}

void TActionScanner::SkipBlockComment() {
    // Up to a "*" directly followed by "/", or to the end of the input.
    int previous = lexEnd;
    for (;;) {
        const int c = Reader_.GetChar().Char;
        if (c == lexEnd || (previous == '*' && c == '/')) return;
        previous = c;
    }
}

void TActionScanner::BeginInclude(const std::string& Name) {
    // Checked before the file is opened, so at depth MaxIncludeDepth nothing more is opened.
    if (Reader_.IncludeDepth() >= MaxIncludeDepth)
        throw EActionCompileError(Format("Include file \"%s\" is nested too deeply.", Name));
    Reader_.BeginInclude(Context().OpenIncludeFile(Name), Name);
    LineStart_ = true;
}

int TActionScanner::NextToken() {
    // Stored for EndsOperand, which decides whether a following "/" may start a target path.
    LastToken_ = ScanToken();
    return LastToken_;
}

int TActionScanner::ScanToken() {
    TCompileServices& context = Context();
    for (;;) {
        // Cleared on each round, so a skipped comment or include leaves no value behind.
        Value_ = {};
        const int c = Peek(0);
        if (c == lexEnd) {
            Text_.clear();
            return tkEnd;
        }
        auto identRun = [this](size_t from) {
            size_t n = 0;
            while (IsIdentChar(Peek(from + n))) ++n;
            return n;
        };
        auto digitRun = [this](size_t from) {
            size_t n = 0;
            while (IsDigit(Peek(from + n))) ++n;
            return n;
        };
        // An exponent at From: its length, or 0.
        auto exponentAt = [this, &digitRun](size_t from) -> size_t {
            if (Peek(from) != 'e' && Peek(from) != 'E') return 0;
            size_t k = from + 1;
            if (Peek(k) == '+' || Peek(k) == '-') ++k;
            const size_t digits = digitRun(k);
            return digits ? k + digits - from : 0;
        };

        TMatch best;
        size_t nameStart = 0;
        size_t nameEnd = 0;
        // A zero byte cannot be its own Char token, because code 0 is tkEnd.
        if (c == 0) {
            best.Offer(1, 1, ruleAnyChar, TMatchKind::Token, tkInvalidChar);
        } else {
            best.Offer(1, 1, ruleAnyChar, TMatchKind::Char, c);
        }
        if (c == ' ') best.Offer(1, 1, ruleSpace, TMatchKind::Skip);
        if (c == '\t' || c == '\r' || c == '\n') best.Offer(1, 1, ruleWhite, TMatchKind::Skip);
        // "!=" and "!==" are longer, so this only wins for a lone "!".
        if (c == '!') best.Offer(1, 1, ruleNot, TMatchKind::Token, tkNot);

        // Comments: a line comment needs the line feed after it.
        if (c == '/' && Peek(1) == '/') {
            size_t n = 2;
            while (Peek(n) != lexEnd && Peek(n) != '\n') ++n;
            if (Peek(n) == '\n') {
                // "//#" offers the same length as the plain comment and wins by rule 1 over rule
                // 3.
                if (Peek(2) == '#') best.Offer(n + 1, n, ruleListing, TMatchKind::Listing);
                best.Offer(n + 1, n, ruleLineComment, TMatchKind::Skip);
            }
        }
        if (c == '/' && Peek(1) == '*') best.Offer(2, 2, ruleBlockComment, TMatchKind::BlockComment);

        // Strings; without the closing quote there is none.
        if (c == '"' || c == '\'') {
            size_t n = 1;
            for (;;) {
                const int ch = Peek(n);
                // A raw line feed may stand inside a string. A backslash before a line feed, the
                // end or a zero ends the search with no String match, so the quote comes out as a
                // single-character token.
                if (ch == lexEnd || ch == 0) break;
                if (ch == c) {
                    best.Offer(n + 1, n + 1, c == '"' ? ruleDoubleQuoted : ruleSingleQuoted, TMatchKind::String);
                    break;
                }
                if (ch == '\\') {
                    const int escaped = Peek(n + 1);
                    if (escaped == lexEnd || escaped == '\n' || escaped == 0) break;
                    n += 2;
                } else {
                    ++n;
                }
            }
        }

        // An include line, only at the start of a line; the line feed must follow the name (spaces,
        // tabs and a carriage return may stand between).
        if (LineStart_ && (IsBlank(c) || c == '#')) {
            // Example: "  #include "a.as"\r\n" counts the blanks, needs at least one blank after
            // "#include", and offers everything up to the line feed as consumed, with the line
            // feed as context.
            size_t k = 0;
            while (IsBlank(Peek(k))) ++k;
            bool ok = true;
            for (const char* p = "#include"; *p && ok; ++p, ++k) ok = Peek(k) == *p;
            if (ok && IsBlank(Peek(k))) {
                while (IsBlank(Peek(k))) ++k;
                const int quote = Peek(k);
                if (quote == '"' || quote == '\'') {
                    // nameStart and nameEnd index Ahead_, which is read for the name before Accept
                    // clears it.
                    nameStart = ++k;
                    while (Peek(k) != lexEnd && Peek(k) != quote && Peek(k) != '\n' && Peek(k) != 0) ++k;
                    if (Peek(k) == quote) {
                        nameEnd = k++;
                        while (IsBlank(Peek(k)) || Peek(k) == '\r') ++k;
                        if (Peek(k) == '\n') best.Offer(k + 1, k, ruleInclude, TMatchKind::Include);
                    }
                }
            }
        }

        // Operators: the longest wins.
        for (const TOperator& op : Operators) {
            const size_t length = std::strlen(op.Text);
            size_t i = 0;
            while (i < length && Peek(i) == op.Text[i]) ++i;
            if (i == length) best.Offer(length, length, ruleOperator, TMatchKind::Token, op.Token, op.OpCode);
        }

        // Words: keywords win over identifiers of the same length.
        if (IsIdentStart(c)) {
            const size_t n = identRun(0);
            std::string word;
            for (size_t i = 0; i < n; ++i) word += static_cast<char>(Peek(i));
            for (const TWord& keyword : Words)
                if (word == keyword.Text) best.Offer(n, n, ruleKeyword, TMatchKind::Token, keyword.Token);
            // Length 5 with 4 consumed beats the 4-character identifier "eval"; the "(" is scanned
            // next.
            if (word == "eval" && Peek(4) == '(') best.Offer(5, 4, ruleKeyword, TMatchKind::Token, tkEval);
            if (word == "function") {
                size_t k = 8;
                while (IsWhite(Peek(k))) ++k;
                // k > 8 requires whitespace after "function". Example "function get x()": k = 9,
                // and the offer covers 13 characters up to and including the space after "get", so
                // "x" is the next token.
                if (k > 8 && (Peek(k) == 'g' || Peek(k) == 's') && Peek(k + 1) == 'e' && Peek(k + 2) == 't' &&
                    IsWhite(Peek(k + 3))) {
                    best.Offer(k + 4, k + 4, ruleKeyword, TMatchKind::Token, Peek(k) == 'g' ? tkGetterHead : tkSetterHead);
                }
            }
            best.Offer(n, n, ruleIdentifier, TMatchKind::Identifier);
        }

        // Numerals.
        if (IsDigit(c)) {
            const size_t digits = digitRun(0);
            // A leading zero always offers an octal match, which is how "0" alone converts.
            if (c == '0') best.Offer(digits, digits, ruleOctal, TMatchKind::Octal);
            if (c == '0' && (Peek(1) == 'x' || Peek(1) == 'X') && IsHexDigit(Peek(2))) {
                size_t k = 2;
                while (IsHexDigit(Peek(k))) ++k;
                best.Offer(k, k, ruleHex, TMatchKind::Hex);
            }
            // Decimal: digits, an optional fraction and exponent, and a character that cannot
            // continue a numeral; each possible end is tried.
            if (IsNumberFollow(Peek(digits))) best.Offer(digits + 1, digits, ruleDecimal, TMatchKind::Decimal);
            size_t end = digits;
            // In "1.x" no digit follows the dot, so end stays 1, "1" is the numeral and ".x" is
            // scanned next.
            if (Peek(digits) == '.' && IsDigit(Peek(digits + 1))) {
                end = digits + 1 + digitRun(digits + 1);
                if (IsNumberFollow(Peek(end))) best.Offer(end + 1, end, ruleDecimal, TMatchKind::Decimal);
            }
            if (const size_t exponent = exponentAt(end)) {
                if (IsNumberFollow(Peek(end + exponent)))
                    best.Offer(end + exponent + 1, end + exponent, ruleDecimal, TMatchKind::Decimal);
            }
        }
        // A leading-dot numeral such as ".5" is converted as "0.5".
        if (c == '.' && IsDigit(Peek(1))) {
            const size_t end = 1 + digitRun(1);
            if (IsNumberFollow(Peek(end))) best.Offer(end + 1, end, ruleFraction, TMatchKind::Fraction);
            if (const size_t exponent = exponentAt(end)) {
                if (IsNumberFollow(Peek(end + exponent)))
                    best.Offer(end + exponent + 1, end + exponent, ruleFraction, TMatchKind::Fraction);
            }
        }

        // Target paths exist in SWF 4 mode; before SWF 7 the first form of the language still
        // takes an absolute path ("/:v", "/clip/:v") where an operand or a name may start.
        // Otherwise the rule rejects itself. A scan that
        // found no path covers names and "/" only, so from any token inside what it covered the
        // scan would end the same way: it is not repeated there (a long «a/b/c/...» would
        // otherwise be scanned again from each of its names).
        const bool pathsHere =
            context.SWF4Mode() || (c == '/' && context.SWFVersion() < 7 && !EndsOperand(LastToken_));
        // A path always holds a ':', so it outlasts the identifier or "/" at its start. Example
        // "/clip/:v": "clip/" advances k to 6, then ':' and "v" give length 8; "../a:b" gives 6.
        if (pathsHere && PathRejectedAhead_ == 0 && (c == '/' || c == '.' || c == ':' || IsIdentStart(c))) {
            size_t k = 0;
            if (Peek(0) == '/') {
                k = 1;
            } else {
                while (Peek(k) == '.' && Peek(k + 1) == '.' && Peek(k + 2) == '/') k += 3;
            }
            bool ok = true;
            while (IsIdentStart(Peek(k))) {
                const size_t n = identRun(k);
                if (Peek(k + n) == '/') {
                    k += n + 1;
                } else if (Peek(k + n) == ':') {
                    k += n;
                    break;
                } else {
                    ok = false;
                    break;
                }
            }
            if (ok && Peek(k) == ':' && IsIdentStart(Peek(k + 1))) {
                const size_t length = k + 1 + identRun(k + 1);
                best.Offer(length, length, rulePath, TMatchKind::Path);
            } else {
                // Example "a/b/c;": the scan covers "a/b/" and fails at "c", so 4 is stored and
                // counted down by each accepted token at 466 until the scan may run again.
                PathRejectedAhead_ = k;
            }
        }

        std::string includeName;
        if (best.Kind == TMatchKind::Include)
            for (size_t i = nameStart; i < nameEnd; ++i) includeName += static_cast<char>(Ahead_[i].Char);
        Accept(best.Consumed);
        PathRejectedAhead_ = PathRejectedAhead_ > best.Consumed ? PathRejectedAhead_ - best.Consumed : 0;

        switch (best.Kind) {
            case TMatchKind::Skip:
                continue;
            case TMatchKind::BlockComment:
                SkipBlockComment();
                continue;
            case TMatchKind::Include:
                // Trim removes the blanks the include name may carry inside its quotes.
                BeginInclude(Trim(includeName));
                continue;
            case TMatchKind::Char:
                return static_cast<unsigned char>(c);
            case TMatchKind::Token:
                Value_.OpCode = best.OpCode;
                return best.Token;
            case TMatchKind::Listing:
                // The listing text begins at the "//#" and keeps at most 255 characters.
                Value_.Text = Text_.substr(0, 255);
                return tkListing;
            case TMatchKind::String:
                Value_.Id = context.StringTable().Intern(Unescape(Text_));
                return tkString;
            case TMatchKind::Identifier:
                Value_.Id = context.StringTable().Intern(Text_);
                return tkIdentifier;
            case TMatchKind::Path:
                Value_.Id = context.StringTable().Intern(Text_);
                return tkPath;
            case TMatchKind::Octal:
                return OctalValue(Text_, Value_.Number) ? tkNumber : tkBadNumber;
            case TMatchKind::Hex:
                return HexValue(Text_, Value_.Number) ? tkNumber : tkBadNumber;
            case TMatchKind::Decimal:
                return TryStrToFloat(Text_, Value_.Number) ? tkNumber : tkBadNumber;
            case TMatchKind::Fraction:
                // The "0" prefix lets the float conversion read ".5" as 0.5.
                return TryStrToFloat("0" + Text_, Value_.Number) ? tkNumber : tkBadNumber;
        }
    }
}
