// What the geometry, filter and bitmap classes share: their packages (flash.geom, ...), properties
// read through a getter and setter pair, and the conversions between the geometry objects scripts
// hold and the matrices and colour transforms of the renderer.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "player/avm1/SWFPlayerAVM.h"

// A property read and written through built-in functions.
struct TAVMAccessor {
    const char* Name;
    TAVMNative Getter;
    TAVMNative Setter;   // none for a read-only property
};
void DefineAccessors(TSWFPlayerEngine& E, TAVMObject& Object, std::initializer_list<TAVMAccessor> Accessors,
                     uint16_t Flags = kPropDontEnum);

// A row of a class of the flash package. The original makes these classes with scripts of its
// own, so their members carry no attributes and for..in lists them; they are there at every
// version (a class of the package is reached only through _global.flash, which movies see from
// SWF 8; one of SWF 6 or 7 that takes the version bits off flash finds the same members).
constexpr TAVMDecl FlashMethod(const char* Name, TAVMNative Native) { return DeclMethod(Name, Native, 0); }
// A property read and written through built-in functions; without Setter, read-only.
constexpr TAVMDecl FlashProperty(const char* Name, TAVMNative Getter, TAVMNative Setter = nullptr) {
    return DeclAccessor(Name, Getter, Setter, 0);
}
constexpr TAVMDecl FlashNumber(const char* Name, double Value) { return DeclNumber(Name, Value, 0); }
// Makes class Name of the package Package ("geom", "display", ...) of _global.flash with the
// members of Prototype on its prototype and those of Class on the class itself, each table in
// the order the original makes them (for..in lists the newest first).
void DefineFlashClass(TSWFPlayerEngine& E, TAVMObject& Global, const char* Package, const char* Name,
                      TAVMNative Constructor, std::span<const TAVMDecl> Prototype, std::span<const TAVMDecl> Class = {});

// The package object Name ("geom", "filters", "display") of _global.flash, made on first use;
// flash is seen from SWF 8 on.
TAVMObject& FlashPackage(TSWFPlayerEngine& E, TAVMObject& Global, const char* Name);

// Whether the constructor called made its object by new (not as super() of a subclass's
// object, nor called as a function).
bool MadeByNew(const TAVMCall& Call);
// The objects the built-in constructors of these classes make keep their prototype link and class
// out of for..in's sight, whatever ASSetPropFlags sets, as the original's native objects do; a
// subclass's object keeps them as it has them.
void HideClassLinks(const TAVMCall& Call);
// Whether the object a constructor is called on is of a built-in kind already (an array, a
// function, a clip, a date, a filter, ...): the original makes no object native twice, so such a
// constructor leaves it as it is.
bool NativeAlready(const TAVMCall& Call);
// What such a constructor gives to make new give undefined (new BitmapData() without a size).
TAVMValue NoObject(const TAVMCall& Call);

// A value as a 16-bit field of a colour transform record (a multiplier times 256, or an offset):
// cut toward zero to a 32-bit integer whose low 16 bits are kept, wrapped; a value of no 32-bit
// integer (NaN, or beyond the range) is 0.
double Field16(double Value);

// new flash.<Package>.<Class>(Args), as the class on _global is now.
TAVMValue NewFlashObject(TAVMInterpreter& I, const char* Package, const char* Class, const std::vector<TAVMValue>& Args);
TAVMValue NewPoint(TAVMInterpreter& I, double X, double Y);
TAVMValue NewRectangle(TAVMInterpreter& I, double X, double Y, double Width, double Height);

// A Matrix object (pixels) as a player matrix (twips), and back; members missing read as NaN,
// which gives false.
bool ScriptMatrix(TAVMInterpreter& I, const TAVMValue& Value, TPlayerMatrix& Matrix);
TAVMValue MatrixValue(TAVMInterpreter& I, const TPlayerMatrix& Matrix);
// A ColorTransform object as a player colour transform, and back.
bool ScriptColorTransform(TAVMInterpreter& I, const TAVMValue& Value, TPlayerCxForm& CxForm);
TAVMValue ColorTransformValue(TAVMInterpreter& I, const TPlayerCxForm& CxForm);

// clip.transform: a new Transform of the clip at Path; and assigning one, which sets the clip's
// matrix and colour transform from it.
TAVMValue ClipTransform(TAVMInterpreter& I, const std::string& Path);
void SetClipTransform(TAVMInterpreter& I, const std::string& Path, const TAVMValue& Transform);

// clip.filters: new copies of the clip's filters (a script's or its placing tag's); and assigning
// an array of filter objects, which the renderer then applies.
TAVMValue ClipFilters(TAVMInterpreter& I, const std::string& Path);
void SetClipFilters(TAVMInterpreter& I, const std::string& Path, const TAVMValue& Filters);
// Adds the record the renderer draws a filter object with to List; false when Filter is no
// filter object or one the renderer has no record of.
bool FilterRecord(TAVMInterpreter& I, const TAVMValue& Filter, TSWFFilterList& List);

// The pixels of a BitmapData object, which a clip that shows it shares; none for other values
// and for a disposed or invalid bitmap.
std::shared_ptr<TLoadedImage> BitmapDataPixels(const TAVMValue& Value);
