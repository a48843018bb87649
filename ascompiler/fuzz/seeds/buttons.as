on (press) { startDrag(this, true); }
on (release, releaseOutside) { stopDrag(); _root.dropped = _droptarget; }
on (rollOver) { gotoAndStop("over"); }
on (rollOut, dragOut) { gotoAndStop("up"); }
on (keyPress "<Enter>") { getURL("http://example.com/", "_blank", "POST"); }
on (keyPress "a") { play(); }
on (dragOver) { trace(_xmouse add ":" add _ymouse); }
