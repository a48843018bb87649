// The drawing methods of MovieClip: fills (solid, gradient, bitmap), line styles (solid or
// gradient, with caps, joins and scale modes) and the outlines, kept on the clip's timeline as
// commands that the renderer turns into shape geometry.
#include <algorithm>
#include <cmath>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/avm1/SWFPlayerAVMGeom.h"
#include "player/avm1/SWFPlayerAVMNumbers.h"

namespace {

using TValue = TAVMValue;

// A looping script cannot draw without end.
constexpr size_t kMaxDrawCommands = 100000;
// The pen's place before a command is that of the last point drawn, looked for this far back;
// past it (a long run of styles) the command is weighed from the origin.
constexpr size_t kPenLookBack = 64;
// A gradient holds at most this many colours; the rest of the arrays is not used.
constexpr size_t kMaxGradientColors = 15;
// A pixel a stroke covers costs the renderer far less than one its outline passes: what a thick
// line covers counts a unit of work for every so many pixels.
constexpr double kCoveredPixelsPerWork = 256;
// The gradient square is 1638.4 pixels wide (32768 twips).
constexpr double kGradientSquare = 1638.4;

// A number argument clamped into a range that keeps the geometry finite; NaN gives Default.
double Finite(double Value, double Default, double Limit = 1e7) {
    return std::isfinite(Value) ? std::clamp(Value, -Limit, Limit) : Default;
}

// An alpha in percent (100 when not given) with a colour, as ARGB.
uint32_t Argb(TAVMInterpreter& I, const TValue& Rgb, const TValue* Alpha) {
    const double rgb = I.ToNumber(Rgb), alpha = Alpha ? I.ToNumber(*Alpha) : 100;
    const uint32_t a = std::isfinite(alpha) ? uint32_t(std::lround(std::clamp(alpha, 0.0, 100.0) * 2.55)) : 255;
    return a << 24 | (std::isfinite(rgb) ? avmlib::ToUint32(rgb) & 0xFFFFFF : 0);
}

// The matrix argument of a gradient: the box form {matrixType: "box", x, y, w, h, r}, the 3 x 3
// form {a, b, d, e, g, h} (a 1 x 1 square of the gradient stretched to a pixels by e pixels,
// centred on g, h), or a Matrix with a, b, c, d, tx, ty as createGradientBox makes it. None
// gives the gradient square as it stands. False when the object's numbers are not finite.
bool GradientMatrix(TAVMInterpreter& I, const TValue& Value, TPlayerMatrix& Matrix) {
    Matrix = TPlayerMatrix();
    if (Value.Kind != TValue::Object || !Value.Obj) return true;
    const auto member = [&](const char* Name) { return I.ToNumber(I.GetMember(Value, Name)); };
    const auto defined = [&](const char* Name) { return I.GetMember(Value, Name).Kind != TValue::Undefined; };
    double m[6];
    if (I.ToString(I.GetMember(Value, "matrixType")) == "box") {
        // A member the box leaves out counts as 0: a box without r is not turned. One that is
        // not a number still names no box.
        const auto boxMember = [&](const char* Name) { return defined(Name) ? member(Name) : 0.0; };
        const double x = boxMember("x"), y = boxMember("y"), w = boxMember("w"), h = boxMember("h"), r = boxMember("r");
        const double cos = std::cos(r), sin = std::sin(r);
        const double sx = w / kGradientSquare, sy = h / kGradientSquare;
        const double box[6] = {sx * cos, sy * sin, -sx * sin, sy * cos, (x + w / 2) * 20, (y + h / 2) * 20};
        std::copy(box, box + 6, m);
    } else if (!defined("tx") && (defined("g") || defined("e"))) {
        const double full[6] = {member("a") / kGradientSquare, member("b") / kGradientSquare,
                                member("d") / kGradientSquare, member("e") / kGradientSquare, member("g") * 20,
                                member("h") * 20};
        std::copy(full, full + 6, m);
    } else {
        const double plain[6] = {member("a"), member("b"), member("c"), member("d"), member("tx") * 20,
                                 member("ty") * 20};
        std::copy(plain, plain + 6, m);
    }
    if (!std::all_of(m, m + 6, [](double V) { return std::isfinite(V) && std::fabs(V) < 1e9; })) return false;
    // Held as a fill's matrix record holds it: scale and rotation as 16.16 fixed-point numbers cut
    // toward zero (a 200-pixel box turned 45 degrees draws its gradient a hair larger than exact).
    for (int i = 0; i < 4; ++i) m[i] = std::trunc(m[i] * 65536) / 65536;
    Matrix = {m[0], m[1], m[2], m[3], m[4], m[5]};
    return true;
}

// The gradient of beginGradientFill and lineGradientStyle (type, colours, alphas, ratios,
// matrix, spread, interpolation, focal point); none when the arguments name no gradient: fewer
// than five or more than eight of them, arrays of different lengths, or a ratio at or beyond
// -1 or 256.
std::shared_ptr<TDrawPaint> Gradient(TAVMInterpreter& I, const std::vector<TValue>& Args) {
    const auto arg = [&](size_t Index) { return Index < Args.size() ? Args[Index] : TValue(); };
    if (Args.size() < 5 || Args.size() > 8) return nullptr;
    const std::string type = I.ToString(arg(0));
    if (type != "linear" && type != "radial") return nullptr;
    const TValue colors = arg(1), alphas = arg(2), ratios = arg(3);
    const auto length = [&](const TValue& Array) {
        if (Array.Kind != TValue::Object || !Array.Obj) return 0.0;
        const double n = I.ToNumber(I.GetMember(Array, "length"));
        return std::isfinite(n) ? std::max(0.0, n) : 0.0;
    };
    if (length(colors) != length(alphas) || length(colors) != length(ratios)) return nullptr;
    const double count = std::min(length(colors), double(kMaxGradientColors));
    if (count < 1) return nullptr;
    auto paint = std::make_shared<TDrawPaint>();
    paint->Kind = type == "linear" ? TDrawPaint::Linear : TDrawPaint::Radial;
    if (!GradientMatrix(I, arg(4), paint->Matrix)) return nullptr;
    for (size_t i = 0; i < size_t(count); ++i) {
        const std::string index = std::to_string(i);
        const TValue alpha = I.GetMember(alphas, index);
        const double ratio = I.ToNumber(I.GetMember(ratios, index));
        if (ratio <= -1 || ratio >= 256) return nullptr;
        paint->Stops.emplace_back(std::isfinite(ratio) ? std::clamp(ratio, 0.0, 255.0) : 0.0,
                                  Argb(I, I.GetMember(colors, index), &alpha));
    }
    const std::string spread = I.ToString(arg(5));
    paint->Spread = spread == "reflect" ? 1 : spread == "repeat" ? 2 : 0;
    paint->LinearRGB = I.ToString(arg(6)) == "linearRGB";
    // Held as a shape's focal gradient holds it: an 8.8 fixed-point number, cut toward zero.
    paint->Focal = std::trunc(Finite(I.ToNumber(arg(7)), 0, 1) * 256) / 256;
    return paint;
}

// The bitmap of beginBitmapFill(bitmap, matrix, repeat, smoothing): the bitmap's pixels placed
// by the matrix, tiled unless repeat is false, unsmoothed unless smoothing is true.
std::shared_ptr<TDrawPaint> BitmapPaint(TAVMInterpreter& I, const std::vector<TValue>& Args) {
    std::shared_ptr<TLoadedImage> pixels = Args.empty() ? nullptr : BitmapDataPixels(Args[0]);
    if (!pixels) return nullptr;
    auto paint = std::make_shared<TDrawPaint>();
    paint->Kind = TDrawPaint::Bitmap;
    paint->Image = std::move(pixels);
    TPlayerMatrix matrix;
    if (Args.size() > 1 && Args[1].Kind == TValue::Object && !ScriptMatrix(I, Args[1], matrix)) return nullptr;
    // Pixels to twips: the linear part takes a pixel to 20 twips.
    paint->Matrix = {matrix.A * 20, matrix.B * 20, matrix.C * 20, matrix.D * 20, matrix.TX, matrix.TY};
    paint->Repeat = Args.size() < 3 || Args[2].Kind == TValue::Undefined || I.ToBool(Args[2]);
    paint->Smooth = Args.size() > 3 && I.ToBool(Args[3]);
    return paint;
}

// Where the pen is at the end of Drawing (from its last move, line or curve).
void PenAt(const std::vector<TDrawCommand>& Drawing, double& X, double& Y) {
    X = Y = 0;
    for (size_t back = 0; back < std::min(Drawing.size(), kPenLookBack); ++back) {
        const TDrawCommand& command = Drawing[Drawing.size() - 1 - back];
        if (command.Kind == TDrawCommand::MoveTo || command.Kind == TDrawCommand::LineTo ||
            command.Kind == TDrawCommand::CurveTo) {
            X = command.X;
            Y = command.Y;
            return;
        }
    }
}

// What a command drawn from the pen at (X, Y) costs to render at Scale (stage pixels to a pixel
// of the clip's space): its own share of the outline's work, the pixels its outline passes (a
// curve's by its control polygon, which is no shorter than the curve) and, stroked with a line
// LineWidth twips wide (below 0: none), the pixels the stroke covers: as wide as the line, as
// long as the outline and the caps or joins at its ends.
uint64_t CommandWork(const TDrawCommand& Command, double X, double Y, double LineWidth, double Scale) {
    const auto pixels = [Scale](double Twips) { return std::min(std::fabs(Twips) * Scale / 20, 1e9); };
    double length = 0;
    if (Command.Kind == TDrawCommand::LineTo) length = pixels(Command.X - X) + pixels(Command.Y - Y);
    else if (Command.Kind == TDrawCommand::CurveTo)
        length = pixels(Command.CX - X) + pixels(Command.CY - Y) + pixels(Command.X - Command.CX) +
                 pixels(Command.Y - Command.CY);
    double covered = 0;
    if (LineWidth >= 0 && (Command.Kind == TDrawCommand::LineTo || Command.Kind == TDrawCommand::CurveTo)) {
        const double width = std::max(pixels(LineWidth), 1.0);
        covered = (length + width) * width / kCoveredPixelsPerWork;
    }
    return kDrawWorkPerCommand + uint64_t(length + std::min(covered, 1e12));
}

}  // namespace

