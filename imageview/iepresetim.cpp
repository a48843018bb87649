/*
 * Fills the global preset list during static initialization. A namespace-scope object creates an
 * owning list, publishes its pointer in IEPresetImages and adds four PNG records through
 * AddPreset. Its destructor empties and frees the list at program end and clears the pointer.
 */
#include "imageview/iepresetim.h"

#include <memory>

#include "imageview/iepresetimData.h"

TObjectList<TIEPresetImage>* IEPresetImages = nullptr;

namespace {

constexpr int32_t PresetFileTypePNG = 8;

// Needs IEPresetImages to be set already, so it is only called from the lifetime constructor; each
// record is moved into the list.
void AddPreset(const uint8_t* data, int32_t dataSize, TRect imageRect) {
    auto preset = std::make_unique<TIEPresetImage>();
    preset->DataSize = dataSize;
    preset->Data = data;
    preset->FileType = PresetFileTypePNG;
    preset->ImageRect = imageRect;
    IEPresetImages->Add(std::move(preset));
}

// Builds the list at start-up and frees it at shut-down.
struct TPresetImagesLifetime {
    std::unique_ptr<TObjectList<TIEPresetImage>> list = std::make_unique<TObjectList<TIEPresetImage>>(true);
    TPresetImagesLifetime() {
        IEPresetImages = list.get();
        AddPreset(IEPresetDataPhotoCard, sizeof IEPresetDataPhotoCard, TRect{18, 29, 140, 119});
        AddPreset(IEPresetDataFilmStrip, sizeof IEPresetDataFilmStrip, TRect{13, 1, 95, 98});
        AddPreset(IEPresetDataNotebookPage, sizeof IEPresetDataNotebookPage, TRect{30, 14, 147, 92});
        AddPreset(IEPresetDataMetalFrame, sizeof IEPresetDataMetalFrame, TRect{17, 17, 131, 131});
    }
    ~TPresetImagesLifetime() {
        while (list->Count() > 0) list->Delete(0);   // records go in list order
        list.reset();
        IEPresetImages = nullptr;
    }
};

const TPresetImagesLifetime presetImagesLifetime;

}  // namespace
