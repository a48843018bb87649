// The classes of flash.geom: Point, Rectangle, Matrix, ColorTransform and Transform. Points,
// rectangles and matrices keep their values in plain properties that scripts change at will;
// every method reads them back through the properties, so a script's changes count. A colour
// transform keeps its eight numbers itself, read and written through getters and setters on its
// prototype. A Transform is a view of a clip: reading its members gives copies, setting them
// changes the clip.
#include "player/avm1/SWFPlayerAVMGeom.h"

#include <cmath>

#include "player/avm1/SWFPlayerAVMNumbers.h"
#include "player/avm1/SWFPlayerAVMStrings.h"

namespace {

using TValue = TAVMValue;

double Num(TAVMInterpreter& I, const TValue& Object, const char* Name) { return I.ToNumber(I.GetMember(Object, Name)); }
void SetNum(TAVMInterpreter& I, const TValue& Object, const char* Name, double Value) {
    I.SetMember(Object, Name, TValue::MakeNumber(Value));
}

// "(x=1, y=2)": each member as its text.
TValue Described(TAVMCall& Call, std::initializer_list<std::pair<const char*, const char*>> Members) {
    std::string text = "(";
    for (const auto& [label, name] : Members) {
        if (text.size() > 1) text += ", ";
        text += std::string(label) + "=" + Call.I.ToString(Call.I.GetMember(Call.This, name));
    }
    return TValue::MakeString(text + ")");
}

// Sets the members from the arguments when there are any (missing ones undefined, as given),
// else to Defaults. A call without new (Matrix.call(o, ...)) sets them on the object it is given.
void InitMembers(TAVMCall& Call, std::initializer_list<const char*> Names) {
    if (!Call.ThisObject()) return;
    size_t i = 0;
    for (const char* name : Names) Call.I.SetMember(Call.This, name, Call.Arg(i++));
}
// The defaults, set in the order the original's chained assignments make them (x = y = 0 sets
// y first), which is the order for..in lists them in.
void InitDefaults(TAVMCall& Call, std::initializer_list<std::pair<const char*, double>> Members) {
    if (!Call.ThisObject()) return;
    for (const auto& [name, value] : Members) SetNum(Call.I, Call.This, name, value);
}

// The script's own operators, for members that scripts may have set to anything: + joins the
// texts when either side is one after valueOf, the rest work on numbers; < gives undefined when
// a side is NaN and false for an object that stays one, and compares two texts as texts.
TValue Plus(TAVMInterpreter& I, const TValue& A, const TValue& B) {
    const TValue a = I.ToPrimitive(A), b = I.ToPrimitive(B);
    if (a.Kind == TValue::String || b.Kind == TValue::String) return TValue::MakeString(I.ToString(a) + I.ToString(b));
    return TValue::MakeNumber(I.ToNumber(a) + I.ToNumber(b));
}
TValue Minus(TAVMInterpreter& I, const TValue& A, const TValue& B) {
    const double a = I.ToNumber(A);
    return TValue::MakeNumber(a - I.ToNumber(B));
}
TValue Less(TAVMInterpreter& I, const TValue& A, const TValue& B) {
    const TValue a = I.ToPrimitive(A, TAVMInterpreter::NumberHint);
    if (a.Kind == TValue::Object) return TValue::MakeBool(false);
    const TValue b = I.ToPrimitive(B, TAVMInterpreter::NumberHint);
    if (b.Kind == TValue::Object) return TValue::MakeBool(false);
    if (a.Kind == TValue::String && b.Kind == TValue::String)
        return TValue::MakeBool(avmlib::CompareText(a.Str, b.Str) < 0);
    const double x = I.ToNumber(a), y = I.ToNumber(b);
    return std::isnan(x) || std::isnan(y) ? TValue() : TValue::MakeBool(x < y);
}
TValue Member(TAVMInterpreter& I, const TValue& Object, const char* Name) { return I.GetMember(Object, Name); }

bool IsInstance(TAVMCall& Call, const TValue& Object) {
    const TValue constructor = Call.I.GetMember(Call.This, "constructor");
    return Object.Kind == TValue::Object && Call.I.InstanceOf(Object, constructor);
}

// --- Point

TValue PointConstructor(TAVMCall& Call) {
    if (Call.Args.empty()) InitDefaults(Call, {{"y", 0}, {"x", 0}});
    else InitMembers(Call, {"x", "y"});
    return TValue();
}
double PointX(TAVMCall& Call, size_t Index) { return Num(Call.I, Call.Arg(Index), "x"); }
double PointY(TAVMCall& Call, size_t Index) { return Num(Call.I, Call.Arg(Index), "y"); }
double ThisX(TAVMCall& Call) { return Num(Call.I, Call.This, "x"); }
double ThisY(TAVMCall& Call) { return Num(Call.I, Call.This, "y"); }

// A point of two values as they are.
TValue PointOf(TAVMInterpreter& I, const TValue& X, const TValue& Y) { return NewFlashObject(I, "geom", "Point", {X, Y}); }

TValue PointAdd(TAVMCall& Call) {
    TAVMInterpreter& I = Call.I;
    const TValue x = Plus(I, Member(I, Call.This, "x"), Member(I, Call.Arg(0), "x"));
    return PointOf(I, x, Plus(I, Member(I, Call.This, "y"), Member(I, Call.Arg(0), "y")));
}
TValue PointSubtract(TAVMCall& Call) {
    return NewPoint(Call.I, ThisX(Call) - PointX(Call, 0), ThisY(Call) - PointY(Call, 0));
}
TValue PointEquals(TAVMCall& Call) {
    TAVMInterpreter& I = Call.I;
    const TValue other = Call.Arg(0);
    return TValue::MakeBool(IsInstance(Call, other) &&
                            I.AbstractEquals(Member(I, Call.This, "x"), Member(I, other, "x")) &&
                            I.AbstractEquals(Member(I, Call.This, "y"), Member(I, other, "y")));
}
TValue PointClone(TAVMCall& Call) { return PointOf(Call.I, Member(Call.I, Call.This, "x"), Member(Call.I, Call.This, "y")); }
TValue PointNormalize(TAVMCall& Call) {
    const double length = std::hypot(ThisX(Call), ThisY(Call));
    if (length > 0) {
        const double factor = Call.Number(0) / length;
        SetNum(Call.I, Call.This, "x", ThisX(Call) * factor);
        SetNum(Call.I, Call.This, "y", ThisY(Call) * factor);
    }
    return TValue();
}
// Moves x and y by the arguments, added as the script's + adds.
void MoveBy(TAVMCall& Call, const TValue& DX, const TValue& DY) {
    TAVMInterpreter& I = Call.I;
    I.SetMember(Call.This, "x", Plus(I, Member(I, Call.This, "x"), DX));
    I.SetMember(Call.This, "y", Plus(I, Member(I, Call.This, "y"), DY));
}
TValue PointOffset(TAVMCall& Call) {
    MoveBy(Call, Call.Arg(0), Call.Arg(1));
    return TValue();
}
TValue PointToString(TAVMCall& Call) { return Described(Call, {{"x", "x"}, {"y", "y"}}); }
TValue PointLength(TAVMCall& Call) { return TValue::MakeNumber(std::hypot(ThisX(Call), ThisY(Call))); }
// The length of the first point's subtract of the second: undefined for an object without it.
TValue PointDistance(TAVMCall& Call) {
    if (Call.Arg(0).Kind != TValue::Object) return TValue();
    return Call.I.GetMember(Call.I.CallMethod(Call.Arg(0), "subtract", {Call.Arg(1)}), "length");
}
// The point F of the way from the second point to the first: the first for 1, the second for 0.
TValue PointInterpolate(TAVMCall& Call) {
    TAVMInterpreter& I = Call.I;
    const TValue first = Call.Arg(0), second = Call.Arg(1), f = Call.Arg(2);
    const auto along = [&](const char* Name) {
        const TValue to = Member(I, second, Name);
        const double step = I.ToNumber(Minus(I, Member(I, first, Name), to));
        return Plus(I, to, TValue::MakeNumber(step * I.ToNumber(f)));
    };
    const TValue x = along("x");
    return PointOf(I, x, along("y"));
}
TValue PointPolar(TAVMCall& Call) {
    const double length = Call.Number(0), angle = Call.Number(1);
    return NewPoint(Call.I, length * std::cos(angle), length * std::sin(angle));
}

// flash.geom.Point: the methods and the read-only length on the prototype, the other functions on
// the class.
constexpr TAVMDecl kPointPrototype[] = {
    FlashProperty("length", PointLength),
    FlashMethod("clone", PointClone),
    FlashMethod("offset", PointOffset),
    FlashMethod("equals", PointEquals),
    FlashMethod("subtract", PointSubtract),
    FlashMethod("add", PointAdd),
    FlashMethod("normalize", PointNormalize),
    FlashMethod("toString", PointToString),
};
constexpr TAVMDecl kPointClass[] = {
    FlashMethod("distance", PointDistance),
    FlashMethod("polar", PointPolar),
    FlashMethod("interpolate", PointInterpolate),
};

// --- Rectangle

struct TBox {
    double X, Y, W, H;
    double Right() const { return X + W; }
    double Bottom() const { return Y + H; }
    // Empty unless both sizes are above 0 (NaN ones too), as isEmpty says.
    bool Empty() const { return !(W > 0 && H > 0); }
};
TBox BoxOf(TAVMInterpreter& I, const TValue& Object) {
    return {Num(I, Object, "x"), Num(I, Object, "y"), Num(I, Object, "width"), Num(I, Object, "height")};
}
TBox ThisBox(TAVMCall& Call) { return BoxOf(Call.I, Call.This); }
void SetBox(TAVMCall& Call, const TBox& Box) {
    SetNum(Call.I, Call.This, "x", Box.X);
    SetNum(Call.I, Call.This, "y", Box.Y);
    SetNum(Call.I, Call.This, "width", Box.W);
    SetNum(Call.I, Call.This, "height", Box.H);
}
TValue BoxValue(TAVMCall& Call, const TBox& Box) { return NewRectangle(Call.I, Box.X, Box.Y, Box.W, Box.H); }

TValue RectangleConstructor(TAVMCall& Call) {
    if (Call.Args.empty()) InitDefaults(Call, {{"height", 0}, {"width", 0}, {"y", 0}, {"x", 0}});
    else InitMembers(Call, {"x", "y", "width", "height"});
    return TValue();
}
TValue RectangleToString(TAVMCall& Call) {
    return Described(Call, {{"x", "x"}, {"y", "y"}, {"w", "width"}, {"h", "height"}});
}
TValue RectangleClone(TAVMCall& Call) {
    std::vector<TValue> members;
    for (const char* name : {"x", "y", "width", "height"}) members.push_back(Member(Call.I, Call.This, name));
    return NewFlashObject(Call.I, "geom", "Rectangle", members);
}
// Empty unless both sizes are above 0: NaN, texts that are no number and objects are empty.
TValue RectangleIsEmpty(TAVMCall& Call) {
    TAVMInterpreter& I = Call.I;
    const TValue zero = TValue::MakeNumber(0);
    return TValue::MakeBool(!(I.ToBool(Less(I, zero, Member(I, Call.This, "width"))) &&
                              I.ToBool(Less(I, zero, Member(I, Call.This, "height")))));
}
TValue RectangleSetEmpty(TAVMCall& Call) {
    SetBox(Call, {0, 0, 0, 0});
    return TValue();
}
// x >= left && x < right && y >= top && y < bottom, each as the script's comparison: a NaN
// coordinate makes its "<" undefined, which the && chain gives back; the edges are x + width and
// y + height added as the script adds.
TValue Contains(TAVMCall& Call, const TValue& X, const TValue& Y) {
    TAVMInterpreter& I = Call.I;
    const auto within = [&](const TValue& At, const char* Start, const char* Size) {
        const TValue start = Member(I, Call.This, Start);
        if (I.ToBool(Less(I, At, start))) return TValue::MakeBool(false);
        return Less(I, At, Plus(I, start, Member(I, Call.This, Size)));
    };
    const TValue inX = within(X, "x", "width");
    return I.ToBool(inX) ? within(Y, "y", "height") : inX;
}
TValue RectangleContains(TAVMCall& Call) { return Contains(Call, Call.Arg(0), Call.Arg(1)); }
TValue RectangleContainsPoint(TAVMCall& Call) {
    return Contains(Call, Member(Call.I, Call.Arg(0), "x"), Member(Call.I, Call.Arg(0), "y"));
}
TValue RectangleContainsRectangle(TAVMCall& Call) {
    const TBox box = ThisBox(Call), other = BoxOf(Call.I, Call.Arg(0));
    return TValue::MakeBool(other.X >= box.X && other.Y >= box.Y && other.Right() <= box.Right() &&
                            other.Bottom() <= box.Bottom());
}
// The larger and the smaller of two edges as Math.max and Math.min give them: NaN when either is.
double MaxEdge(double A, double B) { return std::isnan(A) || std::isnan(B) ? NAN : std::max(A, B); }
double MinEdge(double A, double B) { return std::isnan(A) || std::isnan(B) ? NAN : std::min(A, B); }
// The common part of two boxes; empty (all 0) when they do not overlap, as a box with an edge of
// no number overlaps nothing.
TBox Intersection(const TBox& A, const TBox& B) {
    const double left = MaxEdge(A.X, B.X), top = MaxEdge(A.Y, B.Y);
    const double right = MinEdge(A.Right(), B.Right()), bottom = MinEdge(A.Bottom(), B.Bottom());
    if (!(left < right && top < bottom)) return {0, 0, 0, 0};
    return {left, top, right - left, bottom - top};
}
TValue RectangleIntersection(TAVMCall& Call) { return BoxValue(Call, Intersection(ThisBox(Call), BoxOf(Call.I, Call.Arg(0)))); }
TValue RectangleIntersects(TAVMCall& Call) {
    return TValue::MakeBool(!Intersection(ThisBox(Call), BoxOf(Call.I, Call.Arg(0))).Empty());
}
TValue RectangleUnion(TAVMCall& Call) {
    const TBox a = ThisBox(Call), b = BoxOf(Call.I, Call.Arg(0));
    if (a.Empty()) return BoxValue(Call, b);
    if (b.Empty()) return BoxValue(Call, a);
    const double left = MinEdge(a.X, b.X), top = MinEdge(a.Y, b.Y);
    return BoxValue(Call, {left, top, MaxEdge(a.Right(), b.Right()) - left, MaxEdge(a.Bottom(), b.Bottom()) - top});
}
void Inflate(TAVMCall& Call, double DX, double DY) {
    const TBox box = ThisBox(Call);
    SetBox(Call, {box.X - DX, box.Y - DY, box.W + 2 * DX, box.H + 2 * DY});
}
TValue RectangleInflate(TAVMCall& Call) {
    Inflate(Call, Call.Number(0), Call.Number(1));
    return TValue();
}
TValue RectangleInflatePoint(TAVMCall& Call) {
    Inflate(Call, PointX(Call, 0), PointY(Call, 0));
    return TValue();
}
TValue RectangleOffset(TAVMCall& Call) {
    MoveBy(Call, Call.Arg(0), Call.Arg(1));
    return TValue();
}
TValue RectangleOffsetPoint(TAVMCall& Call) {
    MoveBy(Call, Member(Call.I, Call.Arg(0), "x"), Member(Call.I, Call.Arg(0), "y"));
    return TValue();
}
TValue RectangleEquals(TAVMCall& Call) {
    const TBox a = ThisBox(Call), b = BoxOf(Call.I, Call.Arg(0));
    return TValue::MakeBool(IsInstance(Call, Call.Arg(0)) && a.X == b.X && a.Y == b.Y && a.W == b.W && a.H == b.H);
}
// The edges: moving one keeps the opposite edge where it is. left and top are x and y as they
// are (a text stays a text), and setting them stores the value given.
TValue RectangleLeft(TAVMCall& Call) { return Call.I.GetMember(Call.This, "x"); }
// Moves the edge Start (x or y) to Value, the size growing by how far it moved, added as the
// script adds.
void MoveEdge(TAVMCall& Call, const char* Start, const char* Size, const TValue& Value) {
    TAVMInterpreter& I = Call.I;
    const TValue moved = Minus(I, Member(I, Call.This, Start), Value);
    I.SetMember(Call.This, Size, Plus(I, Member(I, Call.This, Size), moved));
    I.SetMember(Call.This, Start, Value);
}
TValue RectangleSetLeft(TAVMCall& Call) {
    MoveEdge(Call, "x", "width", Call.Arg(0));
    return TValue();
}
TValue RectangleTop(TAVMCall& Call) { return Call.I.GetMember(Call.This, "y"); }
TValue RectangleSetTop(TAVMCall& Call) {
    MoveEdge(Call, "y", "height", Call.Arg(0));
    return TValue();
}
TValue FarEdge(TAVMCall& Call, const char* Start, const char* Size) {
    return Plus(Call.I, Member(Call.I, Call.This, Start), Member(Call.I, Call.This, Size));
}
TValue RectangleRight(TAVMCall& Call) { return FarEdge(Call, "x", "width"); }
TValue RectangleSetRight(TAVMCall& Call) {
    SetNum(Call.I, Call.This, "width", Call.Number(0) - ThisX(Call));
    return TValue();
}
TValue RectangleBottom(TAVMCall& Call) { return FarEdge(Call, "y", "height"); }
TValue RectangleSetBottom(TAVMCall& Call) {
    SetNum(Call.I, Call.This, "height", Call.Number(0) - ThisY(Call));
    return TValue();
}
// size and topLeft are points of the members as they are; setting them stores the point's x
// and y as they are.
TValue RawPoint(TAVMCall& Call, const char* X, const char* Y) {
    return NewFlashObject(Call.I, "geom", "Point", {Call.I.GetMember(Call.This, X), Call.I.GetMember(Call.This, Y)});
}
TValue RectangleSize(TAVMCall& Call) { return RawPoint(Call, "width", "height"); }
TValue RectangleSetSize(TAVMCall& Call) {
    Call.I.SetMember(Call.This, "width", Call.I.GetMember(Call.Arg(0), "x"));
    Call.I.SetMember(Call.This, "height", Call.I.GetMember(Call.Arg(0), "y"));
    return TValue();
}
TValue RectangleTopLeft(TAVMCall& Call) { return RawPoint(Call, "x", "y"); }
TValue RectangleSetTopLeft(TAVMCall& Call) {
    MoveEdge(Call, "x", "width", Member(Call.I, Call.Arg(0), "x"));
    MoveEdge(Call, "y", "height", Member(Call.I, Call.Arg(0), "y"));
    return TValue();
}
TValue RectangleBottomRight(TAVMCall& Call) {
    const TValue x = FarEdge(Call, "x", "width");
    return PointOf(Call.I, x, FarEdge(Call, "y", "height"));
}
TValue RectangleSetBottomRight(TAVMCall& Call) {
    SetNum(Call.I, Call.This, "width", PointX(Call, 0) - ThisX(Call));
    SetNum(Call.I, Call.This, "height", PointY(Call, 0) - ThisY(Call));
    return TValue();
}

// flash.geom.Rectangle: its methods, and its edges and corners read and written through the
// prototype.
constexpr TAVMDecl kRectanglePrototype[] = {
    FlashMethod("clone", RectangleClone),
    FlashMethod("setEmpty", RectangleSetEmpty),
    FlashMethod("isEmpty", RectangleIsEmpty),
    FlashProperty("left", RectangleLeft, RectangleSetLeft),
    FlashProperty("right", RectangleRight, RectangleSetRight),
    FlashProperty("top", RectangleTop, RectangleSetTop),
    FlashProperty("bottom", RectangleBottom, RectangleSetBottom),
    FlashProperty("topLeft", RectangleTopLeft, RectangleSetTopLeft),
    FlashProperty("bottomRight", RectangleBottomRight, RectangleSetBottomRight),
    FlashProperty("size", RectangleSize, RectangleSetSize),
    FlashMethod("inflate", RectangleInflate),
    FlashMethod("inflatePoint", RectangleInflatePoint),
    FlashMethod("offset", RectangleOffset),
    FlashMethod("offsetPoint", RectangleOffsetPoint),
    FlashMethod("contains", RectangleContains),
    FlashMethod("containsPoint", RectangleContainsPoint),
    FlashMethod("containsRectangle", RectangleContainsRectangle),
    FlashMethod("intersection", RectangleIntersection),
    FlashMethod("intersects", RectangleIntersects),
    FlashMethod("union", RectangleUnion),
    FlashMethod("equals", RectangleEquals),
    FlashMethod("toString", RectangleToString),
};

// --- Matrix: x' = a·x + c·y + tx, y' = b·x + d·y + ty (pixels).

struct TM {
    double A = 1, B = 0, C = 0, D = 1, TX = 0, TY = 0;
    // This applied first, then Then.
    TM Then(const TM& Next) const {
        return {A * Next.A + B * Next.C, A * Next.B + B * Next.D, C * Next.A + D * Next.C, C * Next.B + D * Next.D,
                TX * Next.A + TY * Next.C + Next.TX, TX * Next.B + TY * Next.D + Next.TY};
    }
};
TM MatrixOf(TAVMInterpreter& I, const TValue& Object) {
    return {Num(I, Object, "a"), Num(I, Object, "b"), Num(I, Object, "c"), Num(I, Object, "d"), Num(I, Object, "tx"),
            Num(I, Object, "ty")};
}
void SetMatrix(TAVMInterpreter& I, const TValue& Object, const TM& M) {
    SetNum(I, Object, "a", M.A);
    SetNum(I, Object, "b", M.B);
    SetNum(I, Object, "c", M.C);
    SetNum(I, Object, "d", M.D);
    SetNum(I, Object, "tx", M.TX);
    SetNum(I, Object, "ty", M.TY);
}
TValue NewMatrix(TAVMInterpreter& I, const TM& M) {
    return NewFlashObject(I, "geom", "Matrix",
                          {TValue::MakeNumber(M.A), TValue::MakeNumber(M.B), TValue::MakeNumber(M.C),
                           TValue::MakeNumber(M.D), TValue::MakeNumber(M.TX), TValue::MakeNumber(M.TY)});
}
TM Rotation(double Angle) { return {std::cos(Angle), std::sin(Angle), -std::sin(Angle), std::cos(Angle), 0, 0}; }

TValue MatrixConstructor(TAVMCall& Call) {
    if (Call.Args.empty()) InitDefaults(Call, {{"d", 1}, {"a", 1}, {"c", 0}, {"b", 0}, {"ty", 0}, {"tx", 0}});
    else InitMembers(Call, {"a", "b", "c", "d", "tx", "ty"});
    return TValue();
}
TValue MatrixToString(TAVMCall& Call) {
    return Described(Call, {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}, {"tx", "tx"}, {"ty", "ty"}});
}
TValue MatrixClone(TAVMCall& Call) { return NewMatrix(Call.I, MatrixOf(Call.I, Call.This)); }
TValue MatrixIdentity(TAVMCall& Call) {
    SetMatrix(Call.I, Call.This, TM{});
    return TValue();
}
TValue MatrixConcat(TAVMCall& Call) {
    SetMatrix(Call.I, Call.This, MatrixOf(Call.I, Call.This).Then(MatrixOf(Call.I, Call.Arg(0))));
    return TValue();
}
// The methods below that change a matrix as a whole do it through this's own methods (concat,
// identity, rotate, scale, createBox, deltaTransformPoint), as script would: on an object that
// lacks one, that step does nothing.
TValue MatrixInvert(TAVMCall& Call) {
    const TM m = MatrixOf(Call.I, Call.This);
    const double det = m.A * m.D - m.B * m.C;
    // A matrix that cannot be inverted becomes the identity, as in the original.
    if (det == 0 || !std::isfinite(det)) {
        SetMatrix(Call.I, Call.This, TM{});
        return TValue();
    }
    const double a = m.D / det, b = -m.B / det, c = -m.C / det, d = m.A / det;
    SetNum(Call.I, Call.This, "a", a);
    SetNum(Call.I, Call.This, "b", b);
    SetNum(Call.I, Call.This, "c", c);
    SetNum(Call.I, Call.This, "d", d);
    // The move undone: the old move through the inverted matrix, negated.
    const TValue moved = Call.I.CallMethod(Call.This, "deltaTransformPoint",
                                           {PointOf(Call.I, TValue::MakeNumber(m.TX), TValue::MakeNumber(m.TY))});
    SetNum(Call.I, Call.This, "tx", -Num(Call.I, moved, "x"));
    SetNum(Call.I, Call.This, "ty", -Num(Call.I, moved, "y"));
    return TValue();
}
TValue MatrixRotate(TAVMCall& Call) {
    Call.I.CallMethod(Call.This, "concat", {NewMatrix(Call.I, Rotation(Call.Number(0)))});
    return TValue();
}
TValue MatrixScale(TAVMCall& Call) {
    Call.I.CallMethod(Call.This, "concat", {NewMatrix(Call.I, {Call.Number(0), 0, 0, Call.Number(1), 0, 0})});
    return TValue();
}
TValue MatrixTranslate(TAVMCall& Call) {
    SetNum(Call.I, Call.This, "tx", Num(Call.I, Call.This, "tx") + Call.Number(0));
    SetNum(Call.I, Call.This, "ty", Num(Call.I, Call.This, "ty") + Call.Number(1));
    return TValue();
}
// An argument left out is 0; one given is kept as it is (undefined too).
TValue ArgOrZero(TAVMCall& Call, size_t Index) {
    return Index < Call.Args.size() ? Call.Args[Index] : TValue::MakeNumber(0);
}
// Rotated by the angle, then scaled, then given the move as it is passed (not made a number).
// Without a turn (an angle of 0, or a missing one before SWF 7, which reads undefined as 0) the
// scales are set on the diagonal alone, so b and c stay 0 whatever the scales are (NaN too).
TValue MatrixCreateBox(TAVMCall& Call) {
    Call.I.CallMethod(Call.This, "identity", {});
    if (Call.Number(2) == 0) {
        SetNum(Call.I, Call.This, "a", Call.Number(0));
        SetNum(Call.I, Call.This, "d", Call.Number(1));
    } else {
        Call.I.CallMethod(Call.This, "rotate", {Call.Arg(2)});
        Call.I.CallMethod(Call.This, "scale", {Call.Arg(0), Call.Arg(1)});
    }
    Call.I.SetMember(Call.This, "tx", ArgOrZero(Call, 3));
    Call.I.SetMember(Call.This, "ty", ArgOrZero(Call, 4));
    return TValue();
}
// The box of a gradient: the gradient square (1638.4 pixels a side, centred on the origin)
// scaled to Width × Height, rotated, and moved so that its corner is at (tx, ty); the half
// sizes are added to tx and ty as + adds (to a text, as text).
TValue MatrixCreateGradientBox(TAVMCall& Call) {
    const double width = Call.Number(0), height = Call.Number(1);
    Call.I.CallMethod(Call.This, "createBox",
                      {TValue::MakeNumber(width / 1638.4), TValue::MakeNumber(height / 1638.4), ArgOrZero(Call, 2),
                       Call.I.Add(ArgOrZero(Call, 3), TValue::MakeNumber(width / 2)),
                       Call.I.Add(ArgOrZero(Call, 4), TValue::MakeNumber(height / 2))});
    return TValue();
}
TValue MatrixDeltaTransformPoint(TAVMCall& Call) {
    const TM m = MatrixOf(Call.I, Call.This);
    const double x = PointX(Call, 0), y = PointY(Call, 0);
    return NewPoint(Call.I, m.A * x + m.C * y, m.B * x + m.D * y);
}
TValue MatrixTransformPoint(TAVMCall& Call) {
    const TM m = MatrixOf(Call.I, Call.This);
    const double x = PointX(Call, 0), y = PointY(Call, 0);
    return NewPoint(Call.I, m.A * x + m.C * y + m.TX, m.B * x + m.D * y + m.TY);
}

