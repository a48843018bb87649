#include "swf/SWFObjectsABC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ABCTestFixture.h"
#include "rtl/SysUtils.h"

using namespace abctest;

namespace {

std::unique_ptr<TSWFDoABC> ReadABC(const Bytes& body, bool parse) {
    auto tag = std::make_unique<TSWFDoABC>();
    tag->ParseActions = parse;
    EXPECT_EQ(ReadBody(*tag, body), int64_t(body.size()));
    return tag;
}

// The message of the EReadError that reading Body raises; empty when none is raised.
std::string ReadError(const Bytes& body) {
    TSWFDoABC tag;
    tag.ParseActions = true;
    try {
        ReadBody(tag, body);
    } catch (const EReadError& e) {
        return e.what();
    }
    return {};
}

// A body of the fixture's header and the given block.
Bytes WithBlock(const Bytes& block) { return Concat({ABCHeader(), block}); }

// The block of a model that has only what Fill gives it.
Bytes BlockOf(const std::function<void(TSWFDoABC&)>& Fill) {
    TSWFDoABC tag;
    Fill(tag);
    return tag.GetBlockBytes();
}

const Bytes kEmptyTail = {0x00, 0x00, 0x00, 0x00, 0x00};   // methods, metadata, classes, scripts, bodies

}  // namespace

// Kept raw, the tag writes its body back byte for byte; parsed, the model writes the same bytes.
TEST(SWFDoABC, FixtureRoundTripsRawAndParsed) {
    const Bytes body = ABCBody();
    for (bool parse : {false, true}) {
        SCOPED_TRACE(parse ? "parsed" : "raw");
        auto tag = ReadABC(body, parse);
        EXPECT_TRUE(tag->LazyInitialize);
        EXPECT_EQ(tag->ABCName, "frame1");
        EXPECT_EQ(tag->MinorVersion, 16);
        EXPECT_EQ(tag->MajorVersion, 46);
        EXPECT_EQ(tag->Data.empty(), parse);
        EXPECT_EQ(RecordOf(*tag), Record(82, body));
        EXPECT_EQ(tag->MinVersion(), 9);
    }
}

TEST(SWFDoABC, ParsedModelHoldsTheFixture) {
    auto tag = ReadABC(ABCBody(), true);
    const TSWFAS3ConstantPool& pool = tag->GetConstantPool();
    ASSERT_EQ(pool.IntCount(), 2);
    EXPECT_EQ(pool.GetInt(0), 5);
    EXPECT_EQ(pool.GetInt(1), -1);
    EXPECT_EQ(pool.UIntCount(), 1);
    EXPECT_EQ(pool.GetUInt(0), 300u);
    EXPECT_EQ(pool.GetDouble(0), 1.5);
    ASSERT_EQ(pool.StringCount(), 3);
    EXPECT_EQ(pool.GetString(0), "");
    EXPECT_EQ(pool.GetString(2), "a\nb");
    EXPECT_EQ(pool.GetNameSpace(0).Kind, 0x16);
    EXPECT_EQ(pool.GetNameSpaceSet(0).GetItem(0), 1);
    ASSERT_EQ(pool.MultinameCount(), 5);
    auto& qname = dynamic_cast<TSWFmnQName&>(pool.GetMultiname(0));
    EXPECT_EQ(qname.NameSpace, 1);
    EXPECT_EQ(qname.Name, 2);
    EXPECT_EQ(dynamic_cast<TSWFmnRTQName&>(pool.GetMultiname(1)).Name, 1);
    const auto& second = pool.GetMultiname(2);
    EXPECT_EQ(typeid(second), typeid(TSWFBasedMultiNameObject));
    EXPECT_EQ(dynamic_cast<TSWFmnMultiname&>(pool.GetMultiname(3)).NameSpaceSET, 1);
    EXPECT_EQ(dynamic_cast<TSWFmnMultinameL&>(pool.GetMultiname(4)).Kind, mkMultinameL);

    const TSWFAS3Method& method = tag->GetMethods().GetMethod(0);
    EXPECT_TRUE(method.HasOptional);
    EXPECT_TRUE(method.HasParamNames);
    EXPECT_EQ(method.ParamTypes.Count(), 2);
    EXPECT_EQ(method.ParamNames.GetItem(1), 3);
    EXPECT_EQ(method.Options[0]->Kind, 3);
    EXPECT_TRUE(tag->GetMethods().GetMethod(1).HasOptional);
    EXPECT_EQ(tag->GetMethods().GetMethod(1).Options.Count(), 0);

    const TSWFAS3InstanceItem& instance = tag->GetInstances().GetInstance(0);
    EXPECT_TRUE(instance.ClassSealed);
    EXPECT_TRUE(instance.ClassProtectedNs);
    EXPECT_EQ(instance.ProtectedNs, 1);
    EXPECT_EQ(instance.Interfaces.GetItem(0), 4);
    ASSERT_EQ(instance.Traits.Count(), 2);
    EXPECT_TRUE(instance.GetTrait(0).HasMetadata());
    EXPECT_EQ(instance.GetTrait(0).VIndex, 0);
    EXPECT_TRUE(instance.GetTrait(1).IsFinal);
    EXPECT_TRUE(instance.GetTrait(1).IsOverride);
    EXPECT_EQ(tag->GetClasses().GetClass(0).GetTrait(0).VKind, 3);
    EXPECT_EQ(tag->GetScripts().GetScript(0).GetTrait(0).TraitType, ttClass);

    const TSWFAS3MethodBodies& bodies = tag->GetMethodBodies();
    EXPECT_EQ(bodies.GetBody(0).Code, (Bytes{0xD0, 0x30, 0x47}));
    EXPECT_EQ(bodies.GetBody(0).GetException(0).Target, 2);
    // Code length 0: an empty code block, and the exception count is the next byte.
    EXPECT_TRUE(bodies.GetBody(1).Code.empty());
    EXPECT_EQ(bodies.GetBody(1).Method, 1);
}

