// The binary form format: exact bytes of a small component tree, a round trip, descendants and
// streams that are truncated or malformed.
#include <gtest/gtest.h>

#include "rtl/ClassRegistry.h"
#include "rtl/Filer.h"
#include "rtl/TypInfo.h"

namespace {

// A sub-object with one integer. It is registered below as property "Value" and reached from a
// part as "Inner.Value".
class TFilerInner : public TPersistent {
public:
    int Value() const { return value_; }
    void SetValue(int value) { value_ = value; }
    std::string ClassName() const override { return "TFilerInner"; }

private:
    int value_ = 0;
};

// A component with one property of each kind, a sub-object, a defined property ("Extra", a list
// of integers) and children that name it as their parent.
class TFilerPart : public TComponent {
public:
    using TComponent::TComponent;
    // These getter and setter pairs are bound by member pointer in RegisterFilerClasses. The
    // writer and reader read and set the values only through them.
    int Count() const { return count_; }
    void SetCount(int value) { count_ = value; }
    std::string Title() const { return title_; }
    void SetTitle(const std::string& value) { title_ = value; }
    WideString Caption() const { return caption_; }
    void SetCaption(const WideString& value) { caption_ = value; }
    bool Active() const { return active_; }
    void SetActive(bool value) { active_ = value; }
    char16_t Letter() const { return letter_; }
    void SetLetter(char16_t value) { letter_ = value; }
    TFilerInner& Inner() { return inner_; }
    // Not a registered property. It travels through the defined property "Extra" set up in
    // DefineProperties.
    std::vector<int64_t> Extra;
    // Not owned. The reader fills it through SetParentComponent, and GetChildren uses it to pick a
    // part's children.
    TComponent* ParentPart = nullptr;
    // Counts Loaded calls, so the tests can check that each component gets exactly one after
    // reading.
    int LoadedCalls = 0;

    bool HasParent() const override { return ParentPart != nullptr; }
    // After reading, the kid's ParentPart is the root, so the reader passes the parent here.
    void SetParentComponent(TComponent* parent) override { ParentPart = parent; }
    // Walks the components owned by root and hands over those whose ParentPart is this part. The
    // writer learns what to write after this part from these calls.
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) const override {
        for (int i = 0; i < root->ComponentCount(); ++i)
            if (auto* part = dynamic_cast<TFilerPart*>(root->Components(i)); part && part->ParentPart == this) proc(part);
    }
    // The base runs first and clears csLoading, which the tests check after reading.
    void Loaded() override {
        TComponent::Loaded();
        ++LoadedCalls;
    }
    // Registers "Extra" with a read callback and a write callback. The last argument limits
    // writing to a non-empty Extra. Reading appends, so an Extra that already holds values grows.
    void DefineProperties(TFiler& filer) override {
        filer.DefineProperty(
            "Extra",
            [this](TReader& reader) {
                // A list begins with a marker, then holds integers until EndOfList, then has an
                // end marker that ReadListEnd consumes.
                reader.ReadListBegin();
                while (!reader.EndOfList()) Extra.push_back(reader.ReadInteger());
                reader.ReadListEnd();
            },
            [this](TWriter& writer) {
                writer.WriteListBegin();
                for (int64_t value : Extra) writer.WriteInteger(value);
                writer.WriteListEnd();
            },
            !Extra.empty());
    }
    // Streams store this name, and the reader looks it up among registered classes. It must match
    // the name given to RegisterClass.
    std::string ClassName() const override { return "TFilerPart"; }

private:
    int count_ = 0;
    std::string title_;
    WideString caption_;
    bool active_ = false;
    char16_t letter_ = 0;
    TFilerInner inner_;
};

void RegisterFilerClasses() {
    // A function-local static runs the registrations once, however many tests call this function.
    static const bool registered = [] {
        // Lets the reader make TFilerPart objects by name when it meets children in a stream.
        RegisterClass<TFilerPart>("TFilerPart");
        RegisterPropInfos("TFilerInner", "",
                          {OrdProp<TFilerInner>("Value", TTypeKind::tkInteger, &TFilerInner::Value, &TFilerInner::SetValue, 0)});
        // The order of this list is the order of properties in the written bytes. Values equal to
        // the given default of 0, like most of the kid's values, are not written.
        RegisterPropInfos(
            "TFilerPart", "TComponent",
            {OrdProp<TFilerPart>("Count", TTypeKind::tkInteger, &TFilerPart::Count, &TFilerPart::SetCount, 0),
             StrProp<TFilerPart>("Title", &TFilerPart::Title, &TFilerPart::SetTitle),
             WStrProp<TFilerPart>("Caption", &TFilerPart::Caption, &TFilerPart::SetCaption),
             OrdProp<TFilerPart>("Active", TTypeKind::tkEnumeration, &TFilerPart::Active, &TFilerPart::SetActive, 0),
             OrdProp<TFilerPart>("Letter", TTypeKind::tkWChar, &TFilerPart::Letter, &TFilerPart::SetLetter, 0),
             ClassProp<TFilerPart>("Inner", [](TFilerPart& part) -> TFilerInner& { return part.Inner(); })});
        return true;
    }();
    (void)registered;
}