// flash.geom.Matrix: methods on the prototype; a, b, c, d, tx and ty are each object's own plain
// properties.
constexpr TAVMDecl kMatrixPrototype[] = {
    FlashMethod("concat", MatrixConcat),
    FlashMethod("invert", MatrixInvert),
    FlashMethod("createBox", MatrixCreateBox),
    FlashMethod("createGradientBox", MatrixCreateGradientBox),
    FlashMethod("clone", MatrixClone),
    FlashMethod("identity", MatrixIdentity),
    FlashMethod("rotate", MatrixRotate),
    FlashMethod("translate", MatrixTranslate),
    FlashMethod("scale", MatrixScale),
    FlashMethod("deltaTransformPoint", MatrixDeltaTransformPoint),
    FlashMethod("transformPoint", MatrixTransformPoint),
    FlashMethod("toString", MatrixToString),
};

// --- ColorTransform: c' = c·multiplier + offset per channel.

constexpr const char* kColorNames[8] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                        "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset"};

// A colour transform's numbers, in the order of kColorNames.
struct TColorHost : TAVMObject::THostData {
    double Values[8] = {1, 1, 1, 1, 0, 0, 0, 0};
};
TColorHost* ThisColor(TAVMCall& Call) {
    TAVMObject* object = Call.ThisObject();
    return object ? dynamic_cast<TColorHost*>(object->Host.get()) : nullptr;
}

