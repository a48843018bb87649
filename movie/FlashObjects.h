// The movie builder: TFlashMovie, to which objects are added, placed and laid into frames and which
// turns them into SWF tags, and the bases of its objects: TFlashObject ties an object to its movie,
// TFlashIDObject adds the character id, and the per-kind lists index a movie's characters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "movie/FlashCompileContext.h"
#include "rtl/Classes.h"
#include "swf/SWFObjects.h"
#include "swf/SWFObjectsControl.h"
#include "swf/SWFStreams.h"

class TFlashMovie;

// ---------------------------------------------------------------------------------------------
// Builder object bases

// Base of every object the movie builder creates. Builder objects stand in the movie's object list
// beside plain SWF tags and write the tags they stand for themselves.
class TFlashObject : public TBasedSWFObject {
public:
    // Movie may be nullptr for an object made outside a movie.
    explicit TFlashObject(TFlashMovie* Movie = nullptr) : Owner_(Movie) {}
    TFlashObject(const TFlashObject&) = delete;
    TFlashObject& operator=(const TFlashObject&) = delete;

    int LibraryLevel() const override { return 1; }
    // Called after SetMovie.
    virtual void OwnerChanged() {}

    TFlashMovie* Owner() const { return Owner_; }
    void SetMovie(TFlashMovie* Movie);

private:
    TFlashMovie* Owner_;   // not owned
};

// Base of every character: an object with a character id (0 until the movie or the caller sets it).
class TFlashIDObject : public TFlashObject {
public:
    using TFlashObject::TFlashObject;

    // Takes the source's owner when this object has none, then its character id.
    void Assign(const TBasedSWFObject& Source) override;
    // "IDStr" registers its text under this object's current id in the owner's name list, while
    // the owner reads an XML description (otherwise there is no list and the name is ignored);
    // else "ID" sets the id. Without either the id stays as it is.
    void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) override;

    virtual uint16_t GetCharacterID() const { return CharacterID_; }
    virtual void SetCharacterID(uint16_t Value) { CharacterID_ = Value; }

private:
    uint16_t CharacterID_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Per-kind lists: indexes into a movie's object list, which owns the objects.

class TFlashObjectList : public TObject {
public:
    TFlashObjectList() = default;
    TFlashObjectList(const TFlashObjectList&) = delete;
    TFlashObjectList& operator=(const TFlashObjectList&) = delete;

    // Appends Obj; returns its index.
    int Add(TFlashIDObject* Obj) { return Items_.AddRef(Obj); }
    uint16_t Count() const { return uint16_t(Items_.Count()); }
    TFlashIDObject* Items(uint16_t Index) const { return Items_.Items(Index); }
    // The first item with that character id; nullptr when none.
    TFlashIDObject* FindByID(uint16_t ID) const;
    // nullptr when the list is empty.
    TFlashIDObject* Last() const { return Items_.Count() == 0 ? nullptr : Items_.Last(); }
    void Clear() { Items_.Clear(); }

private:
    TObjectList<TFlashIDObject> Items_{false};
};

// A per-kind list that hands out its items as their own class.
template <typename T>
class TFlashTypedObjectList : public TFlashObjectList {
public:
    int Add(T* Obj) { return TFlashObjectList::Add(Obj); }
    T* Items(uint16_t Index) const { return static_cast<T*>(TFlashObjectList::Items(Index)); }
    T* FindByID(uint16_t ID) const { return static_cast<T*>(TFlashObjectList::FindByID(ID)); }
    T* Last() const { return static_cast<T*>(TFlashObjectList::Last()); }
};

class TFlashButton;
class TFlashExternalMovie;
class TFlashFont;
class TFlashImage;
class TFlashMorphShape;
class TFlashShape;
class TFlashSound;
class TFlashSprite;
class TFlashText;
class TFlashVideo;
class TFlashPlaceVideo;
class TSWFStartSound;
class TFlashVisualObject;
struct LOGFONTA;
class TFlashCanvas;
// Frees the movie's canvas where its class is known (FlashObjectsCanvas.cpp).
struct TFlashCanvasDeleter {
    void operator()(TFlashCanvas* Canvas) const;
};

