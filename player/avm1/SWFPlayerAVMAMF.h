// Script values as AMF0 and back (SWFPlayerAVMSharedObject.cpp): the form a shared object's file
// keeps them in, and the form a local connection passes its arguments in.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "player/avm1/SWFPlayerAVM.h"
#include "player/media/SWFPlayerLoadAMF.h"

// Writes script values. An object's members are its own enumerable ones in the order they were
// made, functions left out; a clip or text field is undefined. An array is an ECMA array of its
// length, its elements and other members by name; a date is a date; an XML document its text; an
// object whose constructor is a class registered under a name (Object.registerClass, the last name
// given) is a typed object of that name.
//
// A file refers back to an object, array, date or XML document written before, by its place among
// those in the order they were written (References). A local connection passes copies (Copies): a
// value reached twice is written twice, one inside itself as undefined; a function passed as an
// argument is an object of its members. Past MaxBytes, writing stops and Over is set.
struct TAMFScriptWriter {
    explicit TAMFScriptWriter(TAVMInterpreter& Interpreter, bool CopiesOnly = false, size_t Limit = SIZE_MAX)
        : I(Interpreter), Copies(CopiesOnly), MaxBytes(Limit) {}
    TAVMInterpreter& I;
    bool Copies;
    size_t MaxBytes;
    size_t Bytes = 0;      // about what has been written so far
    bool Over = false;
    std::unordered_map<const TAVMObject*, size_t> Written;   // References: each object's place in the table
    std::vector<const TAVMObject*> Open;      // Copies: the objects being written, outermost first

    TAMFValue Value(const TAVMValue& V, int Depth = 0);
    std::vector<std::pair<std::string, TAMFValue>> Members(const TAVMObject& Object, int Depth);
};

// Reads what the writer wrote: objects, arrays, dates and XML documents counted in the same order
// for references. A typed object of a registered name gets that class's prototype, an XML document
// is parsed into a new XML object.
struct TAMFScriptReader {
    explicit TAMFScriptReader(TAVMInterpreter& Interpreter) : I(Interpreter) {}
    TAVMInterpreter& I;
    std::vector<TAVMValue> Objects;

    TAVMValue Value(const TAMFValue& V, int Depth = 0);
};