TValue ColorTransformConstructor(TAVMCall& Call) {
    TAVMObject* self = Call.ThisObject();
    if (!Call.Constructing || !self) return TValue();
    // The eight numbers are taken only when all eight are given: fewer leave the identity. They
    // are converted each time, but an object of a built-in kind already (a colour transform too)
    // stays as it is.
    auto host = std::make_shared<TColorHost>();
    if (Call.Args.size() >= 8)
        for (size_t i = 0; i < 8; ++i) host->Values[i] = Call.Number(i);
    if (NativeAlready(Call)) return Call.This;
    self->Host = std::move(host);
    HideClassLinks(Call);
    return Call.This;
}
// Number Index of kColorNames. Read on what is no colour transform (the prototype) it is
// undefined; set there, it is lost.
template <size_t Index>
TValue ColorTransformNumber(TAVMCall& Call) {
    const TColorHost* color = ThisColor(Call);
    return color ? TValue::MakeNumber(color->Values[Index]) : TValue();
}
template <size_t Index>
TValue ColorTransformSetNumber(TAVMCall& Call) {
    if (TColorHost* color = ThisColor(Call)) color->Values[Index] = Call.Number(0);
    return TValue();
}
TValue ColorTransformToString(TAVMCall& Call) {
    std::string text = "(";
    for (const char* name : kColorNames)
        text += std::string(text.size() > 1 ? ", " : "") + name + "=" + Call.I.ToString(Call.I.GetMember(Call.This, name));
    return TValue::MakeString(text + ")");
}
// The offsets as one colour, each channel's whole part (and its sign bits) or-ed in.
TValue ColorTransformRGB(TAVMCall& Call) {
    const TColorHost* color = ThisColor(Call);
    if (!color) return TValue();
    const auto part = [&](size_t Index) { return avmlib::ToInt32(color->Values[Index]); };
    return TValue::MakeNumber(part(4) << 16 | part(5) << 8 | part(6));
}
// Setting it makes the colour's channels the offsets and the multipliers 0.
TValue ColorTransformSetRGB(TAVMCall& Call) {
    TColorHost* color = ThisColor(Call);
    if (!color) return TValue();
    const uint32_t rgb = avmlib::ToUint32(Call.Number(0));
    for (size_t i = 0; i < 3; ++i) {
        color->Values[i] = 0;
        color->Values[4 + i] = double(rgb >> (16 - 8 * i) & 0xFF);
    }
    return TValue();
}
// Applying the result is applying Second, then this one.
TValue ColorTransformConcat(TAVMCall& Call) {
    TColorHost* color = ThisColor(Call);
    if (!color) return TValue();
    double second[8];
    for (size_t i = 0; i < 8; ++i) second[i] = Num(Call.I, Call.Arg(0), kColorNames[i]);
    for (size_t i = 0; i < 4; ++i) {
        color->Values[4 + i] += color->Values[i] * second[4 + i];
        color->Values[i] *= second[i];
    }
    return TValue();
}