// Exact bytes of the pool's entries and of the records' optional parts.
TEST(SWFDoABC, WireFormOfEntries) {
    struct Case {
        const char* name;
        std::function<void(TSWFDoABC&)> fill;
        Bytes block;
    };
    const Case cases[] = {
        {"empty model", [](TSWFDoABC&) {}, Concat({{0x00, 0, 0, 0, 0, 0, 0, 0}, kEmptyTail})},
        {"integer 5", [](TSWFDoABC& t) { t.GetConstantPool().SetInt(-1, 5); },
         Concat({{0x00, 0x02, 0x05, 0, 0, 0, 0, 0, 0}, kEmptyTail})},
        {"integer -1", [](TSWFDoABC& t) { t.GetConstantPool().SetInt(-1, -1); },
         Concat({{0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0, 0, 0}, kEmptyTail})},
        {"string", [](TSWFDoABC& t) { t.GetConstantPool().SetString(-1, std::string("a\0b", 3)); },
         Concat({{0x00, 0, 0, 0, 0x02, 0x03, 'a', 0x00, 'b', 0, 0, 0}, kEmptyTail})},
        // Optional parameters without options still write the option count; names follow the
        // parameters, 0 where the list is short.
        {"method options and names",
         [](TSWFDoABC& t) {
             TSWFAS3Method& m = t.GetMethods().AddMethod();
             m.HasOptional = true;
             m.HasParamNames = true;
             m.ParamTypes.Add(1);
             m.ParamTypes.Add(2);
             m.ParamNames.Add(7);
         },
         Concat({{0x00, 0, 0, 0, 0, 0, 0, 0}, {0x01, 0x02, 0x00, 0x01, 0x02, 0x00, 0x88, 0x00, 0x07, 0x00},
                 {0, 0, 0, 0}})},
        // A method trait has no VIndex; a slot with VIndex 0 has no VKind; a metadata flag writes
        // its list (empty here).
        {"traits",
         [](TSWFDoABC& t) {
             TSWFAS3ClassInfo& script = t.GetScripts().AddScript();
             TSWFAS3Trait& method = script.AddTrait();
             method.TraitType = ttMethod;
             method.VIndex = 5;
             TSWFAS3Trait& slot = script.AddTrait();
             slot.VKind = 9;
             slot.SetHasMetadata(true);
         },
         Concat({{0x00, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0},
                 {0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00}, {0x00}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes block = BlockOf(c.fill);
        EXPECT_EQ(block, c.block);
        // And the reader takes the same bytes back to the same block.
        auto tag = ReadABC(WithBlock(block), true);
        EXPECT_EQ(tag->GetBlockBytes(), block);
    }
}

TEST(SWFDoABC, HighByteOfMajorVersion) {
    Bytes block = ABCBlock();
    block[0] = 0x01;   // major version 0x012E
    auto raw = ReadABC(WithBlock(block), false);
    EXPECT_EQ(BodyOf(*raw), WithBlock(block));
    auto parsed = ReadABC(WithBlock(block), true);
    EXPECT_EQ(BodyOf(*parsed), ABCBody());
}

// Every count, length and field is checked against what is left: a cut block of any length is
// an error naming the tag, never a read past the block.
TEST(SWFDoABC, EveryTruncationIsAReadError) {
    const Bytes body = ABCBody();
    for (size_t size = 0; size < body.size(); ++size) {
        SCOPED_TRACE(Format("%d of %d bytes", int64_t(size), int64_t(body.size())));
        const std::string message = ReadError(Bytes(body.begin(), body.begin() + std::ptrdiff_t(size)));
        EXPECT_EQ(message.rfind("DoABC: ", 0), 0u) << message;
    }
}

// Counts that the bytes cannot hold are refused before anything is made for them.
TEST(SWFDoABC, CountsBeyondTheBlockAreRefused) {
    const Bytes hugeU30 = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    const Bytes pools = {0x00, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        Bytes block;
        const char* expected;
    };
    const Case cases[] = {
        {"integers", Concat({{0x00}, hugeU30}), "integers do not fit"},
        {"doubles (8 bytes each)", {0x00, 0x00, 0x00, 0x02, 1, 2, 3, 4, 5, 6, 7}, "1 doubles do not fit"},
        {"string length", Concat({{0x00, 0x00, 0x00, 0x00, 0x02}, hugeU30}), "string bytes do not fit"},
        {"namespace set members", Concat({{0x00, 0, 0, 0, 0, 0, 0x02}, hugeU30}), "list entries do not fit"},
        {"methods", Concat({pools, hugeU30}), "methods do not fit"},
        {"method parameters", Concat({pools, {0x01}, hugeU30, {0, 0, 0}}), "parameters do not fit"},
        {"classes", Concat({pools, {0x00, 0x00}, hugeU30}), "classes do not fit"},
        {"scripts", Concat({pools, {0x00, 0x00, 0x00}, hugeU30}), "scripts do not fit"},
        {"method bodies", Concat({pools, {0x00, 0x00, 0x00, 0x00}, hugeU30}), "method bodies do not fit"},
        {"code length", Concat({pools, {0x00, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0}, hugeU30}),
         "code bytes do not fit"},
        {"exceptions", Concat({pools, {0x00, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0x00}, hugeU30, {0}}),
         "exceptions do not fit"},
        {"traits", Concat({pools, {0x00, 0x00, 0x00, 0x01, 0x00}, hugeU30}), "traits do not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = ReadError(WithBlock(c.block));
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

TEST(SWFDoABC, MalformedBlocksAreReadErrors) {
    struct Case {
        const char* name;
        Bytes body;
        const char* expected;
    };
    const Case cases[] = {
        // A multiname kind outside the format's table has fields nobody knows.
        {"unknown multiname kind", WithBlock({0x00, 0, 0, 0, 0, 0, 0, 0x02, 0x1D, 0x01, 0, 0, 0, 0, 0}),
         "unknown multiname kind 0x1D"},
        // Bytes after the method bodies would be lost on writing.
        {"trailing bytes", Concat({ABCBody(), {0x00}}), "1 bytes follow the method bodies"},
        {"name without its zero byte", {0x00, 0x00, 0x00, 0x00, 'a', 'b'}, "no terminating zero byte"},
        {"no block after the version", {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x2E}, "ends after the version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = ReadError(c.body);
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

// Only the class count is written, so instance and class records must pair up.
TEST(SWFDoABC, UnpairedInstancesAreAWriteError) {
    TSWFDoABC tag;
    tag.GetInstances().AddInstance();
    TMemoryStream out;
    TBitsEngine engine(out);
    EXPECT_THROW(tag.WriteToStream(engine), EWriteError);
    EXPECT_EQ(out.Size(), 0);
}

// A copy writes what the source writes: the raw block, or the whole model.
TEST(SWFDoABC, AssignCopiesBlockAndModel) {
    for (bool parse : {false, true}) {
        SCOPED_TRACE(parse ? "parsed" : "raw");
        auto source = ReadABC(ABCBody(), parse);
        TSWFDoABC copy;
        copy.GetMethods().AddMethod();   // replaced by the copy
        copy.Assign(*source);
        EXPECT_EQ(copy.Data.empty(), parse);
        EXPECT_EQ(RecordOf(copy), Record(82, ABCBody()));
        EXPECT_EQ(copy.GetMethods().Count(), parse ? 2 : 0);
    }
}

TEST(SWFDoABC, PoolSettersReplaceOrAppend) {
    TSWFAS3ConstantPool pool;
    pool.SetString(-1, "a");
    pool.SetString(-1, "b");
    pool.SetString(0, "c");
    EXPECT_EQ(pool.GetString(0), "c");
    EXPECT_EQ(pool.StringCount(), 2);
    pool.SetNameSpace(-1, 8, 1);
    pool.SetNameSpace(0, 5, 2);
    EXPECT_EQ(pool.GetNameSpace(0).Kind, 5);
    EXPECT_EQ(pool.NameSpaceCount(), 1);
    EXPECT_THROW(pool.SetString(2, "x"), EListError);
    EXPECT_THROW(pool.SetInt(0, 1), EListError);
    EXPECT_THROW(pool.GetDouble(0), EListError);

    TSWFAS3Trait trait;
    trait.GetTraitMetadata().Add(3);
    EXPECT_TRUE(trait.HasMetadata());
    trait.SetHasMetadata(true);
    EXPECT_EQ(trait.GetTraitMetadata().Count(), 0);
    trait.SetHasMetadata(false);
    EXPECT_EQ(trait.TraitMetadata(), nullptr);
}
