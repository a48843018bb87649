// The classes XML and XMLNode: parsing with the status codes the language reference lists, the
// text toString writes, the DOM and its changes, namespaces, and loading from the movie's folder.
// The parser alone: nesting and node bounds, on hostile input.
#include <gtest/gtest.h>

#include <string>

#include "player/media/SWFPlayerLoadXML.h"
#include "player/tests/LoadScriptUtil.h"
#include "player/tests/LoadSeeds.h"

using namespace loadtest;

namespace {

struct TXMLCase {
    const char* Name;
    int Ticks;
    const char* Script;
    const char* Expected;
};

void CheckTable(const TXMLCase* Cases, size_t Count) {
    for (size_t i = 0; i < Count; ++i) {
        testsupport::TempDir dir;
        EXPECT_EQ(PlayScript(dir, std::string("xml-") + Cases[i].Name, Cases[i].Script, Cases[i].Ticks, 8,
                             {{"data.xml", "<?xml version=\"1.0\"?>\n<list v=\"1\">\n <i>a</i>\n</list>\n"}}),
                  Cases[i].Expected)
            << Cases[i].Name;
    }
}

}  // namespace

TEST(SWFPlayerAVMXML, ParsesAndWritesTheDocument) {
    static const TXMLCase cases[] = {
        {"parse-and-write", 0,
         "var x = new XML('<?xml version=\"1.0\"?><!DOCTYPE greeting><root a=\"1\" b=\\'x&amp;y\\'>"
         "<item>one</item><empty/><t>&lt;tag&gt; &#65;&#x42;</t><![CDATA[<raw>]]></root>');\n"
         "trace(x.status); trace(x.xmlDecl); trace(x.docTypeDecl); trace(x.nodeType + ' ' + x.nodeName);\n"
         "var r = x.firstChild; trace(r.nodeName + ' ' + r.nodeValue + ' ' + r.attributes.b);\n"
         "trace(r.childNodes.length + ' ' + r.firstChild.firstChild.nodeValue + ' ' + r.childNodes[2].firstChild.nodeValue);\n"
         "trace(r.lastChild.nodeType + ' ' + r.lastChild.nodeName + ' ' + r.lastChild.nodeValue);\n"
         "trace(x.toString());",
         "0\n<?xml version=\"1.0\"?>\n<!DOCTYPE greeting>\n1 null\nroot null x&y\n4 one <tag> AB\n3 null <raw>\n"
         "<?xml version=\"1.0\"?><!DOCTYPE greeting><root a=\"1\" b=\"x&amp;y\"><item>one</item><empty /><t>&lt;tag&gt; AB</t>"
         "&lt;raw&gt;</root>\n"},
        {"ignore-white", 0,
         "var x = new XML(); x.ignoreWhite = true; x.parseXML('<a>\\n  <b> text </b>\\n</a>  ');\n"
         "trace(x.firstChild.childNodes.length + '[' + x.firstChild.firstChild.firstChild.nodeValue + ']'); trace(x);\n"
         "var y = new XML('<a>\\n <b/>\\n</a>'); trace(y.firstChild.childNodes.length + ' ' + y.firstChild.firstChild.nodeType);",
         "1[ text ]\n<a><b> text </b></a>\n3 3\n"},
        {"status-codes", 0,
         "var texts = ['<a></a>', '<a><![CDATA[x</a>', '<?xml version=\"1.0\"', '<!DOCTYPE x', '<a><!-- x</a>',"
         " '<a', '<a b=\"1></a>', '<a><b></a>', '<a>', '</a>', '<a>x</a></b>'];\n"
         "for (var i = 0; i < texts.length; i++) trace(new XML(texts[i]).status);\n"
         "var partial = new XML('<a><b/></a></c>'); trace(partial);",
         "0\n-2\n-3\n-4\n-5\n-6\n-8\n-9\n-9\n-10\n-10\n<a><b /></a>\n"},
        // idMap gives the elements with an id attribute that parsing made, and keeps them when
        // the document is parsed again; appended nodes are not added. A document has no idMap
        // until parsing meets an id.
        {"id-map", 0,
         "var x = new XML(\"<a id='one'><b id='two'>t</b></a>\"); var m = x.idMap;\n"
         "trace(m.one == x.firstChild); trace(m.two == x.firstChild.firstChild);\n"
         "var n = x.createElement('c'); n.attributes.id = 'three'; x.firstChild.appendChild(n); trace(m.three);\n"
         "x.parseXML(\"<d id='four'/>\"); trace(x.idMap == m); trace(m.four == x.firstChild); trace(m.one.nodeName);\n"
         "var y = new XML('<a><b/></a>'); trace(typeof y.idMap + ' ' + y.hasOwnProperty('idMap'));\n"
         "y.parseXML(\"<c id='x'/>\"); trace(typeof y.idMap + ' ' + (y.idMap.x == y.firstChild));",
         "true\ntrue\nundefined\ntrue\ntrue\na\nundefined false\nobject true\n"},
        // An element given a value (as text) is written without its tags, its attributes and
        // children kept; a null value gives the tags back.
        {"element-value", 0,
         "var x = new XML('<a b=\"1\"><c/></a>'); var a = x.firstChild; a.nodeValue = 4;\n"
         "trace(typeof a.nodeValue + ' ' + a.nodeValue + ' ' + a.nodeType); trace(x); trace(a.firstChild);\n"
         "a.nodeValue = null; trace(x);",
         "string 4 1\n b=\"1\"<c />\n<c />\n<a b=\"1\"><c /></a>\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerAVMXML, TheDocumentTreeChangesAsTheDOMMethodsSay) {
    static const TXMLCase cases[] = {
        {"dom-build", 0,
         "var doc = new XML(); var root = doc.createElement('root'); doc.appendChild(root);\n"
         "var a = doc.createElement('a'); var b = doc.createElement('b'); var t = doc.createTextNode('x<y');\n"
         "root.appendChild(a); root.appendChild(t); root.insertBefore(b, a); trace(doc);\n"
         "trace(root.firstChild.nodeName + ' ' + root.lastChild.nodeType + ' ' + a.previousSibling.nodeName + ' ' +"
         " a.nextSibling.nodeValue + ' ' + b.previousSibling + ' ' + t.nextSibling + ' ' + a.parentNode.nodeName + ' ' +"
         " doc.parentNode);",
         "<root><b /><a />x&lt;y</root>\nb 3 b x<y null null root null\n"},
        {"dom-clone-remove-move", 0,
         "var doc = new XML('<root><b/><a/>text</root>'); var root = doc.firstChild; var a = root.childNodes[1];\n"
         "a.attributes.id = '7'; var deep = root.cloneNode(true); var shallow = root.cloneNode(false);\n"
         "trace(deep); trace(shallow + ' ' + shallow.hasChildNodes() + ' ' + deep.hasChildNodes() + ' ' + deep.parentNode);\n"
         "deep.firstChild.attributes.x = 'changed'; trace(root.firstChild);\n"
         "root.firstChild.removeNode(); trace(root);\n"
         "var list = root.childNodes; var other = doc.createElement('o'); other.appendChild(a);"
         " other.insertBefore(a, null); trace(list.length + ' ' + other);\n"
         "a.removeNode(); other.appendChild(a); trace(list.length + ' ' + root + ' ' + other + ' ' + a.parentNode.nodeName);\n"
         "root.appendChild(root); other.appendChild(doc); a.appendChild(other); root.insertBefore(a, a); trace(doc);",
         "<root><b /><a id=\"7\" />text</root>\n<root /> false true null\n<b />\n<root><a id=\"7\" />text</root>\n"
         "1 <o><a id=\"7\" /></o>\n1 <root>text</root> <o><a id=\"7\" /></o> o\n<root>text</root>\n"},
        // A node keeps its parent, and so the whole tree, as long as the node itself is kept,
        // through the collection of the objects no script can reach.
        {"parent-kept", 3,
         "var n = new XML('<a><b/></a>').firstChild.firstChild; var keep = [];\n"
         "for (var i = 0; i < 5000; i++) keep.push({});\n"
         "var frames = 0; this.onEnterFrame = function () {\n"
         "  if (++frames == 2) trace(n.parentNode.nodeName + ' ' + n.parentNode.parentNode.firstChild.firstChild.nodeName);\n"
         "};",
         "a b\n"},
        // appendChild and insertBefore move a node from another parent (in this tree or another),
        // but not a child of the node already, nor into a node below it.
        {"dom-reparenting", 0,
         "var x = new XML('<a><b/></a><c/>'); x.appendChild(x.firstChild.firstChild); trace(x);\n"
         "x = new XML('<a><b/></a>'); var o = new XML('<c/>'); o.insertBefore(x.firstChild.firstChild, o.firstChild);"
         " trace(x + ' ' + o);\n"
         "x = new XML('<a><b/></a>'); x.firstChild.firstChild.appendChild(x.firstChild); trace(x);\n"
         "x = new XML('<a/><b/>'); x.appendChild(x.firstChild); x.insertBefore(x.lastChild, x.firstChild); trace(x);",
         "<a /><c /><b />\n<a /> <b /><c />\n<a><b /></a>\n<a /><b />\n"},
        {"node-constructor-and-names", 0,
         "var n = new XMLNode(1, 'ns:item'); var t = new XMLNode(3, 'a&b');\n"
         "trace(n.nodeType + ' ' + n.prefix + ' ' + n.localName + ' ' + n + ' ' + t.nodeType + ' ' + t.nodeName + ' ' + t);\n"
         "n.nodeName = 'other'; t.nodeValue = 'c'; trace(n + '' + t);\n"
         // A document given a name writes it around its children; undefined leaves the name, null
         // takes it away.
         "var d = new XML('<a/>'); d.nodeName = 'w'; d.nodeName = undefined; trace(d); d.nodeName = null; trace(d);\n"
         "var x = new XML('<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:i/><j/></r>');\n"
         "trace(x.firstChild.firstChild.namespaceURI + ' ' + x.firstChild.lastChild.namespaceURI + ' ' +"
         " x.firstChild.firstChild.getNamespaceForPrefix('p') + ' ' + x.firstChild.lastChild.getPrefixForNamespace('urn:p') + ' ' +"
         " x.firstChild.getNamespaceForPrefix('q'));",
         "1 ns item <ns:item /> 3 null a&amp;b\n<other />c\n<w><a /></w>\n<a />\nurn:p urn:d urn:p p null\n"},
        // A node parsing made keeps its class links unlisted, as one new XMLNode makes.
        {"parsed-nodes-class-links", 0,
         "var x = new XML('<a><b/></a>'); var n = x.firstChild.firstChild;\n"
         "ASSetPropFlags(n, null, 0, 1); var s = ''; for (var k in n) if (k == '__proto__' || k == '__constructor__') s += k;\n"
         "trace('[' + s + '] ' + (n.__proto__ == XMLNode.prototype));",
         "[] true\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerAVMXML, LoadsFromTheMovieFolderOnALaterFrame) {
    static const TXMLCase cases[] = {
        {"load", 1,
         "var x = new XML(); x.ignoreWhite = true;\n"
         "x.onLoad = function(ok) { trace(ok + ' ' + this.loaded + ' ' + this.status + ' ' + this.firstChild.attributes.v + ' ' +"
         " this.getBytesLoaded()); trace(this); };\n"
         "trace(x.load('data.xml')); trace(x.loaded + ' ' + x.firstChild);\n"
         "var m = new XML(); m.onLoad = function(ok) { trace('refused ' + ok + ' ' + this.loaded); }; m.load('../data.xml');\n"
         "var raw = new XML(); raw.onData = function(text) { trace(text.length); }; raw.load('data.xml');",
         "true\nfalse null\ntrue true 0 1 53\n<?xml version=\"1.0\"?><list v=\"1\"><i>a</i></list>\nrefused false false\n53\n"},
    };
    CheckTable(cases, std::size(cases));
}

TEST(SWFPlayerAVMXML, HostileTextEndsWithABoundedTree) {
    // Nesting beyond the bound and node floods stop the parse with the out-of-memory status,
    // keeping what was read; unterminated constructs of every kind end at the text's end.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    TXMLParsed parsed = ParseXML(deep, false);
    EXPECT_EQ(parsed.Status, xsOutOfMemory);
    int depth = 0;
    for (const TXMLParsedNode* node = &parsed.Root; !node->Children.empty(); node = &node->Children[0]) ++depth;
    EXPECT_EQ(depth, kMaxXMLDepth);

    std::string flood;
    for (size_t i = 0; i < kMaxXMLNodes + 10; ++i) flood += "<b/>";
    parsed = ParseXML(flood, false);
    EXPECT_EQ(parsed.Status, xsOutOfMemory);
    EXPECT_EQ(parsed.Root.Children.size(), kMaxXMLNodes);

    struct TRow {
        const char* Text;
        TXMLStatus Status;
    };
    const TRow rows[] = {{"<", xsMalformedElement}, {"<a b", xsMalformedElement}, {"<a b=", xsMalformedElement},
                         {"<a b='", xsAttributeUnterminated}, {"<!--", xsCommentUnterminated},
                         {"<![CDATA[", xsCDataUnterminated}, {"<?xml ", xsDeclUnterminated}, {"</", xsMalformedElement},
                         {"&#99999999999;&#;&bogus;<a>&#0;</a>", xsOK}};
    for (const TRow& row : rows) {
        EXPECT_EQ(ParseXML(row.Text, false).Status, row.Status) << row.Text;
        loadseeds::Keep(loadseeds::XML, std::string("xml-") + std::to_string(&row - rows), row.Text);
    }
    EXPECT_EQ(ParseXML("&#99999999999;&#;&bogus;<a>&#0;</a>", false).Root.Children[0].Value, "&#99999999999;&#;&bogus;");
    loadseeds::Keep(loadseeds::XML, "xml-doc", "<?xml version='1.0'?><!DOCTYPE a><a x='1'><b>t&amp;</b><![CDATA[c]]></a>");
}

// A document's status, loaded, xmlDecl, docTypeDecl, contentType and ignoreWhite live behind
// accessors that XML.prototype gets when the first document is made: never members of the
// document's own, each held in its kind (status a whole 32-bit number, the lowest for NaN and
// numbers out of range; loaded and ignoreWhite booleans; the declarations and contentType texts).
// The same at each version that has hasOwnProperty.
TEST(SWFPlayerAVMXML, DocumentMembersAreAccessorsOfThePrototype) {
    const char* script =
        "var P = XML.prototype; trace(P.hasOwnProperty('status') + ' ' + P.hasOwnProperty('ignoreWhite'));"
        "var x = new XML(); trace(P.hasOwnProperty('status') + ' ' + P.hasOwnProperty('xmlDecl') + ' '"
        " + P.hasOwnProperty('loaded') + ' ' + x.hasOwnProperty('status') + ' ' + typeof x.loaded + ' ' + x.status);"
        "var s = []; var values = [-1, 1000.9, {}, {valueOf: function() { return 5; }}, 3.4e46, 0 / 0, -2147483648.5];"
        "for (var i = 0; i < values.length; i++) { x.status = values[i]; s.push(x.status); } trace(s);"
        "x.loaded = 5; x.ignoreWhite = 2; trace(typeof x.loaded + ' ' + x.loaded + ' ' + x.ignoreWhite);"
        "x = new XML('<a/>'); x.xmlDecl = 7; x.docTypeDecl = 98; x.contentType = 88;"
        "trace(typeof x.xmlDecl + ' ' + typeof x.contentType + ' ' + x + ' ' + x.hasOwnProperty('xmlDecl'));"
        "trace(typeof P.status + ' ' + new XML().contentType);";
    ExpectTracesAtVersions("xml-document-members", script,
                           "false false\ntrue true true false undefined 0\n"
                           "-1,1000,-2147483648,5,-2147483648,-2147483648,-2147483648\n"
                           "boolean true true\nstring string 798<a /> false\n"
                           "undefined application/x-www-form-urlencoded\n",
                           {6, 7, 8, 10});
}

// A node's childNodes is an array, whose length is its own property as every array's is (but
// not Array.prototype's); the same at each version that has hasOwnProperty.
TEST(SWFPlayerAVMXML, ChildNodesLengthIsTheArraysOwn) {
    ExpectTracesAtVersions("xml-childnodes-length",
                           "var x = new XML('<a><b/><c/></a>'); var c = x.firstChild.childNodes;\n"
                           "trace(c.hasOwnProperty('length') + ' ' + c.length + ' ' + [].hasOwnProperty('length') + ' ' +\n"
                           "  new Array(3).hasOwnProperty('length') + ' ' + Array.prototype.hasOwnProperty('length'));",
                           "true 2 true true false\n", {6, 7, 8, 9, 10});
}

// Parsing keeps every XML declaration of the text, joined, and the last document type; a
// character reference is read as far as its digits go; addRequestHeader fills the document's own
// _customHeaders with pairs of texts; attributes are a bare object.
TEST(SWFPlayerAVMXML, DeclarationsReferencesHeadersAndAttributes) {
    static const TXMLCase cases[] = {
        {"declarations-joined", 0,
         "var h = new XML('<tag></tag><!doctype d><?xMl decl?><!dOcType new><?XMl new?>');"
         "trace(h.xmlDecl); trace(h.docTypeDecl); trace(h);",
         "<?xMl decl?><?XMl new?>\n<!dOcType new>\n<?xMl decl?><?XMl new?><!dOcType new><tag />\n"},
        {"character-references", 0,
         "trace(new XML('1: &#229e2; 2: &#76e9; 3: &#ee229; 4: &#fee; 5: &#97; 6: &#x41z;').firstChild.nodeValue);",
         "1: \xC3\xA5 2: L 3: &#ee229; 4: &#fee; 5: a 6: A\n"},
        {"request-headers", 0,
         "var x = new XML(); trace(x.hasOwnProperty('_customHeaders')); x.addRequestHeader(3);"
         "trace(x.hasOwnProperty('_customHeaders') + ' [' + x._customHeaders + ']');"
         "x.addRequestHeader('h1', 'v1'); x.addRequestHeader(['h2', 'v2', 'h3', 4, 'h4', 'v4']);"
         "x.addRequestHeader('s', 6); x.addRequestHeader(new Date(), {}); trace(x._customHeaders);"
         "x._customHeaders = 3; x.addRequestHeader('h5', 'v5'); trace(x._customHeaders);",
         "false\ntrue []\nh1,v1,h2,v2,h4,v4\n3\n"},
        // A load marks its target not loaded as a script's assignment would: through a
        // document's accessor, as a member of its own on any other object.
        {"load-target-loaded", 0,
         "var x = new XML(); var lv = new LoadVars(); trace(lv.sendAndLoad('data.xml', x));"
         "trace(x.hasOwnProperty('loaded') + ' ' + x.loaded); var o = {}; lv.sendAndLoad('data.xml', o);"
         "trace(o.hasOwnProperty('loaded') + ' ' + o.loaded);",
         "true\nfalse false\ntrue false\n"},
        {"bare-attributes", 0,
         "var x = new XML('<a b=\"1\"/>'); var at = x.firstChild.attributes;"
         "trace(typeof at.__proto__ + ' ' + (at instanceof Object) + ' ' + typeof at.hasOwnProperty + ' ' + at.b);"
         "trace(typeof new XML().attributes.__proto__ + ' ' + typeof new XMLNode(1, 'n').attributes.toString);",
         "undefined false undefined 1\nundefined undefined\n"},
    };
    CheckTable(cases, std::size(cases));
}

// Attributes are written, and listed, newest first, so parsed ones keep the order of the text
// (the first of a name given twice holds); a name parts at its first ':' unless that ends it; an
// element parsed keeps the namespace it had then, "xmlns:" declaring the default one; a prefix
// must be given to be looked up; a text node given a name loses its value.
TEST(SWFPlayerAVMXML, AttributesNamesAndNamespacesAsTheOriginalKeepsThem) {
    const char* script =
        "var x = new XML('<t b=\"1\" a=\"2\" b=\"3\"/>'); var t = x.firstChild; t.attributes.z = 'z'; trace(t);"
        "var n = []; for (var k in t.attributes) n.push(k); trace(n.join());"
        "var names = ['fr:pr:tag', ':tag', 'tag:', 'tag']; var parts = [];"
        "for (var i = 0; i < names.length; i++) { var e = x.createElement(names[i]); parts.push(e.prefix + '|' + e.localName); }"
        "trace(parts.join(' '));"
        "var d = new XML('<a xmlns=\"s\"><b xmlns:=\"r\"><c/></b></a>'); var a = d.firstChild; a.attributes.xmlns = 's2';"
        "trace(a.namespaceURI + ' ' + a.getNamespaceForPrefix('') + ' ' + a.firstChild.namespaceURI + ' '"
        " + a.firstChild.firstChild.namespaceURI + ' ' + a.firstChild.getPrefixForNamespace('r') + ' '"
        " + typeof a.getNamespaceForPrefix());"
        "var tx = d.createTextNode('text'); tx.nodeName = 'foo'; trace(tx.nodeName + ' ' + tx.nodeValue);"
        "tx.nodeValue = 'bar'; trace(tx.nodeName + ' ' + tx.nodeValue);";
    ExpectTracesAtVersions("xml-attributes-and-names", script,
                           "<t z=\"z\" b=\"1\" a=\"2\" />\nz,b,a\nfr|pr:tag |tag |tag: |tag\ns s2 r r  undefined\n"
                           "foo null\nfoo bar\n",
                           {5, 6, 7, 8, 10});
}


// The members of XMLNode.prototype and XML.prototype are plain properties: for..in lists them
// (the document's own accessors, made with the first document, among XML's), in the order the
// original makes them, and a script may delete them.
TEST(SWFPlayerAVMXML, PrototypeMembersAreListedAndDeletable) {
    const char* script =
        "var x = new XML(); var names = []; for (var k in x) names.push(k); trace(names.join(','));\n"
        "trace(delete XMLNode.prototype.cloneNode); trace(typeof x.cloneNode + ' ' + typeof x.createElement);";
    ExpectTracesAtVersions("xml-proto-members", script,
                           "namespaceURI,localName,prefix,previousSibling,parentNode,nodeValue,nodeType,nodeName,"
                           "nextSibling,lastChild,firstChild,childNodes,attributes,getPrefixForNamespace,"
                           "getNamespaceForPrefix,toString,hasChildNodes,appendChild,insertBefore,removeNode,cloneNode,"
                           "xmlDecl,status,loaded,ignoreWhite,docTypeDecl,contentType,addRequestHeader,getBytesTotal,"
                           "getBytesLoaded,onData,onLoad,sendAndLoad,send,load,parseXML,createTextNode,createElement\n"
                           "true\nundefined function\n",
                           {8, 9, 10});
}

namespace {

// A server that sends its messages one a read, then closes (or stays open), and keeps what the
// movie sent and whether the movie closed the connection.
struct TScriptedServer {
    std::vector<std::string> Messages;
    bool CloseAfter = true;
    std::string Received;
    bool ClosedByMovie = false;
    std::string Host;
    int Port = 0;
};

class TScriptedConnection : public TSWFConnection {
public:
    explicit TScriptedConnection(TScriptedServer& Server) : Server_(Server) {}
    void Send(const std::string& Bytes) override { Server_.Received += Bytes; }
    bool Receive(std::string& Out, size_t) override {
        if (Next_ < Server_.Messages.size()) Out += Server_.Messages[Next_++];
        return Next_ < Server_.Messages.size() || !Server_.CloseAfter;
    }
    void Close() override { Server_.ClosedByMovie = true; }

private:
    TScriptedServer& Server_;
    size_t Next_ = 0;
};

// What Script traces over Ticks frames in a movie of Version whose XMLSockets reach Server (or
// nothing, without one).
std::string SocketTraces(const std::string& Name, uint8_t Version, const char* Script, int Ticks, TScriptedServer* Server) {
    testsupport::TempDir dir;
    auto movie = playertest::NewMovie(20, 20, 12, Version);
    EXPECT_TRUE(movie->GetFrameActions().CompileFromString(Script)) << Name;
    movie->ShowFrame();
    const std::string file = playertest::SaveMovie(*movie, dir, Name);
    std::string traced;
    TSWFPlayer player;
    player.SetTraceHandler([&](const std::string& Line) { traced += Line + "\n"; });
    if (Server)
        player.SetConnector([Server](const std::string& Host, int Port) {
            Server->Host = Host;
            Server->Port = Port;
            return std::make_unique<TScriptedConnection>(*Server);
        });
    EXPECT_TRUE(player.LoadFromFile(file)) << player.LoadError();
    for (int tick = 0; tick < Ticks; ++tick) player.Tick();
    return traced;
}

constexpr const char* kSocketHandlers =
    "var s = new XMLSocket();\n"
    "s.onConnect = function(ok) { trace('connect ' + ok); if (ok) this.send({toString: function() { return 'hi'; }}); };\n"
    "s.onClose = function() { trace('close'); };\n";

}  // namespace

// XMLSocket: a port outside 1024 to 65535 fails at once; otherwise onConnect tells on the next
// frame whether the host's connector opened the connection (none without one). Each message the
// server ends with a zero byte reaches onData, whose default hands onXML the parsed document;
// the server closing calls onClose; send writes the text and a zero byte.
TEST(SWFPlayerAVMXML, SocketsConnectReceiveAndClose) {
    for (const uint8_t version : {5, 6, 8, 10}) {
        const std::string at = "-swf" + std::to_string(version);
        const std::string noServer = std::string(kSocketHandlers) +
                                     "trace(s.connect('localhost', 80) + ' ' + s.connect('localhost', 70000) + ' '"
                                     " + s.connect(null, 8001));";
        EXPECT_EQ(SocketTraces("xmlsocket-none" + at, version, noServer.c_str(), 2, nullptr), "false false true\nconnect false\n")
            << version;

        TScriptedServer server;
        server.Messages = {std::string("<r a=\"1\"/>\0<r a=\"2\"", 19), std::string("/>\0", 3)};
        const std::string talk = std::string(kSocketHandlers) +
                                 "s.onXML = function(doc) { trace('xml ' + doc.firstChild.attributes.a); };\n"
                                 "s.connect(undefined, 8001);";
        EXPECT_EQ(SocketTraces("xmlsocket-talk" + at, version, talk.c_str(), 4, &server),
                  "connect true\nxml 1\nxml 2\nclose\n")
            << version;
        EXPECT_EQ(server.Host + ":" + std::to_string(server.Port), "localhost:8001") << version;
        EXPECT_EQ(server.Received, std::string("hi\0", 3)) << version;
        EXPECT_FALSE(server.ClosedByMovie) << version;

        // A script's close ends the connection there: no message after it, no onClose.
        TScriptedServer closing;
        closing.Messages = {std::string("a\0b\0", 4)};
        closing.CloseAfter = false;
        const std::string closeInHandler = std::string(kSocketHandlers) +
                                           "s.onData = function(text) { trace('data ' + text); this.close(); };\n"
                                           "s.connect('host', 1024);";
        EXPECT_EQ(SocketTraces("xmlsocket-close" + at, version, closeInHandler.c_str(), 4, &closing), "connect true\ndata a\n")
            << version;
        EXPECT_TRUE(closing.ClosedByMovie) << version;
    }
}