// flash.geom.ColorTransform: the eight numbers (alpha first) and rgb read and written through the
// prototype, then the methods.
constexpr TAVMDecl kColorTransformPrototype[] = {
    FlashProperty("alphaMultiplier", ColorTransformNumber<3>, ColorTransformSetNumber<3>),
    FlashProperty("redMultiplier", ColorTransformNumber<0>, ColorTransformSetNumber<0>),
    FlashProperty("greenMultiplier", ColorTransformNumber<1>, ColorTransformSetNumber<1>),
    FlashProperty("blueMultiplier", ColorTransformNumber<2>, ColorTransformSetNumber<2>),
    FlashProperty("alphaOffset", ColorTransformNumber<7>, ColorTransformSetNumber<7>),
    FlashProperty("redOffset", ColorTransformNumber<4>, ColorTransformSetNumber<4>),
    FlashProperty("greenOffset", ColorTransformNumber<5>, ColorTransformSetNumber<5>),
    FlashProperty("blueOffset", ColorTransformNumber<6>, ColorTransformSetNumber<6>),
    FlashProperty("rgb", ColorTransformRGB, ColorTransformSetRGB),
    FlashMethod("concat", ColorTransformConcat),
    FlashMethod("toString", ColorTransformToString),
};

// --- Transform of a clip

