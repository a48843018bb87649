/*
 * Answers three questions about the player's built-in classes from two static tables: whether a
 * name is one of them, which intrinsic declaration row it has, and whether it is sealed. Every
 * lookup is a linear scan with SameText, so callers may pass a name in any case and get back
 * either a yes/no or a row in the table's own spelling. IsSealedBuiltInClass relies on
 * IsStandardClassName for the flash. packages, so the name list decides which of those count. The
 * tables are never written, and the rows and names handed out live as long as the program.
 */
#include "ascompiler/StdClassName.h"

#include "rtl/SysUtils.h"

namespace {
// Full names, dotted for packaged classes, in the spelling and order that StandardClassNames
// exposes. Some names here have no row in IntrinsicClasses, such as Stage, Math or Key, so
// FindIntrinsicClass gives nullptr for them. "toplevel" stands as a name like the others and is
// matched like them.
const char* const ClassNames[] = {
    "toplevel", "Accessibility", "Array", "AsBroadcaster", "Boolean", "Button", "Camera", "Color", "ContextMenu",
    "ContextMenuItem", "CustomActions", "Date", "Enumeration", "Error", "File", "FontName", "Function",
    "FunctionArguments", "Key", "LoadVars", "LocalConnection", "Math", "Microphone", "Mouse", "MovieClip",
    "MovieClipLoader", "NetConnection", "NetStream", "Number", "Object", "ObjectID", "PrintJob", "Selection",
    "SharedObject", "Sound", "Stage", "String", "System", "System.capabilities", "System.security", "TextField",
    "TextField.StyleSheet", "TextFormat", "TextSnapshot", "URI", "Video", "XML", "XMLNode", "XMLSocket", "XMLUI",
    "flash.display.BitmapData", "flash.external.ExternalInterface", "flash.filters.BevelFilter",
    "flash.filters.BitmapFilter", "flash.filters.BlurFilter", "flash.filters.ColorMatrixFilter",
    "flash.filters.ConvolutionFilter", "flash.filters.DisplacementMapFilter", "flash.filters.DropShadowFilter",
    "flash.filters.GlowFilter", "flash.filters.GradientBevelFilter", "flash.filters.GradientGlowFilter",
    "flash.geom.ColorTransform", "flash.geom.Matrix", "flash.geom.Point", "flash.geom.Rectangle",
    "flash.geom.Transform", "flash.net.FileReference", "flash.net.FileReferenceList", "flash.text.TextRenderer",
    "System.IME", "mx.core.ComponentVersion", "mx.video.ComponentVersion", "mx.video.MediaComponentVersion",
    "mx.transitions.Version",
};
// Members as the language reference declares them for each class, inherited ones left to the
// superclass's row. Event handler properties are members too: a subclass sets them on itself.
constexpr TIntrinsicClass IntrinsicClasses[] = {
    {"Object", "", "constructor __proto__ __resolve addProperty hasOwnProperty isPropertyEnumerable isPrototypeOf "
                   "registerClass toString unwatch valueOf watch"},
    {"Array", "Object", "length concat join pop push reverse shift slice sort sortOn splice unshift"},
    {"Boolean", "Object", ""},
    {"Button", "Object", "_alpha _focusrect _height _highquality _name _parent _quality _rotation _soundbuftime "
                         "_target _url _visible _width _x _xmouse _xscale _y _ymouse _yscale blendMode cacheAsBitmap "
                         "enabled filters menu scale9Grid tabEnabled tabIndex trackAsMenu useHandCursor getDepth "
                         "onDragOut onDragOver onKeyDown onKeyUp onKillFocus onPress onRelease onReleaseOutside "
                         "onRollOut onRollOver onSetFocus"},
    {"Color", "Object", "getRGB getTransform setRGB setTransform"},
    {"ContextMenu", "Object", "builtInItems customItems onSelect copy hideBuiltInItems"},
    {"ContextMenuItem", "Object", "caption enabled separatorBefore visible onSelect copy"},
    {"Date", "Object", "getDate getDay getFullYear getHours getMilliseconds getMinutes getMonth getSeconds getTime "
                       "getTimezoneOffset getUTCDate getUTCDay getUTCFullYear getUTCHours getUTCMilliseconds "
                       "getUTCMinutes getUTCMonth getUTCSeconds getUTCYear getYear setDate setFullYear setHours "
                       "setMilliseconds setMinutes setMonth setSeconds setTime setUTCDate setUTCFullYear "
                       "setUTCHours setUTCMilliseconds setUTCMinutes setUTCMonth setUTCSeconds setYear"},
    {"Error", "Object", "message name"},
    {"Function", "Object", "apply call"},
    {"LoadVars", "Object", "contentType loaded addRequestHeader decode getBytesLoaded getBytesTotal load send "
                           "sendAndLoad onData onHTTPStatus onLoad"},
    {"LocalConnection", "Object", "allowDomain allowInsecureDomain close connect domain send onStatus"},
    {"MovieClip", "Object",
     "_alpha _currentframe _droptarget _focusrect _framesloaded _height _highquality _lockroot _name _parent "
     "_quality _rotation _soundbuftime _target _totalframes _url _visible _width _x _xmouse _xscale _y _ymouse "
     "_yscale blendMode cacheAsBitmap enabled filters focusEnabled forceSmoothing hitArea menu opaqueBackground "
     "scale9Grid scrollRect tabChildren tabEnabled tabIndex trackAsMenu transform useHandCursor attachAudio "
     "attachBitmap attachMovie beginBitmapFill beginFill beginGradientFill clear createEmptyMovieClip "
     "createTextField curveTo duplicateMovieClip endFill getBounds getBytesLoaded getBytesTotal getDepth "
     "getInstanceAtDepth getNextHighestDepth getRect getSWFVersion getTextSnapshot getURL globalToLocal "
     "gotoAndPlay gotoAndStop hitTest lineGradientStyle lineStyle lineTo loadMovie loadVariables localToGlobal "
     "moveTo nextFrame play prevFrame removeMovieClip setMask startDrag stop stopDrag swapDepths unloadMovie "
     "onData onDragOut onDragOver onEnterFrame onKeyDown onKeyUp onKillFocus onLoad onMouseDown onMouseMove "
     "onMouseUp onPress onRelease onReleaseOutside onRollOut onRollOver onSetFocus onUnload"},
    {"MovieClipLoader", "Object", "addListener getProgress loadClip removeListener unloadClip onLoadComplete "
                                  "onLoadError onLoadInit onLoadProgress onLoadStart"},
    {"NetConnection", "Object", "connect"},
    {"NetStream", "Object", "bufferLength bufferTime bytesLoaded bytesTotal currentFps time close pause play seek "
                            "setBufferTime onStatus onCuePoint onMetaData"},
    {"Number", "Object", ""},
    {"Sound", "Object", "duration id3 position checkPolicyFile attachSound getBytesLoaded getBytesTotal getPan "
                        "getTransform getVolume loadSound setPan setTransform setVolume start stop onID3 onLoad "
                        "onSoundComplete"},
    {"String", "Object", "length charAt charCodeAt concat indexOf lastIndexOf slice split substr substring "
                         "toLowerCase toUpperCase"},
    {"TextField", "Object",
     "_alpha _height _highquality _name _parent _quality _rotation _soundbuftime _target _url _visible _width _x "
     "_xmouse _xscale _y _ymouse _yscale antiAliasType autoSize background backgroundColor blendMode border "
     "borderColor bottomScroll cacheAsBitmap condenseWhite embedFonts filters gridFitType hscroll html htmlText "
     "length maxChars maxhscroll maxscroll menu mouseWheelEnabled multiline password restrict scroll selectable "
     "sharpness styleSheet tabEnabled tabIndex text textColor textHeight textWidth thickness type variable "
     "wordWrap addListener getDepth getFontList getNewTextFormat getTextFormat removeListener removeTextField "
     "replaceSel replaceText setNewTextFormat setTextFormat onChanged onKillFocus onScroller onSetFocus"},
    {"TextFormat", "Object", "align blockIndent bold bullet color font indent italic kerning leading leftMargin "
                             "letterSpacing rightMargin size tabStops target underline url getTextExtent"},
    {"XMLNode", "Object", "attributes childNodes firstChild lastChild localName namespaceURI nextSibling nodeName "
                          "nodeType nodeValue parentNode prefix previousSibling appendChild cloneNode "
                          "getNamespaceForPrefix getPrefixForNamespace hasChildNodes insertBefore removeNode "
                          "toString"},
    {"XML", "XMLNode", "contentType docTypeDecl idMap ignoreWhite loaded status xmlDecl addRequestHeader "
                       "createElement createTextNode getBytesLoaded getBytesTotal load parseXML send sendAndLoad "
                       "onData onHTTPStatus onLoad"},
    {"XMLSocket", "Object", "close connect send onClose onConnect onData onXML"},
    {"flash.display.BitmapData", "Object",
     "height rectangle transparent width applyFilter clone colorTransform copyChannel copyPixels dispose draw "
     "fillRect floodFill generateFilterRect getColorBoundsRect getPixel getPixel32 hitTest merge noise "
     "paletteMap perlinNoise pixelDissolve scroll setPixel setPixel32 threshold"},
    {"flash.filters.BitmapFilter", "Object", "clone"},
    {"flash.filters.BevelFilter", "flash.filters.BitmapFilter",
     "angle blurX blurY distance highlightAlpha highlightColor knockout quality shadowAlpha shadowColor strength "
     "type"},
    {"flash.filters.BlurFilter", "flash.filters.BitmapFilter", "blurX blurY quality"},
    {"flash.filters.ColorMatrixFilter", "flash.filters.BitmapFilter", "matrix"},
    {"flash.filters.ConvolutionFilter", "flash.filters.BitmapFilter",
     "alpha bias clamp color divisor matrix matrixX matrixY preserveAlpha"},
    {"flash.filters.DisplacementMapFilter", "flash.filters.BitmapFilter",
     "alpha color componentX componentY mapBitmap mapPoint mode scaleX scaleY"},
    {"flash.filters.DropShadowFilter", "flash.filters.BitmapFilter",
     "alpha angle blurX blurY color distance hideObject inner knockout quality strength"},
    {"flash.filters.GlowFilter", "flash.filters.BitmapFilter", "alpha blurX blurY color inner knockout quality strength"},
    {"flash.filters.GradientBevelFilter", "flash.filters.BitmapFilter",
     "alphas angle blurX blurY colors distance knockout quality ratios strength type"},
    {"flash.filters.GradientGlowFilter", "flash.filters.BitmapFilter",
     "alphas angle blurX blurY colors distance knockout quality ratios strength type"},
    {"flash.geom.ColorTransform", "Object",
     "alphaMultiplier alphaOffset blueMultiplier blueOffset greenMultiplier greenOffset redMultiplier redOffset "
     "rgb concat toString"},
    {"flash.geom.Matrix", "Object", "a b c d tx ty clone concat createBox createGradientBox deltaTransformPoint "
                                    "identity invert rotate scale toString transformPoint translate"},
    {"flash.geom.Point", "Object", "length x y add clone equals normalize offset subtract toString"},
    {"flash.geom.Rectangle", "Object",
     "bottom bottomRight height left right size top topLeft width x y clone contains containsPoint "
     "containsRectangle equals inflate inflatePoint intersection intersects isEmpty offset offsetPoint setEmpty "
     "toString union"},
    {"flash.geom.Transform", "Object", "colorTransform concatenatedColorTransform concatenatedMatrix matrix "
                                       "pixelBounds"},
    {"flash.net.FileReference", "Object", "creationDate creator modificationDate name size type addListener "
                                          "browse cancel download removeListener upload"},
    {"flash.net.FileReferenceList", "Object", "fileList addListener browse removeListener"},
};

}  // namespace