class TFlashButtonList : public TFlashTypedObjectList<TFlashButton> {};
class TFont;
class TFlashFontList : public TFlashTypedObjectList<TFlashFont> {
public:
    // The first font with Font's face name (case-sensitive), its bold and italic styles and, with
    // CheckSize, its point size; nullptr when none. The drawing canvas reuses fonts through it.
    TFlashFont* FindFont(const TFont& Font, bool CheckSize) const;
};
class TFlashImageList : public TFlashTypedObjectList<TFlashImage> {};
class TFlashMorphShapeList : public TFlashTypedObjectList<TFlashMorphShape> {};
class TFlashShapeList : public TFlashTypedObjectList<TFlashShape> {};
class TFlashSoundList : public TFlashTypedObjectList<TFlashSound> {};
class TFlashSpriteList : public TFlashTypedObjectList<TFlashSprite> {};
class TFlashTextList : public TFlashTypedObjectList<TFlashText> {};
class TFlashVideoList : public TFlashTypedObjectList<TFlashVideo> {};

// ---------------------------------------------------------------------------------------------
// The movie

// A new SWF movie built in one pass: add and place objects, show frames, MakeData, save. Every
// object and tag stands in one ordered object list, which owns them; characters get ids from 1
// upwards in the order they are created. Nothing reaches the body until MakeData runs.
class TFlashMovie : public TBasedSWFStream {
public:
    // Where InsertObject puts new objects (InsertMode).
    static constexpr uint8_t imAppend = 0;         // at the end
    static constexpr uint8_t imAtIndex = 1;        // before the item at InsertIndex
    static constexpr uint8_t imBeforeFrameEnd = 2; // before the ShowFrame at or before InsertIndex

    // The frame in API units (pixels when PixelCoord, else twips); version 5.
    TFlashMovie(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax, float FrameRate,
                bool PixelCoord);
    ~TFlashMovie() override;

    // Set by the caller.
    uint8_t InsertMode = imAppend;
    // Position used by modes 1 and 2; -1 stands for the current last index. Every InsertObject
    // updates it so that it names the same item as before.
    int32_t InsertIndex = 0;
    // Pending label of the frame being built; ShowFrame writes and clears it.
    std::string FrameLabel;
    // When set, MakeData writes a Protect tag carrying Password.
    bool Protect = false;
    std::string Password;
    // When set, MakeData writes the FileAttributes tag first (and the Metadata tag holding
    // MetadataText when the attributes say the movie has metadata).
    bool UseFileAttributes = false;
    std::string MetadataText;
    // False: images built from 32-bit bitmaps are made opaque.
    bool KeepBitmapAlpha = false;
    // Called by an image before it loads a file; Continue false skips the built-in loading.
    std::function<void(TFlashImage& Image, const std::string& FileName, bool& Continue)> OnLoadImage;

    // Clears ImageFillCorrection once the version is 8 or more.
    void HeaderChanged() override;

    // Puts Obj into the object list at the insertion point; returns it.
    TBasedSWFObject* InsertObject(std::unique_ptr<TBasedSWFObject> Obj);
    // InsertObject, makes this movie Obj's owner and, when TakeID, gives it the next character id.
    // No per-kind list. Returns Obj.
    TFlashIDObject* AddObject(std::unique_ptr<TFlashIDObject> Obj, bool TakeID);
    // An ExportAssets tag with the one entry, inserted.
    TSWFExportAssets* AddExportAssets(const std::string& Name, uint16_t CharacterID);

    // A new image (defined with the image family in FlashObjectsImages.cpp) with the next id, in
    // the image list; a non-empty FileName is loaded at once, and an image that fails to load is
    // not added.
    TFlashImage* AddImage(const std::string& FileName = "");