// A transform views the clip it was made for, followed where it moves or is renamed; another
// clip that takes its name is not that clip.
struct TTransformHost : TAVMObject::THostData {
    TAVMValue Clip;
};
TDisplayObject* TransformClip(TAVMCall& Call, TAVMValue* Clip = nullptr) {
    TAVMObject* object = Call.ThisObject();
    auto* host = object ? dynamic_cast<TTransformHost*>(object->Host.get()) : nullptr;
    if (!host) return nullptr;
    TSWFPlayerEngine& E = Call.E();
    E.FollowClip(host->Clip);
    if (Clip) *Clip = host->Clip;
    if (host->Clip.Str == "/") return &E.RootPlacement;
    return E.FindDisplayObject(host->Clip.Str, host->Clip.Num > 0 ? uint32_t(host->Clip.Num) : 0);
}
// The clips from the stage down to Path: level 0's root first (a script may have moved or
// coloured it), then a level's clip and the clips on it.
std::vector<TDisplayObject*> ClipChain(TSWFPlayerEngine& E, const std::string& Path) {
    std::vector<TDisplayObject*> chain;
    E.FindDisplayChain(Path, &chain);
    if (TSWFPlayerEngine::LevelRootOf(Path) == "/") chain.insert(chain.begin(), &E.RootPlacement);
    return chain;
}