// Walks the rows in table order and stops at the first whose Name matches, so "movieclip" and
// "MOVIECLIP" both give the MovieClip row. That row's SuperClass, "Object", is the name to look up
// next when walking up the chain. The pointer is into the static table: the caller neither owns
// nor frees it and may keep it. Members is a single blank-separated string that the caller splits.
const TIntrinsicClass* FindIntrinsicClass(const std::string& Name) {
    // The loop variable is a reference so that returning its address gives the table's own
    // element; a by-value copy would leave a pointer to a variable that ends with the loop.
    for (const TIntrinsicClass& row : IntrinsicClasses)
        if (SameText(Name, row.Name)) return &row;
    // Reached for any name without a row, including standard names such as Key, Math or Stage, and
    // for the empty string.
    return nullptr;
}

// A read-only view over ClassNames: its size is the array's entry count, fixed by the initializer,
// and its order is the array's. Callers iterate it without copying the strings, which stay in the
// static array.
const std::span<const char* const> StandardClassNames(ClassNames);

// Only full names match: "flash.display.BitmapData" is standard while "BitmapData" alone is not,
// and "xml" matches "XML" because case is ignored. A name that is not standard costs a scan of the
// whole list.
bool IsStandardClassName(const std::string& Name) {
    for (const char* name : ClassNames)
        if (SameText(Name, name)) return true;
    // An empty name matches no entry and ends up here.
    return false;
}

// Two tests, either of which is enough: a fixed set of nine top-level names, then every standard
// name in a flash. package. For example, "Date" and "TextFormat" are sealed by the list and
// "flash.geom.Point" by the package test. "MovieClip", "Array" and "Object" pass neither test and
// so give false.
bool IsSealedBuiltInClass(const std::string& Name) {
    // The classes whose declarations are not dynamic; the others take any member.
    for (const char* sealed : {"Boolean", "Color", "Date", "Number", "Sound", "String", "TextFormat", "XML", "XMLNode"})
        if (SameText(Name, sealed)) return true;
    // The length test skips the prefix comparison for names too short to hold "flash." plus
    // anything after it, so "flash." alone gives false. The prefix is compared ignoring case like
    // the rest, so "FLASH.geom.Point" is sealed. A name such as "flash.geom.Vector3D" has the
    // prefix but is not in ClassNames, so IsStandardClassName rejects it and it counts as open.
    return Name.size() > 6 && SameText(Name.substr(0, 6), "flash.") && IsStandardClassName(Name);
}
