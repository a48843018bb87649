// libFuzzer target for the SWF reader: every input is read as a file with all tag parsers on,
// rebuilt and saved, then written in the XML form, which is read back into a second reader that
// is rebuilt and saved as well (the paths the conversion and the preloader copy take). The
// library's own exceptions are the expected outcome for bad input; anything else (another
// exception, a sanitizer report, a hang) is a finding.
#include <cstddef>
#include <cstdint>

#include "rtl/Classes.h"
#include "swf/SWFObjectsFactory.h"
#include "swf/SWFStreamReader.h"
#include "xml/XMLDoc.h"

namespace {

// The XML form of the tags the reader holds, read into a fresh reader and saved.
void XMLRoundTrip(TSWFStreamReader& Reader) {
    TXMLDocument written;
    IXMLNode root = written.AddChild("SWF");
    root.SetAttribute("SystemCoord", "Twips");
    for (int32_t k = 0; k < Reader.Tags.Count(); ++k) {
        TSWFObject* object = Reader.GetTagInfo(k)->TagObject;
        if (!object) continue;
        object->WriteToXML(root.AddChild(TagElementName(*object)), Reader.XMLSettings());
    }
    TXMLDocument read;
    read.LoadFromXML(written.SaveToXML());
    TSWFStreamReader copy;
    copy.ReadFromXML(read.Node(), false);
    copy.MakeData();
    TMemoryStream out;
    copy.SaveToStream(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TMemoryStream in;
    if (Size > 0) in.WriteBuffer(Data, int64_t(Size));
    in.SetPosition(0);
    try {
        TSWFStreamReader reader(in);
        reader.ParseTags(true, true);
        try {
            XMLRoundTrip(reader);
        } catch (const Exception&) {
        }
        reader.RenumberCharacterIds(100);
        reader.MoveResource(0, 1, -1);
        reader.MakeData();
        TMemoryStream out;
        reader.SaveToStream(out);
    } catch (const Exception&) {
    }
    return 0;
}