// new Transform(clip): of no clip, new gives undefined.
TValue TransformConstructor(TAVMCall& Call) {
    if (!Call.Constructing || !Call.ThisObject()) return TValue();
    const TValue clip = Call.Arg(0);
    if (clip.Kind != TValue::Clip) return NoObject(Call);
    if (NativeAlready(Call)) return Call.This;
    auto host = std::make_shared<TTransformHost>();
    host->Clip = clip;
    Call.E().StampClip(host->Clip);
    Call.ThisObject()->Host = host;
    HideClassLinks(Call);
    return Call.This;
}
TValue TransformMatrix(TAVMCall& Call) {
    const TDisplayObject* clip = TransformClip(Call);
    return clip ? MatrixValue(Call.I, clip->Matrix) : TValue();
}
// A matrix given through the transform is held in single precision, and the scales and the turn
// a script set on the clip read back as they were set.
TValue TransformSetMatrix(TAVMCall& Call) {
    TPlayerMatrix matrix;
    TDisplayObject* clip = TransformClip(Call);
    if (!clip || !ScriptMatrix(Call.I, Call.Arg(0), matrix)) return TValue();
    for (double* factor : {&matrix.A, &matrix.B, &matrix.C, &matrix.D})
        if (std::isfinite(*factor) && std::fabs(*factor) < 3.4e38) *factor = double(float(*factor));
    const bool kept = clip->HasScriptScale && clip->Matrix.A == clip->ScaledMatrix.A && clip->Matrix.B == clip->ScaledMatrix.B &&
                      clip->Matrix.C == clip->ScaledMatrix.C && clip->Matrix.D == clip->ScaledMatrix.D;
    clip->Matrix = matrix;
    if (kept) clip->ScaledMatrix = matrix;
    return TValue();
}
// A clip holds its colour transform as the file's colour transform record does: multipliers in
// 8.8 fixed point and whole offsets, 16 bits each.
TPlayerCxForm HeldCxForm(const TPlayerCxForm& CxForm) {
    TPlayerCxForm held;
    for (int i = 0; i < 4; ++i) {
        held.Mult[i] = Field16(CxForm.Mult[i] * 256) / 256.0;
        held.Add[i] = Field16(CxForm.Add[i]);
    }
    return held;
}
// Inner seen through Outer, worked out in the same 16-bit fixed point: each product is cut to
// 8.8 (toward minus infinity) and every result wrapped to 16 bits.
TPlayerCxForm ConcatHeld(const TPlayerCxForm& Outer, const TPlayerCxForm& Inner) {
    const TPlayerCxForm outer = HeldCxForm(Outer), inner = HeldCxForm(Inner);
    TPlayerCxForm result;
    for (int i = 0; i < 4; ++i) {
        const int32_t scale = int32_t(outer.Mult[i] * 256);
        result.Mult[i] = int16_t(scale * int32_t(inner.Mult[i] * 256) >> 8) / 256.0;
        result.Add[i] = int16_t((scale * int32_t(inner.Add[i]) >> 8) + int32_t(outer.Add[i]));
    }
    return result;
}
TValue TransformColorTransform(TAVMCall& Call) {
    const TDisplayObject* clip = TransformClip(Call);
    return clip ? ColorTransformValue(Call.I, clip->CxForm) : TValue();
}
TValue TransformSetColorTransform(TAVMCall& Call) {
    TPlayerCxForm cxForm;
    if (TDisplayObject* clip = TransformClip(Call); clip && ScriptColorTransform(Call.I, Call.Arg(0), cxForm))
        clip->CxForm = HeldCxForm(cxForm);
    return TValue();
}
TValue TransformConcatenatedMatrix(TAVMCall& Call) {
    TAVMValue held;
    if (!TransformClip(Call, &held)) return TValue();
    const TPreferClip prefer(Call.E(), held);
    const std::string& path = held.Str;
    TPlayerMatrix matrix;
    for (const TDisplayObject* clip : ClipChain(Call.E(), path)) matrix = matrix * clip->Matrix;
    return MatrixValue(Call.I, matrix);
}
TValue TransformConcatenatedColorTransform(TAVMCall& Call) {
    TAVMValue held;
    if (!TransformClip(Call, &held)) return TValue();
    const TPreferClip prefer(Call.E(), held);
    const std::string& path = held.Str;
    TPlayerCxForm cxForm;
    for (const TDisplayObject* clip : ClipChain(Call.E(), path)) cxForm = ConcatHeld(cxForm, clip->CxForm);
    return ColorTransformValue(Call.I, cxForm);
}
// The clip's box on the stage, in whole pixels.
TValue TransformPixelBounds(TAVMCall& Call) {
    TAVMValue held;
    const TDisplayObject* object = TransformClip(Call, &held);
    if (!object) return TValue();
    const TPreferClip prefer(Call.E(), held);
    const std::string& path = held.Str;
    TPlayerMatrix matrix;
    for (const TDisplayObject* clip : ClipChain(Call.E(), path)) matrix = matrix * clip->Matrix;
    double box[4];
    if (!Call.E().ObjectBounds(*object, matrix, box)) return NewRectangle(Call.I, 0, 0, 0, 0);
    const double left = std::floor(box[0] / 20), top = std::floor(box[1] / 20);
    return NewRectangle(Call.I, left, top, std::ceil(box[2] / 20) - left, std::ceil(box[3] / 20) - top);
}

