import geom.Point;
class Vehicle implements IDraw {
    private var speed:Number = 0;
    public static var count:Number = 0;
    function Vehicle(s:Number) { speed = s; count++; }
    public function draw():Void { trace("vehicle " + speed); }
    function get fast():Boolean { return speed > 100; }
    function set fast(v:Boolean) { speed = v ? 200 : 10; }
    static function make():Vehicle { return new Vehicle(5); }
}
class Car extends Vehicle {
    var wheels = 4;
    function Car() { super(50); }
    function draw() { super.draw(); trace(wheels); }
}
var p = new Point(3, 4);
var c = new Counter();
c.bump();
var v:Vehicle = Vehicle.make();
if (v instanceof Car) v.draw();
