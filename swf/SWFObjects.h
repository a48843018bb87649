// The SWF object model's roots: the value records that tags and builder objects keep (rectangle,
// colours, colour transform, matrix), the base of everything that stands in a movie's object list
// (TBasedSWFObject) and the base of every SWF tag class (TSWFObject), which writes the tag record
// header around the body a tag class writes.
#pragma once

#include <cstdint>

#include "rtl/Classes.h"
#include "rtl/Types.h"
#include "swf/SWFTools.h"
#include "swf/SWFXMLTools.h"
#include "xml/XMLDoc.h"

// ---------------------------------------------------------------------------------------------
// Value records

// A rectangle in twips, always kept with XMax >= XMin and YMax >= YMin.
class TSWFRect : public TObject {
public:
    // Axes for Normalize.
    static constexpr uint8_t AxisX = 1;
    static constexpr uint8_t AxisY = 2;

    int32_t XMax() const { return XMax_; }
    int32_t XMin() const { return XMin_; }
    int32_t YMax() const { return YMax_; }
    int32_t YMin() const { return YMin_; }

    void Assign(const TSWFRect& Source);
    // Puts the bounds of the given axes back in order.
    void Normalize(uint8_t Axes);
    TRect GetRect() const;
    void SetRect(const TRect& R);
    // The rectangle in SWF field order, as TBitsEngine::WriteRect takes it.
    TSWFRectRec GetSWFOrderedRect() const;
    void SetSWFOrderedRect(const TSWFRectRec& R);
    void SetXMin(int32_t Value);
    void SetXMax(int32_t Value);
    void SetYMin(int32_t Value);
    void SetYMax(int32_t Value);
    int32_t GetWidth() const { return XMax_ - XMin_; }
    int32_t GetHeight() const { return YMax_ - YMin_; }

private:
    int32_t XMax_ = 0;
    int32_t XMin_ = 0;
    int32_t YMax_ = 0;
    int32_t YMin_ = 0;
};

class TSWFRGB : public TObject {
public:
    uint8_t B = 0;
    uint8_t G = 0;
    uint8_t R = 0;

    virtual void SetRGB(const TSWFRGBRec& RGB);
    virtual void Assign(const TSWFRGB& Source);
    TSWFRGBRec GetRGB() const { return MakeSWFRGB(R, G, B); }
};

// A colour with alpha. HasAlpha says whether tags that can choose write the alpha byte; storing
// any alpha other than 255 sets it.
class TSWFRGBA : public TSWFRGB {
public:
    explicit TSWFRGBA(bool HasAlpha);

    uint8_t A() const { return A_; }
    bool HasAlpha() const { return HasAlpha_; }

    void SetRGB(const TSWFRGBRec& RGB) override;   // also makes the colour opaque
    void Assign(const TSWFRGB& Source) override;
    void SetRGBA(TSWFRGBARec Color);
    TSWFRGBARec GetRGBA() const { return MakeSWFRGBA(R, G, B, A_); }
    void SetA(uint8_t Value);
    void SetHasAlpha(bool Flag);   // false also makes the colour opaque

private:
    uint8_t A_ = 0;
    bool HasAlpha_ = false;
};

// A colour transform with terms kept inside their useful range: add terms -255 to 255, mult terms
// 0 to 256 (8.8 fixed point). Setting a term sets the flag of its group, and an alpha term HasAlpha.
class TSWFColorTransform : public TObject {
public:
    int32_t AddA() const { return AddA_; }
    int32_t AddB() const { return AddB_; }
    int32_t AddG() const { return AddG_; }
    int32_t AddR() const { return AddR_; }
    bool HasAdd() const { return HasAdd_; }
    bool HasAlpha() const { return HasAlpha_; }
    bool HasMult() const { return HasMult_; }
    int32_t MultA() const { return MultA_; }
    int32_t MultB() const { return MultB_; }
    int32_t MultG() const { return MultG_; }
    int32_t MultR() const { return MultR_; }

    void SetAddR(int32_t Value);
    void SetAddG(int32_t Value);
    void SetAddB(int32_t Value);
    void SetAddA(int32_t Value);
    void SetMultR(int32_t Value);
    void SetMultG(int32_t Value);
    void SetMultB(int32_t Value);
    void SetMultA(int32_t Value);
    static int32_t ClampAdd(int32_t Value);
    static int32_t ClampMult(int32_t Value);

