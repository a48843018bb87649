/*
 * Defines the compiler factory pointer, initially empty, and forwards each context's error output
 * to its movie.
 */
#include "movie/FlashCompileContext.h"

#include "movie/FlashObjects.h"

TCompileContextClass CompileContextClass = nullptr;

// The movie creates and owns this stream on first use, unless a caller supplied one.
TMemoryStream& TBaseCompileContext::GetErrorStream() {
    return Movie_.GetErrorStream();
}
