// The player benchmarks play movies they build in code: LoadBuiltMovie saves one to a temporary
// file, loads it into a player and removes the file again.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "movie/FlashObjects.h"
#include "player/SWFPlayer.h"

// False, with the player's reason printed, when the movie does not load.
inline bool LoadBuiltMovie(TFlashMovie& Movie, TSWFPlayer& Player, const std::string& Name) {
    const std::string file = (std::filesystem::temp_directory_path() / (Name + ".swf")).string();
    Movie.MakeData();
    Movie.SaveToFile(file);
    const bool loaded = Player.LoadFromFile(file);
    std::filesystem::remove(file);
    if (!loaded) std::fprintf(stderr, "%s\n", Player.LoadError().c_str());
    return loaded;
}