    // Shapes (defined with the shape family in FlashObjectsShapes.cpp). AddShape takes the given
    // shape, or a new one for nullptr, gives it the next id and adds it to the shape list; the
    // others make their shape through it, set its bounds and draw its outline in API units.
    TFlashShape* AddShape(std::unique_ptr<TFlashShape> Shape = nullptr);
    TFlashShape* AddRectangle(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax);
    TFlashShape* AddRectangle(const TRect& R) { return AddRectangle(R.Left, R.Top, R.Right, R.Bottom); }
    TFlashShape* AddRoundRect(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax, int32_t Radius);
    TFlashShape* AddEllipse(int32_t XMin, int32_t YMin, int32_t XMax, int32_t YMax);
    TFlashShape* AddEllipse(const TRect& R) { return AddEllipse(R.Left, R.Top, R.Right, R.Bottom); }
    TFlashShape* AddLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    TFlashShape* AddCubicBezier(const TPoint& P0, const TPoint& P1, const TPoint& P2, const TPoint& P3);
    // A rectangle of the image's size in pixels with a fitted bitmap fill of the image.
    TFlashShape* AddImageShape(TFlashIDObject& Image, uint16_t Width, uint16_t Height);
    // A rectangle of the image's size filled with the image, fitted.
    TFlashShape* AddImageShape(TFlashImage& Image);
    // A RemoveObject tag for Object at Depth, or a RemoveObject2 for Depth when Object is nullptr.
    void RemoveObject(uint16_t Depth, TFlashIDObject* Object);
    // Ends the frame being built, Count times (0 counts as 1): the pending label and frame actions
    // go first, then the ShowFrame tags; all at the end of the list whatever the insert mode.
    void ShowFrame(uint16_t Count = 1);
    // Moves pending frame actions into the object list at the insertion point, with no ShowFrame.
    void FlushFrameActions();
    // The pending actions of the frame being built, created on first use (FlashObjectsActions.cpp).
    TFlashActionScript& GetFrameActions();
    // Placements (FlashObjectsPlace.cpp): a placement of Object at Depth, or, without an object,
    // one that modifies what stands at Depth; inserted at the insertion point. MaxDepth follows.
    TFlashPlaceObject* PlaceObject(TFlashVisualObject* Object, uint16_t Depth);
    TFlashPlaceObject* PlaceObject(uint16_t Depth) { return PlaceObject(nullptr, Depth); }
    // A new sprite (FlashObjectsSprites.cpp) with the next id, in the sprite list; a given Object is
    // placed inside it at depth 1.
    TFlashSprite* AddSprite(TFlashVisualObject* Object = nullptr);
    // A new button (FlashObjectsButtons.cpp) with the next id, in the button list: a DefineButton2
    // with the TrackAsMenu flag when Advanced, else a DefineButton.
    TFlashButton* AddButton(bool TrackAsMenu = false, bool Advanced = true);
    // Videos (FlashObjectsVideo.cpp). AddVideo: a video read from the FLV file, with the next id,
    // in the video list. PlaceVideo: a placement of the video at Depth that starts at the current
    // frame count; it is kept in the movie's place-video list, not in the object list, and MakeData
    // lets it write one video frame before every ShowFrame.
    TFlashVideo* AddVideo(const std::string& FileName);
    TFlashPlaceVideo* PlaceVideo(TFlashVideo* Video, uint16_t Depth);
    int GetPlaceVideoCount() const;
    // nullptr when there is none.
    TFlashPlaceVideo* GetPlaceVideo(int Index) const;
    // A morph shape (FlashObjectsMorph.cpp): the given one, or a new one for nullptr, with the
    // next id, in the morph shape list.
    TFlashMorphShape* AddMorphShape(std::unique_ptr<TFlashMorphShape> Shape = nullptr);
    // External movies (FlashObjectsExternal.cpp): another SWF embedded in Mode (0 root, 1 resources,
    // 2 root without frames, 3 in a wrapping sprite), read from a file or from the SWF held in
    // Stream (which may be freed afterwards). AddExternalMovieObject gives the object the next id,
    // parses its tags, with Renumber moves its character ids to follow that id (one more in sprite
    // mode) and moves CurrentID past them; in sprite mode it makes the wrapping sprite, which joins
    // the sprite list. An unreadable SWF raises and nothing is added.
    TFlashExternalMovie* AddExternalMovie(const std::string& FileName, uint8_t Mode, bool Renumber);
    TFlashExternalMovie* AddExternalMovieFromStream(TMemoryStream& Stream, uint8_t Mode, bool Renumber);
    TFlashExternalMovie* AddExternalMovieObject(std::unique_ptr<TFlashExternalMovie> Movie, uint8_t Mode,
                                                bool Renumber);

