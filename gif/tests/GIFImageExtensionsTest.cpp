// Extension blocks: one table of (block, exact bytes) read and written, the class registries,
// and the damaged blocks each reader refuses.
#include <gtest/gtest.h>

#include "gif/GIFImageModel.h"
#include "gif/tests/GIFModelTestSupport.h"

using giftest::Bytes;
using giftest::StreamBytes;

namespace {

// Joins the parts in the order given, so a block can be written as its introducer bytes,
// identifier text and sub-blocks; an empty list gives an empty vector.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Takes the characters without a terminating NUL, so Text("NETSCAPE2.0") is 11 bytes, matching the
// identifier block size 0x0B that precedes it.
std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A frame of an image, to hang extensions on.
struct TFrameFixture {
    TGIFImage image;
    // Points into the image's own frame list and stays valid only while the fixture's image lives.
    TGIFSubImage* frame;
    // Collects every codec warning, so tests can require none or an exact list.
    std::vector<std::string> warnings;
    TFrameFixture() {
        // AddFrame returns the new frame's index; the frame is built with the image as its owner
        // before it is added.
        frame = image.Images()[image.AddFrame(std::make_unique<TGIFSubImage>(&image))];
        // The handler holds `this`, so the fixture is used where it was built and never copied or
        // moved.
        image.OnCodecWarning = [this](TObject*, int32_t, const std::string& message) {
            warnings.push_back(message);
        };
    }
};

// Reads the block into a new extension of the class the registry chooses for it.
std::unique_ptr<TGIFExtension> ReadBlock(TGIFSubImage& frame, const std::vector<uint8_t>& bytes) {
    // The stream reads the vector's memory directly, so the vector must outlive it.
    TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Position 1 is just past the 0x21 introducer, which is where ClassForStream expects to find
    // the label.
    stream.SetPosition(1);
    TGIFExtensionClass extensionClass = TGIFExtension::ClassForStream(stream);
    // ClassForStream only looks ahead: it must leave the position where it found it, or the read
    // below would start in the wrong place.
    EXPECT_EQ(stream.Position(), 1);
    if (!extensionClass) return nullptr;
    std::unique_ptr<TGIFExtension> extension = extensionClass->Create(frame);
    // Rewinds to 0 because LoadFromStream reads the introducer itself; DamagedBlocks shows it
    // refuses a block that lacks one.
    stream.SetPosition(0);
    extension->LoadFromStream(stream);
    // The whole block, up to and including its 0 terminator, must be consumed.
    EXPECT_EQ(stream.Position(), stream.Size());
    return extension;
}

}  // namespace

