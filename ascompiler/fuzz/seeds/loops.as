var i = 0, j, s = "";
while (i < 10) { i++; if (i == 3) continue; if (i > 8) break; }
do { j--; } while (j > 0 && !done);
for (i = 0; i < 5; i++) { for (j = i; j >= 0; j--) { s = s add j; } }
for (var k in _root) { if (typeof _root[k] == "movieclip") _root[k]._alpha = 50; }
for (;;) { if (random(5) == 1) break; }
label: while (true) { switch (i % 3) { case 0: i += 2; continue; case 1: break; default: i--; } break; }
