// The tag factory: the one table that maps SWF tag codes to the classes that model them. Readers of
// files and of the XML form, sprites and the movie builder's copying code make every tag object
// through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "swf/SWFObjects.h"

// A new tag object of the class for the code, with its TagID and defaults. A code without a class
// of its own (NameCharacter among them) gives a raw-bytes tag (TSWFByteCodeTag) whose real code is
// Code and whose error text is "Uniknow tag", so that any record survives a read and a write.
std::unique_ptr<TSWFObject> TagIdToObject(int16_t Code);

// The XML element name of a tag: the tag-name table's name of its code, and for a raw-bytes tag
// "ErrorTag" (the element carries the real code itself).
std::string TagElementName(const TSWFObject& Tag);
// The new tag object for an element name: by the tag-name table (and "tag" followed by a code) as
// TagIdToObject makes it, a raw-bytes tag for "ErrorTag"; none for a name that names no tag.
std::unique_ptr<TSWFObject> TagObjectByElementName(const std::string& Name);
