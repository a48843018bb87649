// What a movie's scripts hold across frames. The action budget bounds what one frame's scripts
// do, and the object limit how many script objects live; neither bounds what scripts keep from
// frame to frame (texts, properties, clips, drawing commands), so after every frame the player
// measures it, and between measures counts the clips and drawing commands scripts make. Past a
// limit no script runs again, as a player stops a runaway script; the frames play on.
#include <unordered_set>

#include "player/avm1/SWFPlayerAVM.h"
#include "swf/SWFObjectsTexts.h"

namespace {

// The heap a text takes beyond its holder (short texts live inside it).
size_t TextBytes(const std::string& Text) { return Text.capacity() > 15 ? Text.capacity() + 1 : 0; }

// A script text is one copy however many values hold it: texts this long are counted once, by
// the address of that copy; shorter ones are counted with each holder, which costs little more
// than the holder itself and keeps the set of those seen small.
constexpr size_t kSharedTextBytes = 256;

struct TUseMeasure {
    TScriptUse Use;
    std::unordered_set<const char*> TextsSeen;

    size_t TextBytes(const TAVMText& Text) {
        const std::string& text = Text;
        if (text.size() >= kSharedTextBytes && !TextsSeen.insert(text.data()).second) return 0;
        return ::TextBytes(text);
    }
    size_t ValueBytes(const TAVMValue& Value) { return sizeof(TAVMValue) + TextBytes(Value.Str); }
};

// A node of a tree or hash map, beside what it holds.
constexpr size_t kNodeBytes = 48;
// What the allocator keeps beside each block it hands out.
constexpr size_t kBlockBytes = 16;
// An object's blocks beyond its fields: itself with its shared count, its properties' list, and
// its place in the engine's list of objects.
constexpr size_t kObjectBytes = sizeof(TAVMObject) + 16 + 2 * kBlockBytes + sizeof(std::weak_ptr<TAVMObject>);
// An object as it is made: with the room its first property takes for the first four.
constexpr size_t kMadeObjectBytes =
    kObjectBytes + 4 * sizeof(std::pair<std::string, TAVMProperty>) + sizeof(std::string) + kNodeBytes;

// Objects made between two counts of those still alive.
constexpr size_t kObjectsBetweenChecks = 4096;

// Bytes of long texts put on the stack between two measures within a frame (or an eighth of a
// lower limit): what scripts hold stays within the limit and kScriptBytesMargin
// (SWFPlayerActions.cpp) counting these too.
constexpr size_t kTextBytesBetweenMeasures = size_t(64) << 20;

void MeasureObject(const TAVMObject& Object, TUseMeasure& Measure) {
    TScriptUse& use = Measure.Use;
    use.Bytes += kObjectBytes + (Object.Elements.capacity() - Object.Elements.size()) * sizeof(TAVMValue);
    for (const TAVMValue& element : Object.Elements) use.Bytes += Measure.ValueBytes(element);
    const auto& members = Object.Members.Items();
    use.Bytes += (members.capacity() - members.size()) * sizeof(members[0]);
    for (const auto& [key, property] : members)
        use.Bytes += sizeof(key) + TextBytes(key) + kNodeBytes + sizeof(TAVMProperty) + TextBytes(property.Name) +
                     Measure.TextBytes(property.Value.Str) + Measure.TextBytes(property.Getter.Str) +
                     Measure.TextBytes(property.Setter.Str);
    use.Bytes += Object.ElementFlags.size() * kNodeBytes + Object.ElementOrder.capacity() * sizeof(uint32_t);
    for (const TAVMValue& scope : Object.Scope) use.Bytes += Measure.ValueBytes(scope);
}

// The last part of a bound variable's path, in lower case: the name it is set under.
std::string BoundName(const std::string& Variable) {
    const size_t last = Variable.find_last_of("./:");
    return LowerCase(last == std::string::npos ? Variable : Variable.substr(last + 1));
}

// Stage: the matrix from the timeline's space to the stage, which its drawing is weighed at.
// Bound: the names of the variables the fields met are bound to.
void MeasureTimeline(TSWFPlayerEngine& E, const TTimelineState& Timeline, const TPlayerMatrix& Stage, TScriptUse& Use,
                     std::set<std::string>& Bound, int Nesting) {
    Use.DrawCommands += Timeline.Drawing.size();
    if (!Timeline.Drawing.empty()) Use.DrawWork += DrawingWork(Timeline.Drawing, DrawingScale(Stage));
    Use.Bytes += sizeof(TTimelineState) + Timeline.Drawing.capacity() * sizeof(TDrawCommand);
    for (const auto& [depth, object] : Timeline.DisplayList) {
        ++Use.DisplayObjects;
        Use.Bytes += sizeof(TDisplayObject) + kNodeBytes + TextBytes(object.Name);
        if (object.TextField) {
            Use.Bytes += sizeof(TTextFieldState) + TextBytes(object.TextField->Text) + TextBytes(object.TextField->BoundValueText);
            // A field bound to a variable shows the variable's text: as it holds it now, not as
            // the field was last drawn with it.
            const TTextFieldState& field = *object.TextField;
            size_t shown = std::max({field.Text.size(), field.BoundTextShown, field.BoundValueText.size()});
            const auto found = E.Dictionary.find(object.CharacterId);
            const auto* edit = found == E.Dictionary.end() ? nullptr : dynamic_cast<const TSWFDefineEditText*>(found->second);
            if (edit && !edit->VariableName.empty()) {
                Bound.insert(BoundName(edit->VariableName));
                // No script has run before the global object is made, and none set a variable.
                if (const TAVMValue* value = E.Global ? E.BoundVariable(Timeline, edit->VariableName) : nullptr;
                    value && value->Kind == TAVMValue::String)
                    shown = std::max(shown, value->Str.size());
            }
            Use.FieldText += shown;
        }
        // Timelines nest only as deep as a clip's path may be long.
        if (object.Sprite && Nesting < 1024)
            MeasureTimeline(E, *object.Sprite, Stage * object.Matrix, Use, Bound, Nesting + 1);
    }
}

}  // namespace

