#include "ui/png_file.h"

#include <stb/stb_image_write.h>

#include <mutex>

#include "files/replacing_file.h"
#include "ui/messages.h"

namespace tarvel::ui {
namespace {

constexpr int kPngCompressionLevel = 2;

}  // namespace

bool isPngName(const std::filesystem::path& file) {
    return files::namedAs(file, ".png");
}

bool writePng(const std::filesystem::path& file, int width, int height,
              const std::vector<unsigned char>& rgba, std::string* error) {
    if (!isPngName(file)) {
        *error = text::kNotPngName;
        return false;
    }
    if (width <= 0 || height <= 0 ||
        rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        *error = text::kEncodeFailed;
        return false;
    }
    // stb's defaults (compression level 8, each row's filter chosen by trying all five) took
    // most of an image's time; flat-coloured images come out smaller unfiltered anyway. Set
    // once, before any image is written.
    static std::once_flag settings;
    std::call_once(settings, [] {
        stbi_write_png_compression_level = kPngCompressionLevel;
        stbi_write_force_png_filter = 0;
    });
    files::ReplacingFile out;
    if (!out.open(file, error))
        return false;
    auto sink = [](void* context, void* data, int size) {
        static_cast<files::ReplacingFile*>(context)->write(data, static_cast<std::size_t>(size));
    };
    if (!stbi_write_png_to_func(sink, &out, width, height, 4, rgba.data(), width * 4)) {
        *error = text::kEncodeFailed;
        return false;
    }
    return out.commit(error);
}

}  // namespace tarvel::ui