    // Sounds (defined with the sound family in FlashObjectsSounds.cpp). AddSound: a new sound with
    // the next id, in the sound list, reading the WAVE or MP3 file when it exists. StartSound: a
    // StartSound tag for the sound character, inserted. GetBackgroundSound: the movie's stream
    // sound, created on first use without a file and looping, kept outside the object list;
    // asking for it makes MakeData write its stream head and one block per frame.
    TFlashSound* AddSound(const std::string& FileName);
    TSWFStartSound* StartSound(uint16_t SoundID);
    TFlashSound& GetBackgroundSound();

    // Fonts (FlashObjectsFonts.cpp): a font with default settings, or one described by LogFont
    // whose device flag is Device; the next id, in the font list.
    TFlashFont* AddFont();
    TFlashFont* AddFont(const LOGFONTA& LogFont, bool Device);
    // Texts (FlashObjectsTexts.cpp), each with the next id and in the text list: an empty text;
    // an auto-sized text anchored at Origin (Align 0 left, 1 right, 2 center, 3 justify); a text
    // laid out in Bounds; and an edit field in Bounds bound to the variable VarName.
    TFlashText* AddText();
    TFlashText* AddText(const std::u16string& Text, uint32_t Color, TFlashFont* Font, const TPoint& Origin,
                        uint8_t Align);
    TFlashText* AddText(const std::u16string& Text, uint32_t Color, TFlashFont* Font, const TRect& Bounds);
    TFlashText* AddDynamicText(const std::string& VarName, const std::u16string& Text, uint32_t Color,
                               TFlashFont* Font, const TRect& Bounds);

    // The drawing canvas (FlashObjectsCanvas.cpp), made on first use and owned by the movie.
    TFlashCanvas& GetCanvas();

    // The background colour, created on first use; asking for it makes MakeData write it.
    TSWFRGB& GetBackgroundColor();
    TSWFFileAttributes& GetFileAttributes();
    bool HasMetadata() { return GetFileAttributes().HasMetadata; }

    // Callers may add tag objects directly; those bypass the insertion point.
    TObjectList<TBasedSWFObject>& GetObjectList() { return ObjectList_; }
    TFlashButtonList& GetButtonList();
    TFlashFontList& GetFontList();
    TFlashImageList& GetImageList();
    TFlashMorphShapeList& GetMorphShapeList();
    TFlashShapeList& GetShapeList();
    TFlashSoundList& GetSoundList();
    TFlashSpriteList& GetSpriteList();
    TFlashTextList& GetTextList();
    TFlashVideoList& GetVideoList();

    // Index of the N-th ShowFrame tag (from 1); 0 for N = 0 or an empty list; the last index when
    // the list holds fewer ShowFrames.
    int32_t FrameEndIndex(uint16_t N) override;
    // Moves the image, sound and font definitions of frames FromFrame to UntilFrame (-1: the last
    // frame) to the start of frame ToFrame, keeping their order. Frames count from 0.
    void MoveResource(int32_t ToFrame, int32_t FromFrame, int32_t UntilFrame) override;
    // Empties the object list and the per-kind lists, drops protection and the background colour
    // and gives ids from 1 again; the header, the insertion point and pending frame data stay.
    void Clear();

    // The character id registered under Name (any case, first entry wins) while an XML
    // description is read; -1 when none.
    int32_t FindNamedID(const std::string& Name) const;
    // The names registered while an XML description is read; nullptr at any other time.
    TStringList* GetNamedIDs() const { return NamedIDs_.get(); }

    // Collects the texts of compile errors; created (and owned) on first use.
    TMemoryStream& GetErrorStream();
    // Uses the caller's stream (not owned) from now on.
    void SetErrorStream(TMemoryStream* Stream);
    // The compiler's context, created on first use (raises when no compiler is part of the
    // program); the XML settings' base folder and actions folder become include folders.
    TBaseCompileContext& GetCompileContext();
    // Runs a compile operation on the compile context. A failure (no compiler, or an error in
    // the source) appends its message to the error stream and gives false.
    bool Compile(const std::function<void(TBaseCompileContext& Context)>& Operation);