void TSWFPlayerEngine::MeasureScriptUse() {
    TUseMeasure measure;
    for (const std::weak_ptr<TAVMObject>& weak : Objects)
        if (const std::shared_ptr<TAVMObject> object = weak.lock()) MeasureObject(*object, measure);
    TScriptUse& use = measure.Use;
    std::set<std::string> bound;
    MeasureTimeline(*this, Root, RootPlacement.Matrix, use, bound, 0);
    for (const auto& [level, object] : Levels)
        if (object.Sprite) MeasureTimeline(*this, *object.Sprite, object.Matrix, use, bound, 0);
    BoundNames = std::move(bound);
    ScriptUse = use;
    ScriptRunsMeasured = ScriptRuns;
    TextBytesMade = 0;
    ChargeHeld();
    if (use.Bytes > MaxScriptBytes || use.FieldText > kMaxFieldTextAlive) ScriptsStopped = true;
}

void TSWFPlayerEngine::ChargeHeld() {
    if (ScriptUse.Bytes <= ScriptBytesPeak) return;
    ChargeWork((ScriptUse.Bytes - ScriptBytesPeak) / kWorkPerAction.BytesHeldAfresh);
    ScriptBytesPeak = ScriptUse.Bytes;
}

void TSWFPlayerEngine::ObjectMade() {
    if (++ObjectsSinceCheck < kObjectsBetweenChecks) return;
    const size_t made = std::min(ObjectsSinceCheck, Objects.size());
    ObjectsSinceCheck = 0;
    size_t alive = 0;
    for (auto object = Objects.end() - std::ptrdiff_t(made); object != Objects.end(); ++object) alive += !object->expired();
    ScriptUse.Bytes += alive * kMadeObjectBytes;
    ChargeHeld();
    // Past the limit by this count, what scripts hold is measured: they stop when it is so.
    if (ScriptUse.Bytes > MaxScriptBytes) {
        MeasureScriptUse();
        if (ScriptsStopped) ActionBudget = 0;
    }
}

void TSWFPlayerEngine::TextMade(size_t Bytes) {
    TextBytesMade += Bytes;
    if (TextBytesMade < std::min(kTextBytesBetweenMeasures, MaxScriptBytes / 8)) return;
    MeasureScriptUse();
    if (ScriptsStopped) ActionBudget = 0;
}

bool TSWFPlayerEngine::MayMake(size_t DisplayObjects, size_t DrawCommands, uint64_t DrawWork) {
    // Past the bytes the scripts stop for good, as after a measure; past the counts only the
    // script making more stops (as past the object limit), keeping what it made.
    const size_t bytes = DisplayObjects * (sizeof(TDisplayObject) + sizeof(TTimelineState)) + DrawCommands * sizeof(TDrawCommand);
    if (ScriptUse.Bytes + bytes > MaxScriptBytes) ScriptsStopped = true;
    if (ScriptsStopped || ScriptUse.DisplayObjects + DisplayObjects > kMaxDisplayObjects ||
        ScriptUse.DrawCommands + DrawCommands > kMaxDrawCommandsAlive || ScriptUse.DrawWork + DrawWork > kMaxDrawWorkAlive) {
        ActionBudget = 0;
        return false;
    }
    ScriptUse.DisplayObjects += DisplayObjects;
    ScriptUse.DrawCommands += DrawCommands;
    ScriptUse.DrawWork += DrawWork;
    ScriptUse.Bytes += bytes;
    return true;
}

void TSWFPlayerEngine::FieldBound(const std::string& Variable) { BoundNames.insert(BoundName(Variable)); }

void TSWFPlayerEngine::FieldTextSet(size_t Before, size_t Bytes) {
    if (Bytes <= Before) return;
    ScriptUse.FieldText += Bytes - Before;
    if (ScriptUse.FieldText > kMaxFieldTextAlive) ActionBudget = 0;
}
