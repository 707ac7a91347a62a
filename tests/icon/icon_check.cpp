// Checks that PNG files are the program's icon, each at its own size: icon-check PNG...
// The icon is the program's frame on a black square as wide as the frame
// (cmake/resources/sdl3-window.svg): at a side of n pixels, the magenta rectangle spans
// [240n/640, 400n/640) across and [260n/640, 380n/640) down, on opaque black. A pixel that the
// rectangle's edge crosses is the two colours mixed by the share of it that the rectangle covers.
// Prints what is wrong with each file that is not the icon and exits with status 1.
#include "frame.h"
#include "image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The frame's numbers, on the square: the rectangle's edges in 640ths of the side.
constexpr double side = 640;
constexpr double left = 240, right = 400, top = 260, bottom = 380;
// How far a mixed pixel's channels may stray from the exact mix: the renderer rounds its coverage.
constexpr int mix_tolerance = 2;

// The share of pixel (x, y) of an n-pixel icon that the rectangle covers, from 0 to 1.
double coverage(int n, int x, int y)
{
    const double scale = n / side;
    const auto overlap = [](double low, double high, int pixel) {
        return std::clamp(std::min(high, pixel + 1.0) - std::max(low, double(pixel)), 0.0, 1.0);
    };
    return overlap(left * scale, right * scale, x) * overlap(top * scale, bottom * scale, y);
}

// Whether colour is what a pixel with that coverage must be.
bool matches(std::uint32_t colour, double share)
{
    if (share == 0.0 || share == 1.0) {
        const ExpectedFrame &frame = case_data().frame;
        return colour == (share == 1.0 ? frame.rectangle_colour : frame.background);
    }
    const int red = int(colour >> 16 & 0xff), green = int(colour >> 8 & 0xff);
    const int blue = int(colour & 0xff);
    const int mixed = int(std::lround(255 * share));
    return green == 0 && red == blue && std::abs(red - mixed) <= mix_tolerance;
}

// Empty when the file is the icon, else what is wrong with it.
std::string icon_difference(const char *path)
{
    const auto png = read_png(path);
    if (!png) {
        return "cannot be read as a PNG file";
    }
    const Image &image = png->image;
    if (image.width != image.height || image.width == 0) {
        return "is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
               ", not square";
    }
    if (!png->opaque) {
        return "is not opaque";
    }
    long wrong = 0;
    std::string first;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const double share = coverage(image.width, x, y);
            if (!matches(image.at(x, y), share)) {
                if (wrong++ == 0) {
                    char text[128];
                    std::snprintf(text, sizeof text,
                                  "first at (%d, %d): 0x%06x where the rectangle covers %.0f%%", x,
                                  y, image.at(x, y), 100 * share);
                    first = text;
                }
            }
        }
    }
    if (wrong == 0) {
        return "";
    }
    return std::to_string(wrong) + " of its " + std::to_string(image.width) + "x" +
           std::to_string(image.height) + " pixels are not the icon's, " + first;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: icon-check PNG...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string difference = icon_difference(argv[i]);
        if (difference.empty()) {
            std::printf("%s: the icon\n", argv[i]);
        } else {
            std::printf("%s: %s\n", argv[i], difference.c_str());
            status = 1;
        }
    }
    return status;
}
