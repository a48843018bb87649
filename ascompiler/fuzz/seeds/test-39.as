x = 1;
on (press) { y(); }