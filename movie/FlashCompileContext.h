// The interface through which the movie builder hands ActionScript source to the compiler. The
// compiler implements TBaseCompileContext; a movie creates its one context on first use through
// CompileContextClass, which the compiler sets when it is part of the program.
#pragma once

#include <memory>
#include <string>

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

class TFlashMovie;
class TFlashActionScript;
class TFlashButton;
class TFlashPlaceObject;

// Raised by a compile operation; the message is the whole error text.
FW_DECLARE_EXCEPTION(EActionCompileError, Exception)

// Reported when no compiler is part of the program.
inline constexpr const char* SNoActionCompiler = "No ActionScript compiler is available.";

// Every compile operation runs to its end or raises an exception (EActionCompileError for faults
// in the source); actions already appended to the target stay there.
class TBaseCompileContext : public TObject {
public:
    explicit TBaseCompileContext(TFlashMovie& Movie) : Movie_(Movie) {}
    TBaseCompileContext(const TBaseCompileContext&) = delete;
    TBaseCompileContext& operator=(const TBaseCompileContext&) = delete;

    // The movie that owns the context.
    TFlashMovie& Movie() const { return Movie_; }

    // A folder searched for class files.
    virtual void AddClassPath(const std::string& Path) = 0;
    // A folder searched for included files.
    virtual void AddIncludePath(const std::string& Path) = 0;
    // Compiles frame actions read from Source (positioned by the caller) into the script's
    // action list.
    virtual void CompileActions(TStream& Source, TFlashActionScript& Script) = 0;
    // Compiles button event handlers into the button's condition-action records.
    virtual void CompileButtonActions(TStream& Source, TFlashButton& Button) = 0;
    // Compiles clip event handlers into the placement's clip actions.
    virtual void CompileClipActions(TStream& Source, TFlashPlaceObject& Place) = 0;

    // The owning movie's error stream.
    TMemoryStream& GetErrorStream();

private:
    TFlashMovie& Movie_;
};

// Creates the compile context of a movie.
using TCompileContextClass = std::unique_ptr<TBaseCompileContext> (*)(TFlashMovie& Movie);

// The compiler's context class; nullptr while no compiler is part of the program. Process-wide,
// set once at start-up.
extern TCompileContextClass CompileContextClass;
