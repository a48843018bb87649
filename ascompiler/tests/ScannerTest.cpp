// The scanner: token streams of tricky inputs (numerals and their follow rules, strings with
// escapes, comments, operators and word forms, SWF 4 paths), reading positions, and include files.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CompilerTestSupport.h"
#include "ascompiler/ActionCompilerLex.h"
#include "platform/testsupport/TestSupport.h"

namespace {

// Fixture that owns a separate scanner. `Start` prepares it for a stream, and `Word` turns the
// token just read into one comparable word.
class Scanner : public CompilerFixture {
protected:
    // One word per token: "num:<value>", "bad", "id:<text>", "str:<text>", "path:<text>",
    // "listing:<text>", "op:<code>", a keyword or operator by its text, a character as itself.
    std::string Word(int Token) {
        // Fixed text for named tokens at or above 256; tokens without an entry come out as
        // "token:<number>".
        static const std::map<int, std::string> names = {
            {tkFunction, "function"}, {tkIf, "if"}, {tkIfFrameLoaded, "ifFrameLoaded"}, {tkInstanceOf, "instanceof"},
            {tkGetterHead, "getter"}, {tkSetterHead, "setter"}, {tkNot, "not"}, {tkLogicalAnd, "&&"},
            {tkLogicalOr, "||"}, {tkEquals, "=="}, {tkNotEquals, "!="}, {tkStrictEquals, "==="},
            {tkStrictNotEquals, "!=="}, {tkLessEquals, "<="}, {tkGreaterEquals, ">="}, {tkBitAnd, "&"},
            {tkBitOr, "|"}, {tkBitXor, "^"}, {tkIncrement, "++"}, {tkDecrement, "--"}, {tkShiftLeft, "<<"},
            {tkShiftRight, ">>"}, {tkShiftRightUnsigned, ">>>"}, {tkEval, "eval"}, {tkInvalidChar, "invalid"},
            {tkAdd, "add"}, {tkLt, "lt"}, {tkGe, "ge"}, {tkTellTarget, "tellTarget"}, {tkVar, "var"},
        };
        // Reads the scanner's current value, so `Word` must be called right after the `NextToken`
        // that returned `Token`.
        const TTokenValue& value = scanner.Value();
        switch (Token) {
            case tkNumber: return "num:" + FloatToStr(value.Number);
            case tkBadNumber: return "bad";
            case tkIdentifier: return "id:" + context.StringTable().StringOf(value.Id);
            case tkString: return "str:" + context.StringTable().StringOf(value.Id);
            case tkPath: return "path:" + context.StringTable().StringOf(value.Id);
            case tkListing: return "listing:" + value.Text;
            case tkCompoundAssign: return "op:" + std::to_string(value.OpCode);
            default: break;
        }
        // Tokens below 128 are single ASCII characters. Tokens from 128 to 255 are other bytes,
        // such as the three byte-order-mark bytes 239, 187, 191.
        if (Token < 128) return std::string(1, static_cast<char>(Token));
        if (Token < 256) return "char:" + std::to_string(Token);
        const auto it = names.find(Token);
        return it != names.end() ? it->second : "token:" + std::to_string(Token);
    }

    void Start(TStream& Stream, bool SWF4 = false) {
        // The options are set before `SetInput` and `Reset`; only with coSWF4 does the scanner
        // produce target paths.
        context.SetOptions(SWF4 ? coRegisters | coFunction2 | coSWF4 : coRegisters | coFunction2);
        scanner.SetInput(Stream);
        scanner.Reset();
    }

    std::vector<std::string> ScanAll() {
        std::vector<std::string> words;
        // The cap of 1000 words stops the loop even if `tkEnd` never comes.
        for (int token; (token = scanner.NextToken()) != tkEnd && words.size() < 1000;) words.push_back(Word(token));
        return words;
    }

    // The stream is local, so the whole input is scanned before it goes away.
    std::vector<std::string> Scan(const std::string& Source, bool SWF4 = false) {
        TStringStream stream(Source);
        Start(stream, SWF4);
        return ScanAll();
    }

