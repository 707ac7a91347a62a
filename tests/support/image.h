// Pictures as the tests compare them, whatever made them: an X window's contents, a compositor's
// screenshot, the program's icon.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size &) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
};

// A capture as 0xRRGGBB values, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// A part of an image: where it begins and its size.
struct ImagePart {
    Point origin;
    Size size;
};

// The smallest part of the image that holds every pixel (x, y) for which marked(x, y) is true, or
// nullopt when there is none.
std::optional<ImagePart> bounding_part(const Image &image,
                                       const std::function<bool(int x, int y)> &marked);

// The smallest part of the image that holds every pixel not of the background colour, or nullopt
// when the image is all background.
std::optional<Image> crop_to_content(const Image &image, std::uint32_t background);
// Where that part begins in the image; nullopt when the image is all background.
std::optional<Point> content_origin(const Image &image, std::uint32_t background);

// The part of the image at origin of the given size; nullopt when it does not lie wholly inside.
std::optional<Image> crop(const Image &image, Point origin, Size size);

// A PNG file's pixels, and whether every one of them is opaque (the others are blended onto black).
struct PngFile {
    Image image;
    bool opaque = true;
};

// The PNG file at path, or nullopt when it cannot be read as one.
std::optional<PngFile> read_png(const std::filesystem::path &path);
