class C { function C() {} }
x = C(a, b);