// Concatenates the pieces. Pieces that contain zero bytes are passed as string_view with an
// explicit length, because a plain literal would stop at the first zero.
std::vector<uint8_t> Bytes(std::initializer_list<std::string_view> pieces) {
    std::vector<uint8_t> result;
    for (std::string_view piece : pieces) result.insert(result.end(), piece.begin(), piece.end());
    return result;
}

std::vector<uint8_t> StreamBytes(TMemoryStream& stream) {
    // Copies all Size bytes from the start, whatever the stream's position.
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

void ReadInto(TComponent& root, const std::vector<uint8_t>& bytes) {
    // Reads straight from the vector's storage, which outlives the stream within this call.
    TReadOnlyMemoryStream stream(bytes.data(), int64_t(bytes.size()));
    TReader(stream).ReadRootComponent(root);
}

// Root "Root" with every kind of value set and one child "Kid"; worked out by hand from the
// format: a name is a length byte and its bytes, a value a type byte and its data.
struct TSampleTree {
    TFilerPart root;
    // Owned by root and freed with it. Its ParentPart is set, so GetChildren reports it and the
    // writer writes it.
    TFilerPart* kid;
    TSampleTree() {
        root.SetName("Root");
        root.SetCount(5);
        root.SetTitle("ab");
        root.SetCaption(u"\u00E9");
        root.SetActive(true);
        root.SetLetter(u'\u0416');
        root.Inner().SetValue(300);
        root.Extra = {1, 70000};
        kid = new TFilerPart(&root);
        kid->SetName("Kid");
        kid->SetCount(-2);
        kid->ParentPart = &root;
    }
};

// The layout is: signature; class name and object name; the registered properties in order; Extra;
// a zero ending the properties; each child with its own header and end markers; and a final zero
// ending the root's children. The kid writes only Count, because its other values equal their
// defaults.
const std::vector<uint8_t> kSampleBytes = Bytes({
    "TPF0",
    "\x0ATFilerPart", "\x04Root",
    "\x05" "Count", "\x02\x05",                                 // vaInt8 5
    "\x05Title", std::string_view("\x06\x02" "ab", 4),          // vaString, length 2
    "\x07" "Caption", std::string_view("\x12\x01\x00\x00\x00\xE9\x00", 7),   // vaWString, 1 unit
    "\x06" "Active", "\x09",                                    // vaTrue
    "\x06Letter", std::string_view("\x12\x01\x00\x00\x00\x16\x04", 7),
    "\x0BInner.Value", "\x03\x2C\x01",                          // vaInt16 300
    "\x05" "Extra", std::string_view("\x01\x02\x01\x04\x70\x11\x01\x00\x00", 9),   // list 1, 70000
    std::string_view("\x00", 1),                                // end of Root's properties
    "\x0ATFilerPart", "\x03Kid", "\x05" "Count", "\x02\xFE",
    std::string_view("\x00\x00", 2),                            // Kid: no more properties, no children
    std::string_view("\x00", 1),                                // end of Root's children
});

TEST(Filer, WritesTheBytesTheFormatDefines) {
    RegisterFilerClasses();
    TSampleTree tree;
    TMemoryStream stream;
    TWriter(stream).WriteRootComponent(tree.root);
    EXPECT_EQ(StreamBytes(stream), kSampleBytes);
}

TEST(Filer, ReadsWhatItWroteBackIntoNewComponents) {
    RegisterFilerClasses();
    TFilerPart root;
    // The root object already exists. Its name and values come from the stream, while the kid is
    // made through the registered class and owned by root.
    ReadInto(root, kSampleBytes);
    EXPECT_EQ(root.Name(), "Root");
    EXPECT_EQ(root.Count(), 5);
    EXPECT_EQ(root.Title(), "ab");
    EXPECT_EQ(root.Caption(), u"\u00E9");
    EXPECT_TRUE(root.Active());
    EXPECT_EQ(root.Letter(), u'\u0416');
    EXPECT_EQ(root.Inner().Value(), 300);
    EXPECT_EQ(root.Extra, (std::vector<int64_t>{1, 70000}));
    ASSERT_EQ(root.ComponentCount(), 1);
    auto* kid = dynamic_cast<TFilerPart*>(root.FindComponent("Kid"));
    ASSERT_NE(kid, nullptr);
    EXPECT_EQ(kid->Count(), -2);
    EXPECT_EQ(kid->ParentPart, &root);
    // Loaded runs once for each component, after the whole tree has been read.
    EXPECT_EQ(root.LoadedCalls, 1);
    EXPECT_EQ(kid->LoadedCalls, 1);
    EXPECT_EQ(root.ComponentState() & csLoading, 0);

    TMemoryStream again;
    TWriter(again).WriteRootComponent(root);
    // Writing the read tree again reproduces the same bytes, so the round trip lost or changed no
    // value.
    EXPECT_EQ(StreamBytes(again), kSampleBytes);
}

TEST(Filer, IntegersTakeTheSmallestTypeThatHoldsThem) {
    struct TRow {
        int64_t value;
        std::string_view bytes;
    };
    // Each row sits at a boundary where the encoding grows. -128 to 127 take one data byte. 128
    // and -129 need two. 32768 needs four, as does the 32-bit minimum. 2147483648 needs eight.
    // Data bytes are little-endian, so 128 is 80 00.
    const TRow rows[] = {
        {-128, std::string_view("\x02\x80", 2)},
        {127, std::string_view("\x02\x7F", 2)},
        {128, std::string_view("\x03\x80\x00", 3)},
        {-129, std::string_view("\x03\x7F\xFF", 3)},
        {32767, std::string_view("\x03\xFF\x7F", 3)},
        {32768, std::string_view("\x04\x00\x80\x00\x00", 5)},
        {-2147483648LL, std::string_view("\x04\x00\x00\x00\x80", 5)},
        {2147483648LL, std::string_view("\x13\x00\x00\x00\x80\x00\x00\x00\x00", 9)},
    };
    for (const TRow& row : rows) {
        TMemoryStream stream;
        TWriter(stream).WriteInteger(row.value);
        EXPECT_EQ(StreamBytes(stream), Bytes({row.bytes})) << row.value;
        // Rewinds so the same bytes are read back.
        stream.SetPosition(0);
        EXPECT_EQ(TReader(stream).ReadInteger(), row.value);
    }
}

TEST(Filer, StringsLongerThan255BytesAreLongStrings) {
    const std::string text(300, 'x');
    TMemoryStream stream;
    TWriter(stream).WriteString(text);
    // 300 is more than 255, so the long form is used: one type byte, a four-byte length and 300
    // bytes, 305 in all.
    ASSERT_EQ(stream.Size(), 1 + 4 + 300);
    EXPECT_EQ(stream.Memory()[0], uint8_t(TValueType::vaLString));
    // The two low length bytes, read little-endian, give 300.
    EXPECT_EQ(stream.Memory()[1] | stream.Memory()[2] << 8, 300);
    stream.SetPosition(0);
    EXPECT_EQ(TReader(stream).ReadString(), text);
}

TEST(Filer, ADescendantStoresWhatDiffersAndMarksInheritedComponents) {
    RegisterFilerClasses();
    TSampleTree ancestor;
    TSampleTree descendant;
    // Title is the only value made to differ from the ancestor.
    descendant.root.SetTitle("changed");
    TMemoryStream stream;
    TWriter(stream).WriteDescendent(descendant.root, &ancestor.root);
    // Only Title is written among the registered properties. Extra is still written, because its
    // write flag depends only on it being non-empty. The unchanged kid gets a leading marker byte
    // and no properties.
    const std::vector<uint8_t> expected = Bytes({
        "TPF0", "\x0ATFilerPart", "\x04Root",
        "\x05Title", "\x06\x07" "changed",
        "\x05" "Extra", std::string_view("\x01\x02\x01\x04\x70\x11\x01\x00\x00", 9),
        std::string_view("\x00", 1),
        "\xF1", "\x0ATFilerPart", "\x03Kid", std::string_view("\x00\x00\x00", 3),
    });
    EXPECT_EQ(StreamBytes(stream), expected);

    // Read into a copy of the ancestor: the inherited child is found, not made again.
    TSampleTree target;
    // Cleared because the Extra read callback appends to what is there.
    target.root.Extra.clear();
    ReadInto(target.root, expected);
    EXPECT_EQ(target.root.Title(), "changed");
    EXPECT_EQ(target.root.ComponentCount(), 1);
    // The kid in the stream is matched by name to the existing one, so no second component is
    // made.
    EXPECT_EQ(target.root.FindComponent("Kid"), target.kid);
}

TEST(Filer, TruncatedStreamsRaiseReadErrorsAtEveryLength) {
    RegisterFilerClasses();
    // Every proper prefix of the sample, the empty one included, must fail with EReadError instead
    // of reading past the end.
    for (size_t length = 0; length < kSampleBytes.size(); ++length) {
        TFilerPart root;
        const std::vector<uint8_t> cut(kSampleBytes.begin(), kSampleBytes.begin() + long(length));
        EXPECT_THROW(ReadInto(root, cut), EReadError) << length;
    }
}

TEST(Filer, MalformedStreamsRaiseReadErrorsWithTheirReason) {
    RegisterFilerClasses();
    struct TRow {
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // The fixed start of a stream whose root is a TFilerPart named Root, 20 bytes long.
    const std::string_view head("TPF0\x0ATFilerPart\x04Root", 20);
    // Ends the root's properties and then its children.
    const std::string_view ends("\x00\x00", 2);
    // Each copy of child closes only its properties, never its children. Each next child therefore
    // nests inside the one before, 300 levels deep.
    std::vector<uint8_t> deep = Bytes({head, std::string_view("\x00", 1)});
    for (int i = 0; i < 300; ++i) {
        const std::vector<uint8_t> child = Bytes({"\x0ATFilerPart\x03Kid", std::string_view("\x00", 1)});
        deep.insert(deep.end(), child.begin(), child.end());
    }
    const TRow rows[] = {
        {Bytes({"TPF1"}), "Invalid stream format"},
        {Bytes({head, "\x05" "Count", "\x06\x01x", ends}), "Invalid property value"},
        {Bytes({head, "\x04Nope", "\x02\x01", ends}), "Property Nope does not exist"},
        {Bytes({head, "\x08Nope.Sub", "\x02\x01", ends}), "Property Nope.Sub does not exist"},
        {Bytes({head, "\x05Title", std::string_view("\x0C\xFF\xFF\xFF\x7F", 5), ends}), "Invalid stream format"},
        {Bytes({head, "\x07" "Caption", std::string_view("\x12\x00\x00\x00\x40", 5), ends}), "Invalid stream format"},
        {Bytes({head, "\x06Letter", std::string_view("\x06\x02" "ab", 4), ends}), "Invalid property value"},
        {Bytes({head, std::string_view("\x00", 1), "\x06TOther\x01X", ends, ends}), "Class TOther not found"},
        {Bytes({head, std::string_view("\x00", 1), "\xF1\x0ATFilerPart\x03Kid", ends, ends}), "Ancestor for 'Kid' not found"},
        {deep, "Components nested too deeply"},
    };
    for (const TRow& row : rows) {
        TFilerPart root;
        try {
            ReadInto(root, row.bytes);
            ADD_FAILURE() << "no error for " << row.message;
        } catch (const EReadError& error) {
            EXPECT_STREQ(error.what(), row.message);
        }
        // For each row, the root is checked to hold no components and to have left the loading
        // state after the error.
        EXPECT_EQ(root.ComponentCount(), 0) << row.message;
        EXPECT_EQ(root.ComponentState() & csLoading, 0) << row.message;
    }
}

TEST(Filer, AStreamMakes4096ComponentsAtMost) {
    RegisterFilerClasses();
    // The root has no properties. Each child added below has empty properties and no children, and
    // a final zero ends the root's children.
    std::vector<uint8_t> bytes = Bytes({"TPF0\x0ATFilerPart\x04Root", std::string_view("\x00", 1)});
    const std::vector<uint8_t> child = Bytes({"\x0ATFilerPart\x01K", std::string_view("\x00\x00", 2)});
    for (int i = 0; i < 4096; ++i) bytes.insert(bytes.end(), child.begin(), child.end());
    bytes.push_back(0);
    TFilerPart root;
    try {
        ReadInto(root, bytes);
        // The root counts toward the limit, so the 4096th child is the first one refused.
        ADD_FAILURE() << "4096 children were read";
    } catch (const EReadError& error) {
        EXPECT_STREQ(error.what(), "Too many components in the stream");
    }
    // The root and the 4095 children before the limit were read and are no longer loading.
    ASSERT_EQ(root.ComponentCount(), 4095);
    // The last child made before the limit is no longer loading, and the root's Loaded ran once.
    EXPECT_EQ(root.Components(4094)->ComponentState() & csLoading, 0);
    EXPECT_EQ(root.LoadedCalls, 1);
}

}  // namespace
