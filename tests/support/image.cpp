#include "image.h"

#include <algorithm>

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

std::optional<Image> crop_to_content(const Image &image, std::uint32_t background)
{
    int left = image.width, top = image.height, right = -1, bottom = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y) != background) {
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
    return crop(image, {left, top}, {right - left + 1, bottom - top + 1});
}
