// Key, Mouse, Selection, TextField and TextFormat over the SWF versions: which members each has
// at each version, what typeof says of them, and what each method gives for missing, extra,
// wrong-typed, NaN, negative and out-of-range arguments. The expected lines follow from the
// documented classes and the language's conversions (before SWF 7 undefined is "" as a text).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/tests/PlayerTestUtil.h"

using namespace playertest;

namespace {

// A row: a script that traces one line, and the line at SWF 5, 6, 7 and 8 (9 and 10 as 8); an
// entry left null is the one before it, a null first entry a row that SWF 5 movies do not run
// (it needs what came with SWF 6).
struct TClassRow {
    const char* Script;
    const char* Expected[4];
};

void CheckClassRows(const char* Name, const TClassRow* Rows, size_t Count) {
    for (uint8_t version = 5; version <= 10; ++version) {
        std::string script;
        std::vector<std::string> expected;
        std::vector<const char*> scripts;
        for (size_t i = 0; i < Count; ++i) {
            if (version == 5 && !Rows[i].Expected[0]) continue;
            const char* line = nullptr;
            for (int at = 0; at <= std::min(version - 5, 3); ++at)
                if (Rows[i].Expected[at]) line = Rows[i].Expected[at];
            script += Rows[i].Script;
            script += "\n";
            expected.push_back(line);
            scripts.push_back(Rows[i].Script);
        }
        if (expected.empty()) continue;
        const std::string traced = ScriptTraces(std::string("classes-") + Name, version, script);
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = traced.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(traced.substr(start, end - start));
        ASSERT_EQ(lines.size(), expected.size()) << Name << " SWF " << int(version) << "\n" << traced;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << Name << " SWF " << int(version) << ": " << scripts[i];
    }
}

}  // namespace

// Key is there from SWF 5 with its key codes; its listeners and isAccessible came with SWF 6.
// Nothing of it can be changed, deleted or listed. With no key pressed yet every key is up,
// none toggled, and the last key's code and character are 0, whatever the arguments.
TEST(SWFPlayerTextClasses, KeyAtEachVersion) {
    static const TClassRow rows[] = {
        {"trace(typeof Key + ' ' + typeof Key.isDown + ' ' + typeof Key.isToggled + ' ' + typeof Key.getCode + ' ' +"
         " typeof Key.getAscii + ' ' + typeof Key.addListener + ' ' + typeof Key.removeListener + ' ' + typeof Key.isAccessible);",
         {"object function function function function undefined undefined undefined",
          "object function function function function function function function"}},
        {"trace([Key.BACKSPACE, Key.CAPSLOCK, Key.CONTROL, Key.DELETEKEY, Key.DOWN, Key.END, Key.ENTER, Key.ESCAPE, Key.HOME,"
         " Key.INSERT, Key.LEFT, Key.PGDN, Key.PGUP, Key.RIGHT, Key.SHIFT, Key.SPACE, Key.TAB, Key.UP].join());",
         {"8,20,17,46,40,35,13,27,36,45,37,34,33,39,16,32,9,38"}},
        {"Key.SPACE = 0; delete Key.UP; Key.isDown = 1; var n = 0; for (var k in Key) n++;"
         " trace(Key.SPACE + ' ' + Key.UP + ' ' + typeof Key.isDown + ' ' + n);",
         {"32 38 function 0"}},
        {"trace(Key.isDown() + ' ' + Key.isDown(NaN) + ' ' + Key.isDown(-1) + ' ' + Key.isDown(65, 1) + ' ' + Key.isDown('a') +"
         " ' ' + Key.isDown(1e10) + ' ' + Key.isToggled() + ' ' + Key.isToggled(Key.CAPSLOCK) + ' ' + Key.getCode() + ' ' +"
         " Key.getCode(5) + ' ' + Key.getAscii('x'));",
         {"false false false false false false false false 0 0 0"}},
    };
    CheckClassRows("key", rows, std::size(rows));
}

