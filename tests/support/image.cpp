/*
 * Cuts images down to a part and reads PNG files into the same 0xRRGGBB form that captures have.
 * Finding the content is one scan for the marked pixels' bounds, and both the crop to the content
 * and its origin come from that scan, so the two agree for the same image and background. Results
 * are new images, and the source is left as it was.
 */
#include "image.h"

#include <png.h>

#include <algorithm>
#include <utility>

std::optional<Image> crop(const Image &image, Point origin, Size size)
{
    if (origin.x < 0 || origin.y < 0 || origin.x + size.width > image.width ||
        origin.y + size.height > image.height) {
        return std::nullopt;
    }
    Image part{size.width, size.height, {}};
    part.pixels.reserve(static_cast<std::size_t>(size.width) *
                        static_cast<std::size_t>(size.height));
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            part.pixels.push_back(image.at(origin.x + x, origin.y + y));
        }
    }
    return part;
}

std::optional<ImagePart> bounding_part(const Image &image,
                                       const std::function<bool(int x, int y)> &marked)
{
    // The edges start inside out, so the first marked pixel sets all four of them. When nothing is
    // marked, right stays -1, which is the test for no part below.
    int left = image.width, top = image.height, right = -1, bottom = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (marked(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return std::nullopt;
    }
    // Both edges are inside the part, hence the + 1: marked columns 3 to 5 give a width of 3.
    return ImagePart{{left, top}, {right - left + 1, bottom - top + 1}};
}

namespace {

// Where the content begins and its size (see crop_to_content).
std::optional<ImagePart> content_bounds(const Image &image, std::uint32_t background)
{
    return bounding_part(image, [&](int x, int y) { return image.at(x, y) != background; });
}

}  // namespace

std::optional<Image> crop_to_content(const Image &image, std::uint32_t background)
{
    const auto bounds = content_bounds(image, background);
    return bounds ? crop(image, bounds->origin, bounds->size) : std::nullopt;
}

std::optional<Point> content_origin(const Image &image, std::uint32_t background)
{
    const auto bounds = content_bounds(image, background);
    return bounds ? std::optional(bounds->origin) : std::nullopt;
}

std::optional<PngFile> read_png(const std::filesystem::path &path)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGBA;
    // The buffer's size follows from png.format, so the format has to be set before this line:
    // four bytes a pixel for RGBA.
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return std::nullopt;
    }
    PngFile file{{static_cast<int>(png.width), static_cast<int>(png.height), {}}, true};
    file.image.pixels.reserve(bytes.size() / 4);
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        const unsigned alpha = bytes[i + 3];
        file.opaque = file.opaque && alpha == 255;
        const auto blended = [&](std::size_t channel) {
            // Adding 127 rounds to the nearest value: 100 at alpha 129 gives 13027 / 255 = 51,
            // where plain division would give 50. Alpha 255 leaves a channel as it is, and alpha 0
            // makes it 0.
            return static_cast<std::uint32_t>((bytes[channel] * alpha + 127) / 255);
        };
        file.image.pixels.push_back(blended(i) << 16 | blended(i + 1) << 8 | blended(i + 2));
    }
    return file;
}
