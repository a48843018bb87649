// The images-to-SWF batch over a folder of photos, with the program's default options (JPEG
// quality 75, loop, HTML page) and no preloader: wall time of the whole batch and per photo.
//
// Usage: images_to_swf_bench [photos-folder [movies-folder]]
// Without a folder, 20 photos of 1600 x 1200 are made with ImageMagick in a temporary folder. With
// a movies folder the movies stay there and their sizes are printed, so that two builds' movies
// can be compared byte for byte.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/ImagesToSWF.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const fs::path work = fs::temp_directory_path() / ("images_to_swf_bench." + std::to_string(getpid()));
    const fs::path movies = argc > 2 ? fs::path(argv[2]) : work / "out";
    fs::create_directories(movies);
    fs::path photos = argc > 1 ? fs::path(argv[1]) : work / "in";
    if (argc <= 1) {
        fs::create_directories(photos);
        for (int i = 0; i < 20; ++i) {
            const std::string command = "convert -size 1600x1200 -seed " + std::to_string(i + 1) +
                                        " plasma:fractal -blur 0x1 '" + (photos / ("photo" + std::to_string(i) + ".jpg")).string() + "'";
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "ImageMagick's convert is needed to make the photos\n");
                return 1;
            }
        }
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(photos))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());

    TGIF2SWFOption option;
    option.StrOutputFolder = W(movies.string() + "/");
    IConvertProgress progress;
    const auto start = std::chrono::steady_clock::now();
    const TBatchResult batch = ConvertImageBatch(files, option, progress, TProgressTexts(), "");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu photos, %zu movies, %zu errors: %.2f s in all, %.0f ms per photo\n", files.size(),
                batch.Written.size(), batch.Errors.size(), seconds, 1000 * seconds / std::max<size_t>(files.size(), 1));
    // Which files failed or were written with a warning, as the batch's result window lists them.
    for (const auto& line : batch.Errors) std::printf("error: %s\n", A(line).c_str());
    for (const auto& line : batch.Warnings) std::printf("warning: %s\n", A(line).c_str());
    if (argc > 2) {
        uintmax_t total = 0;
        for (const std::string& movie : batch.Written) {
            // A movie may be gone by now (its folder moved away during the batch, say).
            std::error_code error;
            const uintmax_t size = fs::file_size(movie, error);
            if (error) {
                std::printf("%s: %s\n", movie.c_str(), error.message().c_str());
                continue;
            }
            std::printf("%s: %ju bytes\n", movie.c_str(), size);
            total += size;
        }
        std::printf("movies: %ju bytes in all\n", total);
    }
    fs::remove_all(work);
    return batch.Errors.empty() ? 0 : 1;
}
