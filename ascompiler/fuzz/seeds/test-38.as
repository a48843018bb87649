on (press, release) { x(); }
on (keyPress "<Left>") { y(); }