#include "a.as"
  #include 'nested.as'
x = fromInclude(included);
