function fib(n) {
    if (n < 2) return n;
    return fib(n - 1) + fib(n - 2);
}
var sq = function (x) { return x * x; };
onEnterFrame = function () {
    _x += 2;
    if (_x > Stage.width) { _x = 0; delete onEnterFrame; }
};
function outer(a, b) {
    var total = 0;
    function inner(k) { return k * 2; }
    for (var i = a; i < b; i++) total += inner(i);
    return total;
}
o.method = function (p) { return this[p]; };
x = fib(10) + sq(3) + outer(1, 5);
