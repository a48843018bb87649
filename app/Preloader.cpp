/*
 * Reads preloader templates and builds the movie that carries one. A template is an SWF whose
 * actions push the constant-pool index of "ParamsDefine" followed by the index of its parameters'
 * XML. FindParamsDefine finds that XML in the parsed tags, and ReadPreloaderTemplate turns its
 * child elements into parameters. LoadPreloaderTemplates does this for each regular file of a
 * folder. BuildPreloaderMovie copies the chosen template tag by tag, inserting an action block
 * that assigns BuildParamsValue's XML to "ParamsValue" ahead of the template's first action block.
 */
#include "app/Preloader.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "app/AppSettings.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "swf/SWFObjectsActionsCatalogue.h"
#include "swf/SWFObjectsDoAction.h"
#include "swf/SWFObjectsFactory.h"
#include "swf/SWFObjectsPush.h"
#include "swf/SWFStreamReader.h"
#include "xml/XMLDoc.h"

namespace {

// The SWF tag code of a DoAction block. Only these tags are searched for the definition, and the
// value block is inserted ahead of the first of them.
constexpr uint16_t DoActionTag = 12;

// Converts to wide text and cuts it to MaxSlotLength characters, so every parameter text read from
// a template fits its slot: a 300-character caption keeps its first 254.
WideString Slot(const std::string& Text) {
    WideString value = W(Text);
    if (value.size() > TPreloaderParam::MaxSlotLength) value.resize(TPreloaderParam::MaxSlotLength);
    return value;
}

// The definition XML of a template: the pool string that a Push names right after the pool index
// of "ParamsDefine". Only a pool that holds "ParamsDefine" counts, and both indexes must lie
// inside it.
bool FindParamsDefine(const TSWFStreamReader& Reader, std::string& Xml) {
    // The last constant pool seen is kept across DoAction tags, so a Push refers to the pool most
    // recently defined before it. defineIndex is reset with each new pool, so an index found in an
    // older pool is never used.
    const TSWFActionConstantPool* pool = nullptr;
    int32_t defineIndex = -1;
    for (int32_t t = 0; t < Reader.Tags.Count(); ++t) {
        const TSWFTagInfo* info = Reader.GetTagInfo(t);
        if (info->TagCode != DoActionTag || !info->TagObject) continue;
        const auto& actions = static_cast<const TSWFDoAction*>(info->TagObject)->Actions();
        for (int32_t a = 0; a < actions.Count(); ++a) {
            const TSWFAction* action = actions.GetAction(a);
            if (auto* candidate = dynamic_cast<const TSWFActionConstantPool*>(action)) {
                pool = candidate;
                defineIndex = -1;
                for (int32_t s = 0; s < pool->Constants.Count(); ++s)
                    if (SameText(pool->Constants[s], "ParamsDefine")) {
                        defineIndex = s;
                        break;
                    }
            } else if (auto* push = dynamic_cast<const TSWFActionPush*>(action)) {
                // Only a Push of at least two values, after a pool holding "ParamsDefine", can
                // name the definition, and the first such Push ends the search. Example: pool
                // ["x", "ParamsDefine", "<ParamsDefine>...</ParamsDefine>"] gives defineIndex 1,
                // and Push(constant 1, constant 2) makes Xml the third string.
                if (!pool || defineIndex < 0 || push->GetValueCount() < 2) continue;
                const TPushValueInfo* first = push->GetValueInfo(0);
                const TPushValueInfo* second = push->GetValueInfo(1);
                // Both values must be pool references (8- or 16-bit constant indexes); a Push of
                // literal strings does not count.
                const auto isIndex = [](const TPushValueInfo* v) {
                    return v->ValueType == pvConstant8 || v->ValueType == pvConstant16;
                };
                if (!isIndex(first) || !isIndex(second) || first->Value.AsInteger() != defineIndex) continue;
                const int64_t xmlIndex = second->Value.AsInteger();
                // A second index outside the pool is skipped rather than read, and the search goes
                // on with the following actions.
                if (xmlIndex < 0 || xmlIndex >= pool->Constants.Count()) continue;
                Xml = pool->Constants[int(xmlIndex)];
                return true;
            }
        }
    }
    return false;
}

// Escapes, byte by byte, the characters that would end or break XML element text. Other bytes,
// UTF-8 sequences included, are copied as they are.
void AppendEscaped(std::string& Out, const std::string& Text) {
    for (char c : Text) {
        switch (c) {
        case '&': Out += "&amp;"; break;
        case '<': Out += "&lt;"; break;
        case '>': Out += "&gt;"; break;
        case '"': Out += "&quot;"; break;
        default: Out += c;
        }
    }
}

// An element name the value text can carry: a name that is not a valid XML name is left out of
// the hand-over rather than breaking it.
bool IsXMLName(const std::string& Name) {
    if (Name.empty()) return false;
    for (size_t i = 0; i < Name.size(); ++i) {
        const unsigned char c = Name[i];
        // Bytes of 0x80 and up pass as name characters, so a UTF-8 name's non-ASCII characters are
        // accepted. Digits, '-' and '.' may only follow the first character: "bg-color" passes,
        // while "2color" and "a b" do not.
        const bool start = std::isalpha(c) || c == '_' || c == ':' || c >= 0x80;
        if (i == 0 ? !start : !(start || std::isdigit(c) || c == '-' || c == '.')) return false;
    }
    return true;
}

}  // namespace

