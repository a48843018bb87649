/*
 * Checks TFlashButton against exact bytes. The simple kind writes tag 7 and the advanced kind tag
 * 34, and a DefineButtonSound tag 17 follows the definition once a sound is set. Condition actions
 * are found, created, copied by Assign, filled by a compile context installed through the global
 * CompileContextClass, or read from XML. Each test makes its buttons through a TTestMovie and
 * compares Written output with Header plus a hex body, so a change in field order or size shows up
 * here.
 */
#include "movie/FlashObjectsButtons.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MovieTestObjects.h"
#include "movie/FlashObjectsActions.h"
#include "xml/XMLDoc.h"

using namespace movietest;

namespace {

TEST(FlashButton, KindsVersionsAndRecords) {
    // Each kind with its code, its version and its exact record; no sound tag without a sound.
    TTestMovie movie;
    // The second argument picks the kind: false gives tag 7 at version 1, true gives tag 34 at
    // version 3, as the checks below show.
    TFlashButton* simple = movie.AddButton(true, false);
    TFlashButton* advanced = movie.AddButton(true, true);
    EXPECT_EQ(simple->GetButton().TagID, 7);
    EXPECT_EQ(simple->MinVersion(), 1);
    EXPECT_EQ(advanced->GetButton().TagID, 34);
    EXPECT_EQ(advanced->MinVersion(), 3);
    EXPECT_EQ(movie.GetButtonList().Count(), 2);
    // Buttons are kept in the movie's button list in the order they were added.
    EXPECT_EQ(movie.GetButtonList().Items(1), advanced);

    TSWFButtonRecord& layer = simple->GetButton().AddButtonRecord(9);
    layer.Depth = 1;
    layer.ButtonState = bsUp | bsDown;
    // Button id 1; one record with state bits 05 (Up and Down), character 9, depth 1 and a
    // one-byte empty matrix; then the end of the records and the end of the actions.
    const Bytes body = Hex("01 00  05 09 00 01 00 00  00  00");
    EXPECT_EQ(Written(*simple), Header(7, body.size()) + body);
    // The advanced button: id 2, TrackAsMenu, ActionOffset 0, no records.
    const Bytes body2 = Hex("02 00 01 00 00 00");
    EXPECT_EQ(Written(*advanced), Header(34, body2.size()) + body2);
}

TEST(FlashButton, SoundTagFollowsTheDefinition) {
    TTestMovie movie;
    TFlashButton* button = movie.AddButton(false, true);
    // Setting only the press sound's id is enough for the sound tag; the other slots are written
    // as sound id 0.
    button->GetPressSound().SoundId = 4;
    const Bytes definition = Hex("01 00 00 00 00 00");
    // Button id, then OverUpToIdle 0, IdleToOverUp 0, the press record, OverDownToOverUp 0.
    const Bytes sounds = Hex("01 00  00 00  00 00  04 00 00  00 00");
    EXPECT_EQ(Written(*button), Header(34, definition.size()) + definition + Header(17, sounds.size()) + sounds);
}

TEST(FlashButton, ConditionActions) {
    TTestMovie movie;
    TFlashButton* button = movie.AddButton();
    // Found or made: a new one holds the condition alone (first condition byte 0x08).
    TSWFButtonCondAction* release = button->FindCondAction(bcOverDownToOverUp, true);
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->Conditions, 1u << bcOverDownToOverUp);
    // ActionOffset 3 counts from its own field, over its two bytes and the end-of-records byte, to
    // the condition record; that record has next-offset 0 as the last one, condition bytes 08 00
    // and an empty action list ended by 00.
    EXPECT_EQ(Written(*button), Header(34, 11) + Hex("01 00 00 03 00 00  00 00 08 00 00"));

    // The high bits 0xFE00 are dropped from the stored conditions, leaving only the two state
    // bits.
    TSWFButtonCondAction* both = button->AddCondAction(0xFE00 | (1u << bcIdleToOverUp) | (1u << bcOverUpToIdle));
    EXPECT_EQ(both->Conditions, (1u << bcIdleToOverUp) | (1u << bcOverUpToIdle));
    // Finding tests each action's bits, so an action holding two conditions is found by either of
    // them.
    EXPECT_EQ(button->FindCondAction(bcIdleToOverUp, false), both);
    // With create set, an existing match is returned rather than a second action being made.
    EXPECT_EQ(button->FindCondAction(bcOverDownToOverUp, true), release);
    EXPECT_EQ(button->FindCondAction(bcOverDownToIdle, false), nullptr);

    TFlashButton* simple = movie.AddButton(false, false);
    EXPECT_EQ(simple->FindCondAction(bcIdleToOverUp, false), nullptr);
    // A simple button holds no condition actions: finding gives null and adding throws.
    EXPECT_THROW(simple->AddCondAction(1), Exception);
}

