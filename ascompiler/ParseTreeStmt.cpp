/*
 * Emits the action layout of each statement node into the current script's action list, with
 * forward branches resolved through markers and loops jumping back to backward targets. Loops and
 * switches stand on the context's breakable stack while their bodies are generated: break adds an
 * exit jump to the innermost one, continue jumps to the innermost loop's ContinueMarker, and each
 * construct places its exits after its own code. Each WaitForFrame sets its skip count when it is
 * emitted and is recorded with its end marker, so FixWaitForFrameSkipCounts can count again once
 * the list has changed; ClearWaitForFrameRecords forgets those records.
 */
#include "ascompiler/ParseTreeStmt.h"

#include <algorithm>
#include <utility>

#include "ascompiler/ParseTreeExpr.h"
#include "movie/FlashObjectsActions.h"
#include "swf/SWFObjectsActionsCatalogue.h"

namespace {

using K = TActionKind;

const std::string& Str(TStrId Id) { return Context().StringTable().StringOf(Id); }

// Throws when no script is current, so inline code and WaitForFrame nodes can only be generated
// while a script is set.
TSWFActionList& CurrentActions() {
    TFlashActionScript* script = Context().CurrentScript();
    if (!script) throw EActionCompileError("There is no script to emit actions into.");
    return script->Actions();
}

TCompileServices::TWaitForFrameRecords& WaitForFrames() { return Context().WaitForFrameRecords(); }

// Actions (not markers) from From to To, both excluded; -1 when they are not in this order.
int32_t ActionsBetween(const TSWFActionList& List, int32_t From, int32_t To) {
    // Example: From 3 and To 7 look at indices 4, 5 and 6; if index 5 is an offset marker the
    // count is 2.
    if (From < 0 || To < From) return -1;
    int32_t count = 0;
    for (int32_t i = From + 1; i < To; ++i)
        if (!dynamic_cast<const TSWFOffsetMarker*>(List.GetAction(i))) ++count;
    return count;
}

void SetSkipCount(TSWFAction& Action, int32_t Count) {
    // SkipCount is one byte, so longer statements throw; an action of any other kind is left
    // unchanged.
    if (Count > 255) throw EComponentError("ActionWaitForFrame: invalid SkipCount parameter.");
    if (auto* waitFor = dynamic_cast<TSWFActionWaitForFrame*>(&Action)) waitFor->SkipCount = static_cast<uint8_t>(Count);
    if (auto* waitFor2 = dynamic_cast<TSWFActionWaitForFrame2*>(&Action)) waitFor2->SkipCount = static_cast<uint8_t>(Count);
}

}  // namespace

void FixWaitForFrameSkipCounts(TSWFActionList& List) {
    for (auto& [action, end] : WaitForFrames()) {
        const int32_t count = ActionsBetween(List, List.IndexOf(action), List.IndexOf(end));
        // A negative count means the action or its end is no longer in order in the list, and the
        // earlier skip count stays.
        if (count >= 0) SetSkipCount(*action, count);
    }
}

void ClearWaitForFrameRecords() { WaitForFrames().clear(); }

// ---------------------------------------------------------------------------------------------

void TStmtListNode::GenerateCode() {
    for (TParseTreeNode* statement : Statements) statement->Generate();
}

void TIfStmtNode::GenerateCode() {
    Condition->Generate();
    // The If branches to the then part when the condition is true; the else part falls through and
    // then jumps over it, so «if (c) A else B» lays out c, If→then, B, Jump→end, then: A, end:.
    TSWFActionIf* toThen = EmitIf();
    GenerateOptional(Else);
    TSWFActionJump* toEnd = EmitJump();
    EmitBranchTarget(toThen->GetMarker());
    GenerateOptional(Then);
    EmitBranchTarget(toEnd->GetMarker());
    DiscardResult();
}

void TBreakableNode::EmitExit() { Exits_.push_back(EmitJump()->GetMarker()); }

void TBreakableNode::PlaceExits() {
    for (TSWFOffsetMarker* exit : Exits_) EmitBranchTarget(exit);
    Exits_.clear();
}

void TLoopStmtNode::ExitUnlessCondition() {
    Condition->Generate();
    Emit(K::Not);
    // Not turns the If into a branch taken when the condition is false; PlaceExits later puts this
    // exit after the loop.
    Exits_.push_back(EmitIf()->GetMarker());
}

void TLoopStmtNode::GenerateBodyAndLoop() {
    GenerateOptional(Body);
    EmitJump()->SetMarker(ContinueMarker);
    PlaceExits();
}

