#include "bad.as"
y = 1;