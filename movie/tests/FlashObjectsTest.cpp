/*
 * Tests the character objects of the movie builder and their typed list. Characters start without
 * an ID or owner, and get an owner through SetMovie or Assign. Reading XML sets the ID from the ID
 * attribute. It also registers an IDStr name in the movie's name list, but only after
 * BeginNamedIDs has opened that list. The list tests check lookup by ID, the last item, index
 * errors, and that freeing a list leaves the objects it points to.
 */
#include "movie/FlashObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "movie/tests/MovieTestObjects.h"

namespace {

using namespace movietest;

// Parses into the caller's document, which each test keeps alive while it uses the returned
// element.
IXMLNode ParseElement(TXMLDocument& doc, const std::string& xml) {
    doc.LoadFromXML(xml);
    return doc.DocumentElement();
}

// A freshly made character has ID 0, library level 1 and no owner movie.
TEST(FlashIDObject, NewCharacterHasNoIdAndIsABuilderObject) {
    TTestCharacter character;
    EXPECT_EQ(character.GetCharacterID(), 0);
    EXPECT_EQ(character.LibraryLevel(), 1);
    EXPECT_EQ(character.Owner(), nullptr);
}

// SetMovie both stores the owner and notifies the object exactly once, as counted by OwnerChanges.
TEST(FlashIDObject, SetMovieTellsTheObject) {
    TTestMovie movie;
    TTestCharacter character;
    character.SetMovie(&movie);
    EXPECT_EQ(character.Owner(), &movie);
    EXPECT_EQ(character.OwnerChanges, 1);
}

// Assign always copies the ID, but takes the source's owner only when the target has none.
// Assigning from an object that is not a character throws EInvalidCast.
TEST(FlashIDObject, AssignTakesTheOwnerOnlyWhenItHasNone) {
    TTestMovie first, second;
    TTestCharacter source(&first);
    source.SetCharacterID(7);

    TTestCharacter ownerless;
    ownerless.Assign(source);
    EXPECT_EQ(ownerless.Owner(), &first);
    EXPECT_EQ(ownerless.GetCharacterID(), 7);

    TTestCharacter owned(&second);
    owned.Assign(source);
    EXPECT_EQ(owned.Owner(), &second);
    EXPECT_EQ(owned.GetCharacterID(), 7);

    EXPECT_THROW(owned.Assign(TSWFEnd()), EInvalidCast);
}

// BeginNamedIDs opens the movie's name list. Reading IDStr registers the object's current ID (4)
// under that name, and the ID attribute 9 is then not applied. Name lookup ignores case, so "LOGO"
// finds 4.
TEST(FlashIDObject, XMLNameRegistersTheGivenIdAndKeepsIt) {
    TTestMovie movie;
    movie.BeginNamedIDs();
    auto* image = movie.AddObject(std::make_unique<TTestCharacter>(), false);
    image->SetCharacterID(4);
    TXMLDocument doc;
    TXMLReadWriteSettings settings;
    image->ReadFromXML(ParseElement(doc, "<Image IDStr=\"logo\" ID=\"9\"/>"), settings);
    EXPECT_EQ(image->GetCharacterID(), 4);
    EXPECT_EQ(movie.FindNamedID("logo"), 4);
    EXPECT_EQ(movie.FindNamedID("LOGO"), 4);

    // A second entry of the same name does not hide the first.
    image->SetCharacterID(5);
    // "Logo" matches "logo" when case is ignored, so the first entry (4) still wins over the new
    // ID 5. An unknown name gives -1.
    image->ReadFromXML(ParseElement(doc, "<Image IDStr=\"Logo\"/>"), settings);
    EXPECT_EQ(movie.FindNamedID("logo"), 4);
    EXPECT_EQ(movie.FindNamedID("missing"), -1);
}

TEST(FlashIDObject, XMLIdAttribute) {
    TXMLDocument doc;
    TXMLReadWriteSettings settings;
    TTestCharacter character;
    character.SetCharacterID(3);
    // Without an ID attribute the current ID 3 stays; ID="12" replaces it.
    character.ReadFromXML(ParseElement(doc, "<Shape/>"), settings);
    EXPECT_EQ(character.GetCharacterID(), 3);
    character.ReadFromXML(ParseElement(doc, "<Shape ID=\"12\"/>"), settings);
    EXPECT_EQ(character.GetCharacterID(), 12);
}

// Outside an XML description there is no name list: the name is ignored, nothing fails.
TEST(FlashIDObject, XMLNameWithoutNameListIsIgnored) {
    TXMLDocument doc;
    TXMLReadWriteSettings settings;
    TTestCharacter ownerless;
    ownerless.SetCharacterID(3);
    // When IDStr is present, ID="8" is not applied even without a name list, so the ID stays 3.
    ownerless.ReadFromXML(ParseElement(doc, "<Shape IDStr=\"a\" ID=\"8\"/>"), settings);
    EXPECT_EQ(ownerless.GetCharacterID(), 3);

    TTestMovie movie;
    TTestCharacter owned(&movie);
    // An owning movie without BeginNamedIDs has no list, so the name is not registered.
    owned.ReadFromXML(ParseElement(doc, "<Shape IDStr=\"a\"/>"), settings);
    EXPECT_EQ(movie.FindNamedID("a"), -1);
}

TEST(FlashObjectList, FindByIDAndLast) {
    TFlashTypedObjectList<TTestCharacter> list;
    EXPECT_EQ(list.FindByID(1), nullptr);
    EXPECT_EQ(list.Last(), nullptr);

    TTestCharacter a, b, c;
    a.SetCharacterID(5);
    // a and b share ID 5; FindByID returns the first added match. Add returns the new item's
    // index, and Items past the end throws EListError.
    b.SetCharacterID(5);
    c.SetCharacterID(6);
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&b), 1);
    EXPECT_EQ(list.Add(&c), 2);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.FindByID(5), &a);
    EXPECT_EQ(list.FindByID(6), &c);
    EXPECT_EQ(list.FindByID(7), nullptr);
    EXPECT_EQ(list.Items(1), &b);
    EXPECT_EQ(list.Last(), &c);
    EXPECT_THROW(list.Items(3), EListError);
}

TEST(FlashObjectList, FreeingTheListLeavesItsItems) {
    TTestMovie movie;
    // The movie owns this character and gives it ID 1.
    auto* character = movie.AddObject(std::make_unique<TTestCharacter>(), true);
    {
        TFlashTypedObjectList<TTestCharacter> list;
        list.Add(static_cast<TTestCharacter*>(character));
        // The typed list only holds pointers: clearing it and destroying it both leave the
        // character in the movie's object list with its ID.
        list.Clear();
        list.Add(static_cast<TTestCharacter*>(character));
    }
    EXPECT_EQ(movie.GetObjectList().Count(), 1);
    EXPECT_EQ(character->GetCharacterID(), 1);
}

}  // namespace
