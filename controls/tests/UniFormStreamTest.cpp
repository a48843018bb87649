// Form streams of the set's components: a form written and read back, and the UTF-8 and UTF-7
// compatibility forms of UTF-16 string and character properties.
#include <gtest/gtest.h>

#include "controls/UniClasses.h"
#include "controls/UniForms.h"
#include "controls/UniMenus.h"
#include "controls/UniStdCtrls.h"
#include "controls/UniSystem.h"

namespace {

// Copies all Size() bytes from the start of the stream's memory, whatever its current position, so
// the result can hold zero bytes from binary parts of a form stream.
std::string StreamText(TMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// Writes the form as the root component into a fresh memory stream and returns every byte, so two
// calls on equal forms can be compared byte for byte.
std::string WriteForm(TUniForm& form) {
    TMemoryStream stream;
    TWriter(stream).WriteRootComponent(form);
    return StreamText(stream);
}

// The stream reads the string's own bytes in place, so the string must stay alive until
// ReadRootComponent returns; the components are read into the given form as root.
void ReadForm(TUniForm& form, const std::string& bytes) {
    TReadOnlyMemoryStream stream(bytes.data(), int64_t(bytes.size()));
    TReader(stream).ReadRootComponent(form);
}

// The switch as a test sets it, restored afterwards.
struct TApplySwitch {
    explicit TApplySwitch(bool value) { ApplyWideFormProperties = value; }
    // Sets the switch back to false rather than to the value it had before, so each test assumes
    // the switch starts off.
    ~TApplySwitch() { ApplyWideFormProperties = false; }
};

// A form as a form stream holds it: a form owned by the application's stand-in, so that the
// compatibility values may apply.
struct TOwnedForm {
    TComponent owner;
    // The owner is declared first and so is built before this initializer runs; the form is then
    // created with an already constructed owner.
    TUniForm* form = new TUniForm(&owner);
};

template <typename T>
T* Place(TUniForm& form, TWinControl& parent, const std::string& name) {
    // The control is owned by the form, which is what lets FindComponent on the form find it by
    // name, while its parent may be another container, such as the group box at the check box's
    // call.
    auto* control = new T(&form);
    control->SetName(name);
    control->SetParent(&parent);
    return control;
}

// Builds a form with a control nested in a group box, a combo box with items and a menu two levels
// deep, writes it, reads the bytes into a separate owned form, checks the properties one by one
// and finally writes the read form again.
TEST(UniFormStream, AFormWithControlsAndMenusReadsBackAsWritten) {
    RegisterUniComponentClasses();
    TOwnedForm source;
    TUniForm& form = *source.form;
    form.SetName("MainForm");
    // The caption holds an accented letter and a character outside the Basic Multilingual Plane,
    // which UTF-16 stores as a surrogate pair.
    form.SetCaption(u"Fen\u00EAtre \U0001F600");
    form.SetBounds(10, 20, 400, 300);
    auto* edit = Place<TUniEdit>(form, form, "NameEdit");
    edit->SetText(u"\u041F\u0440\u0438\u0432\u0435\u0442");
    // A single UTF-16 unit above 255 that no 8-bit character can hold; the byte check after
    // writing expects it stored under the UTF-16 property name.
    edit->SetPasswordChar(u'\u2022');
    edit->SetMaxLength(20);
    edit->SetHint(u"\u65E5\u672C");
    edit->SetBounds(8, 16, 200, 24);
    auto* group = Place<TUniGroupBox>(form, form, "Group");
    group->SetCaption(u"&Options");
    auto* check = Place<TUniCheckBox>(form, *group, "Check");
    check->SetCaption(u"\u00C7a");
    check->SetChecked(true);
    check->SetEnabled(false);
    auto* combo = Place<TUniComboBox>(form, form, "Combo");
    combo->Items().Add(u"\u03B1");
    combo->Items().Add(u"\u03B2");
    combo->SetText(u"\u03B2");
    auto* menu = new TUniMainMenu(&form);
    menu->SetName("Menu");
    auto* fileItem = new TUniMenuItem(&form);
    fileItem->SetName("FileItem");
    fileItem->SetCaption(u"&\u0424\u0430\u0439\u043B");
    // The file item hangs under the menu's root item list, and the quit item is added below it, so
    // the stream must keep two levels of menu nesting.
    menu->Items()->Add(fileItem);
    auto* quitItem = new TUniMenuItem(&form);
    quitItem->SetName("QuitItem");
    quitItem->SetCaption(u"\u0412\u044B\u0445\u043E\u0434");
    quitItem->SetShortCut(TShortCut(0x4000 | 'Q'));
    fileItem->Add(quitItem);

    const std::string bytes = WriteForm(form);
    // The character property's UTF-16 form is stored; the string properties' compatibility forms
    // never are.
    EXPECT_NE(bytes.find("\x0DPasswordCharW\x12\x01\x00\x00\x00\x22\x20", 0, 21), std::string::npos);
    EXPECT_EQ(bytes.find("TextW"), std::string::npos);
    EXPECT_EQ(bytes.find("_UTF7"), std::string::npos);

    // A second owned form, so the read starts from an empty form and nothing comes from the source
    // form.
    TOwnedForm target;
    ReadForm(*target.form, bytes);
    TUniForm& read = *target.form;
    EXPECT_EQ(read.Name(), "MainForm");
    EXPECT_EQ(read.Caption(), form.Caption());
    EXPECT_EQ(read.BoundsRect(), form.BoundsRect());
    auto* readEdit = dynamic_cast<TUniEdit*>(read.FindComponent("NameEdit"));
    ASSERT_NE(readEdit, nullptr);
    EXPECT_EQ(readEdit->Parent(), &read);
    EXPECT_EQ(readEdit->BoundsRect(), edit->BoundsRect());
    EXPECT_EQ(readEdit->Text(), edit->Text());
    EXPECT_EQ(readEdit->PasswordChar(), u'\u2022');
    EXPECT_EQ(readEdit->MaxLength(), 20);
    EXPECT_EQ(readEdit->Hint(), edit->Hint());
    auto* readGroup = dynamic_cast<TUniGroupBox*>(read.FindComponent("Group"));
    auto* readCheck = dynamic_cast<TUniCheckBox*>(read.FindComponent("Check"));
    ASSERT_NE(readGroup, nullptr);
    ASSERT_NE(readCheck, nullptr);
    // The check box is owned by the form but parented by the group box; reading must restore that
    // nesting and not attach it to the form.
    EXPECT_EQ(readCheck->Parent(), readGroup);
    EXPECT_EQ(readCheck->Caption(), check->Caption());
    EXPECT_TRUE(readCheck->Checked());
    EXPECT_FALSE(readCheck->Enabled());
    auto* readCombo = dynamic_cast<TUniComboBox*>(read.FindComponent("Combo"));
    ASSERT_NE(readCombo, nullptr);
    // ASSERT rather than EXPECT, because the next line indexes item 1.
    ASSERT_EQ(readCombo->Items().Count(), 2);
    EXPECT_EQ(readCombo->Items()[1], u"\u03B2");
    EXPECT_EQ(readCombo->Text(), u"\u03B2");
    auto* readMenu = dynamic_cast<TUniMainMenu*>(read.FindComponent("Menu"));
    auto* readQuit = dynamic_cast<TUniMenuItem*>(read.FindComponent("QuitItem"));
    ASSERT_NE(readMenu, nullptr);
    ASSERT_NE(readQuit, nullptr);
    ASSERT_EQ(readMenu->Items()->Count(), 1);
    EXPECT_EQ(readMenu->Items()->Items(0)->Caption(), fileItem->Caption());
    EXPECT_EQ(readQuit->Parent(), readMenu->Items()->Items(0));
    EXPECT_EQ(readQuit->ShortCut(), quitItem->ShortCut());
    // Reading adds exactly as many components as the source form owns, so nothing is missing or
    // read twice.
    EXPECT_EQ(read.ComponentCount(), form.ComponentCount());

    // What was read writes the same bytes again.
    EXPECT_EQ(WriteForm(read), bytes);
}

// A form stream as an older writer stored it, holding one control (by default an edit "Edit")
// with the properties written by childProperties: the 8-bit value of a UTF-16 property first,
// then its UTF-8 or UTF-7 form.
std::string CompatibilityStream(const std::function<void(TWriter&)>& childProperties,
                                const char* childClass = "TUniEdit", const char* childName = "Edit") {
    // Lays out the stream by hand: signature, root class and name, the root's property list, then
    // one child with its class, name, properties and lists, and finally the root's list of
    // children.
    TMemoryStream stream;
    TWriter writer(stream);
    writer.WriteSignature();
    writer.WriteStr("TUniForm");
    writer.WriteStr("Form");
    // Closes the form's property list while leaving it empty, so the class and name that follow
    // start the form's first child.
    writer.WriteListEnd();
    writer.WriteStr(childClass);
    writer.WriteStr(childName);
    childProperties(writer);
    // Three list ends in a row: the child's properties, the child's own empty list of children,
    // then the form's list of children.
    writer.WriteListEnd();
    writer.WriteListEnd();
    writer.WriteListEnd();
    return StreamText(stream);
}

TEST(UniFormStream, StringCompatibilityFormsApplyOnlyWithTheSwitchAndARunningOwner) {
    RegisterUniComponentClasses();
    const std::string bytes = CompatibilityStream([](TWriter& writer) {
        writer.WritePropName("Text");
        writer.WriteString("plain");
        writer.WritePropName("HintW");
        writer.WriteString(WideToUtf8(u"\u00DCber"));
        writer.WritePropName("Text_UTF7");
        // The UTF-7 form follows the plain Text in the stream, so when it applies it replaces
        // "plain".
        writer.WriteString(WideToUtf7(u"\u65E5\u672C"));
    });
    struct TRow {
        bool switchOn;
        bool designing;
        const char16_t* text;
        const char16_t* hint;
    };
    // Switch off: only the plain Text is read and the hint stays empty. Switch on while not
    // designing: Text becomes the UTF-7 value and the hint the HintW value. Switch on while
    // designing: both compatibility forms are ignored again.
    const TRow rows[] = {
        {false, false, u"plain", u""},
        {true, false, u"\u65E5\u672C", u"\u00DCber"},
        {true, true, u"plain", u""},
    };
    for (const TRow& row : rows) {
        // Declared inside the loop, so each row sets the switch and the end of the iteration turns
        // it off again.
        TApplySwitch applying(row.switchOn);
        TOwnedForm target;
        // Set before reading, since the test expects the designing state to decide whether the
        // compatibility values apply.
        target.form->SetDesigning(row.designing);
        ReadForm(*target.form, bytes);
        auto* edit = dynamic_cast<TUniEdit*>(target.form->FindComponent("Edit"));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->Text(), WideString(row.text)) << row.switchOn << row.designing;
        EXPECT_EQ(edit->Hint(), WideString(row.hint)) << row.switchOn << row.designing;
    }
}

// Runs with the switch left off: each row writes PasswordChar as '*' and then a compatibility form
// of it, and every row expects the compatibility value to replace the '*'.
TEST(UniFormStream, CharacterCompatibilityFormsAlwaysApply) {
    RegisterUniComponentClasses();
    struct TRow {
        const char* name;
        std::function<void(TWriter&)> value;
        char16_t expected;
    };
    // An empty UTF-16 or UTF-7 value yields the zero character, not '*'; PasswordCharW is accepted
    // whether written as UTF-16 or as UTF-8 bytes, and the UTF-7 row is expected to give the
    // bullet.
    const TRow rows[] = {
        {"PasswordCharW", [](TWriter& writer) { writer.WriteWideString(u""); }, 0},
        {"PasswordCharW", [](TWriter& writer) { writer.WriteWideString(u"\u2022"); }, u'\u2022'},
        {"PasswordCharW", [](TWriter& writer) { writer.WriteString("\xC3\xA9"); }, u'\u00E9'},
        {"PasswordChar_UTF7", [](TWriter& writer) { writer.WriteString("+ICI-x"); }, u'\u2022'},
        {"PasswordChar_UTF7", [](TWriter& writer) { writer.WriteString(""); }, 0},
    };
    for (const TRow& row : rows) {
        // The row is captured by reference, which is sound because CompatibilityStream calls the
        // lambda before it returns.
        const std::string bytes = CompatibilityStream([&row](TWriter& writer) {
            writer.WritePropName("PasswordChar");
            writer.WriteWideChar(u'*');
            writer.WritePropName(row.name);
            row.value(writer);
        });
        TOwnedForm target;
        ReadForm(*target.form, bytes);
        auto* edit = dynamic_cast<TUniEdit*>(target.form->FindComponent("Edit"));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->PasswordChar(), row.expected) << row.name;
    }
}