// flash.geom.Transform: views of its clip read and written through the prototype (the
// concatenated ones and pixelBounds read-only).
constexpr TAVMDecl kTransformPrototype[] = {
    FlashProperty("matrix", TransformMatrix, TransformSetMatrix),
    FlashProperty("concatenatedMatrix", TransformConcatenatedMatrix),
    FlashProperty("colorTransform", TransformColorTransform, TransformSetColorTransform),
    FlashProperty("concatenatedColorTransform", TransformConcatenatedColorTransform),
    FlashProperty("pixelBounds", TransformPixelBounds),
};

}  // namespace

bool MadeByNew(const TAVMCall& Call) {
    const TAVMObject* self = Call.ThisObject();
    const TAVMProperty* made = self ? self->Members.Find("__constructor__") : nullptr;
    return Call.Constructing && made && made->Value.Obj.get() == Call.Function;
}

void HideClassLinks(const TAVMCall& Call) {
    if (!MadeByNew(Call)) return;
    for (const char* name : {"__proto__", "__constructor__"})
        if (TAVMProperty* link = Call.ThisObject()->Members.Find(name)) link->Flags |= kPropHidden;
}

bool NativeAlready(const TAVMCall& Call) {
    const TAVMObject* object = Call.This.Kind == TValue::Object ? Call.This.Obj.get() : nullptr;
    return !object || object->IsArray || object->IsFunction() || object->Primitive.Kind != TValue::Undefined ||
           (object->Host && object->Host->NativeKind());
}

TAVMValue NoObject(const TAVMCall& Call) { return MadeByNew(Call) ? HoleValue() : TAVMValue(); }

