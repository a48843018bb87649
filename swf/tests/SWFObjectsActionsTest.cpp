#include "swf/SWFObjectsActions.h"

#include <gtest/gtest.h>

#include "ActionsTestSupport.h"
#include "swf/SWFObjectsActionsCatalogue.h"

using namespace actionstest;

namespace {

// Appends an action of class T and returns it.
template <typename T>
T* Append(TSWFActionList& list) {
    auto action = std::make_unique<T>();
    T* raw = action.get();
    list.Add(std::move(action));
    return raw;
}

// Appends a new backward marker, as a builder does at the target of a loop.
TSWFOffsetMarker* AppendTarget(TSWFActionList& list) {
    auto marker = std::make_unique<TSWFOffsetMarker>();
    marker->Resolved = true;
    TSWFOffsetMarker* raw = marker.get();
    list.Add(std::move(marker));
    return raw;
}

// Appends the marker of a branch that lies ahead of it, as a builder does at a forward target.
TSWFOffsetMarker* AppendForward(TSWFActionList& list, TSWFOffsetMarker* marker) {
    marker->IsBackward = false;
    list.AddMarker(marker);
    return marker;
}

TSWFActionPush* AppendPush(TSWFActionList& list, std::initializer_list<std::pair<Variant, uint8_t>> values) {
    auto* push = Append<TSWFActionPush>(list);
    for (const auto& [value, type] : values) push->GetValueInfo(push->AddValue(value))->SetValueType(type);
    return push;
}

std::string Labels(TSWFActionList& list) {
    std::string out;
    for (TSWFAction* action : list) {
        if (!out.empty()) out += ", ";
        if (auto* marker = dynamic_cast<TSWFOffsetMarker*>(action))
            out += "[" + marker->Label + "]";
        else
            out += ActionNameByCode(action->ActionCode, false);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Writing: offsets and sizes from markers

TEST(ActionList, BranchOffsetsComeFromMarkers) {
    TSWFActionList list;
    TSWFOffsetMarker* loop = AppendTarget(list);
    Append<TSWFActionPlay>(list);
    Append<TSWFActionIf>(list)->SetMarker(loop);   // back to the start
    auto* jump = Append<TSWFActionJump>(list);
    Append<TSWFActionStop>(list);
    AppendForward(list, jump->GetMarker());         // over the Stop

    // The If ends at 6 and goes back to 0: -6. The Jump ends at 11 and goes to 12: +1.
    EXPECT_EQ(ToHex(WriteList(list)), "06 9D 02 00 FA FF 99 02 00 01 00 07");
    // Writing again gives the same offsets.
    EXPECT_EQ(ToHex(WriteList(list)), "06 9D 02 00 FA FF 99 02 00 01 00 07");
    EXPECT_FALSE(jump->StaticOffset);
}

TEST(ActionList, BlockSizesComeFromMarkers) {
    TSWFActionList list;
    auto* function = Append<TSWFActionDefineFunction>(list);
    function->FunctionName = "f";
    Append<TSWFActionPlay>(list);
    AppendForward(list, function->GetMarker());
    auto* with = Append<TSWFActionWith>(list);
    Append<TSWFActionStop>(list);
    Append<TSWFActionStop>(list);
    AppendForward(list, with->GetMarker());
    auto* function2 = Append<TSWFActionDefineFunction2>(list);
    AppendPush(list, {{Variant("ab"), pvString}});
    AppendForward(list, function2->GetMarker());

    EXPECT_EQ(ToHex(WriteList(list)),
              ToHex(Hex("9B 06 00") + Z("f") + Hex("00 00 01 00") + Hex("06") +   // body: Play
                    Hex("94 02 00 02 00 07 07") +                               // body: Stop Stop
                    Hex("8E 08 00 00 00 00 00 00 00 07 00") + Hex("96 04 00 00") + Z("ab")));
}

TEST(ActionList, TryBlockSizesComeFromMarkers) {
    TSWFActionList list;
    auto* block = Append<TSWFActionTry>(list);
    block->HasCatch = true;
    block->HasFinally = true;
    block->CatchName = "e";
    Append<TSWFActionPlay>(list);                            // try block: 1 byte
    AppendForward(list, block->GetTryMarker());
    Append<TSWFActionStop>(list);                            // catch block: 2 bytes
    Append<TSWFActionStop>(list);
    AppendForward(list, block->GetCatchMarker());
    AppendPush(list, {{Variant("ab"), pvString}});           // finally block: 7 bytes
    AppendForward(list, block->GetFinallyMarker());
    EXPECT_EQ(ToHex(WriteList(list)),
              ToHex(Hex("8F 09 00 03 01 00 02 00 07 00") + Z("e") + Hex("06 07 07 96 04 00 00") + Z("ab")));

    // Without a catch block the finally block is measured from the end of the try block, and the
    // catch size is 0.
    TSWFActionList noCatch;
    auto* finallyOnly = Append<TSWFActionTry>(noCatch);
    finallyOnly->HasFinally = true;
    finallyOnly->CatchInRegister = true;
    finallyOnly->CatchRegister = 1;
    Append<TSWFActionPlay>(noCatch);
    AppendForward(noCatch, finallyOnly->GetTryMarker());
    Append<TSWFActionStop>(noCatch);
    Append<TSWFActionStop>(noCatch);
    AppendForward(noCatch, finallyOnly->GetFinallyMarker());
    EXPECT_EQ(ToHex(WriteList(noCatch)), "8F 08 00 06 01 00 00 00 02 00 01 06 07 07");
}

// The loop block that ends a converted animation: count down and replay from "loopstart" while
// the counter stays above 0, else stop.
TEST(ActionList, LoopBlockOfConvertedMovies) {
    TSWFActionList list;
    Append<TSWFActionConstantPool>(list)->Constants.Add("g_loopcount");
    AppendPush(list, {{Variant(0), pvConstant8}, {Variant(0), pvConstant8}});
    Append<TSWFActionGetVariable>(list);
    AppendPush(list, {{Variant(1), pvInteger}});
    Append<TSWFActionSubtract>(list);
    Append<TSWFActionSetVariable>(list);
    AppendPush(list, {{Variant(0), pvConstant8}});
    Append<TSWFActionGetVariable>(list);
    AppendPush(list, {{Variant(0.0), pvDouble}});
    Append<TSWFActionGreater>(list);
    Append<TSWFActionNot>(list);
    auto* branch = Append<TSWFActionIf>(list);
    Append<TSWFActionGoToLabel>(list)->Label = "loopstart";
    Append<TSWFActionPlay>(list);
    auto* jump = Append<TSWFActionJump>(list);
    AppendForward(list, branch->GetMarker());
    Append<TSWFActionStop>(list);
    AppendForward(list, jump->GetMarker());

    const Bytes expected = Hex("88 0E 00 01 00") + Z("g_loopcount") +
                           Hex("96 04 00 08 00 08 00") + Hex("1C") +
                           Hex("96 05 00 07 01 00 00 00") + Hex("0B") + Hex("1D") +
                           Hex("96 02 00 08 00") + Hex("1C") +
                           Hex("96 09 00 06 00 00 00 00 00 00 00 00") + Hex("67") + Hex("12") +
                           Hex("9D 02 00 13 00") +                    // over GoToLabel, Play, Jump
                           Hex("8C 0A 00") + Z("loopstart") + Hex("06") +
                           Hex("99 02 00 01 00") +                    // over Stop
                           Hex("07");
    EXPECT_EQ(ToHex(WriteList(list)), ToHex(expected));

    // Read back, the list holds the same records with markers at both targets.
    auto read = ReadList(expected + Hex("00"));
    EXPECT_EQ(read->Count(), list.Count());
    EXPECT_EQ(ToHex(WriteList(*read)), ToHex(expected));
}

TEST(ActionList, OnlyMarkersWriteNothing) {
    TSWFActionList list;
    AppendTarget(list);
    AppendTarget(list);
    EXPECT_TRUE(WriteList(list).empty());
}

TEST(ActionList, BranchWithoutPlacedMarkerWritesItsStoredValue) {
    // A marker that no list holds is never written; the branch writes its stored value.
    TSWFActionList list;
    auto* jump = Append<TSWFActionJump>(list);
    jump->GetMarker();
    auto* with = Append<TSWFActionWith>(list);
    with->GetMarker()->IsBackward = false;
    EXPECT_EQ(ToHex(WriteList(list)), "99 02 00 00 00 94 02 00 00 00");
}

TEST(ActionList, TooLargeBodyIsRefusedBeforeWriting) {
    TSWFActionConstantPool pool;
    for (int i = 0; i < 700; ++i) pool.Constants.Add(std::string(99, 'x'));   // 70002 bytes
    TMemoryStream out;
    TBitsEngine BE(out);
    EXPECT_THROW(pool.WriteToStream(BE), EWriteError);
    EXPECT_EQ(out.Size(), 0);
}

TEST(ActionList, TooDistantTargetIsRefused) {
    TSWFActionList list;
    TSWFOffsetMarker* target = AppendTarget(list);
    Append<TSWFActionByteCode>(list)->AllocData(40000);
    Append<TSWFActionJump>(list)->SetMarker(target);
    EXPECT_THROW(WriteList(list), EWriteError);
}

// A branch offset is signed: a jump 32768 bytes or more forward cannot be written, while a block
// size of that length can (it is unsigned).
TEST(ActionList, ForwardJumpBeyondSignedOffsetIsRefused) {
    for (const int32_t gap : {32767, 32768}) {   // raw bytes between the If record and its target
        TSWFActionList list;
        auto* jump = Append<TSWFActionIf>(list);
        Append<TSWFActionByteCode>(list)->AllocData(gap);
        AppendForward(list, jump->GetMarker());
        if (gap <= 32767) EXPECT_NO_THROW(WriteList(list)) << gap;
        else EXPECT_THROW(WriteList(list), EWriteError) << gap;
    }
    TSWFActionList list;
    auto* with = Append<TSWFActionWith>(list);
    Append<TSWFActionByteCode>(list)->AllocData(40000);
    AppendForward(list, with->GetMarker());
    EXPECT_NO_THROW(WriteList(list));
}

// ---------------------------------------------------------------------------------------------
// Reading: records and markers

TEST(ActionList, ReadPlacesMarkersAtTargets) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string entries;
    };
    const Case cases[] = {
        {"offset 0 inserts nothing", Hex("99 02 00 00 00"), "Jump"},
        {"a jump to itself", Hex("99 02 00 FB FF"), "[label 1], Jump"},
        {"target at the end of the block", Hex("99 02 00 01 00 07"), "Jump, Stop, [label 1]"},
        {"two forward branches, one target", Hex("9D 02 00 06 00 99 02 00 01 00 07"),
         "If, Jump, Stop, [label 2], [label 1]"},
        {"two backward branches, one target", Hex("06 9D 02 00 FA FF 99 02 00 F5 FF"),
         "[label 1], [label 2], Play, If, Jump"},
        {"with and function blocks", Hex("94 02 00 01 00 07 9B 05 00 00 00 00 02 00 06 06"),
         "With, Stop, [label 1], DefineFunction, Play, Play, [label 2]"},
        {"try, catch and finally, then a jump",
         Hex("8F 09 00 03 01 00 02 00 07 00") + Z("e") + Hex("06 07 07 96 04 00 00") + Z("ab") +
             Hex("99 02 00 01 00 07"),
         "Try, Play, [Try 1], Stop, Stop, [Catch 1], Push, [Finally 1], Jump, Stop, [label 2]"},
        {"an offset inside a record", Hex("99 02 00 02 00 96 04 00 00 61 62 00"),
         "Jump, Push"},
        {"an offset before the first record", Hex("99 02 00 F6 FF"), "Jump"},
        {"records after an end action, reached by a branch", Hex("99 02 00 01 00 00 07 00 06"),
         "Jump, ByteCode, [label 1], Stop, ByteCode, Play"},
        {"a branch back from after the end action", Hex("06 00 99 02 00 F9 FF"),
         "[label 1], Play, ByteCode, Jump"},
        {"bytes after an end action that are no records", Hex("06 00 96 05 00"), "Play, ByteCode"},
        {"a branch after the end action beyond the list", Hex("06 00 99 02 00 10 00"), "Play, ByteCode"},
        {"end actions as padding", Hex("06 00 00"), "Play, ByteCode, ByteCode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = ReadList(c.bytes + Hex("00"));
        EXPECT_EQ(Labels(*list), c.entries);
        // Static values and disabled markers: written back byte for byte.
        EXPECT_EQ(ToHex(WriteList(*list)), ToHex(c.bytes));
    }
}

TEST(ActionList, ReadManyBranchesToOneTarget) {
    // Each jump goes to the end of the block; the markers stand there, the last jump's first.
    constexpr int jumps = 3000;
    Bytes bytes;
    for (int i = 0; i < jumps; ++i) {
        const int offset = (jumps - 1 - i) * 5;
        bytes.insert(bytes.end(), {0x99, 0x02, 0x00, uint8_t(offset), uint8_t(offset >> 8)});
    }
    auto list = ReadList(bytes + Hex("00"));
    ASSERT_EQ(list->Count(), 2 * jumps - 1);   // the last jump has offset 0
    for (int i = 0; i < jumps - 1; ++i) {
        auto* jump = dynamic_cast<TSWFActionJump*>(list->GetAction(i));
        ASSERT_NE(jump, nullptr);
        ASSERT_EQ(list->GetAction(2 * jumps - 2 - i), jump->Marker()) << i;
    }
    EXPECT_TRUE(WriteList(*list) == bytes);
}

TEST(ActionList, ReadMarkersAreDisabledAndOwnedByTheList) {
    auto list = ReadList(Hex("99 02 00 01 00 07 99 02 00 02 00 96 04 00 00 61 62 00 00"));
    auto* placed = dynamic_cast<TSWFActionJump*>(list->GetAction(0));
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(placed->StaticOffset);
    EXPECT_EQ(placed->BranchOffset(), 1);
    TSWFOffsetMarker* marker = placed->Marker();
    EXPECT_EQ(list->IndexOf(marker), 2);
    EXPECT_TRUE(marker->Resolved);
    EXPECT_FALSE(marker->Enabled);
    EXPECT_FALSE(marker->IsBackward);
    EXPECT_FALSE(marker->HeldByBranch());

    // The offset of the second jump ends inside the Push: its marker stays with it.
    auto* misplaced = dynamic_cast<TSWFActionJump*>(list->GetAction(3));
    ASSERT_NE(misplaced, nullptr);
    EXPECT_EQ(misplaced->Marker()->Label, "Error Size offset: 2");
    EXPECT_FALSE(misplaced->Marker()->Resolved);
    EXPECT_TRUE(misplaced->Marker()->HeldByBranch());
}

TEST(ActionList, ReadStopsAtTheLength) {
    // An end action inside the length keeps the records after it; the last one is not stored.
    TMemoryStream in;
    const Bytes bytes = Hex("06 00 07 00 06");
    in.WriteBuffer(bytes.data(), 5);
    in.SetPosition(0);
    TBitsEngine BE(in);
    TSWFActionList list;
    ReadActionList(BE, list, 4);
    EXPECT_EQ(Labels(list), "Play, ByteCode, Stop");
    EXPECT_EQ(in.Position(), 4);

    // No end action: the list ends with the length.
    auto noEnd = ReadList(Hex("06 07"));
    EXPECT_EQ(Labels(*noEnd), "Play, Stop");
}

TEST(ActionList, ReadAppendsWithoutTouchingEarlierEntries) {
    // A branch of the appended block cannot reach into what the list held before.
    TSWFActionList list;
    Append<TSWFActionPlay>(list);
    auto* earlier = Append<TSWFActionJump>(list);
    const Bytes bytes = Hex("99 02 00 FA FF");
    TMemoryStream in;
    in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    in.SetPosition(0);
    TBitsEngine BE(in);
    ReadActionList(BE, list, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(Labels(list), "Play, Jump, Jump");
    EXPECT_EQ(earlier->Marker(), nullptr);
    EXPECT_EQ(dynamic_cast<TSWFActionJump*>(list.GetAction(2))->Marker()->Label, "Error Size offset: -6");
}

TEST(ActionList, UnknownAndInternalCodesStayRaw) {
    const Bytes bytes = Hex("02 C0 01 00 55 FE 01 00 AA FF 00 00 07");
    auto list = ReadList(bytes + Hex("00"));
    ASSERT_EQ(list->Count(), 5);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list->GetAction(i)->ActionCode, actionByteCode) << i;
    EXPECT_EQ(ToHex(WriteList(*list)), ToHex(bytes));
}

TEST(ActionList, MalformedRecordsAreErrors) {
    struct Case {
        const char* name;
        Bytes bytes;
        int64_t length;   // the list's length; -1: the bytes' size
    };
    const Case cases[] = {
        {"length runs past the list", Hex("96 05 00 00 61 00"), -1},
        {"length field cut off", Hex("06 96 05"), -1},
        {"record runs past the list's length, not the stream's", Hex("8B 02 00 78 00"), 4},
        {"fields run past the record", Hex("81 01 00 05 00"), -1},
        {"push value runs past the record", Hex("96 03 00 07 01 00 00 00 00"), -1},
        {"string without its zero byte", Hex("8C 02 00 61 62 00"), -1},
        {"constant pool count beyond its length", Hex("88 05 00 E8 03 61 00 00 00"), -1},
        {"function parameters beyond its length", Hex("9B 06 00 00 FF FF 00 00 00 00"), -1},
        {"function2 parameters beyond its length", Hex("8E 09 00 00 04 00 00 00 00 00 00 00 00"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream in;
        in.WriteBuffer(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        in.SetPosition(0);
        TBitsEngine BE(in);
        TSWFActionList list;
        EXPECT_THROW(ReadActionList(BE, list, c.length < 0 ? int64_t(c.bytes.size()) : c.length), EReadError);
    }
    // A forward branch beyond the last record fails the read with the list's error.
    EXPECT_THROW(ReadList(Hex("99 02 00 03 00 07 00")), EListError);
}

TEST(ActionList, ErrorNamesTheRecord) {
    try {
        ReadList(Hex("06 96 09 00 06 00"));
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Action Push at offset 1 claims 9 bytes, but only 2 remain in the action list");
    }
}

TEST(ActionList, FindActionListEnd) {
    TMemoryStream in;
    const Bytes bytes = Hex("EE 96 02 00 07 00 06 00 07");
    in.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    in.SetPosition(1);
    TBitsEngine BE(in);
    EXPECT_EQ(FindActionListEnd(BE), 8);
    EXPECT_EQ(in.Position(), 1);

    // A stream that ends before its end action (also inside a record's length) is an error.
    for (const char* text : {"06 07", "96 FF 00 00", "96"}) {
        SCOPED_TRACE(text);
        TMemoryStream cut;
        const Bytes b = Hex(text);
        cut.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
        cut.SetPosition(0);
        TBitsEngine cutBE(cut);
        EXPECT_THROW(FindActionListEnd(cutBE), EReadError);
        EXPECT_EQ(cut.Position(), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Copying

TSWFActionList& BuiltList(TSWFActionList& list) {
    TSWFOffsetMarker* loop = AppendTarget(list);
    auto* block = Append<TSWFActionTry>(list);
    block->HasCatch = true;
    block->CatchName = "e";
    Append<TSWFActionPlay>(list);
    AppendForward(list, block->GetTryMarker());
    auto* function = Append<TSWFActionDefineFunction>(list);
    Append<TSWFActionStop>(list);
    AppendForward(list, function->GetMarker());
    AppendForward(list, block->GetCatchMarker());
    auto* with = Append<TSWFActionWith>(list);
    auto* jump = Append<TSWFActionJump>(list);
    AppendForward(list, with->GetMarker());
    Append<TSWFActionNextFrame>(list);
    AppendForward(list, jump->GetMarker());
    Append<TSWFActionIf>(list)->SetMarker(loop);
    return list;
}

TEST(ActionList, CopyRelinksMarkers) {
    auto source = std::make_unique<TSWFActionList>();
    BuiltList(*source);
    const Bytes written = WriteList(*source);

    TSWFActionList copy;
    CopyActionList(*source, copy);
    ASSERT_EQ(copy.Count(), source->Count());
    EXPECT_EQ(ToHex(WriteList(copy)), ToHex(written));

    // Every branch of the copy points at the copy's own marker, at the same index.
    auto* block = dynamic_cast<TSWFActionTry*>(copy.GetAction(1));
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(block->StaticSizes);
    EXPECT_EQ(copy.IndexOf(block->TryMarker()), 3);
    EXPECT_EQ(copy.IndexOf(block->CatchMarker()), 7);
    EXPECT_NE(dynamic_cast<TSWFTryOffsetMarker*>(copy.GetAction(3)), nullptr);
    EXPECT_EQ(copy.IndexOf(dynamic_cast<TSWFActionIf*>(copy.GetAction(13))->Marker()), 0);
    EXPECT_EQ(copy.IndexOf(dynamic_cast<TSWFActionJump*>(copy.GetAction(9))->Marker()), 12);

    // The copy stands on its own.
    source.reset();
    EXPECT_EQ(ToHex(WriteList(copy)), ToHex(written));
}

TEST(ActionList, CopyOfReadListKeepsStaticBranches) {
    const Bytes bytes = Hex("8F 09 00 03 01 00 02 00 07 00") + Z("e") + Hex("06 07 07 96 04 00 00") + Z("ab") +
                        Hex("99 02 00 FB FF 9B 05 00 00 00 00 00 00");
    auto source = ReadList(bytes + Hex("00"));
    TSWFActionList copy;
    CopyActionList(*source, copy);
    EXPECT_EQ(Labels(copy), Labels(*source));
    EXPECT_EQ(ToHex(WriteList(copy)), ToHex(bytes));
    for (TSWFAction* action : copy) {
        if (auto* jump = dynamic_cast<TSWFActionJump*>(action)) {
            EXPECT_EQ(jump->Marker(), nullptr);
        }
    }
}

TEST(ActionList, CopyFailsForATargetOutsideTheList) {
    TSWFActionList source;
    Append<TSWFActionJump>(source)->GetMarker()->Label = "nowhere";
    TSWFActionList copy;
    EXPECT_THROW(CopyActionList(source, copy), EListError);
}

// ---------------------------------------------------------------------------------------------
// Marker ownership

TEST(ActionList, MarkerOwnership) {
    TSWFActionList list;
    auto* jump = Append<TSWFActionJump>(list);
    TSWFOffsetMarker* marker = jump->GetMarker();
    EXPECT_TRUE(marker->HeldByBranch());
    list.AddMarker(marker);
    EXPECT_FALSE(marker->HeldByBranch());
    EXPECT_TRUE(marker->Resolved);
    EXPECT_EQ(jump->Marker(), marker);
    // A marker already in a list cannot be given to one again.
    EXPECT_THROW(list.AddMarker(marker), EListError);

    // A marker in a list is left to it; an unplaced one is freed with its reference cleared.
    TSWFOffsetMarker* placed = marker;
    FreeUnplacedBranchTarget(placed);
    EXPECT_EQ(placed, marker);
    auto* with = Append<TSWFActionWith>(list);
    TSWFOffsetMarker* unplaced = with->GetMarker();
    FreeUnplacedBranchTarget(unplaced);
    EXPECT_EQ(unplaced, nullptr);
    EXPECT_EQ(with->Marker(), nullptr);

    // Replacing an entry frees the old one.
    list.SetAction(2, std::make_unique<TSWFActionStop>());
    EXPECT_EQ(list.GetAction(2)->ActionCode, 0x07);
}

TEST(ActionList, DestroyingAListInAnyOrderIsSafe) {
    // Forward markers stand after their branches and are freed first; branches keep unplaced
    // markers of their own. The sanitizers check that nothing is read after it was freed.
    auto list = std::make_unique<TSWFActionList>();
    BuiltList(*list);
    Append<TSWFActionJump>(*list)->GetMarker();
    auto* block = Append<TSWFActionTry>(*list);
    block->GetTryMarker();
    block->GetCatchMarker();
    list->Delete(0);   // a backward target that an If still refers to
    list.reset();
    SUCCEED();
}

}  // namespace