    TActionScanner scanner;
};

using Words = std::vector<std::string>;

TEST_F(Scanner, TokenStreams) {
    struct Row {
        const char* name;
        std::string source;
        Words tokens;
        bool swf4 = false;
    };
    // Some rows expect a bare character where a number or string might be expected. "1e;" gives
    // the character token "1" and then "id:e". An unterminated string gives the quote as a
    // character, and the text after it is scanned again. 0xFFFFFFFF reads as -1, while 0x100000000
    // is a bad number.
    const Row rows[] = {
        // Numerals: the decimal rule counts the character after it, so it beats the octal one.
        {"decimal beats octal", "010;", {"num:10", ";"}},
        {"octal at the end", "010", {"num:8"}},
        {"octal before a word", "010instanceof", {"num:8", "instanceof"}},
        {"octal with 8", "018", {"bad"}},
        {"octal value", "0777", {"num:511"}},
        {"leading zeros", "09; 00;", {"num:9", ";", "num:0", ";"}},
        {"exponent", "12.5e3;", {"num:12500", ";"}},
        {"signed exponent", "2E-2)", {"num:0.02", ")"}},
        {"fraction", ".5;", {"num:0.5", ";"}},
        {"point without digits", "1.;", {"num:1", ".", ";"}},
        {"member of a numeral", "3.x", {"num:3", ".", "id:x"}},
        {"exponent without digits", "1e;", {"1", "id:e", ";"}},
        {"hexadecimal", "0x1F; 0XfF;", {"num:31", ";", "num:255", ";"}},
        {"hexadecimal -1", "0xFFFFFFFF;", {"num:-1", ";"}},
        {"hexadecimal too large", "0x100000000;", {"bad", ";"}},
        {"overflowing decimal", "1e999;", {"bad", ";"}},
        // Words.
        {"getter head", "function  get x", {"getter", "id:x"}},
        {"setter head over a line feed", "function\nset\ny", {"setter", "id:y"}},
        {"a function named get", "function get(a)", {"function", "id:get", "(", "id:a", ")"}},
        {"getX", "function getX()", {"function", "id:getX", "(", ")"}},
        {"identifiers that begin with keywords", "functionget iffy If", {"id:functionget", "id:iffy", "id:If"}},
        {"keywords are case-sensitive", "ifFrameLoaded tellTarget var", {"ifFrameLoaded", "tellTarget", "var"}},
        {"word forms", "not a and b or c", {"not", "id:a", "&&", "id:b", "||", "id:c"}},
        {"symbol forms", "!a&&b||c", {"not", "id:a", "&&", "id:b", "||", "id:c"}},
        {"word operators", "a add b lt c ge d", {"id:a", "add", "id:b", "lt", "id:c", "ge", "id:d"}},
        {"not-equal spellings", "a<>b!=c", {"id:a", "!=", "id:b", "!=", "id:c"}},
        {"eval needs its parenthesis", "eval(x) eval (x)", {"eval", "(", "id:x", ")", "id:eval", "(", "id:x", ")"}},
        {"no dollar in names", "a$b", {"id:a", "$", "id:b"}},
        // Operators: the longest wins.
        {"shifts and compound assignments", ">>>= >>> >>= >> <<= << ===!== <=>= ++--",
         {"op:12", ">>>", "op:11", ">>", "op:10", "<<", "===", "!==", "<=", ">=", "++", "--"}},
        {"compound codes", "a+=1-=*=/=%=&=^=|=",
         {"id:a", "op:2", "num:1", "op:3", "op:4", "op:5", "op:6", "op:7", "op:8", "op:9"}},
        {"bit operators and others", "a&b|c^~d?e:f",
         {"id:a", "&", "id:b", "|", "id:c", "^", "~", "id:d", "?", "id:e", ":", "id:f"}},
        // Strings.
        {"escapes", "\"a\\tb\\\"c\\q\\\\\"", {"str:a\tb\"cq\\"}},
        {"single quotes", "'it\\'s'", {"str:it's"}},
        {"control escapes", "'\\b\\f\\n\\r\\v'", {"str:\b\f\n\r\v"}},
        {"a line feed in a string", "\"line1\nline2\"", {"str:line1\nline2"}},
        // Numeric escapes give the character of their code in UTF-8; a surrogate pair gives one
        // four-byte character, a lone surrogate U+FFFD; incomplete digits leave the letter.
        {"unicode escapes", R"('\u0041\uFF61\u00e9')", {"str:A\xEF\xBD\xA1\xC3\xA9"}},
        {"hex escapes", R"("\x41\x7a\xE9")", {"str:Az\xC3\xA9"}},
        {"surrogate pair", R"('\uD83D\uDE00')", {"str:\xF0\x9F\x98\x80"}},
        {"lone surrogate", R"('\uD83Dx')", {"str:\xEF\xBF\xBDx"}},
        {"incomplete escapes", R"('\u12g\x4')", {"str:u12gx4"}},
        {"unterminated", "\"abc", {"\"", "id:abc"}},
        {"backslash before a line feed", "'a\\\nb'", {"'", "id:a", "\\", "id:b", "'"}},
        // Comments.
        {"block comments", "/*c*/a/**/b/* x ** / ***/c", {"id:a", "id:b", "id:c"}},
        {"unterminated block comment", "a /* b", {"id:a"}},
        {"line comment", "a // c\nb", {"id:a", "id:b"}},
        {"line comment without a line feed", "a // c", {"id:a", "/", "/", "id:c"}},
        {"listing", "//# text\nx", {"listing://# text", "id:x"}},
        // Odd characters.
        {"zero byte", std::string("a\0b", 3), {"id:a", "invalid", "id:b"}},
        {"byte-order mark", "\xEF\xBB\xBFx", {"char:239", "char:187", "char:191", "id:x"}},
        // Target paths exist only in SWF 4 mode.
        {"path in SWF 4", "a.b:c", {"id:a", ".", "path:b:c"}, true},
        {"no path otherwise", "a.b:c", {"id:a", ".", "id:b", ":", "id:c"}},
        {"path forms", "/:x ../../clip:_x _level0/a:_x", {"path:/:x", "path:../../clip:_x", "path:_level0/a:_x"}, true},
        // Names and "/" without a ":" are a division chain; what follows them is scanned afresh.
        {"no path in a division chain", "a/b/c b/c:d ../e/f", {"id:a", "/", "id:b", "/", "id:c", "path:b/c:d", ".", ".",
                                                               "/", "id:e", "/", "id:f"}, true},
        {"path after a division", "a/b/c/d:e", {"path:a/b/c/d:e"}, true},
    };
    // Each row gets its own fresh stream and reset; the row name goes into any failure message.
    for (const Row& row : rows) {
        EXPECT_EQ(Scan(row.source, row.swf4), row.tokens) << row.name;
    }
}

// The listing token keeps its "//#" prefix within the 255 characters: 3 prefix characters plus 252
// x's.
TEST_F(Scanner, ListingTextIsCutAt255) {
    const std::string line = "//#" + std::string(300, 'x');
    const Words tokens = Scan(line + "\n");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0], "listing:" + line.substr(0, 255));
}

