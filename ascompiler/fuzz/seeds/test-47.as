#include "none.as"
