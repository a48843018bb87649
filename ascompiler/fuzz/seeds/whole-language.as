var list = [1, 2.5, "three", null, undefined, true, false];
function total(a, b) { var sum = 0; for (var i = 0; i < arguments.length; i++) { sum += arguments[i]; } return sum; }
var f = function (x) { return x * 2; };
o.m = function () { return this; };
do { n--; if (n % 2 == 0) continue; } while (n > 0 && !done);
with (clip) { _x = 5; }
tellTarget ("/clip") { stop(); }
try { throw new Error("e"); } catch (err) { trace = err; }
switch (k) { case 1: case 2: a(); break; default: b(); }
delete o.p; delete q; x = typeof o; void f(1);
x = eval("a" add n); eval("b") = 3; s = substring("abc", 1, 2);
startDrag("/c", true, 0, 0, 10, 10); duplicateMovieClip(c, "d", 2); removeMovieClip(d);
loadMovieNum("m.swf", 1, "POST"); loadVariables("v.txt", c); fscommand2("a", 1);
setProperty(c, _alpha, 50); x = int(random(10)) + ord(chr(65)) + mbord(mbchr(66));
ifFrameLoaded (3) gotoAndPlay(2);
for (key in o) { trace = key; }
x = a ? b : c; x <<= 2; x >>>= 1; x ^= 3; x |= 4; x &= 5; x %= 6; x /= 7; x *= 8;
class Shape { var name = "s"; static var count = 0; function Shape(n) { name = n; count++; }
  function set label(v) { name = v; } function get label() { return name; } static function make() { return new Shape("m"); } }
class Circle extends Shape { function Circle() { super("c"); } function area(r) { return r * r * 3; } }
//# listing line
x = new Shape("q"); y = Shape(x); z = x instanceof Circle;