// `Line` and `Column` give the position after the last character of the token just returned.
TEST_F(Scanner, PositionsFollowTheTokens) {
    struct Step {
        std::string word;
        int32_t line;
        int32_t column;
    };
    auto check = [this](const std::string& source, const std::vector<Step>& steps) {
        TStringStream stream(source);
        Start(stream);
        for (const Step& step : steps) {
            const int token = scanner.NextToken();
            EXPECT_EQ(token == tkEnd ? "end" : Word(token), step.word) << source;
            EXPECT_EQ(scanner.Line(), step.line) << source << " after " << step.word;
            EXPECT_EQ(scanner.Column(), step.column) << source << " after " << step.word;
        }
    };
    check("", {{"end", 1, 0}});
    check("ab  cd\n  ef", {{"id:ab", 1, 2}, {"id:cd", 1, 6}, {"id:ef", 2, 4}, {"end", 2, 4}});
    // What was read ahead for the follow rules is given back.
    check("010;", {{"num:10", 1, 3}, {";", 1, 4}});
    check("x\n\n  1e;", {{"id:x", 1, 1}, {"1", 3, 3}, {"id:e", 3, 4}});
    check("\"a\nb\" x", {{"str:a\nb", 2, 2}, {"id:x", 2, 4}});
    // An unterminated string is read ahead to the end and given back, line feeds included.
    std::string longTail;
    for (int i = 0; i < 150; ++i) longTail += "line " + std::to_string(i) + "\n";
    check("  \"" + longTail, {{"\"", 1, 3}, {"id:line", 1, 7}, {"num:0", 1, 9}, {"id:line", 2, 4}});
    check("a /* one\ntwo */ b", {{"id:a", 1, 1}, {"id:b", 2, 8}});
}

