#include "image.h"

std::optional<Point> find_colour(const Image &image, std::uint32_t colour)
{
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y) == colour) {
                return Point{x, y};
            }
        }
    }
    return std::nullopt;
}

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