// Both streams are read into the same form, so the second read starts from whatever the first
// failure left behind; after each failure no "Edit" may be left on the form.
TEST(UniFormStream, BadCompatibilityValuesRaiseAndLeaveNoHalfReadControl) {
    RegisterUniComponentClasses();
    const std::string badUtf7 = CompatibilityStream([](TWriter& writer) {
        writer.WritePropName("Text_UTF7");
        writer.WriteString("+AKN");
    });
    const std::string twoUnits = CompatibilityStream([](TWriter& writer) {
        writer.WritePropName("PasswordCharW");
        writer.WriteWideString(u"ab");
    });
    TOwnedForm target;
    try {
        ReadForm(*target.form, badUtf7);
        // Reached only if the read raises nothing.
        ADD_FAILURE() << "invalid UTF-7 was read";
    } catch (const EUniGeneralError& error) {
        EXPECT_STREQ(error.what(), "Invalid UTF7");
    }
    EXPECT_EQ(target.form->FindComponent("Edit"), nullptr);
    try {
        ReadForm(*target.form, twoUnits);
        ADD_FAILURE() << "two units were read as one character";
    } catch (const EReadError& error) {
        EXPECT_STREQ(error.what(), "Invalid property value");
    }
    EXPECT_EQ(target.form->FindComponent("Edit"), nullptr);
}

