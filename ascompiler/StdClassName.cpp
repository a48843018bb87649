#include "ascompiler/StdClassName.h"

#include "rtl/SysUtils.h"

namespace {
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
}  // namespace

const std::span<const char* const> StandardClassNames(ClassNames);

bool IsStandardClassName(const std::string& Name) {
    for (const char* name : ClassNames)
        if (SameText(Name, name)) return true;
    return false;
}
