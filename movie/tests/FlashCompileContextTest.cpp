#include "movie/FlashCompileContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "movie/FlashObjects.h"
#include "movie/tests/MovieTestObjects.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace movietest;

// A compiler stand-in: records its include folders and refuses folders that do not exist, as the
// compiler does.
class TFakeCompileContext : public TBaseCompileContext {
public:
    using TBaseCompileContext::TBaseCompileContext;

    static inline int Created = 0;
    std::vector<std::string> IncludePaths;

    void AddClassPath(const std::string&) override {}
    void AddIncludePath(const std::string& Path) override {
        if (!DirectoryExists(Path))
            throw EActionCompileError(Format("Include path \"%s\" not found.", Path));
        IncludePaths.push_back(Path);
    }
    void CompileActions(TStream&, TFlashActionScript&) override {}
    void CompileButtonActions(TStream&, TFlashButton&) override {}
    void CompileClipActions(TStream&, TFlashPlaceObject&) override {}
};

std::unique_ptr<TBaseCompileContext> CreateFake(TFlashMovie& Movie) {
    ++TFakeCompileContext::Created;
    return std::make_unique<TFakeCompileContext>(Movie);
}

// Makes the stand-in the program's compiler for one test.
class CompilerInstalled {
public:
    CompilerInstalled() : saved_(CompileContextClass) {
        CompileContextClass = &CreateFake;
        TFakeCompileContext::Created = 0;
    }
    ~CompilerInstalled() { CompileContextClass = saved_; }

private:
    TCompileContextClass saved_;
};

TEST(MovieCompile, WithoutCompilerEveryEntryFailsIntoTheErrorStream) {
    ASSERT_EQ(CompileContextClass, nullptr);
    TTestMovie movie;
    bool ran = false;
    EXPECT_FALSE(movie.Compile([&](TBaseCompileContext&) { ran = true; }));
    EXPECT_FALSE(movie.Compile([&](TBaseCompileContext&) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(TextOf(movie.GetErrorStream()),
              std::string(SNoActionCompiler) + SNoActionCompiler);
    EXPECT_THROW(movie.GetCompileContext(), EActionCompileError);
}

// Errors are appended as they stand, with no separator, and a later success changes nothing.
TEST(MovieCompile, ErrorsAccumulateInTheMoviesErrorStream) {
    CompilerInstalled compiler;
    TTestMovie movie;
    EXPECT_FALSE(movie.Compile([](TBaseCompileContext&) {
        throw EActionCompileError("Parse Error in line: 3 pos: 7");
    }));
    EXPECT_TRUE(movie.Compile([&](TBaseCompileContext& context) {
        EXPECT_EQ(&context.Movie(), &movie);
        EXPECT_EQ(&context.GetErrorStream(), &movie.GetErrorStream());
    }));
    EXPECT_FALSE(movie.Compile([](TBaseCompileContext&) {
        throw EActionCompileError("Include file \"a.as\" not found.");
    }));
    EXPECT_EQ(TextOf(movie.GetErrorStream()),
              "Parse Error in line: 3 pos: 7Include file \"a.as\" not found.");
    EXPECT_EQ(TFakeCompileContext::Created, 1);
}

// A stream the caller gives collects the errors and stays the caller's.
TEST(MovieCompile, CallersErrorStream) {
    CompilerInstalled compiler;
    TMemoryStream errors;
    errors.WriteBuffer("log:", 4);
    {
        TTestMovie movie;
        movie.GetErrorStream();   // an owned stream first, which the caller's then replaces
        movie.SetErrorStream(&errors);
        movie.Compile([](TBaseCompileContext&) { throw EActionCompileError("bad"); });
    }
    EXPECT_EQ(TextOf(errors), "log:bad");
}

TEST(MovieCompile, ContextGetsTheXMLFoldersAsIncludeFolders) {
    CompilerInstalled compiler;
    testsupport::TempDir base;
    ASSERT_TRUE(CreateDir(base.File("actions")));
    TTestMovie movie;
    TXMLReadWriteSettings& settings = movie.XMLSettings();
    settings.BaseDir = base.Path();
    settings.OneDataDir = false;
    settings.ActionsDir = "actions";
    settings.ExternalKinds |= 1 << dkActions;
    auto& context = static_cast<TFakeCompileContext&>(movie.GetCompileContext());
    EXPECT_EQ(context.IncludePaths, (std::vector<std::string>{base.Path(), base.File("actions/")}));
    EXPECT_EQ(&movie.GetCompileContext(), &context);

    // Actions kept in the document: only the base folder.
    TTestMovie inline_;
    inline_.XMLSettings().BaseDir = base.Path();
    auto& second = static_cast<TFakeCompileContext&>(inline_.GetCompileContext());
    EXPECT_EQ(second.IncludePaths, std::vector<std::string>{base.Path()});
}

// A configured folder that does not exist fails the first compile; the context stays created.
TEST(MovieCompile, MissingIncludeFolderIsACompileError) {
    CompilerInstalled compiler;
    testsupport::TempDir base;
    TTestMovie movie;
    movie.XMLSettings().BaseDir = base.File("gone");
    EXPECT_FALSE(movie.Compile([](TBaseCompileContext&) {}));
    EXPECT_EQ(TextOf(movie.GetErrorStream()),
              "Include path \"" + base.File("gone") + "\" not found.");
    EXPECT_TRUE(movie.Compile([](TBaseCompileContext&) {}));
    EXPECT_EQ(TFakeCompileContext::Created, 1);
}

}  // namespace