double DrawingScale(const TPlayerMatrix& Matrix) {
    const double scale = std::max(std::hypot(Matrix.A, Matrix.B), std::hypot(Matrix.C, Matrix.D));
    return std::isfinite(scale) ? std::min(scale, 1e6) : 1e6;
}

uint64_t DrawingWork(const std::vector<TDrawCommand>& Drawing, double Scale) {
    uint64_t work = 0;
    double x = 0, y = 0, lineWidth = -1;
    for (const TDrawCommand& command : Drawing) {
        if (command.Kind == TDrawCommand::Line) lineWidth = command.Width;
        work += CommandWork(command, x, y, lineWidth, Scale);
        if (command.Kind == TDrawCommand::MoveTo || command.Kind == TDrawCommand::LineTo ||
            command.Kind == TDrawCommand::CurveTo) {
            x = command.X;
            y = command.Y;
        }
    }
    return work;
}

void DrawingBox(const std::vector<TDrawCommand>& Drawing, bool Strokes, const std::function<void(double, double)>& Add) {
    double x = 0, y = 0, thickness = 0;
    const auto point = [&](double X, double Y) {
        Add(X - thickness, Y - thickness);
        Add(X + thickness, Y + thickness);
    };
    for (const TDrawCommand& command : Drawing) {
        switch (command.Kind) {
            case TDrawCommand::Line:
                thickness = Strokes ? std::max(command.Width, 0.0) * (command.WholeWidthBounds ? 1 : 0.5) : 0;
                break;
            case TDrawCommand::CurveTo: point(command.CX, command.CY); [[fallthrough]];
            case TDrawCommand::LineTo:
                point(x, y);
                point(command.X, command.Y);
                [[fallthrough]];
            case TDrawCommand::MoveTo:
                x = command.X;
                y = command.Y;
                break;
            default: break;
        }
    }
}

