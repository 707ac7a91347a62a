// The Windows build's shaders, which the program itself does not all use: draws textures with the
// direct3d11 renderer, each through one of its texture shaders, and the same on SDL's software
// renderer, and compares them cell by cell, each within a tolerance that says how far the two may
// round apart. Prints each cell's largest difference and ends with 0 when every cell is within
// it, 1 when one is not, 2 when it cannot draw.
//
// With --wrong-shader it draws, on direct3d11, what a faulty shader would draw: red and blue
// swapped, the colour scale ignored, or the chroma channels read the wrong way round. Each cell
// must then be reported as differing.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int cell = 64;

// One cell: a texture of the given format drawn with the colour scale. tolerance is the largest
// difference in any channel, out of 255, that the two renderers may show.
struct Case {
    const char *name;
    const char *shader;
    SDL_PixelFormat format;
    float color_scale;
    int tolerance;
};

// The tolerances, out of 255 in each colour channel:
// - Textures, 0: a texel times white is the same texel on both renderers.
// - Textures with a colour scale of one half, 1: the software renderer multiplies by 128/255 in
//   integers, the shader by 0.5 in float, and the two may round one level apart.
// - Advanced, 2: the software renderer converts YUV to RGB with SDL's fixed-point converter, the
//   shader in float with the same BT.601 coefficients; the converter's coefficients and its
//   rounding are each good to about a level, so the two may differ by up to 2.
// - Advanced with the colour scale, 3: the conversion's 2 and the scale's rounding.
// Measured under Wine 8 and 10: 0, 0, 1 and 1. A faulty shader is off by tens of levels.
constexpr Case cases[] = {
    {"rgba", "Textures", SDL_PIXELFORMAT_RGBA32, 1.0f, 0},
    {"rgba_scaled", "Textures", SDL_PIXELFORMAT_RGBA32, 0.5f, 1},
    {"yuv", "Advanced", SDL_PIXELFORMAT_IYUV, 1.0f, 2},
    {"yuv_scaled", "Advanced", SDL_PIXELFORMAT_IYUV, 0.5f, 3},
};
constexpr int case_count = sizeof(cases) / sizeof(cases[0]);

// An RGBA texture's bytes: red and green ramps, blue a checker of 8-texel squares.
std::vector<Uint8> rgba_texels()
{
    std::vector<Uint8> texels;
    for (int y = 0; y < cell; ++y) {
        for (int x = 0; x < cell; ++x) {
            texels.push_back(static_cast<Uint8>(x * 4));
            texels.push_back(static_cast<Uint8>(y * 4));
            texels.push_back(((x / 8 + y / 8) % 2) != 0 ? 200 : 40);
            texels.push_back(255);
        }
    }
    return texels;
}

// A YUV (I420) texture's planes, in video range: a luma ramp, then quarter-size U and V planes
// (one sample for each 2x2 block), U rising across and V rising down. Every colour lies inside
// RGB's range: outside it, the software renderer clamps the converted colour before it scales it
// and the shader only after, which the shader's code says nothing about.
std::vector<Uint8> yuv_texels()
{
    std::vector<Uint8> texels;
    for (int y = 0; y < cell; ++y) {
        for (int x = 0; x < cell; ++x) {
            texels.push_back(static_cast<Uint8>(80 + (x + y) * 90 / (2 * cell - 2)));
        }
    }
    for (int plane = 0; plane < 2; ++plane) {
        for (int y = 0; y < cell / 2; ++y) {
            for (int x = 0; x < cell / 2; ++x) {
                texels.push_back(static_cast<Uint8>(96 + (plane == 0 ? x : y) * 2));
            }
        }
    }
    return texels;
}

// What a faulty shader would show for the case, drawn by direct3d11 itself: the texture's bytes
// read as the wrong format (YV12 has I420's U and V planes the other way round), or the colour
// scale left out.
Case faulty(const Case &c)
{
    Case wrong = c;
    if (c.color_scale != 1.0f) {
        wrong.color_scale = 1.0f;
    } else if (c.format == SDL_PIXELFORMAT_IYUV) {
        wrong.format = SDL_PIXELFORMAT_YV12;
    } else {
        wrong.format = SDL_PIXELFORMAT_BGRA32;
    }
    return wrong;
}