// Each row builds a block, checks its bytes, reads the bytes back into the class the registry
// picks, checks what was read and writes it again to the same bytes.
TEST(GIFExtensionBlocks, BytesBothWays) {
    struct TRow {
        const char* name;
        std::function<std::unique_ptr<TGIFExtension>(TGIFSubImage&)> make;
        std::vector<uint8_t> bytes;
        std::function<void(TGIFExtension&)> check;
    };
    // 300 bytes is more than the 255 a sub-block can hold, so the writer must split this line into
    // sub-blocks of 255 and 45.
    const std::string longLine = std::string(255, 'a') + std::string(45, 'b');
    const TRow rows[] = {
        {"new graphic control",
         [](TGIFSubImage& f) { return std::make_unique<TGIFGraphicControlExtension>(f); },
         Bytes({0x21, 0xF9, 0x04, 0, 0, 0, 0, 0}),
         [](TGIFExtension& e) {
             auto& c = dynamic_cast<TGIFGraphicControlExtension&>(e);
             EXPECT_EQ(c.DelayTime(), 0);
             EXPECT_FALSE(c.TransparentFlag());
         }},
        {"graphic control: delay 250, restore to background, transparent 5",
         [](TGIFSubImage& f) {
             // Packed byte 0x09 is the transparent bit (1) plus disposal 2 shifted two bits left
             // (8); the delay 250 is written little-endian as FA 00.
             auto c = std::make_unique<TGIFGraphicControlExtension>(f);
             c->SetDelayTime(250);
             c->SetDisposalMethod(dmBackground);
             c->SetTransparentFlag(true);
             c->SetTransparentIndex(5);
             return c;
         },
         Bytes({0x21, 0xF9, 0x04, 0x09, 0xFA, 0x00, 0x05, 0x00}),
         [](TGIFExtension& e) {
             auto& c = dynamic_cast<TGIFGraphicControlExtension&>(e);
             EXPECT_EQ(c.DelayTime(), 250);
             EXPECT_EQ(c.DisposalMethod(), dmBackground);
             EXPECT_TRUE(c.TransparentFlag());
             EXPECT_EQ(c.TransparentIndex(), 5);
             EXPECT_FALSE(c.UserInputFlag());
         }},
        {"loop forever",
         [](TGIFSubImage& f) { return std::make_unique<TGIFAppExtNSLoop>(f); },
         Concat({Bytes({0x21, 0xFF, 0x0B}), Text("NETSCAPE2.0"), Bytes({3, 1, 0, 0, 0})}),
         [](TGIFExtension& e) { EXPECT_EQ(dynamic_cast<TGIFAppExtNSLoop&>(e).LoopCount(), 0); }},
        {"loop 3 times with a buffer size",
         [](TGIFSubImage& f) {
             // Sub-block 1 carries the loop count as 03 00. Sub-block 2 carries the buffer size as
             // four little-endian bytes: 0x12345 is written 45 23 01 00.
             auto loop = std::make_unique<TGIFAppExtNSLoop>(f);
             loop->SetLoopCount(3);
             loop->SetBufferSize(0x12345);
             return loop;
         },
         Concat({Bytes({0x21, 0xFF, 0x0B}), Text("NETSCAPE2.0"),
                 Bytes({3, 1, 3, 0, 5, 2, 0x45, 0x23, 0x01, 0x00, 0})}),
         [](TGIFExtension& e) {
             auto& loop = dynamic_cast<TGIFAppExtNSLoop&>(e);
             EXPECT_EQ(loop.LoopCount(), 3);
             EXPECT_EQ(loop.BufferSize(), 0x12345u);
         }},
        {"comment of two lines, the second 300 bytes long",
         [&longLine](TGIFSubImage& f) {
             // The first line fits one sub-block of 9. The 300-byte line becomes 255 + 45, and a 0
             // ends the block.
             auto comment = std::make_unique<TGIFCommentExtension>(f);
             comment->Text().Add("made here");
             comment->Text().Add(longLine);
             return comment;
         },
         Concat({Bytes({0x21, 0xFE, 9}), Text("made here"), Bytes({255}), Text(std::string(255, 'a')),
                 Bytes({45}), Text(std::string(45, 'b')), Bytes({0})}),
         [](TGIFExtension& e) {
             TStrings& text = dynamic_cast<TGIFCommentExtension&>(e).Text();
             // Text read back differs from the two lines that were written, but writing it again
             // gives the same sub-blocks and so the same bytes.
             ASSERT_EQ(text.Count(), 3);   // every sub-block reads back as a line of its own
             EXPECT_EQ(text[1], std::string(255, 'a'));
             EXPECT_EQ(text[2], std::string(45, 'b'));
         }},
        {"plain text",
         [](TGIFSubImage& f) {
             auto text = std::make_unique<TGIFTextExtension>(f);
             // The fields are written in this order, two-byte ones little-endian: 0x0102 becomes
             // 02 01 and 400 becomes 90 01. The last four values are single bytes: 8, 16, 1, 0.
             text->Block() = {12, 0x0102, 3, 400, 5, 8, 16, 1, 0};
             text->Text().Add("Hi");
             return text;
         },
         Bytes({0x21, 0x01, 12, 0x02, 0x01, 3, 0, 0x90, 0x01, 5, 0, 8, 16, 1, 0, 2, 'H', 'i', 0}),
         [](TGIFExtension& e) {
             auto& text = dynamic_cast<TGIFTextExtension&>(e);
             EXPECT_EQ(text.Block().Width, 400);
             EXPECT_EQ(text.Block().CellHeight, 16);
             EXPECT_EQ(text.Text()[0], "Hi");
         }},
        {"application extension of no known class",
         [](TGIFSubImage& f) {
             auto unknown = std::make_unique<TGIFUnknownAppExtension>(f);
             TGIFApplicationIdentifier id;
             // Copies exactly the 11 identifier characters and leaves out the literal's NUL.
             std::copy_n("XMP DataXMP", 11, id.begin());
             unknown->SetIdentifier(id);
             // Byte 1 is never set; the expected bytes 7, 0, 9 show a new block starts filled with
             // zeros.
             auto block = std::make_unique<TGIFBlock>(3);
             block->Data()[0] = 7;
             block->Data()[2] = 9;
             unknown->Blocks().Add(std::move(block));
             return unknown;
         },
         Concat({Bytes({0x21, 0xFF, 0x0B}), Text("XMP DataXMP"), Bytes({3, 7, 0, 9, 0})}),
         [](TGIFExtension& e) {
             auto& unknown = dynamic_cast<TGIFUnknownAppExtension&>(e);
             ASSERT_EQ(unknown.Blocks().Count(), 1);
             EXPECT_EQ(unknown.Blocks()[0]->Data()[2], 9);
         }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh fixture per row keeps one row's warnings and frame state out of the next.
        TFrameFixture fixture;
        std::unique_ptr<TGIFExtension> made = row.make(*fixture.frame);
        TMemoryStream written;
        made->SaveToStream(written);
        EXPECT_EQ(StreamBytes(written), row.bytes);

        // Reads the expected bytes rather than the written ones, so reading is checked even if
        // writing failed above.
        std::unique_ptr<TGIFExtension> read = ReadBlock(*fixture.frame, row.bytes);
        ASSERT_TRUE(read);
        // Comparing class names checks that the registry picks the same class the row constructed.
        EXPECT_STREQ(read->ExtensionClass()->ClassName, made->ExtensionClass()->ClassName);
        EXPECT_EQ(read->RequiredVersion(), 2);
        row.check(*read);
        TMemoryStream rewritten;
        read->SaveToStream(rewritten);
        EXPECT_EQ(StreamBytes(rewritten), row.bytes);
        // Covers making, writing, reading and rewriting: none of them may warn.
        EXPECT_TRUE(fixture.warnings.empty());
    }
}

TEST(GIFExtensionBlocks, RegistriesChooseTheClass) {
    struct TCase {
        // The bytes after the 0x21 introducer; the loop below adds the introducer.
        std::vector<uint8_t> afterIntroducer;
        const char* className;   // nullptr: no class
    };
    // The cases show that both NETSCAPE2.0 and ANIMEXTS1.0 choose the loop class. Other 11-byte
    // identifiers, and 10-byte ones even when they spell NETSCAPE2., choose the unknown class. A
    // 12-byte identifier, or a label with no size byte, stays with the base class. An unknown
    // label or a missing label gives no class.
    const TCase cases[] = {
        {Bytes({0xF9, 4}), "TGIFGraphicControlExtension"},
        {Bytes({0xFE, 0}), "TGIFCommentExtension"},
        {Bytes({0x01, 12}), "TGIFTextExtension"},
        {Concat({Bytes({0xFF, 11}), Text("NETSCAPE2.0"), Bytes({3, 1, 0, 0, 0})}), "TGIFAppExtNSLoop"},
        {Concat({Bytes({0xFF, 11}), Text("ANIMEXTS1.0"), Bytes({3, 1, 0, 0, 0})}), "TGIFAppExtNSLoop"},
        {Concat({Bytes({0xFF, 11}), Text("ICCRGBG1012"), Bytes({1, 0, 0})}), "TGIFUnknownAppExtension"},
        {Concat({Bytes({0xFF, 10}), Text("NETSCAPE2."), Bytes({3, 1, 0, 0, 0})}), "TGIFUnknownAppExtension"},
        // Longer identifier blocks stay with the base class, which cannot read their data.
        {Concat({Bytes({0xFF, 12}), Text("NETSCAPE2.0x"), Bytes({0})}), "TGIFApplicationExtension"},
        {Bytes({0xFF}), "TGIFApplicationExtension"},
        {Bytes({0x77, 0}), nullptr},
        {Bytes({}), nullptr},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> bytes = Concat({Bytes({0x21}), c.afterIntroducer});
        TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
        stream.SetPosition(1);
        TGIFExtensionClass found = TGIFExtension::ClassForStream(stream);
        EXPECT_EQ(stream.Position(), 1);
        // A missing class is compared as nullptr, and EXPECT_STREQ treats two null pointers as
        // equal.
        EXPECT_STREQ(found ? found->ClassName : nullptr, c.className);
    }
}

TEST(GIFExtensionBlocks, ReadingQuirksOfTheLoopExtension) {
    TFrameFixture fixture;
    // The identifier read is written back unchanged.
    const auto animExts = Concat({Bytes({0x21, 0xFF, 0x0B}), Text("ANIMEXTS1.0"), Bytes({3, 1, 5, 0, 0})});
    // The loop count sub-block holds 05 00, so the count is 5.
    auto loop = ReadBlock(*fixture.frame, animExts);
    EXPECT_EQ(dynamic_cast<TGIFAppExtNSLoop&>(*loop).LoopCount(), 5);
    TMemoryStream written;
    loop->SaveToStream(written);
    // The block is rewritten with ANIMEXTS1.0, not replaced by NETSCAPE2.0.
    EXPECT_EQ(StreamBytes(written), animExts);

    // Only the low three bits name a sub-block (9 is a loop count); unknown sub-blocks and extra
    // bytes are skipped.
    const auto odd = Concat({Bytes({0x21, 0xFF, 0x0B}), Text("NETSCAPE2.0"),
                             Bytes({4, 9, 7, 0, 0xEE, 2, 3, 0xAA, 0})});
    // The first sub-block (size 4) has id 9, and 9 & 7 = 1 makes it a loop count. That gives 07 00
    // = 7, and 0xEE is skipped. The second sub-block has id 3, which is unknown, so it and 0xAA
    // are skipped.
    loop = ReadBlock(*fixture.frame, odd);
    EXPECT_EQ(dynamic_cast<TGIFAppExtNSLoop&>(*loop).LoopCount(), 7);

    // A 10-byte identifier: the data follows the 10 bytes.
    const auto shortId = Concat({Bytes({0x21, 0xFF, 10}), Text("NETSCAPE2."), Bytes({2, 0x61, 0x62, 0})});
    // A 10-byte identifier goes to the unknown class. The sub-block of size 2 that follows it
    // holds 'a' and 'b' (0x61, 0x62).
    auto unknown = ReadBlock(*fixture.frame, shortId);
    auto& blocks = dynamic_cast<TGIFUnknownAppExtension&>(*unknown).Blocks();
    ASSERT_EQ(blocks.Count(), 1);
    EXPECT_EQ(blocks[0]->Data()[1], 0x62);
}

// A comment line ends at a NUL byte inside its sub-block.
TEST(GIFExtensionBlocks, CommentCutAtNul) {
    TFrameFixture fixture;
    // One sub-block of 3 bytes: 'a', NUL, 'b'. The line stops at the NUL, so 'b' is dropped and
    // only one line is read.
    auto comment = ReadBlock(*fixture.frame, Bytes({0x21, 0xFE, 3, 'a', 0, 'b', 0}));
    TStrings& text = dynamic_cast<TGIFCommentExtension&>(*comment).Text();
    ASSERT_EQ(text.Count(), 1);
    EXPECT_EQ(text[0], "a");
}

TEST(GIFExtensionBlocks, DamagedBlocks) {
    struct TCase {
        const char* name;
        std::function<std::unique_ptr<TGIFExtension>(TGIFSubImage&)> make;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    auto loopExt = [](TGIFSubImage& f) { return std::make_unique<TGIFAppExtNSLoop>(f); };
    auto comment = [](TGIFSubImage& f) { return std::make_unique<TGIFCommentExtension>(f); };
    auto appExt = [](TGIFSubImage& f) { return std::make_unique<TGIFApplicationExtension>(f); };
    // Each case pairs an extension class with bytes it cannot accept. Some blocks start with 0x2C
    // instead of 0x21. One comment reader is handed the 0xF9 label. Some sub-blocks are one byte
    // short of the 3 or 5 their ids need. One identifier block has a size other than 10 or 11.
    // Some data ends early. The identifier of 12 goes to the base class, which gives its own
    // message.
    const TCase cases[] = {
        {"no introducer", comment, Bytes({0x2C, 0xFE, 0}), "Invalid extension introducer"},
        {"another label", comment, Bytes({0x21, 0xF9, 0}),
         "Internal error: Extension Instance does not match Extension Label"},
        {"one byte", comment, Bytes({0x21}), "Premature end of data"},
        {"loop count sub-block too short", loopExt,
         Concat({Bytes({0x21, 0xFF, 0x0B}), Text("NETSCAPE2.0"), Bytes({2, 1, 0, 0})}), "Invalid GIF data"},
        {"buffer sub-block too short", loopExt,
         Concat({Bytes({0x21, 0xFF, 0x0B}), Text("NETSCAPE2.0"), Bytes({4, 2, 0, 0, 0, 0})}), "Invalid GIF data"},
        {"loop count cut off", loopExt,
         Concat({Bytes({0x21, 0xFF, 0x0B}), Text("NETSCAPE2.0"), Bytes({3, 1, 0})}), "Premature end of data"},
        {"identifier block of 5", loopExt, Concat({Bytes({0x21, 0xFF, 5}), Text("ABCDE"), Bytes({0})}),
         "Unsupported Application Extension block size"},
        {"identifier cut off", loopExt, Concat({Bytes({0x21, 0xFF, 11}), Text("NETSC")}), "Premature end of data"},
        {"identifier block of 12", appExt, Concat({Bytes({0x21, 0xFF, 12}), Text("NETSCAPE2.0x"), Bytes({0})}),
         "Unsupported Application Extension identifier block size"},
        {"plain text header cut off", [](TGIFSubImage& f) { return std::make_unique<TGIFTextExtension>(f); },
         Bytes({0x21, 0x01, 12, 0, 0}), "Premature end of data"},
    };
    for (const TCase& c : cases) {
        TFrameFixture fixture;
        auto extension = c.make(*fixture.frame);
        TReadOnlyMemoryStream stream(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        try {
            extension->LoadFromStream(stream);
            // Reached only if LoadFromStream returned without throwing.
            ADD_FAILURE() << c.name;
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

// A short graphic control body is only a warning; reading goes on.
TEST(GIFExtensionBlocks, ShortGraphicControlBodyWarns) {
    TFrameFixture fixture;
    TGIFGraphicControlExtension control(*fixture.frame);
    // The block claims a body of 4 bytes but holds only one (the packed byte 1) before the data
    // ends.
    const auto bytes = Bytes({0x21, 0xF9, 4, 1, 0});
    TReadOnlyMemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
    control.LoadFromStream(stream);
    EXPECT_EQ(fixture.warnings, std::vector<std::string>{"Premature end of data"});
    // The partial body leaves the frame not transparent, even though its one byte carries the
    // transparent bit.
    EXPECT_FALSE(fixture.frame->Transparent());
}

TEST(GIFGraphicControl, TransparentIndexAgainstTheFramesTable) {
    TFrameFixture fixture;
    TGIFSubImage& frame = *fixture.frame;
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
    // No table at all: any index is kept.
    control->SetTransparentIndex(200);
    EXPECT_EQ(control->TransparentIndex(), 200);
    EXPECT_TRUE(fixture.warnings.empty());
    // A table of 16 entries: 200 is refused with a warning and 0 stored; 15 is fine.
    for (int i = 0; i < 16; ++i) frame.ColorMap().AppendColor(i * 0x010101);
    control->SetTransparentIndex(200);
    EXPECT_EQ(control->TransparentIndex(), 0);
    EXPECT_EQ(fixture.warnings, std::vector<std::string>{"Invalid color index"});
    control->SetTransparentIndex(15);
    EXPECT_EQ(control->TransparentIndex(), 15);
    // Disposal takes three bits and leaves the others.
    control->SetTransparentFlag(true);
    // Only the low three bits of 9 are kept (1). The packed byte becomes 1 << 2 plus the
    // transparent bit 1, which is 0x05.
    control->SetDisposalMethod(9);
    EXPECT_EQ(control->DisposalMethod(), 1);
    EXPECT_EQ(control->Block().PackedFields, 0x05);
}

// The first graphic control extension made for a frame is its link; both are written; freeing the
// linked one clears the link and the frame's transparency.
TEST(GIFGraphicControl, FirstOneIsTheFramesAndFreeingUnlinks) {
    TFrameFixture fixture;
    TGIFSubImage& frame = *fixture.frame;
    // Made first for the frame, so this one becomes the frame's link; the second does not replace
    // it.
    auto first = std::make_unique<TGIFGraphicControlExtension>(frame);
    auto second = std::make_unique<TGIFGraphicControlExtension>(frame);
    TGIFGraphicControlExtension* firstPointer = first.get();
    first->SetTransparentFlag(true);
    second->SetDelayTime(7);
    frame.Extensions().AddItem(std::move(first));
    frame.Extensions().AddItem(std::move(second));
    EXPECT_EQ(frame.GraphicControlExtension(), firstPointer);
    // The frame's transparency follows its linked extension, and that extension's flag is set.
    EXPECT_TRUE(frame.Transparent());

    TMemoryStream stream;
    frame.Extensions().SaveToStream(stream);
    // Both extensions are written in list order. The first has packed 1 and delay 0. The second
    // has packed 0 and a delay of 7 written as 07 00.
    EXPECT_EQ(StreamBytes(stream), Bytes({0x21, 0xF9, 4, 1, 0, 0, 0, 0, 0x21, 0xF9, 4, 0, 7, 0, 0, 0}));

    // Freeing the linked extension clears the link. The remaining one does not take its place, and
    // the frame stops being transparent.
    frame.Extensions().FreeAt(0);
    EXPECT_EQ(frame.GraphicControlExtension(), nullptr);
    EXPECT_FALSE(frame.Transparent());
    EXPECT_EQ(frame.Extensions().Count(), 1);

    // An extension freed on its own leaves its list.
    std::unique_ptr<TGIFItem> detached = frame.Extensions().Detach(frame.Extensions()[0]);
    EXPECT_EQ(frame.Extensions().Count(), 0);
    auto loop = std::make_unique<TGIFAppExtNSLoop>(frame);
    TGIFAppExtNSLoop* loopPointer = loop.get();
    frame.Extensions().AddItem(std::move(loop));
    frame.Extensions().AddItem(std::make_unique<TGIFCommentExtension>(frame));
    // The loop extension is detached from the middle of the list, and reset() then frees it. Only
    // the comment extension remains.
    std::unique_ptr<TGIFItem> owned = frame.Extensions().Detach(loopPointer);
    owned.reset();
    ASSERT_EQ(frame.Extensions().Count(), 1);
    EXPECT_STREQ(frame.Extensions()[0]->ExtensionClass()->ClassName, "TGIFCommentExtension");
}
