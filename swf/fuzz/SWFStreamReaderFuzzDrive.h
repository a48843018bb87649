// How the reader's fuzz target takes a file through the library, shared with the tests that replay
// the inputs it found: the file is read with all tag parsers on, written in the XML form and read
// back into a fresh reader, renumbered, rebuilt and saved (the paths the conversion and the
// preloader copy take). The library's own exceptions are the expected outcome for bad input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rtl/Classes.h"
#include "swf/SWFObjectsFactory.h"
#include "swf/SWFStreamReader.h"
#include "xml/XMLDoc.h"

namespace swffuzz {

// Writes the tags in the XML form and reads them into a fresh reader, which is rebuilt and saved.
// Result: the number of elements the fresh reader could not read.
inline int XMLRoundTrip(TSWFStreamReader& Reader) {
    TXMLDocument written;
    IXMLNode root = written.AddChild("SWF");
    root.SetAttribute("SystemCoord", "Twips");
    for (int32_t k = 0; k < Reader.Tags.Count(); ++k) {
        TSWFObject* object = Reader.GetTagInfo(k)->TagObject;
        if (object) object->WriteToXML(root.AddChild(TagElementName(*object)), Reader.XMLSettings());
    }
    TXMLDocument read;
    read.LoadFromXML(written.SaveToXML());
    TSWFStreamReader copy;
    int unread = 0;
    copy.OnWarning = [&](const std::string&) { ++unread; };
    copy.ReadFromXML(read.Node(), false);
    copy.MakeData();
    TMemoryStream out;
    copy.SaveToStream(out);
    return unread;
}

// The whole path for one file. A failure of the XML round trip does not stop the rest; any other
// failure of the library leaves as its exception.
inline void ReadEverything(const uint8_t* Data, size_t Size) {
    TMemoryStream in;
    if (Size > 0) in.WriteBuffer(Data, int64_t(Size));
    in.SetPosition(0);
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
}

}  // namespace swffuzz