    bool ImageFillCorrection() const { return ImageFillCorrection_; }
    void SetImageFillCorrection(bool Value) { ImageFillCorrection_ = Value; }
    // The character id the next character receives.
    uint16_t CurrentID() const { return CurrentID_; }
    // Index of the last frame shown.
    int32_t CurrentFrame() const { return CurrentFrame_; }
    // The version MakeData writes the file for while it runs (objects that write placements of
    // their own need it for the clip-event flags); Version() at any other time.
    uint8_t WritingVersion() const { return WritingVersion_ != 0 ? WritingVersion_ : Version(); }
    uint16_t MaxDepth() const { return MaxDepth_; }

    // Rebuilds the body from the object list: the enabled file-level tags, every object in order,
    // a ShowFrame when placements were written without one, the End tag. Sets the frame count and
    // raises the version to what the objects need.
    void MakeData() override;
    // Builds the movie from the "Flash" (or "SWF") element under Node (FlashObjectsXML.cpp): its
    // attributes set up the movie, each child element makes an object, a placement or a frame, and
    // any other element name is read as the SWF tag of that name. False when there is no root
    // element, or an element could not be read (OnWarning is told) or its actions not compiled.
    // Errors inside builder elements raise.
    bool ReadFromXML(const IXMLNode& Node, bool ReadHeader) override;
    // Fills Target's actions from an action element: action elements, ActionScript source or raw
    // bytes, from the element or the file its "File" attribute names. False when compiling failed.
    bool ReadActionsXML(TBasedSWFObject& Target, const IXMLNode& Node);
    // A StartSound tag for the sound named by "IDStr" or "ID", inserted, reading its attributes.
    TSWFStartSound* ReadStartSoundXML(const IXMLNode& Node);
    // Called before each element of a description is read; Continue false skips the element.
    std::function<void(TObject* Sender, const IXMLNode& Node, bool& Continue)> OnReadXMLNode;
    // Shows the warning for an element of a description that could not be read.
    std::function<void(const std::string& Message)> OnWarning;

protected:

    // Pending actions of the frame being built.
    std::unique_ptr<TFlashActionScript> FrameActions_;
    // Exists only while an XML description is read.
    std::unique_ptr<TStringList> NamedIDs_;

private:
    // Raises when every character id has been given out.
    void CheckIDLeft() const;
    // The next character id, which is then used up.
    uint16_t UseNextID();

    std::unique_ptr<TMemoryStream> OwnedErrorStream_;
    TMemoryStream* ErrorStream_ = nullptr;
    std::unique_ptr<TBaseCompileContext> CompileContext_;
    std::unique_ptr<TSWFRGB> BackgroundColor_;
    bool BackgroundColorSet_ = false;
    std::unique_ptr<TFlashSound> BackgroundSound_;
    bool BackgroundSoundUsed_ = false;
    std::unique_ptr<TFlashButtonList> ButtonList_;
    uint16_t CurrentID_ = 1;
    int32_t CurrentFrame_ = 0;
    std::unique_ptr<TFlashFontList> FontList_;
    std::unique_ptr<TFlashImageList> ImageList_;
    uint16_t MaxDepth_ = 0;
    std::unique_ptr<TFlashMorphShapeList> MorphShapeList_;
    TObjectList<TBasedSWFObject> ObjectList_{true};
    std::unique_ptr<TFlashShapeList> ShapeList_;
    std::unique_ptr<TFlashSoundList> SoundList_;
    std::unique_ptr<TFlashSpriteList> SpriteList_;
    std::unique_ptr<TFlashTextList> TextList_;
    std::unique_ptr<TSWFFileAttributes> FileAttributes_;
    std::unique_ptr<TFlashVideoList> VideoList_;
    std::unique_ptr<TObjectList<TFlashPlaceVideo>> PlaceVideoList_;
    bool ImageFillCorrection_ = true;
    uint8_t WritingVersion_ = 0;   // set while MakeData runs
    bool XMLActionsFailed_ = false;   // an action element of the description did not compile
    // Last, so that it goes first: it points at objects of the lists above.
    std::unique_ptr<TFlashCanvas, TFlashCanvasDeleter> Canvas_;
};
