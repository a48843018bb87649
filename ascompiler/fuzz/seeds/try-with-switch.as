try {
    if (x == null) throw new Error("no x");
    x.run();
} catch (e) {
    trace("error " + e.message);
} finally {
    cleanup();
}
try { a(); } finally { b(); }
with (_root.menu) { gotoAndStop(2); _visible = true; item.text = "ok"; }
switch (key) {
    case "up": y -= 1; break;
    case "down": y += 1; break;
    case 1: case 2: z = key;
    default: trace("other");
}
tellTarget ("/clip") { gotoAndPlay(1); stop(); }
tellTarget (_root.a.b) { nextFrame(); }
ifFrameLoaded (10) { gotoAndPlay(5); }