void TLoopStmtNode::GenerateCode() {
    TCompileServices& context = Context();
    context.PushBreakable(this);
    if (HasFlag(nfDoWhile)) {
        // A do-while first jumps over the condition so the body runs once; ContinueMarker still
        // precedes the condition, so continue tests again.
        TSWFActionJump* toBody = EmitJump();
        ContinueMarker = EmitBackwardTarget();
        ExitUnlessCondition();
        EmitBranchTarget(toBody->GetMarker());
    } else {
        ContinueMarker = EmitBackwardTarget();
        ExitUnlessCondition();
    }
    GenerateBodyAndLoop();
    context.PopBreakable();
}

void TForStmtNode::GenerateCode() {
    TCompileServices& context = Context();
    GenerateOptional(Init);
    // Update is placed before the test and skipped on first entry; continue jumps to
    // ContinueMarker and so runs Update before testing. Without a condition only break leaves the
    // loop.
    TSWFActionJump* toTest = EmitJump();
    context.PushBreakable(this);
    ContinueMarker = EmitBackwardTarget();
    GenerateOptional(Update);
    EmitBranchTarget(toTest->GetMarker());
    if (Condition) {
        ExitUnlessCondition();
    }
    GenerateBodyAndLoop();
    context.PopBreakable();
}

void TForInStmtNode::GenerateCode() {
    TCompileServices& context = Context();
    const int32_t reg = Entry && Entry->Register >= 1 ? Entry->Register : 0;
    // Enumerate2 needs SWF 6. Before it, an object reached by a variable path is enumerated by that
    // path with Enumerate, so the movie keeps the version it asked for; any other object still
    // needs Enumerate2.
    auto* lvalue = dynamic_cast<TLvalueNode*>(Object);
    // Only before SWF 6 and only for an lvalue object; an empty path falls back to Enumerate2.
    const std::string path = lvalue && context.SWFVersion() < 6 ? lvalue->VariablePath() : std::string();
    if (!path.empty()) {
        EmitPushString(context.StringTable().Intern(path));
        Emit(K::Enumerate);
    } else {
        Object->Generate();
        Emit(K::Enumerate2);
    }
    context.PushBreakable(this);
    ContinueMarker = EmitBackwardTarget();
    // The enumeration leaves the names on the stack above a null; each pass duplicates the top,
    // compares it with null and exits on null, leaving the null for the drain below.
    Emit(K::PushDuplicate);
    EmitPushNull();
    Emit(K::Equals2);
    Exits_.push_back(EmitIf()->GetMarker());
    if (reg) {
        // StoreRegister leaves the name on the stack, so it is popped afterwards.
        EmitStoreRegister(static_cast<uint8_t>(reg), Str(Variable));
        Emit(K::Pop);
    } else {
        // The variable is declared as each name is given to it, not before the enumeration, so
        // that a loop over the timeline does not list its own variable.
        EmitPushString(Variable);
        // The swap puts the variable name under the enumerated name, the order DefineLocal and
        // SetVariable take.
        Emit(K::StackSwap);
        Emit(DeclaresVariable ? K::DefineLocal : K::SetVariable);
    }
    GenerateBodyAndLoop();
    // A break leaves the remaining names on the stack: drop them up to the terminating null.
    TSWFOffsetMarker* drain = EmitBackwardTarget();
    EmitPushNull();
    Emit(K::Equals2);
    Emit(K::Not);
    // After a normal exit the first pass pops the null and falls through; after a break it loops
    // until the null is popped.
    EmitIf()->SetMarker(drain);
    context.PopBreakable();
}

void TBreakStmtNode::GenerateCode() {
    // Emits nothing when there is no innermost breakable.
    if (auto* breakable = dynamic_cast<TBreakableNode*>(Context().InnermostBreakable())) breakable->EmitExit();
}

void TContinueStmtNode::GenerateCode() {
    // The innermost loop, also from inside a switch; each switch left on the way drops its value.
    const TNodeVector& breakables = Context().Breakables();
    int32_t switches = 0;
    for (int32_t i = breakables.Count() - 1; i >= 0; --i) {
        if (auto* loop = dynamic_cast<TLoopStmtNode*>(breakables[i])) {
            // Outside SWF 4 mode a switch keeps its value on the stack during its bodies, and a
            // jump straight to the loop would skip the switch's final Pop. With no enclosing loop
            // nothing is emitted.
            if (!Context().SWF4Mode())
                for (int32_t s = 0; s < switches; ++s) Emit(K::Pop);
            EmitJump()->SetMarker(loop->ContinueMarker);
            return;
        }
        ++switches;
    }
}

void TReturnStmtNode::GenerateCode() {
    if (Value) Value->Generate();
    else EmitPushUndefined();
    Emit(K::Return);
}

void TThrowStmtNode::GenerateCode() {
    Value->Generate();
    Emit(K::Throw);
}

void TWithStmtNode::GenerateCode() {
    Object->Generate();
    TSWFActionWith* with = EmitWith();
    GenerateOptional(Body);
    EmitBranchTarget(with->GetMarker());
}

