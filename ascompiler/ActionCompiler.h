// The ActionScript compiler as the movie builder sees it: the compile context of one movie, which
// compiles frame actions, button handlers and clip-event handlers into action records, and keeps
// the string table, the class table and the include and class paths for the movie's lifetime, so
// that a class compiled for one script is not compiled again for the next.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ascompiler/ParseTreeBase.h"
#include "movie/FlashCompileContext.h"

class TClassInfo;

class TCompileContext : public TBaseCompileContext, public TCompileServices {
public:
    explicit TCompileContext(TFlashMovie& Movie);
    ~TCompileContext() override;

    void AddClassPath(const std::string& Path) override;
    void AddIncludePath(const std::string& Path) override { TCompileServices::AddIncludePath(Path); }
    void CompileActions(TStream& Source, TFlashActionScript& Script) override;
    void CompileButtonActions(TStream& Source, TFlashButton& Button) override;
    void CompileClipActions(TStream& Source, TFlashPlaceObject& Place) override;

    uint8_t SWFVersion() const override;
    TFlashMovie* OwnerMovie() const override { return &Movie(); }

    // Parses Stream into the current unit; EActionCompileError "Parse Error in line: %d pos: %d"
    // (or the form naming the included file) on a syntax error.
    void ParseActionScript(TStream& Stream);

    std::string ClassName() const override { return "TCompileContext"; }

private:
    // Sets up the unit for Target, parses, resolves the used classes, runs Generate, and always
    // frees the unit and clears the current context.
    void Compile(TStream& Source, TObject* Target, const std::function<void(TCompileUnit& Unit)>& Generate);
    void LoadUsedClassFiles();
    void CompileUsedClasses();
    void CompileClass(TClassInfo& Info, int Depth);
};

// Makes TCompileContext the compiler of every movie created from now on. Linking the compiler into
// a program does this at start-up.
void RegisterActionCompiler();