// Mouse.hide and Mouse.show give 1 when the pointer was visible before the call, 0 when it was
// hidden; arguments change nothing. Its listeners came with SWF 6. Like Key and Selection, it
// cannot be changed, deleted or listed.
TEST(SWFPlayerTextClasses, MouseAtEachVersion) {
    static const TClassRow rows[] = {
        {"trace(typeof Mouse + ' ' + typeof Mouse.show + ' ' + typeof Mouse.hide + ' ' + typeof Mouse.addListener);",
         {"object function function undefined", "object function function function"}},
        {"trace(Mouse.hide() + ' ' + Mouse.hide(1) + ' ' + Mouse.show('x') + ' ' + Mouse.show() + ' ' + Mouse.show(NaN, -1));",
         {"1 0 0 1 1"}},
        {"Mouse.show = 1; delete Mouse.hide; var n = 0; for (var k in Mouse) n++; trace(typeof Mouse.show + ' ' + typeof Mouse.hide + ' ' + n);",
         {"function function 0"}},
        {"var l = {}; trace(Mouse.addListener(l) + ' ' + Mouse.removeListener(l) + ' ' + Mouse.removeListener(l));",
         {"  ", "true true false"}},
    };
    CheckClassRows("mouse", rows, std::size(rows));
}

// Selection: with nothing focused the indexes are -1 and the focus null; setFocus gives false for
// a target that names nothing and for any call without exactly one argument, true for clearing
// the focus; a focused field has its whole text selected, and setSelection moves the selection
// and the caret to its end. Its listeners came with SWF 6.
TEST(SWFPlayerTextClasses, SelectionAtEachVersion) {
    static const TClassRow rows[] = {
        {"trace(typeof Selection + ' ' + typeof Selection.getBeginIndex + ' ' + typeof Selection.getEndIndex + ' ' +"
         " typeof Selection.getCaretIndex + ' ' + typeof Selection.getFocus + ' ' + typeof Selection.setFocus + ' ' +"
         " typeof Selection.setSelection + ' ' + typeof Selection.addListener);",
         {"object function function function function function function undefined",
          "object function function function function function function function"}},
        {"Selection.getFocus = 1; delete Selection.setFocus; var n = 0; for (var k in Selection) n++;"
         " trace(typeof Selection.getFocus + ' ' + typeof Selection.setFocus + ' ' + n);",
         {"function function 0"}},
        {"trace(Selection.getBeginIndex() + ' ' + Selection.getEndIndex() + ' ' + Selection.getCaretIndex() + ' ' +"
         " Selection.getFocus() + ' ' + Selection.setFocus('nowhere') + ' ' + Selection.setFocus() + ' ' +"
         " Selection.setSelection(0, 1) + ' ' + Selection.getBeginIndex(5));",
         {"-1 -1 -1 null false false  -1", nullptr, "-1 -1 -1 null false false undefined -1"}},
        {"this.createTextField('f', 1, 0, 0, 100, 20); f.type = 'input'; f.text = 'hello';"
         " var r = Selection.setFocus(f) + ' ' + Selection.getFocus() + ' ' + Selection.getBeginIndex() + ' ' +"
         " Selection.getEndIndex(); Selection.setSelection(1, 3);"
         " r += ' ' + Selection.getBeginIndex() + ' ' + Selection.getEndIndex() + ' ' + Selection.getCaretIndex();"
         " Selection.setSelection(2); Selection.setSelection(2, 4, 0);"
         " trace(r + ' ' + Selection.getBeginIndex() + ' ' + Selection.getEndIndex());",
         {nullptr, "true _level0.f 0 5 1 3 3 1 3"}},
        // setSelection takes its indexes as 32-bit integers (what is no finite number is 0) within
        // the text; the caret goes to the second, which may come first.
        {"var c = [[-5, 2], [NaN, 3], [2, 100], [4, 1], ['1', '2'], [undefined, 2], [Infinity, -Infinity], [1.7, 2.2]]; var s = '';"
         " for (var i = 0; i < c.length; i++) { Selection.setSelection(c[i][0], c[i][1]);"
         " s += Selection.getBeginIndex() + '-' + Selection.getEndIndex() + '-' + Selection.getCaretIndex() + ' '; } trace(s);",
         {nullptr, "0-2-2 0-3-3 2-5-5 1-4-1 1-2-2 0-2-2 0-0-0 1-2-2 "}},
        {"trace(Selection.setFocus(null) + ' ' + Selection.getFocus() + ' ' + Selection.getBeginIndex() + ' ' +"
         " Selection.getCaretIndex());",
         {"true null -1 -1"}},
    };
    CheckClassRows("selection", rows, std::size(rows));
}