    // Fills the groups that are present (and the alpha terms only with HasAlpha); terms of absent
    // groups are left as C held them.
    void GetRec(TSWFColorTransformRec& C) const;
    // Takes the flags and the present terms; the terms of an absent group stay as they were.
    void SetRec(const TSWFColorTransformRec& C);
    void Assign(const TSWFColorTransform& Source);

private:
    int32_t AddA_ = 0;
    int32_t AddB_ = 0;
    int32_t AddG_ = 0;
    int32_t AddR_ = 0;
    bool HasAdd_ = false;
    bool HasAlpha_ = false;
    bool HasMult_ = false;
    int32_t MultA_ = 0;
    int32_t MultB_ = 0;
    int32_t MultG_ = 0;
    int32_t MultR_ = 0;
};

// A transformation matrix: (x, y) maps to (ScaleX·x + SkewX·y + TranslateX,
// SkewY·x + ScaleY·y + TranslateY); absent scale terms count as 1, absent skew terms as 0.
// Scale and skew are 16.16 fixed point, translation twips.
class TSWFMatrix : public TObject {
public:
    bool HasScale = false;
    bool HasSkew = false;
    int32_t ScaleX = 0;
    int32_t ScaleY = 0;
    int32_t SkewX = 0;   // the format's RotateSkew1
    int32_t SkewY = 0;   // the format's RotateSkew0
    int32_t TranslateX = 0;
    int32_t TranslateY = 0;

    void Assign(const TSWFMatrix& Source);
    TSWFMatrixRec GetRec() const;
    void SetRec(const TSWFMatrixRec& M);
    float GetScaleX() const { return FixedToFloat(ScaleX); }
    float GetScaleY() const { return FixedToFloat(ScaleY); }
    float GetSkewX() const { return FixedToFloat(SkewX); }
    float GetSkewY() const { return FixedToFloat(SkewY); }
    void SetScaleX(float Value);
    void SetScaleY(float Value);
    void SetSkewX(float Value);
    void SetSkewY(float Value);
    void SetScale(float X, float Y);
    void SetSkew(float X, float Y);
    void SetTranslate(int32_t X, int32_t Y);
    // Turns what the matrix holds by Angle degrees; sets both HasScale and HasSkew.
    void SetRotate(float Angle);
};

// ---------------------------------------------------------------------------------------------
// Object and tag base classes

// Root of everything that can stand in a movie's object list: SWF tags (library level 0) and the
// movie builder's objects (library level 1).
class TBasedSWFObject : public TObject {
public:
    virtual void Assign(const TBasedSWFObject& Source) = 0;
    virtual int LibraryLevel() const = 0;
    // The lowest SWF file version the object needs.
    virtual uint8_t MinVersion() { return 1; }
    // Writes the object's complete SWF form.
    virtual void WriteToStream(TBitsEngine& BE) = 0;
    virtual void ReadFromXML(const IXMLNode& Node, TXMLReadWriteSettings& Settings) {
        (void)Node;
        (void)Settings;
    }
};

// Base of every SWF tag class. A tag class writes its body in WriteTagBody and reads it in
// ReadFromStream; WriteToStream puts the record header in front.
class TSWFObject : public TBasedSWFObject {
public:
    explicit TSWFObject(uint16_t TagID = 0) : TagID(TagID) {}

    uint32_t BodySize = 0;   // body length without the record header
    uint16_t TagID;          // the tag code; set by the constructor only, never copied by Assign

    // Copies BodySize only; every tag class calls it first and then copies its own fields.
    void Assign(const TBasedSWFObject& Source) override;
    int LibraryLevel() const override { return 0; }
    // Writes the record header (short below 63 bytes of body, long at 63 and above and always for
    // the tags whose readers expect it) and the body.
    void WriteToStream(TBitsEngine& BE) override;
    // Reads the body; the stream stands at its first byte and BodySize is set.
    virtual void ReadFromStream(TBitsEngine& BE) { (void)BE; }
    // Writes the body alone.
    virtual void WriteTagBody(TBitsEngine& BE) { (void)BE; }
    virtual void WriteToXML(IXMLNode Node, TXMLReadWriteSettings& Settings) {
        (void)Node;
        (void)Settings;
    }

    // Record size from the body length alone: BodySize + 2, plus 4 from 63 bytes on.
    uint32_t GetFullSize() const;
};

// Writes a tag record whose body is already in Body: Size bytes from Body's current position
// (Size 0: the whole of Body). The long header is used from 63 bytes on and always for the codes
// 20, 36 and 60. Raises EReadError before writing anything when Body does not hold Size bytes.
void WriteTagFromStream(TStream& Dest, uint16_t TagID, TMemoryStream& Body, int32_t Size);

