#pragma once
// The one writer of PNG images (the images of --plot, --screenshot and `window screenshot`),
// through a ReplacingFile (files/replacing_file.h): written whole or not at all, never through a
// link.
#include <filesystem>
#include <string>
#include <vector>

namespace tarvel::ui {

// Whether `file` is named as a PNG image: ".png" in any case, with something before it.
bool isPngName(const std::filesystem::path& file);

// RGBA pixels, top row first, to a file named as isPngName() wants. False with one line in
// *error when it did not write it.
bool writePng(const std::filesystem::path& file, int width, int height,
              const std::vector<unsigned char>& rgba, std::string* error);

}  // namespace tarvel::ui