// TextField.prototype, which SWF 5 movies do not see: its methods came with SWF 6, replaceText
// with SWF 7; the class has getFontList, which gives an array of names. The properties join the
// prototype with the first field made; the rendering settings of SWF 8 (anti-aliasing, grid fit,
// sharpness, thickness, filters) are not seen before it. autoSize takes true as "left" and false
// as "none"; restrict and maxChars are null until set, an empty restrict a text.
TEST(SWFPlayerTextClasses, TextFieldAtEachVersion) {
    static const TClassRow rows[] = {
        {"trace(typeof TextField + ' ' + typeof TextField.prototype + ' ' + typeof TextField.prototype.replaceSel + ' ' +"
         " typeof TextField.prototype.replaceText + ' ' + typeof TextField.prototype.setTextFormat);",
         {"function undefined undefined undefined undefined", "function object function undefined function",
          "function object function function function"}},
        {"var ms = ['addListener', 'getDepth', 'getNewTextFormat', 'getTextFormat', 'removeListener', 'removeTextField',"
         " 'replaceSel', 'setNewTextFormat', 'setTextFormat', 'replaceText']; var t = '';"
         " for (var i = 0; i < ms.length; i++) t += typeof TextField.prototype[ms[i]] == 'function' ? 1 : 0;"
         " trace(t + ' ' + typeof TextField.getFontList + ' ' + (TextField.getFontList() instanceof Array) + ' ' +"
         " TextField.prototype.hasOwnProperty('autoSize'));",
         {nullptr, "1111111110 function true false", "1111111111 function true false"}},
        {"this.createTextField('g', 2, 0, 0, 100, 20); trace(TextField.prototype.hasOwnProperty('autoSize') + ' ' +"
         " typeof g.antiAliasType + ' ' + g.gridFitType + ' ' + g.sharpness + ' ' + g.thickness + ' ' + typeof g.filters);",
         {nullptr, "true undefined    undefined", "true undefined undefined undefined undefined undefined",
          "true string pixel 0 0 object"}},
        {"var a = [g.autoSize]; g.autoSize = true; a.push(g.autoSize); g.autoSize = 'center'; a.push(g.autoSize);"
         " g.autoSize = 'right'; a.push(g.autoSize); g.autoSize = false; a.push(g.autoSize); g.autoSize = 'left';"
         " a.push(g.autoSize); g.autoSize = 'none'; a.push(g.autoSize); trace(a.join());",
         {nullptr, "none,left,center,right,none,left,none"}},
        {"var s = typeof g.restrict + ' ' + typeof g.maxChars; g.restrict = 'a-z'; g.maxChars = 5;"
         " s += ' ' + g.restrict + ' ' + g.maxChars; g.restrict = ''; s += ' ' + typeof g.restrict + (g.restrict == '');"
         " g.restrict = null; g.maxChars = null; trace(s + ' ' + typeof g.restrict + ' ' + typeof g.maxChars);",
         {nullptr, "null null a-z 5 stringtrue null null"}},
        // replaceText (from SWF 7) takes the indexes as whole numbers (NaN is 0), an end past the
        // text as its end, and does nothing with a negative begin, an end before the begin or no
        // text; arguments past the third change nothing.
        {"g.text = 'hello'; var s = ''; var calls = [[1, 3, 'XY'], [-2, 1, 'A'], [3, 1, 'B'], [NaN, 2, 'C'], [2, 100, 'D'],"
         " [1, 2], [0, 1, 5, 6]]; for (var i = 0; i < calls.length; i++) {"
         " g.replaceText.apply(g, calls[i]); s += g.text + ' '; } trace(s);",
         {nullptr, "hello hello hello hello hello hello hello ", "hXYlo hXYlo hXYlo CYlo CYD CYD 5YD "}},
        // A format set over a range reads back from each index in it; one read over characters
        // that differ has null for what differs. The format of new text is kept apart.
        {"g.text = 'hello'; var t = new TextFormat(); t.bold = true; g.setTextFormat(1, 3, t); var n = g.getNewTextFormat().bold;"
         " g.setNewTextFormat(t); trace([g.getTextFormat(1).bold, g.getTextFormat(2).bold, g.getTextFormat(0).bold,"
         " g.getTextFormat(3).bold, g.getTextFormat(0, 5).bold, g.getTextFormat(1, 3).bold, g.getTextFormat().bold, n,"
         " g.getNewTextFormat().bold, g.getTextFormat(4).bold].join());",
         {nullptr, "true,true,false,false,null,true,null,false,true,false"}},
        // mouseWheelEnabled is on until a script turns it off; it takes any value as a boolean.
        {"var w = g.mouseWheelEnabled; g.mouseWheelEnabled = 0; w += ' ' + g.mouseWheelEnabled; g.mouseWheelEnabled = 'false';"
         " trace(w + ' ' + g.mouseWheelEnabled);",
         {nullptr, "true false false", "true false true"}},
        // restrict and maxChars limit what is typed only: a script sets any text.
        {"g.restrict = 'a'; g.maxChars = 2; g.text = 'xyz123'; trace(g.text + ' ' + g.length);", {nullptr, "xyz123 6"}},
    };
    CheckClassRows("textfield", rows, std::size(rows));
}

