// Builds a preloader template: compiles the ActionScript source into the first frame's actions
// and draws the template's figure (a bar or a ring) in its default colours.
//   make_preloader <bar|ring> <source.as> <output.swf>
#include <cstdio>
#include <string>

#include "ascompiler/ActionCompiler.h"
#include "movie/FlashObjects.h"
#include "movie/FlashObjectsActions.h"
#include "movie/FlashObjectsPlace.h"
#include "movie/FlashObjectsShapes.h"
#include "movie/FlashObjectsSprites.h"
#include "rtl/SysUtils.h"
#include "swf/SWFTools.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_preloader <bar|ring> <source.as> <output.swf>\n");
        return 2;
    }
    const std::string figure = argv[1];
    try {
        RegisterActionCompiler();
        TFlashMovie movie(0, 0, 200, 40, 24.0f, true);
        movie.SetVersion(8);
        movie.SetCompressed(true);
        if (!movie.GetFrameActions().CompileFromFile(argv[2])) {
            TMemoryStream& errors = movie.GetErrorStream();
            std::fprintf(stderr, "%s: %.*s\n", argv[2], int(errors.Size()), reinterpret_cast<const char*>(errors.Memory()));
            return 1;
        }
        // Each part of the figure is a named clip, so that the template's actions can colour it.
        const auto placeClip = [&movie](TFlashShape* Shape, uint16_t Depth, const std::string& Name) {
            TFlashSprite* clip = movie.AddSprite();
            clip->PlaceObject(Shape, 1);
            movie.PlaceObject(clip, Depth)->SetName(Name);
        };
        if (figure == "bar") {
            TFlashShape* back = movie.AddRectangle(0, 10, 200, 30);
            back->SetSolidFill(MakeSWFRGBA(0, 0, 0, 255));
            placeClip(back, 1, "back");
            TFlashShape* bar = movie.AddRectangle(4, 14, 196, 26);
            bar->SetSolidFill(MakeSWFRGBA(255, 0, 0, 255));
            placeClip(bar, 2, "figure");
        } else if (figure == "ring") {
            TFlashShape* outer = movie.AddEllipse(80, 0, 120, 40);
            outer->SetSolidFill(MakeSWFRGBA(0, 0, 255, 255));
            placeClip(outer, 1, "figure");
            TFlashShape* inner = movie.AddEllipse(90, 10, 110, 30);
            inner->SetSolidFill(MakeSWFRGBA(255, 255, 255, 255));
            placeClip(inner, 2, "back");
        } else {
            std::fprintf(stderr, "unknown figure %s\n", figure.c_str());
            return 2;
        }
        movie.ShowFrame();
        movie.MakeData();
        movie.SaveToFile(argv[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
