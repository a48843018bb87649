  #include "good.as"
y = ;