// Searches in parameter order, so with duplicate names the first color parameter wins; parameters
// of that name with another type are passed over.
TPreloaderParam* TPreloaderTemplate::FindColorParam(const WideString& ParamName) {
    for (TPreloaderParam& param : Params)
        if (WideSameText(param.Type, u"color") && WideSameText(param.Name, ParamName)) return &param;
    return nullptr;
}

bool GetPreloaderColor(TPreloaderTemplate& Template, const WideString& ParamName, TColor& Color) {
    const TPreloaderParam* param = Template.FindColorParam(ParamName);
    // The value is converted to narrow text before parsing; a failed parse leaves Color as the
    // caller gave it.
    return param && TryParseColorHex(A(param->Value), Color);
}

bool SetPreloaderColor(TPreloaderTemplate& Template, const WideString& ParamName, TColor Color) {
    TPreloaderParam* param = Template.FindColorParam(ParamName);
    if (!param) return false;
    param->Value = W(FormatColorHex(Color));
    return true;
}

std::unique_ptr<TPreloaderTemplate> ReadPreloaderTemplate(const std::string& FileName) {
    std::string xml;
    // Any failure to read the file or parse its tags, and a file without a definition, make the
    // file no template; a failed XML parse below is treated the same way.
    try {
        TSWFStreamReader reader;
        reader.LoadFromFile(FileName);
        reader.ParseTags(true, true);
        if (!FindParamsDefine(reader, xml)) return nullptr;
    } catch (const Exception&) {
        return nullptr;
    }
    auto result = std::make_unique<TPreloaderTemplate>();
    // The name is the file name without its folder, cut to the slot length like every other text.
    result->Name = Slot(ExtractFileName(FileName));
    TXMLDocument document;
    try {
        document.LoadFromXML(xml);
    } catch (const Exception&) {
        return nullptr;
    }
    IXMLNode root = document.DocumentElement();
    // A definition that parses but whose root is not ParamsDefine still yields a template, one
    // with no parameters.
    if (!root || root.NodeName() != "ParamsDefine") return result;
    IXMLNodeList children = root.ChildNodes();
    for (int i = 0; i < children.Count(); ++i) {
        IXMLNode node = children[i];
        // Text, comments and other non-element children are skipped; each element becomes one
        // parameter named by its tag.
        if (node.NodeType() != TNodeType::ntElement) continue;
        TPreloaderParam param;
        param.Name = Slot(node.NodeName());
        const auto attribute = [&](const char* name, WideString& slot) {
            if (node.HasAttribute(name)) slot = Slot(VarToStr(node.Attributes(name)));
        };
        // The default also becomes the starting Value; without a default attribute both stay
        // empty.
        if (node.HasAttribute("default")) param.Value = param.Default = Slot(VarToStr(node.Attributes("default")));
        attribute("type", param.Type);
        attribute("category", param.Category);
        attribute("caption", param.Caption);
        // Type-specific attributes are read only for their own type, compared without case, so a
        // min attribute on a color parameter is not read.
        if (WideSameText(param.Type, u"integer")) {
            attribute("min", param.Min);
            attribute("max", param.Max);
        } else if (WideSameText(param.Type, u"selection")) {
            attribute("selection", param.Selection);
        } else if (WideSameText(param.Type, u"font")) {
            attribute("embedchars", param.EmbedChars);
            attribute("fontsize", param.FontSize);
        }
        result->Params.push_back(std::move(param));
    }
    return result;
}