TEST(FlashButton, AssignCopiesDefinitionAndSounds) {
    TTestMovie movie;
    TFlashButton* source = movie.AddButton(true, true);
    source->GetButton().AddButtonRecord(3).ButtonState = bsHitTest;
    source->FindCondAction(bcOverUpToOverDown, true)->KeyCode = 13;
    source->GetRollOverSound().SoundId = 5;
    TFlashButton* copy = movie.AddButton(false, false);
    // Assigning an advanced source turns the simple copy advanced, with its records, condition
    // actions and sounds.
    copy->Assign(*source);
    EXPECT_TRUE(copy->Advanced());
    // The copy writes the same bytes under its own id.
    Bytes expected = Written(*source);
    // The definition has a short two-byte header, so the low byte of its id is byte 2.
    expected[2] = uint8_t(copy->GetCharacterID());
    // The sound tag is the last 13 bytes, a two-byte header and an 11-byte body, and its button id
    // starts at its third byte.
    expected[expected.size() - 13 + 2] = uint8_t(copy->GetCharacterID());
    EXPECT_EQ(Written(*copy), expected);
}

// A compiler stand-in: one Release handler holding a Stop; "bad" fails after that handler.
class TButtonCompileContext : public TBaseCompileContext {
public:
    using TBaseCompileContext::TBaseCompileContext;
    void AddClassPath(const std::string&) override {}
    void AddIncludePath(const std::string&) override {}
    void CompileActions(TStream&, TFlashActionScript&) override {}
    void CompileClipActions(TStream&, TFlashPlaceObject&) override {}
    void CompileButtonActions(TStream& Source, TFlashButton& Button) override {
        std::string text(size_t(Source.Size() - Source.Position()), '\0');
        Source.ReadBuffer(text.data(), int64_t(text.size()));
        // The handler borrows the new Release condition action as its list, so the Stop lands
        // there and stays even when the throw below follows.
        TFlashActionScript handler(&Movie(), Button.AddCondAction(1u << bcOverDownToOverUp));
        handler.EmitStop();
        if (text == "bad") throw EActionCompileError("Parse Error in line: 1 pos: 4");
    }
};

TEST(FlashButton, CompileButtonActions) {
    TTestMovie movie;
    TFlashButton* button = movie.AddButton();
    // With no compiler installed, the message goes to the error stream of the button's movie and
    // the call returns false.
    ASSERT_EQ(CompileContextClass, nullptr);
    EXPECT_FALSE(button->CompileButtonActionsFromText("on(release){stop();}"));
    EXPECT_EQ(TextOf(movie.GetErrorStream()), SNoActionCompiler);

    // The global factory is saved and put back at the end so later tests that require it to be
    // null still find it null.
    const TCompileContextClass saved = CompileContextClass;
    CompileContextClass = [](TFlashMovie& Movie) -> std::unique_ptr<TBaseCompileContext> {
        return std::make_unique<TButtonCompileContext>(Movie);
    };
    TTestMovie compiling;
    TFlashButton* target = compiling.AddButton();
    TMemoryStream source;
    source.WriteBuffer("on(release){stop();}", 20);   // left at its end: the button rewinds it
    EXPECT_TRUE(target->CompileButtonActions(source));
    // The compiled handler adds 07, Stop, before the action end, so the body grows from 11 to 12
    // bytes.
    EXPECT_EQ(Written(*target), Header(34, 12) + Hex("01 00 00 03 00 00  00 00 08 00 07 00"));
    EXPECT_FALSE(target->CompileButtonActionsFromText("bad"));
    // The error goes to the stream of the movie that owns this button, not to the first movie's
    // stream.
    EXPECT_EQ(TextOf(compiling.GetErrorStream()), "Parse Error in line: 1 pos: 4");
    CompileContextClass = saved;
}

TEST(FlashButton, ReadFromXML) {
    TTestMovie movie;
    movie.BeginNamedIDs();
    // Named ids turn the IDStr and SndPressStr strings into character ids, while SndRollOver gives
    // its id as a plain number.
    movie.GetNamedIDs()->AddObject("shape", IntToObject(7));
    movie.GetNamedIDs()->AddObject("click", IntToObject(8));
    TFlashButton* button = movie.AddButton();
    TXMLDocument doc;
    doc.LoadFromXML(R"(<Button SndPressStr="click" SndRollOver="6" Depth="2">)"
                    R"(<ButtonRecord IDStr="shape" Depth="1" State="Up, Over"/>)"
                    R"(<EventActions><Actions Event="OverDownToOverUp"><Stop/></Actions></EventActions></Button>)");
    TXMLReadWriteSettings settings;
    button->ReadFromXML(doc.DocumentElement(), settings);
    ASSERT_EQ(button->GetButton().ButtonRecords.Count(), 1);
    EXPECT_EQ(button->GetButton().GetButtonRecord(0)->CharacterID, 7);
    EXPECT_EQ(button->GetPressSound().SoundId, 8);
    EXPECT_EQ(button->GetRollOverSound().SoundId, 6);
    ASSERT_NE(button->FindCondAction(bcOverDownToOverUp, false), nullptr);
    // The Stop element becomes the one action in that condition's list.
    EXPECT_EQ(button->FindCondAction(bcOverDownToOverUp, false)->Count(), 1);
    // Placed at the depth it names.
    EXPECT_EQ(movie.MaxDepth(), 2);
}

}  // namespace
