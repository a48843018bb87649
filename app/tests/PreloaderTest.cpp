// Preloader templates: reading the parameter definition, the value hand-over text and the copy.
#include <gtest/gtest.h>

#include "SWFTestText.h"
#include "app/Preloader.h"
#include "movie/FlashCompileContext.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsPush.h"
#include "testsupport/TestSupport.h"

using namespace testsupport;

namespace {

// A template movie whose first frame runs Build's actions.
template <class Build>
void WriteTemplate(const std::string& Path, Build build) {
    TFlashMovie movie(0, 0, 100, 50, 12.0f, true);
    movie.SetVersion(8);
    build(movie.GetFrameActions());
    movie.ShowFrame();
    movie.MakeData();
    movie.SaveToFile(Path);
}

// ParamsDefine = Xml, as the compiler writes an assignment with a constant pool.
void WriteDefinition(const std::string& Path, const std::string& Xml, const std::string& PoolName = "ParamsDefine") {
    WriteTemplate(Path, [&](TFlashActionScript& script) {
        // The pool keeps the variable name at index 0 and the XML at index 1, so pushing 0 then 1
        // gives SetVariable its name and value; with another PoolName no ParamsDefine assignment
        // exists.
        script.EmitConstantPool({PoolName, Xml});
        script.EmitPushConstants({0, 1});
        script.EmitSetVariable();
    });
}

}  // namespace

TEST(Preloader, ReadsTheDefinitionAndHandsValuesOverEscaped) {
    TempDir folder;
    // At 300 characters this default is longer than one slot, so the read value is cut to
    // MaxSlotLength, as checked below.
    const std::string longValue(300, 'x');
    WriteDefinition(folder.File("b.swf"),
                    "<ParamsDefine><Bg.Color type=\"color\" default=\"0xFF0000\" min=\"1\"/>"
                    "<Bg.BgColor type=\"Color\" default=\"0x000000\"/>"
                    "<Size type=\"integer\" default=\"5\" min=\"1\" max=\"9\"/>"
                    "<Text type=\"font\" default=\"" + longValue + "\" embedchars=\"abc\" fontsize=\"12\"/></ParamsDefine>");
    auto read = ReadPreloaderTemplate(folder.File("b.swf"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Name, u"b.swf");
    ASSERT_EQ(read->ParamCount(), 4);
    EXPECT_EQ(read->Params[0].Value, u"0xFF0000");
    // Bg.Color gives min="1" but loses it as a colour, while the integer Size keeps both bounds.
    EXPECT_EQ(read->Params[0].Min, u"") << "a colour keeps no min";
    EXPECT_EQ(read->Params[2].Min, u"1");
    EXPECT_EQ(read->Params[2].Max, u"9");
    EXPECT_EQ(read->Params[3].Value.size(), TPreloaderParam::MaxSlotLength);
    EXPECT_EQ(read->Params[3].EmbedChars, u"abc");
    // The lower-case name still finds Bg.BgColor, whose type is written "Color" rather than
    // "color".
    ASSERT_NE(read->FindColorParam(u"bg.bgcolor"), nullptr);

    // Keeping only the two colours shortens the text: each parameter becomes an element of its own
    // name, with <, & and " escaped.
    read->Params.resize(2);
    read->Params[0].Value = u"a<b&\"c\"";
    EXPECT_EQ(BuildParamsValue(*read),
              "<ParamsValue><Bg.Color>a&lt;b&amp;&quot;c&quot;</Bg.Color><Bg.BgColor>0x000000</Bg.BgColor></ParamsValue>");
}

// Only a.swf counts; the text file, the pool without ParamsDefine, the out-of-range index, the
// unclosed XML and the subfolder are all skipped.
TEST(Preloader, FilesWithoutAUsableDefinitionAreNoTemplates) {
    TempDir folder;
    WriteFileText(folder.File("notes.txt"), "not a movie");
    // A Push of index 0 without any pool that holds "ParamsDefine".
    WriteDefinition(folder.File("c.swf"), "<ParamsDefine/>", "Other");
    // A push whose second index lies outside the pool.
    WriteTemplate(folder.File("d.swf"), [](TFlashActionScript& script) {
        script.EmitConstantPool({"ParamsDefine"});
        // Index 7 points past the single pool entry, so no value can be found for the name.
        script.EmitPushConstants({0, 7});
        script.EmitSetVariable();
    });
    WriteDefinition(folder.File("e.swf"), "<ParamsDefine><unclosed></ParamsDefine>");
    WriteDefinition(folder.File("a.swf"), "<ParamsDefine><Bg.Color type=\"color\" default=\"0x00FF00\"/></ParamsDefine>");
    ForceDirectories(folder.File("sub"));
    const auto templates = LoadPreloaderTemplates(folder.Path());
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates[0]->Name, u"a.swf");
}

TEST(Preloader, ShippedTemplatesAreCompiledFromTheirSources) {
    const auto templates = LoadPreloaderTemplates(FW_PRELOADER_DIR);
    // The two shipped templates come back as Bar.swf then Ring.swf.
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0]->Name, u"Bar.swf");
    EXPECT_EQ(templates[1]->Name, u"Ring.swf");
    for (const auto& found : templates) {
        ASSERT_NE(found->FindColorParam(u"Bg.Color"), nullptr);
        ASSERT_NE(found->FindColorParam(u"Bg.BgColor"), nullptr);
    }
    EXPECT_EQ(templates[1]->FindColorParam(u"Bg.Color")->Value, u"0x0000FF");

    // A colour picked for the bar is kept as colour text for every later movie.
    TColor color = 0;
    // The text "0xFF0000" reads as red, RGB(255, 0, 0), so the digits run red, green, blue.
    ASSERT_TRUE(GetPreloaderColor(*templates[0], u"Bg.Color", color));
    EXPECT_EQ(color, TColor(RGB(255, 0, 0)));
    // Blue, RGB(0, 0, 255), is stored back as "0x0000FF" in the same digit order.
    ASSERT_TRUE(SetPreloaderColor(*templates[0], u"Bg.Color", TColor(RGB(0, 0, 255))));
    EXPECT_EQ(templates[0]->FindColorParam(u"Bg.Color")->Value, u"0x0000FF");
    EXPECT_EQ(BuildParamsValue(*templates[0]),
              "<ParamsValue><Bg.Color>0x0000FF</Bg.Color><Bg.BgColor>0x000000</Bg.BgColor></ParamsValue>");
    // "0x12345" has only five hex digits, and reading it as a colour fails.
    templates[0]->FindColorParam(u"Bg.BgColor")->Value = u"0x12345";
    EXPECT_FALSE(GetPreloaderColor(*templates[0], u"Bg.BgColor", color));
    EXPECT_FALSE(SetPreloaderColor(*templates[0], u"Missing", color));
}