void TSetTargetNode::GenerateCode() {
    Target->Generate();
    Emit(K::SetTarget2);
    GenerateOptional(Body);
    // SetTarget2 with an empty string goes back to the original target after the body.
    EmitPushLiteralString("");
    Emit(K::SetTarget2);
}

void TTryStmtNode::GenerateCode() {
    TSWFActionTry* record = EmitTry();
    TSWFOffsetMarker* tryEnd = record->GetTryMarker();
    GenerateOptional(Body);
    EmitBranchTarget(tryEnd);
    // The catch variable is named, never in a register; HasFinally may be true with Finally none
    // for an empty finally clause.
    record->HasCatch = Catch != nullptr;
    record->CatchInRegister = false;
    if (Catch) {
        record->CatchName = Str(Catch->Variable);
        TSWFOffsetMarker* catchEnd = record->GetCatchMarker();
        GenerateOptional(Catch->Body);
        EmitBranchTarget(catchEnd);
    }
    record->HasFinally = HasFinally;
    if (HasFinally) {
        TSWFOffsetMarker* finallyEnd = record->GetFinallyMarker();
        GenerateOptional(Finally);
        EmitBranchTarget(finallyEnd);
    }
}

void TInlineCodeNode::GenerateCode() {
    for (const TInlineAction& action : Actions) {
        // The code whose Values are a Push's: each value is pushed with the type it was written
        // in; any other code becomes its action object.
        if (action.Code == 0x96) {
            for (const TPushedValue& value : action.Values) EmitPushTyped(value.Value, value.Type);
        } else {
            CurrentActions().Add(ActionCodeToObject(action.Code));
        }
    }
}

void TWaitForFrameNode::GenerateCode() {
    TSWFActionList& actions = CurrentActions();
    TSWFAction* action = nullptr;
    if (FrameExpr) {
        FrameExpr->Generate();
        auto waitFor = std::make_unique<TSWFActionWaitForFrame2>();
        action = waitFor.get();
        actions.Add(std::move(waitFor));
    } else {
        auto waitFor = std::make_unique<TSWFActionWaitForFrame>();
        // A numeric frame is clamped into the 16-bit field; an expression frame is pushed first
        // and waited for with WaitForFrame2.
        waitFor->Frame = static_cast<uint16_t>(std::clamp(Frame, 0, 65535));
        action = waitFor.get();
        actions.Add(std::move(waitFor));
    }
    const int32_t start = actions.Count() - 1;
    GenerateOptional(Statement);
    TSWFOffsetMarker* end = EmitBackwardTarget();
    // The skip count covers the actions after the wait action up to the end marker, excluding
    // markers.
    SetSkipCount(*action, ActionsBetween(actions, start, actions.IndexOf(end)));
    WaitForFrames().emplace_back(action, end);
}

void TSwitchStmtNode::GenerateCode() {
    TCompileServices& context = Context();
    const bool swf4 = context.SWF4Mode();
    // Without cases the expression is still evaluated for its effects, then dropped.
    if (!Cases || Cases->Cases.Count() == 0) {
        Expression->Generate();
        Emit(K::Pop);
        return;
    }
    context.PushBreakable(this);
    TSWFActionJump* toDispatch = EmitJump();

    // The first default clause goes last, so that falling out of the last case reaches it.
    std::vector<TSwitchCaseNode*> clauses;
    TSwitchCaseNode* defaultClause = nullptr;
    for (TParseTreeNode* node : Cases->Cases) {
        auto* clause = static_cast<TSwitchCaseNode*>(node);
        // Only the first default is moved last; a later one stays in place and in dispatch becomes
        // an unconditional jump.
        if (!clause->Expression && !defaultClause) defaultClause = clause;
        else clauses.push_back(clause);
    }
    if (defaultClause) clauses.push_back(defaultClause);

    // Bodies are laid out in clause order, so each falls through into the next; the exit after the
    // last one skips the dispatch code.
    for (TSwitchCaseNode* clause : clauses) {
        clause->BodyMarker = EmitBackwardTarget();
        GenerateOptional(clause->Statements);
    }
    EmitExit();
    EmitBranchTarget(toDispatch->GetMarker());

    // Outside SWF 4 mode the value is evaluated once and duplicated for each comparison; in SWF 4
    // mode it is evaluated again for every case and compared with Equals.
    if (!swf4) Expression->Generate();
    for (TSwitchCaseNode* clause : clauses) {
        if (clause->Expression) {
            if (swf4) Expression->Generate();
            else Emit(K::PushDuplicate);
            clause->Expression->Generate();
            Emit(swf4 ? K::Equals : K::Equals2);
            EmitIf()->SetMarker(clause->BodyMarker);
        } else {
            EmitJump()->SetMarker(clause->BodyMarker);
        }
    }
    PlaceExits();
    // Breaks and an unmatched dispatch both reach the exits before this Pop, which drops the kept
    // value.
    if (!swf4) Emit(K::Pop);
    context.PopBreakable();
}
