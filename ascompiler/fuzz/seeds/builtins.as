loadMovieNum("menu.swf", 1);
loadVariables("data.txt", _root.holder, "GET");
unloadMovie(_root.old);
setProperty("/clip", _rotation, getProperty("/clip", _rotation) + 5);
s = substring("hello", 2, 3) add chr(65) add mbchr(ord("b")) add mbsubstring("abc", 1, 1);
n = length(s) + mblength(s) + int(3.7) + random(100) + getTimer();
fscommand("fullscreen", "true");
fscommand2("FullScreen", true);
gotoAndPlay("scene", 3); prevFrame(); nextScene(); toggleHighQuality();
x = eval("_root.v" add n); set("v" add n, 3);
call("label"); print(_root, "bmovie"); printAsBitmapNum(1, "bframe");
trace(targetPath(this)); trace(getVersion()); stopAllSounds();
x = 0x7FFFFFFF + 017 + 1.5e10 + .25 - -3 * ~4 % 5 / 6;
y = a >>> 2 << 1 >> 3 & 7 | 8 ^ 9;
b = (a === b) || (a !== c) && (a eq "s") or (b ne "t") and not (c lt d) && (c le d) && (c gt d) && (c ge d);
str = "tab\tnew\nquote\"single\'back\\uni\u00e9hex\x41";
//# listing
/* a block comment */