// A group box fails after the edit inside it was read in full: freeing the group box frees the
// edit with it, and nothing of either is touched afterwards.
TEST(UniFormStream, AControlThatFailsAfterItsChildrenWereReadGoesWithThem) {
    RegisterUniComponentClasses();
    TMemoryStream stream;
    TWriter writer(stream);
    writer.WriteSignature();
    writer.WriteStr("TUniForm");
    writer.WriteStr("Form");
    writer.WriteListEnd();
    writer.WriteStr("TUniGroupBox");
    writer.WriteStr("Group");
    writer.WriteListEnd();
    writer.WriteStr("TUniEdit");
    writer.WriteStr("Edit");
    writer.WritePropName("Text");
    writer.WriteWideString(u"inside");
    writer.WriteListEnd();
    // Closes the edit's empty list of children, so the edit has been read in full before the bad
    // entry below.
    writer.WriteListEnd();
    writer.WriteStr("TNoSuchControl");   // where the group box's list of children should end
    // The stream stops here, with no list ends for the group box or the form.
    writer.WriteStr("X");
    const std::string bytes = StreamText(stream);
    TOwnedForm target;
    EXPECT_THROW(ReadForm(*target.form, bytes), EReadError);
    // No component and no control is left on the form, so the group box and the edit inside it are
    // both gone.
    EXPECT_EQ(target.form->ComponentCount(), 0);
    EXPECT_EQ(target.form->ControlCount(), 0);
    // The form must not stay in the loading state once the exception has passed through.
    EXPECT_EQ(target.form->ComponentState() & csLoading, 0);
}