std::vector<std::unique_ptr<TPreloaderTemplate>> LoadPreloaderTemplates(const std::string& Folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list. Names are appended to Folder as it is,
    // so Folder must end with its separator.
    if (DIR* dir = opendir(Folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat info {};
            // stat follows symbolic links, so a link to a regular file is listed too; sub-folders
            // and entries stat cannot read are left out.
            if (stat((Folder + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
        }
        closedir(dir);
    }
    // Names are ordered by a case-insensitive wide comparison, so "b.swf" sorts after "A.swf".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return WideCompareText(W(a), W(b)) < 0;
    });
    std::vector<std::unique_ptr<TPreloaderTemplate>> templates;
    for (const std::string& name : names)
        if (auto found = ReadPreloaderTemplate(Folder + name)) templates.push_back(std::move(found));
    return templates;
}

std::string BuildParamsValue(const TPreloaderTemplate& Template) {
    // Example: parameters bg = "#FF0000" and "bad name" = "x" give
    // "<ParamsValue><bg>#FF0000</bg></ParamsValue>"; the invalid name is left out.
    std::string text = "<ParamsValue>";
    for (const TPreloaderParam& param : Template.Params) {
        const std::string name = A(param.Name);
        if (!IsXMLName(name)) continue;
        text += "<" + name + ">";
        AppendEscaped(text, A(param.Value));
        text += "</" + name + ">";
    }
    return text + "</ParamsValue>";
}

std::unique_ptr<TFlashMovie> BuildPreloaderMovie(const TGIF2SWFOption& Option, const std::string& Folder) {
    const std::string path = Folder + A(Option.StrPL);
    // Without a template the variable still receives an empty ParamsValue element.
    const std::string values = Option.Template ? BuildParamsValue(*Option.Template) : "<ParamsValue></ParamsValue>";
    TSWFStreamReader reader;
    reader.LoadFromFile(path);
    reader.ParseTags(true, true);
    const TRect frame = reader.FrameRect();
    // The new movie takes the template's frame rectangle, frame rate and version, so the copy
    // plays at the template's size and speed.
    auto movie = std::make_unique<TFlashMovie>(frame.Left, frame.Top, frame.Right, frame.Bottom,
                                               reader.GetFrameRate(), false);
    movie->SetVersion(reader.Version());
    bool valuesSet = false;
    for (int32_t t = 0; t < reader.Tags.Count(); ++t) {
        const TSWFTagInfo* info = reader.GetTagInfo(t);
        if (!info->TagObject) continue;
        // Before the first DoAction tag is copied, a separate action block is flushed into the
        // movie; it pushes the name and the XML and sets the variable, so the assignment comes
        // first. valuesSet keeps this to one insertion, and a template with no DoAction tag gets
        // none.
        if (info->TagCode == DoActionTag && !valuesSet) {
            TFlashActionScript& script = movie->GetFrameActions();
            script.EmitPush({Variant("ParamsValue"), Variant(values)}, {pvString, pvString});
            script.EmitSetVariable();
            movie->FlushFrameActions();
            valuesSet = true;
        }
        // Each tag is copied into a fresh object of its tag code, which leaves the reader's
        // objects untouched; tags without a parsed object are skipped.
        std::unique_ptr<TSWFObject> copy = TagIdToObject(int16_t(info->TagCode));
        copy->Assign(*info->TagObject);
        movie->GetObjectList().Add(std::move(copy));
    }
    // The movie's data is built only once every copied tag is in its object list.
    movie->MakeData();
    return movie;
}