// Draws every case into its cell, left to right, and reads the result back as RGBA; empty on a
// failure, which is printed. The software renderer leaves the colour scale out of textured
// geometry, so there (scale_by_color) the scale is the vertices' colour instead, which the
// renderer multiplies each texel by just as the shaders multiply it by the scale.
std::vector<Uint8> draw(SDL_Renderer *renderer, bool wrong_shader, bool scale_by_color)
{
    const std::vector<Uint8> rgba = rgba_texels();
    const std::vector<Uint8> yuv = yuv_texels();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    std::vector<SDL_Texture *> textures;
    for (int i = 0; i < case_count; ++i) {
        const Case c = wrong_shader ? faulty(cases[i]) : cases[i];
        SDL_Texture *texture =
            SDL_CreateTexture(renderer, c.format, SDL_TEXTUREACCESS_STATIC, cell, cell);
        if (texture == nullptr) {
            std::printf("%s: creating the texture failed: %s\n", c.name, SDL_GetError());
            return {};
        }
        textures.push_back(texture);
        const bool updated =
            c.format == SDL_PIXELFORMAT_RGBA32 || c.format == SDL_PIXELFORMAT_BGRA32
                ? SDL_UpdateTexture(texture, nullptr, rgba.data(), cell * 4)
                : SDL_UpdateTexture(texture, nullptr, yuv.data(), cell);
        if (!updated) {
            std::printf("%s: filling the texture failed: %s\n", c.name, SDL_GetError());
            return {};
        }
        SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        SDL_SetRenderColorScale(renderer, scale_by_color ? 1.0f : c.color_scale);
        const float shade = scale_by_color ? c.color_scale : 1.0f;
        // Two triangles that cover the cell exactly.
        const auto left = static_cast<float>(i * cell);
        const auto right = left + static_cast<float>(cell);
        constexpr auto bottom = static_cast<float>(cell);
        const SDL_FColor color = {shade, shade, shade, 1.0f};
        const SDL_Vertex corners[] = {{{left, 0.0f}, color, {0.0f, 0.0f}},
                                      {{right, 0.0f}, color, {1.0f, 0.0f}},
                                      {{right, bottom}, color, {1.0f, 1.0f}},
                                      {{left, bottom}, color, {0.0f, 1.0f}}};
        const int indices[] = {0, 1, 2, 0, 2, 3};
        if (!SDL_RenderGeometry(renderer, texture, corners, 4, indices, 6)) {
            std::printf("%s: drawing failed: %s\n", c.name, SDL_GetError());
            return {};
        }
    }
    SDL_SetRenderColorScale(renderer, 1.0f);
    SDL_Surface *read = SDL_RenderReadPixels(renderer, nullptr);
    SDL_Surface *converted =
        read != nullptr ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32) : nullptr;
    std::vector<Uint8> pixels;
    if (converted != nullptr) {
        for (int y = 0; y < converted->h; ++y) {
            const auto *row = static_cast<const Uint8 *>(converted->pixels) + y * converted->pitch;
            pixels.insert(pixels.end(), row, row + converted->w * 4);
        }
    } else {
        std::printf("reading the pixels back failed: %s\n", SDL_GetError());
    }
    SDL_DestroySurface(converted);
    SDL_DestroySurface(read);
    for (SDL_Texture *texture : textures) {
        SDL_DestroyTexture(texture);
    }
    return pixels;
}

// The largest difference in any colour channel between the two images within cell i.
int cell_difference(const std::vector<Uint8> &a, const std::vector<Uint8> &b, int i)
{
    int largest = 0;
    const int width = case_count * cell;
    for (int y = 0; y < cell; ++y) {
        for (int x = i * cell; x < (i + 1) * cell; ++x) {
            for (int channel = 0; channel < 3; ++channel) {
                const auto at = static_cast<size_t>(((y * width) + x) * 4 + channel);
                largest = std::max(largest, std::abs(a[at] - b[at]));
            }
        }
    }
    return largest;
}

}  // namespace

int main(int argc, char **argv)
{
    const bool wrong_shader = argc > 1 && std::strcmp(argv[1], "--wrong-shader") == 0;
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        std::printf("SDL_Init failed: %s\n", SDL_GetError());
        return 2;
    }
    SDL_Window *window = SDL_CreateWindow("shader fixture", case_count * cell, cell, 0);
    SDL_Renderer *direct3d = window != nullptr ? SDL_CreateRenderer(window, "direct3d11") : nullptr;
    if (direct3d == nullptr) {
        std::printf("no direct3d11 renderer: %s\n", SDL_GetError());
        return 2;
    }
    SDL_Surface *target = SDL_CreateSurface(case_count * cell, cell, SDL_PIXELFORMAT_XRGB8888);
    SDL_Renderer *software = target != nullptr ? SDL_CreateSoftwareRenderer(target) : nullptr;
    if (software == nullptr) {
        std::printf("no software renderer: %s\n", SDL_GetError());
        return 2;
    }

    const std::vector<Uint8> drawn = draw(direct3d, wrong_shader, false);
    const std::vector<Uint8> expected = draw(software, false, true);
    if (drawn.size() != expected.size() || drawn.empty()) {
        std::printf("the two renderers' images differ in size (%zu, %zu bytes)\n", drawn.size(),
                    expected.size());
        return 2;
    }
    int status = 0;
    for (int i = 0; i < case_count; ++i) {
        const Case &c = cases[i];
        const int difference = cell_difference(drawn, expected, i);
        const bool within = difference <= c.tolerance;
        std::printf("%s (%s shader): largest difference %d, tolerance %d: %s\n", c.name, c.shader,
                    difference, c.tolerance, within ? "within" : "DIFFERS");
        status = within ? status : 1;
    }
    SDL_DestroyRenderer(software);
    SDL_DestroySurface(target);
    SDL_DestroyRenderer(direct3d);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}