void DefineAccessors(TSWFPlayerEngine& E, TAVMObject& Object, std::initializer_list<TAVMAccessor> Accessors,
                     uint16_t Flags) {
    for (const TAVMAccessor& accessor : Accessors)
        DefineAccessor(E, Object, accessor.Name, accessor.Getter, accessor.Setter, Flags);
}

TAVMObject& FlashPackage(TSWFPlayerEngine& E, TAVMObject& Global, const char* Name) {
    TAVMProperty* flash = Global.Members.Find(E.Key("flash"));
    if (!flash || flash->Value.Kind != TValue::Object) {
        PutProperty(E, Global, "flash", ObjectValue(E.NewObject()));
        flash = Global.Members.Find(E.Key("flash"));
        flash->Flags |= 4096;   // from SWF 8
    }
    TAVMObject& package = *flash->Value.Obj;
    TAVMProperty* member = package.Members.Find(E.Key(Name));
    if (!member || member->Value.Kind != TValue::Object) {
        PutProperty(E, package, Name, ObjectValue(E.NewObject()), 0);
        member = package.Members.Find(E.Key(Name));
    }
    return *member->Value.Obj;
}

TAVMValue NewFlashObject(TAVMInterpreter& I, const char* Package, const char* Class, const std::vector<TAVMValue>& Args) {
    const TValue package = I.GetMember(I.GetMember(ObjectValue(I.E.GlobalObject()), "flash"), Package);
    return I.Construct(I.GetMember(package, Class), Args);
}

TAVMValue NewPoint(TAVMInterpreter& I, double X, double Y) {
    return NewFlashObject(I, "geom", "Point", {TValue::MakeNumber(X), TValue::MakeNumber(Y)});
}

TAVMValue NewRectangle(TAVMInterpreter& I, double X, double Y, double Width, double Height) {
    return NewFlashObject(I, "geom", "Rectangle",
                          {TValue::MakeNumber(X), TValue::MakeNumber(Y), TValue::MakeNumber(Width),
                           TValue::MakeNumber(Height)});
}

bool ScriptMatrix(TAVMInterpreter& I, const TAVMValue& Value, TPlayerMatrix& Matrix) {
    if (Value.Kind != TValue::Object) return false;
    const TM m = MatrixOf(I, Value);
    for (double v : {m.A, m.B, m.C, m.D, m.TX, m.TY})
        if (!std::isfinite(v)) return false;
    Matrix = TPlayerMatrix{m.A, m.B, m.C, m.D, m.TX * 20, m.TY * 20};
    return true;
}

TAVMValue MatrixValue(TAVMInterpreter& I, const TPlayerMatrix& Matrix) {
    return NewMatrix(I, {Matrix.A, Matrix.B, Matrix.C, Matrix.D, Matrix.TX / 20, Matrix.TY / 20});
}

bool ScriptColorTransform(TAVMInterpreter& I, const TAVMValue& Value, TPlayerCxForm& CxForm) {
    if (Value.Kind != TValue::Object) return false;
    TPlayerCxForm made;
    for (int i = 0; i < 4; ++i) {
        made.Mult[i] = Num(I, Value, kColorNames[i]);
        made.Add[i] = Num(I, Value, kColorNames[4 + i]);
        if (!std::isfinite(made.Mult[i]) || !std::isfinite(made.Add[i])) return false;
    }
    CxForm = made;
    return true;
}

TAVMValue ColorTransformValue(TAVMInterpreter& I, const TPlayerCxForm& CxForm) {
    std::vector<TValue> args;
    for (double v : CxForm.Mult) args.push_back(TValue::MakeNumber(v));
    for (double v : CxForm.Add) args.push_back(TValue::MakeNumber(v));
    return NewFlashObject(I, "geom", "ColorTransform", args);
}

TAVMValue ClipTransform(TAVMInterpreter& I, const std::string& Path) {
    return NewFlashObject(I, "geom", "Transform", {TValue::MakeClip(Path)});
}

void SetClipTransform(TAVMInterpreter& I, const std::string& Path, const TAVMValue& Transform) {
    TDisplayObject* clip = Path == "/" ? &I.E.RootPlacement : I.E.FindDisplayObject(Path);
    if (!clip || Transform.Kind != TValue::Object) return;
    TPlayerMatrix matrix;
    TPlayerCxForm cxForm;
    if (ScriptMatrix(I, I.GetMember(Transform, "matrix"), matrix)) clip->Matrix = matrix;
    if (ScriptColorTransform(I, I.GetMember(Transform, "colorTransform"), cxForm)) clip->CxForm = HeldCxForm(cxForm);
}

void DefineFlashClass(TSWFPlayerEngine& E, TAVMObject& Global, const char* Package, const char* Name,
                      TAVMNative Constructor, std::span<const TAVMDecl> Prototype, std::span<const TAVMDecl> Class) {
    auto prototype = E.NewObject();
    auto made = DefineClass(E, FlashPackage(E, Global, Package), Name, Constructor, prototype);
    DefineDecls(E, *prototype, Prototype);
    DefineDecls(E, *made, Class);
}

void DefineGeomClasses(TSWFPlayerEngine& E, TAVMObject& Global) {
    DefineFlashClass(E, Global, "geom", "Point", PointConstructor, kPointPrototype, kPointClass);
    DefineFlashClass(E, Global, "geom", "Rectangle", RectangleConstructor, kRectanglePrototype);
    DefineFlashClass(E, Global, "geom", "Matrix", MatrixConstructor, kMatrixPrototype);
    DefineFlashClass(E, Global, "geom", "ColorTransform", ColorTransformConstructor, kColorTransformPrototype);
    DefineFlashClass(E, Global, "geom", "Transform", TransformConstructor, kTransformPrototype);
}

double Field16(double Value) {
    const double whole = std::trunc(Value);
    if (!(whole >= -2147483648.0 && whole < 2147483648.0)) return 0;   // no 32-bit integer: its lowest, low bits 0
    return int16_t(uint16_t(uint32_t(int64_t(whole))));
}