// TextFormat, there from SWF 5: every member is null until set; the constructor takes font, size, color, bold,
// italic, underline, url, target, align, leftMargin, rightMargin, indent and leading in that
// order. getTextExtent is each format's own method, not the prototype's, and gives the text's
// measures as numbers.
TEST(SWFPlayerTextClasses, TextFormatAtEachVersion) {
    static const TClassRow rows[] = {
        {"var tf = new TextFormat(); var n = ['font', 'size', 'color', 'bold', 'italic', 'underline', 'url', 'target', 'align',"
         " 'leftMargin', 'rightMargin', 'indent', 'leading', 'blockIndent', 'bullet', 'tabStops']; var t = '';"
         " for (var i = 0; i < n.length; i++) t += typeof tf[n[i]] == 'null' ? 1 : 0; trace(t);",
         {"1111111111111111"}},
        {"var tf = new TextFormat('Arial', 12, 0xFF0000, true, false, true, 'u.html', '_blank', 'center', 1, 2, 3, 4);"
         " trace([tf.font, tf.size, tf.color, tf.bold, tf.italic, tf.underline, tf.url, tf.target, tf.align, tf.leftMargin,"
         " tf.rightMargin, tf.indent, tf.leading].join());",
         {"Arial,12,16711680,true,false,true,u.html,_blank,center,1,2,3,4"}},
        // The constructor cuts its numbers toward zero to 32-bit integers (no number is 0), keeps
        // negative ones, reads the colour as an unsigned one and the flags as booleans (a text is
        // true only from SWF 7); the url and target are texts.
        {"var tf = new TextFormat('a', 'x', -1, 0, 1, 'z', 7, 8, 'justify', -5, NaN, -3.7, 2.6);"
         " trace([tf.font, tf.size, tf.color, tf.bold, tf.italic, tf.underline, typeof tf.url, tf.target, tf.align,"
         " tf.leftMargin, tf.rightMargin, tf.indent, tf.leading].join());",
         {"a,0,4294967295,false,true,false,string,8,justify,-5,0,-3,2", nullptr, "a,0,4294967295,false,true,true,string,8,justify,-5,0,-3,2"}},
        // Set later, a size is cut toward zero before SWF 8 and rounded from it; no number is 0
        // before SWF 8 and the lowest 32-bit integer from it; a margin stays at 0 or more; the
        // alignment takes its four names in any case and keeps what it had for anything else.
        {"var tf = new TextFormat(); tf.size = 12.7; var s = tf.size; tf.size = 'x'; s += ' ' + tf.size; tf.leftMargin = -3;"
         " tf.align = 'CENTER'; s += ' ' + tf.leftMargin + ' ' + tf.align; tf.align = 'bogus'; tf.size = undefined;"
         " trace(s + ' ' + tf.align + ' ' + tf.size);",
         {"12 0 0 center center null", nullptr, nullptr, "13 -2147483648 0 center center null"}},
        // getTextExtent() measures its argument as a text: undefined is "" before SWF 7.
        {"var e = new TextFormat().getTextExtent(); trace(typeof e + ' ' + (e.width > 0));", {"object false", nullptr, "object true"}},
        {"var tf = new TextFormat('_sans', 12); var e = tf.getTextExtent('Hello');"
         " trace(TextFormat.prototype.hasOwnProperty('getTextExtent') + ' ' + tf.hasOwnProperty('getTextExtent') + ' ' +"
         " typeof e.width + ' ' + typeof e.height + ' ' + typeof e.ascent + ' ' + typeof e.descent + ' ' +"
         " typeof e.textFieldWidth + ' ' + typeof e.textFieldHeight + ' ' + (e.width > 0));",
         {nullptr, "false true number number number number number number true"}},
    };
    CheckClassRows("textformat", rows, std::size(rows));
}