bool DrawingMethod(TAVMInterpreter& I, TTimelineState& Timeline, const std::string& Path, const std::string& Method,
                   const std::vector<TValue>& Args) {
    const auto arg = [&](size_t Index) { return Index < Args.size() ? Args[Index] : TValue(); };
    const auto twips = [&](size_t Index) { return Finite(I.ToNumber(arg(Index)), 0) * 20; };
    std::vector<TDrawCommand>& drawing = Timeline.Drawing;
    // A command is kept when the drawing scripts keep may grow by it, in number and in the
    // work of rendering it; when not, the script stops there.
    // Its work is weighed at the scale the clip is drawn at now.
    TPlayerMatrix stage;
    const double scale = I.E.StageMatrix(Path, stage) ? DrawingScale(stage) : 1;
    const auto keep = [&](const TDrawCommand& Command) -> TDrawCommand* {
        if (drawing.size() >= kMaxDrawCommands) return nullptr;
        double x, y;
        PenAt(drawing, x, y);
        if (!I.E.MayMake(0, 1, CommandWork(Command, x, y, Timeline.DrawLineWidth, scale))) return nullptr;
        drawing.push_back(Command);
        return &drawing.back();
    };
    const auto draw = [&](TDrawCommand::TKind Kind) {
        TDrawCommand command;
        command.Kind = Kind;
        return keep(command);
    };
    if (Method == "clear") {
        // What is cleared no longer counts against the commands scripts may keep.
        I.E.ScriptUse.DrawCommands -= std::min(I.E.ScriptUse.DrawCommands, drawing.size());
        I.E.ScriptUse.DrawWork -= std::min(I.E.ScriptUse.DrawWork, DrawingWork(drawing, scale));
        drawing.clear();
        Timeline.DrawLineWidth = -1;
    } else if (Method == "beginfill") {
        if (TDrawCommand* fill = draw(TDrawCommand::Fill); fill && !Args.empty()) {
            const TValue alpha = arg(1);
            fill->Color = Argb(I, arg(0), Args.size() > 1 ? &alpha : nullptr);
        }
    } else if (Method == "begingradientfill" || Method == "beginbitmapfill") {
        // Arguments that name no gradient or bitmap end the fill as beginFill() does; no
        // arguments at all leave the fill as it is.
        if (Args.empty()) return true;
        std::shared_ptr<TDrawPaint> paint = Method == "beginbitmapfill" ? BitmapPaint(I, Args) : Gradient(I, Args);
        if (TDrawCommand* fill = draw(TDrawCommand::Fill); fill && paint) {
            fill->Color = 0xFF000000;
            fill->Paint = std::move(paint);
        }
    } else if (Method == "endfill") {
        draw(TDrawCommand::EndFill);
    } else if (Method == "linestyle") {
        // lineStyle(thickness, rgb, alpha, pixelHinting, noScale, capsStyle, jointStyle, miterLimit);
        // no thickness is no line.
        TDrawCommand* line = draw(TDrawCommand::Line);
        if (line) Timeline.DrawLineWidth = -1;
        if (!line || Args.empty() || arg(0).Kind == TValue::Undefined) return true;
        line->Width = Timeline.DrawLineWidth = std::clamp(twips(0), 0.0, 255.0 * 20);
        const TValue alpha = arg(2);
        line->Color = Argb(I, arg(1), Args.size() > 2 ? &alpha : nullptr);
        const std::string scale = I.ToString(arg(4)), caps = I.ToString(arg(5)), joint = I.ToString(arg(6));
        line->NoHScale = scale == "none" || scale == "horizontal";
        line->NoVScale = scale == "none" || scale == "vertical";
        line->Cap = caps == "none" ? 1 : caps == "square" ? 2 : 0;
        line->Join = joint == "bevel" ? 1 : joint == "miter" ? 2 : 0;
        line->PixelHinting = I.ToBool(arg(3));
        line->WholeWidthBounds = I.E.Version < 8;
        if (arg(7).Kind != TValue::Undefined) line->MiterLimit = std::clamp(Finite(I.ToNumber(arg(7)), 3), 1.0, 255.0);
    } else if (Method == "linegradientstyle") {
        // The line style set last, stroked with the gradient from here on.
        auto last = std::find_if(drawing.rbegin(), drawing.rend(),
                                 [](const TDrawCommand& Command) { return Command.Kind == TDrawCommand::Line; });
        std::shared_ptr<TDrawPaint> paint = Gradient(I, Args);
        if (last == drawing.rend() || last->Width < 0 || !paint) return true;
        TDrawCommand style = *last;
        style.Paint = std::move(paint);
        if (TDrawCommand* line = draw(TDrawCommand::Line)) *line = std::move(style);
    } else if (Method == "moveto" || Method == "lineto") {
        TDrawCommand step;
        step.Kind = Method == "moveto" ? TDrawCommand::MoveTo : TDrawCommand::LineTo;
        step.X = twips(0);
        step.Y = twips(1);
        keep(step);
    } else if (Method == "curveto") {
        TDrawCommand step;
        step.Kind = TDrawCommand::CurveTo;
        step.CX = twips(0);
        step.CY = twips(1);
        step.X = twips(2);
        step.Y = twips(3);
        keep(step);
    } else {
        return false;
    }
    return true;
}