// The combo box's items: "Strings" as a list or as one text, and the list's compatibility forms.
TEST(UniFormStream, ItemListCompatibilityFormsFollowTheSwitch) {
    RegisterUniComponentClasses();
    // Writes one property as a list of 8-bit strings; the list forms below depend on these bytes
    // being read as UTF-8 or UTF-7.
    auto list = [](TWriter& writer, const char* name, std::vector<std::string> values) {
        writer.WritePropName(name);
        writer.WriteListBegin();
        for (const std::string& value : values) writer.WriteString(value);
        writer.WriteListEnd();
    };
    auto comboStream = [](const std::function<void(TWriter&)>& properties) {
        return CompatibilityStream(properties, "TUniComboBox", "Combo");
    };
    struct TRow {
        std::string bytes;
        bool switchOn;
        std::vector<WideString> items;
    };
    const std::string utf8Only = comboStream([&](TWriter& writer) { list(writer, "Items.WideStringsW", {"\xC3\xBC", "b"}); });
    const std::string plainThenUtf8 = comboStream([&](TWriter& writer) {
        list(writer, "Items.Strings", {"a"});
        list(writer, "Items.WideStringsW", {"\xC3\xBC"});
    });
    const std::string plainThenUtf7 = comboStream([&](TWriter& writer) {
        list(writer, "Items.Strings", {"a"});
        list(writer, "Items.WideStrings_UTF7", {"+AOk-x", "y"});
    });
    const std::string oneText = comboStream([](TWriter& writer) {
        writer.WritePropName("Items.WideStrings");
        writer.WriteWideString(u"x\r\ny\r\n");
    });
    // With only a UTF-8 list it applies even with the switch off; after a plain Strings list the
    // compatibility list replaces it only with the switch on. The single text is split at its line
    // breaks, and the final line break adds no empty item.
    const TRow rows[] = {
        {utf8Only, false, {u"\u00FC", u"b"}},
        {plainThenUtf8, false, {u"a"}},
        {plainThenUtf8, true, {u"\u00FC"}},
        {plainThenUtf7, false, {u"a"}},
        {plainThenUtf7, true, {u"\u00E9x", u"y"}},
        {oneText, false, {u"x", u"y"}},
    };
    // Indexed so that a failure message names the row.
    for (size_t i = 0; i < std::size(rows); ++i) {
        TApplySwitch applying(rows[i].switchOn);
        TOwnedForm target;
        ReadForm(*target.form, rows[i].bytes);
        auto* combo = dynamic_cast<TUniComboBox*>(target.form->FindComponent("Combo"));
        ASSERT_NE(combo, nullptr);
        std::vector<WideString> items;
        // Collects the items into a vector so that the whole list, order and count included, is
        // compared in one step.
        for (int j = 0; j < combo->Items().Count(); ++j) items.push_back(combo->Items()[j]);
        EXPECT_EQ(items, rows[i].items) << "row " << i;
    }
}

}  // namespace
