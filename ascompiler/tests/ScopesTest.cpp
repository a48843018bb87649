// The string table, scopes with their lookups and register allocation, the class table and its
// class-path scan, compound names and the ownership of nodes and scopes by their compile unit.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "CompilerTestSupport.h"
#include "ascompiler/StdClassName.h"
#include "platform/testsupport/TestSupport.h"

namespace {

// Ids 0 to 6 are taken by fixed names before any interning. Interning one of them returns its id
// and adds nothing. "Foo" then gets 7 and "foo" gets 8.
TEST(CompilerStringTable, FixedIdsAndInterning) {
    TStringTable strings;
    const char* fixed[] = {"", "this", "prototype", "super", "arguments", "_global", "Object"};
    for (int id = 0; id < 7; ++id) EXPECT_EQ(strings.StringOf(id), fixed[id]);
    EXPECT_EQ(strings.Intern("this"), sidThis);
    EXPECT_EQ(strings.Count(), 7);
    const TStrId foo = strings.Intern("Foo");
    EXPECT_EQ(foo, 7);
    EXPECT_NE(strings.Intern("foo"), foo);   // compared with case
    EXPECT_EQ(strings.Intern("Foo"), foo);
    // An id beyond the table's count throws rather than returning a string.
    EXPECT_THROW(strings.StringOf(99), EVectorRangeError);

    // Many names: ids stay in order of first sight while the table grows.
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(strings.Intern("v" + std::to_string(i)), 9 + i);
    for (int i = 0; i < 20000; i += 997) EXPECT_EQ(strings.Intern("v" + std::to_string(i)), 9 + i);
    EXPECT_EQ(strings.Intern("Foo"), foo);
    EXPECT_EQ(strings.Count(), 9 + 20000);
}

// Only full names count, compared without case; a package prefix alone such as "flash.geom" is not
// a class.
TEST(CompilerStandardClasses, NamesCompareWithoutCase) {
    EXPECT_EQ(StandardClassNames.size(), 75u);
    EXPECT_TRUE(IsStandardClassName("MovieClip"));
    EXPECT_TRUE(IsStandardClassName("flash.geom.point"));
    EXPECT_TRUE(IsStandardClassName("TOPLEVEL"));
    EXPECT_FALSE(IsStandardClassName("flash.geom"));
    EXPECT_FALSE(IsStandardClassName("mx.controls.Button"));
}

class Scopes : public CompilerFixture {};

TEST_F(Scopes, LookupWalksClassLinksAndParents) {
    // The program scope's parent is the class table, which lets class lookups from nested scopes
    // end there.
    TIdentTable* program = context.OpenScope(skProgram);
    EXPECT_EQ(program->Parent(), &context.ClassTable());
    TIdentInfo* outer = program->Declare(Id("v"), sidEmpty);

    // `superScope` is closed before `classScope` opens, so both have the program scope as parent.
    // The link between them exists only through `ClassLink`.
    TIdentTable* superScope = context.OpenScope(skClass);
    TIdentInfo* inherited = superScope->Declare(Id("m"), sidEmpty);
    context.CloseScope();
    TIdentTable* classScope = context.OpenScope(skClass);
    classScope->ClassLink = superScope;
    TIdentTable* function = context.OpenScope(skFunction);
    EXPECT_EQ(function->Parent(), classScope);
    TIdentInfo* local = function->Declare(Id("v"), sidEmpty);
    // A declared entry takes the kind of the scope it is declared in.
    EXPECT_EQ(local->Kind, skFunction);

    // `lmLocal` searches only the scope itself, and `lmParents` walks the parents. `lmClassLinks`
    // follows `ClassLink`, and `lmAll` combines both.
    EXPECT_EQ(function->Lookup(Id("v"), lmLocal), local);
    EXPECT_EQ(classScope->Lookup(Id("v"), lmLocal), nullptr);
    EXPECT_EQ(classScope->Lookup(Id("v"), lmParents), outer);
    EXPECT_EQ(classScope->Lookup(Id("m"), lmParents), nullptr);
    EXPECT_EQ(classScope->Lookup(Id("m"), lmClassLinks), inherited);
    EXPECT_EQ(function->Lookup(Id("m"), lmAll), inherited);
    // The latest declaration of a name hides the earlier ones.
    TIdentInfo* again = function->Declare(Id("v"), sidEmpty);
    EXPECT_EQ(function->Lookup(Id("v"), lmLocal), again);

    // Classes are found from every scope through the class table, aliases yield their class.
    TClassInfo* point = context.ClassTable().FindClassOrCreate(Id("geom.Point"));
    // The class table compares names without case, so both spellings give the same entry.
    EXPECT_EQ(context.ClassTable().FindClassOrCreate(Id("GEOM.POINT")), point);   // without case there
    EXPECT_EQ(function->Lookup(Id("geom.point"), lmAll), point);
    // The alias is added in the program scope, so it is found from the function scope through its
    // parents, but only with matching case.
    program->AddAlias(Id("Point"), point);
    EXPECT_EQ(function->Lookup(Id("Point"), lmAll), point);
    EXPECT_EQ(function->ClassLookup(Id("Point")), point);
    EXPECT_EQ(function->Lookup(Id("point"), lmAll), nullptr);   // scopes compare with case

    // These close the function, class and program scopes; one more close throws because the scope
    // stack is empty.
    context.CloseScope();
    context.CloseScope();
    context.CloseScope();
    EXPECT_EQ(context.CurrentScope(), nullptr);
    EXPECT_THROW(context.CloseScope(), EVectorRangeError);
}

// Registers are numbered from 1 in declaration order. A repeated declaration shares the first
// one's register, and an entry marked `regNever` is skipped. The result is the highest register
// plus one, here 3 + 1 = 4.
TEST_F(Scopes, RegisterAllocation) {
    context.OpenScope(skProgram);
    // function f(a, b) { var c; return a; }
    TIdentTable* f = context.OpenScope(skFunction);
    TIdentInfo* a = f->Declare(Id("a"), sidEmpty);
    TIdentInfo* b = f->Declare(Id("b"), sidEmpty);
    TIdentInfo* c = f->Declare(Id("c"), sidEmpty);
    TIdentInfo* c2 = f->Declare(Id("c"), sidEmpty);   // declared twice: one register
    TIdentInfo* kept = f->Declare(Id("k"), sidEmpty);
    kept->Register = regNever;
    EXPECT_EQ(f->AllocateRegisters(true), 4);
    EXPECT_EQ(a->Register, 1);
    EXPECT_EQ(b->Register, 2);
    EXPECT_EQ(c->Register, 3);
    EXPECT_EQ(c2->Register, 3);
    EXPECT_EQ(kept->Register, regNever);
    EXPECT_FALSE(f->IsUsed(sidThis));
    // A second call returns the same count and does not renumber.
    EXPECT_EQ(f->AllocateRegisters(true), 4);   // once only

    // this, arguments and super come first in that order, whatever order they were marked in.
    TIdentTable* g = context.OpenScope(skFunction);
    TIdentInfo* x = g->Declare(Id("x"), sidEmpty);
    // `MarkUse` declares the special name on first use and returns the same entry when it is used
    // again.
    TIdentInfo* super = g->MarkUse(sidSuper);
    TIdentInfo* self = g->MarkUse(sidThis);
    EXPECT_EQ(g->MarkUse(sidThis), self);
    TIdentInfo* arguments = g->MarkUse(sidArguments);
    EXPECT_EQ(self->Flags & ifDeclared, ifDeclared);
    // this, arguments and super get registers 1, 2 and 3 whatever order they were marked in. The
    // local x gets none because the flag is false.
    EXPECT_EQ(g->AllocateRegisters(false), 4);   // without option 1 locals keep no register
    EXPECT_EQ(self->Register, 1);
    EXPECT_EQ(arguments->Register, 2);
    EXPECT_EQ(super->Register, 3);
    EXPECT_EQ(x->Register, regNone);

    // Registers run out at 254; the rest are kept by name.
    TIdentTable* big = context.OpenScope(skFunction);
    // 300 locals: entries 0 to 253 get registers 1 to 254, every later entry gets `regNone`, and
    // the count is 254 + 1 = 255.
    for (int i = 0; i < 300; ++i) big->Declare(Id("v" + std::to_string(i)), sidEmpty);
    EXPECT_EQ(big->AllocateRegisters(true), 255);
    EXPECT_EQ(big->Entries()[253]->Register, 254);
    EXPECT_EQ(big->Entries()[254]->Register, regNone);
}

TEST_F(Scopes, FreeingTheUnitFreesItsTreeAndScopes) {
    int freed = 0;
    struct TTrackedNode : TParseTreeNode {
        explicit TTrackedNode(int& count) : Count(count) {}
        ~TTrackedNode() override { ++Count; }
        int& Count;
    };
    {
        // `NewNode` and `OpenScope` hand their objects to the current unit: two nodes plus one
        // scope give an adopted count of 3.
        TCompileUnit classUnit(nullptr);
        context.SetCurrentUnit(&classUnit);
        NewNode<TTrackedNode>(freed);
        NewNode<TTrackedNode>(freed);
        context.OpenScope(skProgram);
        context.CloseScope();
        EXPECT_EQ(classUnit.AdoptedCount(), 3);
        // The fixture's unit is made current again before `classUnit` is destroyed at the end of
        // the block.
        context.SetCurrentUnit(&unit);
    }
    // Destroying `classUnit` destroyed both tracked nodes.
    EXPECT_EQ(freed, 2);

    context.SetCurrentUnit(nullptr);
    // With no current unit, `NewNode` has no owner and throws.
    EXPECT_THROW(NewNode<TParseTreeNode>(), Exception);
}

TEST_F(Scopes, CompoundNames) {
    const int32_t before = context.StringTable().Count();
    auto* name = NewNode<TCompoundName>(Id("a"));
    name->AddPart(Id("b"));
    name->AddPart(Id("c"));
    // `FullName` joins the parts with dots and interns the result once. A second call returns the
    // cached id without growing the table.
    const TStrId full = name->FullName();
    EXPECT_EQ(context.StringTable().StringOf(full), "a.b.c");
    const int32_t after = context.StringTable().Count();
    EXPECT_EQ(name->FullName(), full);
    EXPECT_EQ(context.StringTable().Count(), after);   // cached, not interned again
    EXPECT_GT(after, before);
    EXPECT_EQ(name->Count(), 3);
    EXPECT_EQ(name->LastPart(), Id("c"));
    // Parts are indexed 0 to 2, so index 3 throws.
    EXPECT_THROW(name->Part(3), EVectorRangeError);

    // A dotted id is split at its dots, and empty parts between doubled dots are dropped. The full
    // name rebuilt from 3 parts has single dots.
    auto* dotted = NewNode<TCompoundName>(TDottedId{Id("mx..controls.Button")});
    ASSERT_EQ(dotted->Count(), 3);
    EXPECT_EQ(dotted->Part(0), Id("mx"));
    EXPECT_EQ(dotted->Part(1), Id("controls"));
    EXPECT_EQ(context.StringTable().StringOf(dotted->FullName()), "mx.controls.Button");
    auto* single = NewNode<TCompoundName>(TDottedId{Id("Clip")});
    EXPECT_EQ(single->Count(), 1);
    // A one-part name's full name is the same id it was built from.
    EXPECT_EQ(single->FullName(), Id("Clip"));

    struct Split {
        const char* text;
        std::vector<std::string> parts;
    };
    // Empty pieces are dropped, so an empty text or one of dots only gives no parts.
    for (const Split& row : std::initializer_list<Split>{
             {"a..b", {"a", "b"}}, {".a.", {"a"}}, {"", {}}, {"...", {}}, {"_level0.x.y", {"_level0", "x", "y"}}}) {
        EXPECT_EQ(SplitDottedName(row.text), row.parts) << row.text;
    }
}

// `DiscardResult` emits a Pop only for a node flagged `nfDiscarded`. The unflagged node adds
// nothing, leaving a single "pop".
TEST_F(Scopes, DiscardedNodesEmitPop) {
    TParseTreeNode kept;
    kept.DiscardResult();
    TParseTreeNode discarded;
    // Flags are separate bits, so setting `nfSetter` keeps `nfDiscarded` and does not set
    // `nfGetter`.
    discarded.SetFlag(nfDiscarded);
    discarded.SetFlag(nfSetter);
    EXPECT_TRUE(discarded.HasFlag(nfSetter));
    EXPECT_FALSE(discarded.HasFlag(nfGetter));
    discarded.DiscardResult();
    EXPECT_EQ(Describe(Actions()), "pop");
}

// Writes a file whose default text is a minimal class.
void WriteFile(const std::string& path, const std::string& text = "class X {}\n") {
    testsupport::WriteFileText(path, text);
}

TEST_F(Scopes, ClassPathScan) {
    testsupport::TempDir dir;
    const std::string first = dir.File("first/");
    const std::string second = dir.File("second/");
    WriteFile(first + "A.as");
    WriteFile(second + "a.as");
    WriteFile(first + "mx/controls/Button.as");
    WriteFile(first + "FP8/Tween.as");
    WriteFile(first + "FP7/Old.as");
    WriteFile(first + "MovieClip.as");
    WriteFile(first + "notes.txt");

    TClassTable& classes = context.ClassTable();
    // SWF version 8 decides which version folders the scan enters: FP8 is read, FP7 is not.
    context.SetSWFVersion(8);
    // Each ".as" file becomes a class named by its path below the folder, with slashes turned into
    // dots. Files inside "FP8" are named without that folder.
    classes.ScanClassPath(context, first, "");
    classes.ScanClassPath(context, second, ".");

    TClassInfo* a = classes.ClassLookup(Id("A"));
    ASSERT_NE(a, nullptr);
    // "A.as" and "a.as" map to one class entry, and the path scanned later supplies its source.
    EXPECT_EQ(a->SourcePath, second + "a.as");   // one entry, the later path wins
    TClassInfo* button = classes.ClassLookup(Id("mx.controls.Button"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->SourcePath, first + "mx/controls/Button.as");
    ASSERT_NE(classes.ClassLookup(Id("Tween")), nullptr);
    EXPECT_EQ(classes.ClassLookup(Id("Old")), nullptr);
    EXPECT_EQ(classes.ClassLookup(Id("notes")), nullptr);
    TClassInfo* clip = classes.ClassLookup(Id("MovieClip"));
    ASSERT_NE(clip, nullptr);
    // Only a name from the standard list gets `cfBuiltIn`.
    EXPECT_EQ(clip->ClassFlags, cfBuiltIn);
    EXPECT_EQ(a->ClassFlags, 0);
    // Each folder that holds classes is added to the include paths with a trailing slash.
    EXPECT_GE(context.IncludePaths().IndexOf(first + "mx/controls/"), 0);
    EXPECT_GE(context.IncludePaths().IndexOf(second), 0);

    // An SWF 6 movie skips "FP8".
    TCompileServices old;
    // A separate context is made current for the SWF 6 scan. The fixture's context is restored
    // afterwards, before the checks that still use it.
    SetCurrentContext(&old);
    old.SetSWFVersion(6);
    old.ClassTable().ScanClassPath(old, first, "");
    EXPECT_EQ(old.ClassTable().ClassLookup(old.StringTable().Intern("Tween")), nullptr);
    EXPECT_NE(old.ClassTable().ClassLookup(old.StringTable().Intern("A")), nullptr);
    SetCurrentContext(&context);

    try {
        classes.ScanClassPath(context, dir.File("missing"), "");
        FAIL() << "a missing class folder";
    } catch (const EActionCompileError& e) {
        // The message shows the path with a trailing slash added.
        EXPECT_EQ(std::string(e.what()), "Include path \"" + dir.File("missing/") + "\" not found.");
    }
}

TEST_F(Scopes, IncludePathsAndIncludeFiles) {
    testsupport::TempDir dir;
    WriteFile(dir.File("one/x.as"), "one");
    WriteFile(dir.File("two/x.as"), "two");
    WriteFile(dir.File("two/y.as"), "y");
    context.AddIncludePath(dir.File("one"));
    context.AddIncludePath(dir.File("one/"));
    context.AddIncludePath(dir.File("two"));
    // "one" and "one/" count as the same path, so three additions leave two entries.
    EXPECT_EQ(context.IncludePaths().Count(), 2);

    // Reads the whole stream into a string of its size.
    auto read = [](TStream& stream) {
        std::string text(static_cast<size_t>(stream.Size()), '\0');
        stream.ReadBuffer(text.data(), stream.Size());
        return text;
    };
    // A bare name is looked up in the include paths in the order they were added; a full path is
    // opened as given.
    EXPECT_EQ(read(*context.OpenIncludeFile("x.as")), "one");   // the first path that holds it
    EXPECT_EQ(read(*context.OpenIncludeFile("y.as")), "y");
    EXPECT_EQ(read(*context.OpenIncludeFile(dir.File("two/x.as"))), "two");
    try {
        context.OpenIncludeFile("sub\\z.as");
        FAIL() << "a missing include file";
    } catch (const EActionCompileError& e) {
        // The backslash in the requested name shows as a forward slash in the message.
        EXPECT_STREQ(e.what(), "Include file \"sub/z.as\" not found.");
    }
    // Adding a folder that does not exist throws.
    EXPECT_THROW(context.AddIncludePath(dir.File("none")), EActionCompileError);
}

}  // namespace
