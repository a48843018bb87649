// PDF objects and their syntax, and whole files built from them.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "imagecore/ieutilsPDF.h"
#include "testsupport/TestSupport.h"

namespace {

// Text serializes an object through WriteToStream into a string stream and returns everything
// written, so each expectation compares exact PDF syntax.
std::string Text(TIEPDFObject& object) {
    TStringStream stream;
    object.WriteToStream(stream);
    return stream.DataString();
}

// Box builds a four-number array, as used for a MediaBox or a Decode array. The caller owns the
// result and can hand it to Add or IEPDFAddPage.
std::unique_ptr<TIEPDFArrayObject> Box(double x1, double y1, double x2, double y2) {
    auto box = std::make_unique<TIEPDFArrayObject>();
    for (double v : {x1, y1, x2, y2}) box->Add(std::make_unique<TIEPDFNumericObject>(v));
    return box;
}

TEST(PDFObjects, WriteTheirSyntax) {
    struct Case {
        std::function<std::unique_ptr<TIEPDFObject>()> make;
        std::string text;
    };
    // Each case builds a fresh object through its factory. In strings, parentheses and backslashes
    // get a backslash, and control characters that have a named escape use it, while 0x01 and 0xE9
    // pass unchanged. In names, every byte outside the plain printable set, including 0x7F and
    // 0x00, becomes "#" plus two uppercase hex digits, so a space is #20.
    const Case cases[] = {
        {[] { return std::make_unique<TIEPDFRefObject>(5, 0); }, "5 0 R"},
        {[] { return std::make_unique<TIEPDFBooleanObject>(true); }, "true"},
        {[] { return std::make_unique<TIEPDFBooleanObject>(false); }, "false"},
        {[] { return std::make_unique<TIEPDFNumericObject>(0.5); }, "0.5"},
        {[] { return std::make_unique<TIEPDFNumericObject>(595); }, "595"},
        {[] { return std::make_unique<TIEPDFNumericObject>(-12.25); }, "-12.25"},
        // PDF numbers have no exponent, nor values that are not finite.
        {[] { return std::make_unique<TIEPDFNumericObject>(0.00002); }, "0.00002"},
        {[] { return std::make_unique<TIEPDFNumericObject>(1e20); }, "100000000000000000000"},
        {[] { return std::make_unique<TIEPDFNumericObject>(std::nan("")); }, "0"},
        {[] { return std::make_unique<TIEPDFNumericObject>(-std::numeric_limits<double>::infinity()); }, "0"},
        {[] { return std::make_unique<TIEPDFStringObject>("a(b)\\c"); }, "(a\\(b\\)\\\\c)"},
        {[] { return std::make_unique<TIEPDFStringObject>("\b\t\n\f\r\x01\xE9"); }, "(\\b\\t\\n\\f\\r\x01\xE9)"},
        {[] { return std::make_unique<TIEPDFStringObject>(""); }, "()"},
        {[] { return std::make_unique<TIEPDFNameObject>("DeviceRGB"); }, "/DeviceRGB"},
        {[] { return std::make_unique<TIEPDFNameObject>("A B"); }, "/A#20B"},
        // The delimiters and "#" itself are escaped too, or the name would end or change there.
        {[] { return std::make_unique<TIEPDFNameObject>("a#b/c(d)<e>[f]{g}%h"); },
         "/a#23b#2Fc#28d#29#3Ce#3E#5Bf#5D#7Bg#7D#25h"},
        {[] { return std::make_unique<TIEPDFNameObject>(std::string("\xE9\x7F\x00", 3)); }, "/#E9#7F#00"},
        {[] { return std::make_unique<TIEPDFArrayObject>(); }, "[]"},
        {[] { return Box(0, 0, 595, 842); }, "[0 0 595 842 ]"},
        {[] { return std::make_unique<TIEPDFDictionaryObject>(); }, "<< >>"},
        {[] {
             // Dictionary entries are written in insertion order, one per line. A nested
             // dictionary opens right after its key, and its closing >> goes on a line of its own.
             auto dict = std::make_unique<TIEPDFDictionaryObject>();
             dict->Add("Type", std::make_unique<TIEPDFNameObject>("XObject"));
             dict->Add("Decode", Box(1, 0, 1, 0));
             auto inner = std::make_unique<TIEPDFDictionaryObject>();
             inner->Add("K", std::make_unique<TIEPDFNumericObject>(-1));
             dict->Add("DecodeParms", std::move(inner));
             return dict;
         },
         "<< /Type /XObject\n/Decode [1 0 1 0 ]\n/DecodeParms << /K -1\n>>\n>>"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TIEPDFObject> object = c.make();
        EXPECT_EQ(Text(*object), c.text);
    }
}

TEST(PDFObjects, StreamWritesItsLengthAndRawData) {
    const uint8_t data[3] = {'a', 0, 0xFF};
    // CreateFromData takes the data and its length. The three bytes, including the zero and 0xFF,
    // appear unchanged between the stream and endstream keywords.
    std::unique_ptr<TIEPDFStreamObject> stream = TIEPDFStreamObject::CreateFromData(data, 3);
    stream->Dictionary().Add("Filter", std::make_unique<TIEPDFNameObject>("FlateDecode"));
    // /Length comes first, ahead of the caller's entries, and equals the data size.
    const std::string expected = std::string("<< /Length 3\n/Filter /FlateDecode\n>>\nstream\na") +
                                 std::string(1, '\0') + "\xFF\nendstream";
    EXPECT_EQ(Text(*stream), expected);
    EXPECT_EQ(Text(*stream), expected);   // writing again keeps one /Length

    TIEPDFStreamObject empty;
    // An empty stream still writes /Length 0, with an empty line between stream and endstream.
    EXPECT_EQ(Text(empty), "<< /Length 0\n>>\nstream\n\nendstream");
}

TEST(PDFObjects, ContainersFreeOnlyWhatTheyOwn) {
    // Shared values live in the object list; the containers that refer to them must not free
    // them, in whatever order the list frees its objects (ASan reports a double free or a read
    // of freed memory otherwise).
    for (bool listFirst : {true, false}) {
        auto list = std::make_unique<TIEPDFObjectList>();
        // IEPDFAddObject puts the object into the list and returns a raw pointer to it. The list,
        // not the caller, holds it from then on.
        auto* shared = IEPDFAddObject(*list, std::make_unique<TIEPDFNameObject>("Shared"));
        auto array = std::make_unique<TIEPDFArrayObject>();
        // AddShared marks the object NotOwned, so the array only refers to it. Add, by contrast,
        // hands over the number object itself.
        array->AddShared(*shared);
        array->Add(std::make_unique<TIEPDFNumericObject>(1));
        auto dict = std::make_unique<TIEPDFDictionaryObject>();
        dict->AddShared("S", *shared);
        dict->Add("S", std::make_unique<TIEPDFNumericObject>(2));   // replaces, keeps the shared one alive
        dict->AddShared("T", *shared);
        EXPECT_TRUE(shared->NotOwned);
        EXPECT_EQ(Text(*array), "[/Shared 1 ]");
        EXPECT_EQ(Text(*dict), "<< /S 2\n/T /Shared\n>>");
        // Adding S a second time replaces the value in place instead of adding a second S. The
        // count stays 2, and S keeps its first position in the output.
        EXPECT_EQ(dict->Count(), 2);
        EXPECT_EQ(dict->Find("T"), shared);
        EXPECT_EQ(dict->Find("U"), nullptr);
        // Values and Items are indexed from 0 and throw EListError outside 0..Count-1. Index 2 is
        // one past the dictionary's last entry.
        EXPECT_THROW(dict->Values(2), EListError);
        EXPECT_THROW(array->Items(-1), EListError);
        // With listFirst, the shared name is freed before the containers that refer to it.
        // Otherwise it is freed after them.
        if (listFirst) list.reset();
        array.reset();
        dict.reset();
        list.reset();
    }
}

std::string PadLeftCases() {
    // IEPadLeft pads on the left with the fill character up to the width. "12345" is already
    // longer than 3 and comes back unchanged, and an empty string becomes all fill.
    return IEPadLeft("15", 10, '0') + "|" + IEPadLeft("12345", 3, '0') + "|" + IEPadLeft("", 2, ' ');
}

TEST(PDFObjects, PadLeft) { EXPECT_EQ(PadLeftCases(), "0000000015|12345|  "); }

// A one-page file: catalog, information dictionary, page tree and a content stream that fills a
// black square.
struct TOnePageFile {
    std::string bytes;
    int32_t objectCount = 0;
    std::vector<int32_t> offsets;   // per object, in list order
};

// Objects are numbered from 1 in the order they are added: catalog 1, info 2, resources 3,
// contents 4, page 5, page tree 6. The file checks rely on these numbers.
TOnePageFile BuildOnePageFile() {
    TIEPDFObjectList objects;
    TIEPDFPageList pages;
    TIEPDFDictionaryObject* catalog = IEPDFAddCatalog(objects);
    EXPECT_EQ(catalog->ObjectNumber, 1);
    auto info = std::make_unique<TIEPDFDictionaryObject>();
    info->Add("Producer", std::make_unique<TIEPDFStringObject>("test (1)"));
    TIEPDFObject* infoObject = IEPDFAddObject(objects, std::move(info));
    TIEPDFObject* resources = IEPDFAddObject(objects, std::make_unique<TIEPDFDictionaryObject>());
    const std::string drawing = "0 g\n20 20 40 40 re\nf\n";
    TIEPDFObject* contents =
        IEPDFAddObject(objects, TIEPDFStreamObject::CreateFromData(drawing.data(), int32_t(drawing.size())));
    // The page becomes object 5. IEPDFAddPages runs after every page, creates the tree as object
    // 6, and the page's /Parent then points at it.
    IEPDFAddPage(objects, pages, resources, Box(0, 0, 100, 100), contents->ObjectNumber);
    TIEPDFDictionaryObject* pageTree = IEPDFAddPages(objects, pages);
    EXPECT_EQ(pageTree->ObjectNumber, 6);

    TStringStream stream;
    // Header, objects, then cross-reference and trailer: IEPDFWriteObjects records each object's
    // Offset, and the table written next lists those offsets.
    IEPDFWriteHeader(stream);
    IEPDFWriteObjects(stream, objects);
    IEPDFWriteXRefTrailer(stream, objects, infoObject);
    TOnePageFile file;
    file.bytes = stream.DataString();
    file.objectCount = objects.Count();
    // Offsets are read after writing, when each one holds the byte position of its object's "n 0
    // obj" line.
    for (TIEPDFObject* object : objects) file.offsets.push_back(object->Offset);
    return file;
}

TEST(PDFFile, ObjectsCrossReferenceAndTrailer) {
    const TOnePageFile file = BuildOnePageFile();
    const std::string& pdf = file.bytes;

    // The header line "%PDF-1.4" is followed by a comment line of four bytes of 128 or more. The
    // first object therefore starts at 9 + 1 + 4 + 1 = 15.
    EXPECT_EQ(pdf.substr(0, 10), "%PDF-1.4\n%");
    for (size_t i = 10; i < 14; ++i) EXPECT_GE(uint8_t(pdf[i]), 128) << i;
    EXPECT_EQ(pdf[14], '\n');
    EXPECT_EQ(file.offsets[0], 15);

    // Every cross-reference entry is 20 bytes and points at its object's "n 0 obj" line.
    const size_t xref = pdf.rfind("\nxref\n") + 1;
    ASSERT_NE(xref, std::string::npos);
    const std::string table = pdf.substr(xref);
    // The table starts with "xref", the section "0 7" (object 0 plus six objects) and the free
    // entry for object 0, 29 bytes in all. Entry i then starts at 29 + 20 * i.
    ASSERT_EQ(table.substr(0, 29), "xref\n0 7\n0000000000 65535 f \n");
    for (int32_t i = 0; i < file.objectCount; ++i) {
        const std::string entry = table.substr(29 + 20 * size_t(i), 20);
        EXPECT_EQ(entry.substr(10), " 00000 n \n") << i;
        const size_t offset = std::stoul(entry.substr(0, 10));
        EXPECT_EQ(offset, size_t(file.offsets[size_t(i)]));
        // The entry at list index i belongs to object i + 1, because object numbers start at 1.
        EXPECT_EQ(pdf.substr(offset, 8), std::to_string(i + 1) + " 0 obj\n") << i;
    }
    // After six 20-byte entries, the trailer gives /Size 7, the catalog as /Root and object 2 as
    // /Info. startxref holds the byte offset of the "xref" keyword.
    EXPECT_EQ(table.substr(29 + 20 * 6),
              "trailer\n<< /Size 7\n/Root 1 0 R\n/Info 2 0 R\n>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");

    // The page tree links both ways and the catalog points at it.
    EXPECT_NE(pdf.find("1 0 obj\n<< /Type /Catalog\n/Pages 6 0 R\n>>\nendobj\n"), std::string::npos);
    EXPECT_NE(pdf.find("5 0 obj\n<< /Type /Page\n/Resources 3 0 R\n/MediaBox [0 0 100 100 ]\n"
                       "/Contents 4 0 R\n/Parent 6 0 R\n>>\nendobj\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("6 0 obj\n<< /Type /Pages\n/Kids [5 0 R ]\n/Count 1\n>>\nendobj\n"), std::string::npos);
}

TEST(PDFFile, GhostscriptRendersThePage) {
    // Skipped where Ghostscript is missing, so the rest of the suite still runs.
    if (!testsupport::HaveTool("gs")) GTEST_SKIP() << "Ghostscript is not installed";
    testsupport::TempDir dir;
    const TOnePageFile file = BuildOnePageFile();
    {
        // The braces end the file stream's lifetime before Ghostscript opens the file.
        TFileStream out(dir.File("page.pdf"), fmCreate);
        out.WriteBuffer(file.bytes.data(), int64_t(file.bytes.size()));
    }
    testsupport::KeepArtifact(dir.File("page.pdf"), "pdf-one-page.pdf");
    std::string output;
    // The stop-on-error and stop-on-warning options make Ghostscript fail instead of carrying on.
    // pgmraw at 72 dpi renders the 100-point page as 100 x 100 gray pixels.
    ASSERT_EQ(testsupport::RunCommand("gs -dNOPAUSE -dBATCH -dSAFER -dPDFSTOPONERROR -dPDFSTOPONWARNING "
                                      "-sDEVICE=pgmraw -r72 -sOutputFile=" +
                                          dir.File("page.pgm") + " " + dir.File("page.pdf"),
                                      &output),
              0)
        << output;
    // A broken cross-reference table or object makes Ghostscript repair the file and say so in
    // lines starting with "****".
    EXPECT_EQ(output.find("****"), std::string::npos) << output;

    TFileStream image(dir.File("page.pgm"), fmOpenRead);
    std::string pgm(size_t(image.Size()), '\0');
    image.ReadBuffer(pgm.data(), int64_t(pgm.size()));
    // "P5", comment lines, "100 100", "255", then the rows top first.
    const size_t sizeLine = pgm.find("\n100 100\n255\n");
    ASSERT_EQ(pgm.substr(0, 3), "P5\n");
    ASSERT_NE(sizeLine, std::string::npos);
    // 13 is the length of "\n100 100\n255\n" (1 + 7 + 1 + 3 + 1), so pixels starts right after the
    // maxval line.
    const size_t pixels = sizeLine + 13;
    // One byte per pixel, and nothing after the last row.
    ASSERT_EQ(pgm.size(), pixels + 100 * 100);
    auto pixel = [&](int x, int yFromTop) { return uint8_t(pgm[pixels + size_t(yFromTop) * 100 + size_t(x)]); };
    EXPECT_EQ(pixel(40, 60), 0);     // inside the square (PDF y 20..60 is rows 40..80 from the top)
    EXPECT_EQ(pixel(10, 10), 255);   // outside it
    // x 70 lies right of the square, which spans x 20 to 60.
    EXPECT_EQ(pixel(70, 50), 255);
}

}  // namespace
