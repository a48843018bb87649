/*
 * Tests for the XML layer, in which TXMLDocument owns a tree and scripts reach it through IXMLNode
 * and IXMLNodeList handles. Each test builds or parses a tree, saves it with SaveToXML or
 * SaveToFile, then reads it back and checks names, values, escaping and layout. Attribute and node
 * values come back as variants: a missing one is Null, and converting Null throws
 * EVariantTypeCastError. The tests also check which calls throw instead of writing broken XML,
 * what a failed load leaves behind, and that handles stay usable after the tree or document they
 * came from is gone.
 */
#include "xml/XMLDoc.h"

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace {

// The exact declaration SaveToXML writes first, followed by a newline; the tests cut it off by its
// size.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

TEST(XMLDoc, BuildsSavesAndReadsBackATree) {
    TXMLDocument doc;
    IXMLNode root = doc.AddChild("SWF");
    root.SetAttribute("Version", 8);
    root.SetAttribute("FPS", 12.5);
    root.SetAttribute("Compressed", true);
    // The value holds <, >, & and quotes; in the saved text <, & and " are escaped and > stays as
    // it is.
    root.SetAttribute("Name", "a<b>&\"c\"");
    IXMLNode tag = root.AddChild("ShowFrame");
    root.AddChild("Value").SetText("x < y");
    EXPECT_EQ(doc.DocumentElement(), root);
    EXPECT_EQ(tag.ParentNode(), root);
    EXPECT_EQ(root.ParentNode(), doc.Node());
    EXPECT_EQ(doc.Node().NodeType(), TNodeType::ntDocument);

    const std::string text = doc.SaveToXML();
    // 8 becomes "8", 12.5 becomes "12.5" and true becomes "True"; the empty ShowFrame is
    // self-closed, and without auto-indent only the final newline separates anything.
    EXPECT_EQ(text, kDeclaration + "\n"
              "<SWF Version=\"8\" FPS=\"12.5\" Compressed=\"True\" Name=\"a&lt;b>&amp;&quot;c&quot;\">"
              "<ShowFrame/><Value>x &lt; y</Value></SWF>\n");

    TXMLDocument back;
    back.LoadFromXML(text);
    IXMLNode swf = back.DocumentElement();
    EXPECT_EQ(swf.NodeName(), "SWF");
    EXPECT_EQ(swf.Attributes("Version").AsInteger(), 8);
    EXPECT_EQ(swf.Attributes("FPS").AsDouble(), 12.5);
    EXPECT_TRUE(swf.Attributes("Compressed").AsBool());
    EXPECT_EQ(swf.Attributes("Name").AsString(), "a<b>&\"c\"");
    ASSERT_EQ(swf.ChildNodes().Count(), 2);
    EXPECT_EQ(swf.ChildNodes()[0].NodeName(), "ShowFrame");
    EXPECT_EQ(swf.ChildNodes().FindNode("Value").Text(), "x < y");
    // XML() of the element equals the saved text minus the declaration, its newline and the
    // trailing newline: the substring starts at size + 1 and is size + 2 shorter than the text.
    EXPECT_EQ(swf.XML(), text.substr(kDeclaration.size() + 1, text.size() - kDeclaration.size() - 2));
}

TEST(XMLDoc, MissingAttributeIsNullAndRaisesWhenConverted) {
    TXMLDocument doc;
    doc.LoadFromXML(std::string("<SWF Version=\"8\"/>"));
    IXMLNode swf = doc.DocumentElement();
    EXPECT_TRUE(swf.HasAttribute("Version"));
    EXPECT_FALSE(swf.HasAttribute("FPS"));
    // A missing attribute reads as a Null variant rather than throwing; only converting it raises.
    EXPECT_TRUE(VarIsNull(swf.Attributes("FPS")));
    try {
        swf.Attributes("FPS").AsInteger();
        FAIL() << "no error";
    } catch (const EVariantTypeCastError& e) {
        // The message text is compared exactly, type names included.
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (Integer)");
    }
    // A missing child is a null node; reading through it gives Null as well.
    IXMLNode missing = swf.ChildNodes().FindNode("Playback");
    EXPECT_TRUE(missing.IsNull());
    EXPECT_FALSE(missing);
    EXPECT_THROW(missing.Attributes("Rate").AsInteger(), EVariantTypeCastError);
    // Nodes throws for a missing name, whereas FindNode gives a null node.
    EXPECT_THROW(swf.ChildNodes().Nodes("Playback"), EXMLDocError);
    // Indexing past the end of a list, here an empty one, throws EListError.
    EXPECT_THROW(swf.ChildNodes()[0], EListError);
    EXPECT_THROW(missing.AddChild("x"), EXMLDocError);
    // Writing Null removes the attribute.
    swf.SetAttribute("Version", Variant::Null());
    EXPECT_FALSE(swf.HasAttribute("Version"));
}

TEST(XMLDoc, CDATAAndTextElementsRoundTrip) {
    TXMLDocument doc;
    IXMLNode root = doc.AddChild("Metadata");
    // The payload has markup, an ampersand, a split "]] >" and a newline and tab, all of which
    // must come back unchanged from the CDATA section.
    const std::string payload = "<rdf:RDF a=\"1\"> & ]] > \n\tend";
    IXMLNode section = root.AddChild("Value").AddCDATA(payload);
    EXPECT_EQ(section.NodeType(), TNodeType::ntCData);

    TXMLDocument back;
    back.LoadFromXML(doc.SaveToXML());
    IXMLNode value = back.DocumentElement().ChildNodes()[0];
    ASSERT_EQ(value.ChildNodes().Count(), 1);
    IXMLNode child = value.ChildNodes()[0];
    EXPECT_EQ(child.NodeType(), TNodeType::ntCData);
    EXPECT_EQ(child.NodeName(), "#cdata-section");
    EXPECT_EQ(child.NodeValue().AsString(), payload);
    // An element whose only child is a CDATA section counts as a text element, and its Text is the
    // section's content.
    EXPECT_TRUE(value.IsTextElement());
    EXPECT_EQ(value.Text(), payload);

    // NodeValue of a text element is its text; of an element without one it is Null.
    back.LoadFromXML(std::string("<P><V>12</V><E/><M><X/></M></P>"));
    IXMLNodeList list = back.DocumentElement().ChildNodes();
    // The text "12" converts to the integer 12.
    EXPECT_EQ(list[0].NodeValue().AsInteger(), 12);
    EXPECT_EQ(list[0].ChildNodes()[0].NodeType(), TNodeType::ntText);
    EXPECT_TRUE(VarIsNull(list[1].NodeValue()));
    // M has an element child and no text, so its NodeValue is Null, as E's is.
    EXPECT_TRUE(VarIsNull(list[2].NodeValue()));
    list[0].SetNodeValue(1.5);
    EXPECT_EQ(list[0].Text(), "1.5");
    list[2].SetText("t");
    // SetText on M replaced its child X with the text, as the saved "<M>t</M>" shows.
    EXPECT_EQ(back.DocumentElement().XML(), "<P><V>1.5</V><E/><M>t</M></P>");
}

TEST(XMLDoc, WhitespaceOnlyTextIsNotAChild) {
    TXMLDocument doc;
    // The input mixes whitespace-only runs, CRLF, a comment, and an element c that holds only
    // spaces.
    doc.LoadFromXML(std::string("<a>\n  <b> x </b>\r\n\t<!-- note -->\n  <c>  </c>\n</a>"));
    IXMLNodeList children = doc.DocumentElement().ChildNodes();
    // Three children, namely b, the comment and c: whitespace-only text between elements is
    // dropped.
    ASSERT_EQ(children.Count(), 3);
    EXPECT_EQ(children[0].NodeName(), "b");
    EXPECT_EQ(children[0].Text(), " x ");   // text with content keeps its spaces
    EXPECT_EQ(children[1].NodeType(), TNodeType::ntComment);
    EXPECT_EQ(children[1].Text(), " note ");
    // c's whitespace-only content is dropped too, leaving no children and empty Text.
    EXPECT_EQ(children[2].ChildNodes().Count(), 0);
    EXPECT_EQ(children[2].Text(), "");
}

TEST(XMLDoc, NonAsciiTextAndAttributesRoundTripThroughAFile) {
    // U+00E9, U+4E2D and U+1D11E (outside the BMP, a surrogate pair in UTF-16).
    const WideString wide = u"caf\u00E9 \u4E2D \U0001D11E";
    const std::string utf8 = UTF8Encode(wide);
    testsupport::TempDir dir;
    const std::string fileName = dir.File("text.xml");
    {
        TXMLDocument doc;
        IXMLNode root = doc.AddChild("Text");
        root.SetAttribute("Wide", wide);
        root.SetAttribute("Utf8", utf8);
        root.AddChild("Value").SetText(wide);
        root.AddChild("Data").AddCDATA(wide);
        doc.SaveToFile(fileName);
    }
    testsupport::KeepArtifact(fileName, "xml-non-ascii.xml");
    const std::string bytes = testsupport::ReadFileText(fileName);
    EXPECT_EQ(bytes.substr(0, kDeclaration.size()), kDeclaration);
    // The four bytes are the UTF-8 form of U+1D11E named above.
    EXPECT_NE(bytes.find("\xF0\x9D\x84\x9E"), std::string::npos);   // stored as UTF-8

    TXMLDocument doc;
    doc.LoadFromFile(fileName);
    IXMLNode root = doc.DocumentElement();
    EXPECT_EQ(root.Attributes("Wide").AsWideString(), wide);
    // An attribute set from a std::string of UTF-8 bytes reads back as the same bytes.
    EXPECT_EQ(root.Attributes("Utf8").AsString(), utf8);
    EXPECT_EQ(W(root.ChildNodes().Nodes("Value").Text()), wide);
    EXPECT_EQ(root.ChildNodes().Nodes("Data").NodeValue().AsWideString(), wide);

    // The same text given as UTF-16 with a UTF-16 byte-order mark is decoded too.
    WideString withBom = u"\uFEFF<a v=\"" + wide + u"\"/>";
    // The UTF-16 code units are copied as raw bytes in the host's byte order, two bytes each, with
    // the byte-order mark first so the loader can tell the encoding.
    std::string utf16(reinterpret_cast<const char*>(withBom.data()), withBom.size() * 2);
    TStringStream stream(utf16);
    doc.LoadFromStream(stream);
    EXPECT_EQ(doc.DocumentElement().Attributes("v").AsWideString(), wide);

    // The external well-formedness check runs only where the tool exists.
    if (testsupport::HaveTool("xmllint")) {
        std::string output;
        EXPECT_EQ(testsupport::RunCommand("xmllint --noout '" + fileName + "' 2>&1", &output), 0) << output;
    }
}

TEST(XMLDoc, ParseErrorsRaiseWithMessageAndOffset) {
    // The inputs are empty text, an unclosed element, a mismatched end tag, an unquoted attribute
    // value, two document elements and bare text.
    const char* bad[] = {"", "<a>", "<a></b>", "<a x=1/>", "<a/><b/>", "text only"};
    for (const char* text : bad) {
        TXMLDocument doc;
        // Loading a good tree first lets the check after the failure see whether it survived.
        doc.LoadFromXML(std::string("<keep/>"));
        try {
            doc.LoadFromXML(std::string(text));
            ADD_FAILURE() << "no error for: " << text;
        } catch (const EDOMParseError& e) {
            EXPECT_FALSE(e.Reason().empty());
            EXPECT_GE(e.FilePos(), 0);
            EXPECT_NE(e.Message().find("offset"), std::string::npos);
        }
        // A failed load leaves the previous tree in place.
        EXPECT_EQ(doc.DocumentElement().NodeName(), "keep") << text;
    }
    try {
        TXMLDocument doc;
        doc.LoadFromXML(std::string("<a><b></a>"));
        ADD_FAILURE() << "no error";
    } catch (const EDOMParseError& e) {
        // Offset 8 counts the eight characters "<a><b></", so it points at the name in the
        // mismatched end tag.
        EXPECT_EQ(e.FilePos(), 8);   // at the mismatched end tag
    }
    TXMLDocument doc;
    // A missing file raises a file-open error, not a parse error.
    EXPECT_THROW(doc.LoadFromFile(std::string("no/such/file.xml")), EFOpenError);
}

TEST(XMLDoc, RejectsWhatWouldWriteBrokenXML) {
    TXMLDocument doc;
    IXMLNode root = doc.AddChild("a");
    EXPECT_THROW(doc.AddChild("b"), EXMLDocError);               // one document element
    EXPECT_THROW(root.AddChild("Error Tag"), EXMLDocError);       // not an XML name
    EXPECT_THROW(root.AddChild("1a"), EXMLDocError);
    EXPECT_THROW(root.SetAttribute("", 1), EXMLDocError);
    // The text holds an embedded NUL, which is why the length 3 is given.
    EXPECT_THROW(root.SetText(std::string("a\0b", 3)), EXMLDocError);
    // None of the rejected calls changed the tree.
    EXPECT_EQ(doc.SaveToXML(), kDeclaration + "\n<a/>\n");
    // A document without element still saves its declaration.
    TXMLDocument empty;
    EXPECT_EQ(empty.SaveToXML(), kDeclaration + "\n");
}

TEST(XMLDoc, ChildListEditsAndHandlesOutliveTheDocument) {
    // Declared outside the block so that it outlives the document.
    IXMLNode kept;
    {
        TXMLDocument doc;
        IXMLNode root = doc.AddChild("r");
        for (int i = 0; i < 5; ++i) root.AddChild("n").SetAttribute("i", i);
        IXMLNodeList list = root.ChildNodes();
        EXPECT_EQ(list.Count(), 5);
        list.Delete(1);
        ASSERT_EQ(list.Count(), 4);
        // Delete shifts the later items down, so index 1 now holds the node with i = 2.
        EXPECT_EQ(list[1].Attributes("i").AsInteger(), 2);   // the index follows the edit
        EXPECT_EQ(list.First().Attributes("i").AsInteger(), 0);
        EXPECT_EQ(list.Last().Attributes("i").AsInteger(), 4);
        kept = list[3];
        // The handle in kept points into the tree this load replaces, and it must still read i = 4
        // after this and after the document is destroyed.
        doc.LoadFromXML(std::string("<other/>"));   // replaces the tree the handle points into
        EXPECT_EQ(doc.DocumentElement().NodeName(), "other");
        // The list still refers to the old root, so clearing it leaves the new tree alone.
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
    }
    EXPECT_EQ(kept.Attributes("i").AsInteger(), 4);
}

TEST(XMLDoc, AutoIndentWritesNestedLinesThatReadBackAlike) {
    TXMLDocument doc;
    doc.SetNodeAutoIndent(true);
    IXMLNode root = doc.AddChild("options");
    root.AddChild("item").SetText("a b");
    root.AddChild("list").AddChild("x");
    // Each level indents by two spaces, text elements stay on one line, and an empty element is
    // written "<x />" with a space, unlike the compact "<x/>".
    EXPECT_EQ(doc.SaveToXML(), kDeclaration + "\n<options>\n  <item>a b</item>\n  <list>\n    <x />\n  </list>\n</options>\n");
    TXMLDocument back;
    back.LoadFromXML(doc.SaveToXML());
    // When read back, the indentation is whitespace-only text and is dropped, so the compact form
    // matches.
    EXPECT_EQ(back.DocumentElement().XML(), "<options><item>a b</item><list><x/></list></options>");
}

}  // namespace