// `inc.as` holds "x;\ny", `self.as` includes itself, and `outer.as` includes `inc.as` between its
// own tokens.
TEST_F(Scanner, IncludeFiles) {
    testsupport::TempDir dir;
    testsupport::WriteFileText(dir.File("inc/inc.as"), "x;\ny");
    testsupport::WriteFileText(dir.File("inc/self.as"), "#include \"self.as\"\n");
    testsupport::WriteFileText(dir.File("inc/outer.as"), "o;\n#include \"inc.as\"\nz");
    context.AddIncludePath(dir.File("inc"));

    struct Row {
        const char* name;
        std::string source;
        Words tokens;
    };
    // A directive is taken only at the start of a line, after optional blanks. The name may be
    // followed only by blanks and then LF or CRLF. Otherwise the text is scanned as '#', an
    // identifier and a string.
    const Row rows[] = {
        {"plain", "a;\n#include \"inc.as\"\nb;", {"id:a", ";", "id:x", ";", "id:y", "id:b", ";"}},
        {"indented, single quotes, trailing blanks", "  \t#include 'inc.as' \t\nb", {"id:x", ";", "id:y", "id:b"}},
        {"CR LF line end", "#include \"inc.as\"\r\nb", {"id:x", ";", "id:y", "id:b"}},
        {"nested", "#include \"outer.as\"\nb", {"id:o", ";", "id:x", ";", "id:y", "id:z", "id:b"}},
        {"a comment after the name", "#include \"inc.as\" // c\n", {"#", "id:include", "str:inc.as"}},
        {"not at the start of a line", "a #include \"inc.as\"\n", {"id:a", "#", "id:include", "str:inc.as"}},
        {"no line feed at the end", "#include \"inc.as\"", {"#", "id:include", "str:inc.as"}},
    };
    for (const Row& row : rows) EXPECT_EQ(Scan(row.source), row.tokens) << row.name;

    // Positions: the include's own lines and name while inside, the including file's after it.
    TStringStream stream("a;\n#include \"inc.as\"\n\nbad");
    // The main stream reports an empty file name. Inside an include, the file name, line and
    // column are those of the included file.
    Start(stream);
    EXPECT_EQ(Word(scanner.NextToken()), "id:a");
    EXPECT_EQ(scanner.FileName(), "");
    // Skips the ';' after "a"; the next token comes from `inc.as`.
    scanner.NextToken();
    EXPECT_EQ(Word(scanner.NextToken()), "id:x");
    EXPECT_EQ(scanner.FileName(), "inc.as");
    EXPECT_EQ(scanner.Line(), 1);
    EXPECT_EQ(scanner.Column(), 1);
    scanner.NextToken();
    scanner.NextToken();   // y: reading past it ends the included file
    EXPECT_EQ(Word(scanner.NextToken()), "id:bad");
    EXPECT_EQ(scanner.FileName(), "");
    EXPECT_EQ(scanner.Line(), 4);
    EXPECT_EQ(scanner.Column(), 3);

    // A reset drops the files suspended by an include.
    TStringStream first("#include \"inc.as\"\nafter");
    Start(first);
    EXPECT_EQ(Word(scanner.NextToken()), "id:x");
    // While `inc.as` is being read, the main stream waits on the include stack.
    EXPECT_EQ(context.IncludeStack().Count(), 1);
    // `Scan` calls `Start`, whose `Reset` empties that stack. So only "next" is scanned, and
    // nothing is left from `inc.as` or "after".
    EXPECT_EQ(Scan("next"), Words{"id:next"});

    try {
        Scan("#include \"nope.as\"\n");
        FAIL() << "a missing include file";
    } catch (const EActionCompileError& e) {
        // The message names the file as written in the directive.
        EXPECT_STREQ(e.what(), "Include file \"nope.as\" not found.");
    }
    try {
        // The file includes itself again and again until the nesting limit throws.
        Scan("#include \"self.as\"\n");
        FAIL() << "a file that includes itself";
    } catch (const EActionCompileError& e) {
        EXPECT_STREQ(e.what(), "Include file \"self.as\" is nested too deeply.");
    }
}

// Ids from the context's own scanner equal those from `Id`, so both intern into the same table.
TEST_F(Scanner, TheContextsScannerInternsInItsStringTable) {
    TStringStream stream("alpha 'beta'");
    TActionScanner& own = context.Scanner();
    own.SetInput(stream);
    own.Reset();
    ASSERT_EQ(own.NextToken(), tkIdentifier);
    EXPECT_EQ(own.Value().Id, Id("alpha"));
    ASSERT_EQ(own.NextToken(), tkString);
    EXPECT_EQ(own.Value().Id, Id("beta"));
    const TSourcePos pos = own.Position();
    EXPECT_EQ(pos.Line, 1);
    // Column 12 is the end of "'beta'", the last of the 12 characters.
    EXPECT_EQ(pos.Column, 12);
    EXPECT_EQ(own.NextToken(), tkEnd);
}

}  // namespace
