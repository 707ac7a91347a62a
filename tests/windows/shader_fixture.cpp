// The Windows build's shaders, which the program itself does not all use: draws textures, each
// through one of the texture shaders, and the program's clear and filled rectangle in colours that
// every swap of two channels changes, on each of the library's own renderers (direct3d11 and
// opengl), and the same on SDL's software renderer, and compares them cell by cell, each within a
// tolerance that says how far the two may round apart. Prints each cell's largest difference and
// ends with 0 when every cell is within it, 1 when one is not, 2 when it cannot draw.
//
// With --wrong-shader it draws, on those renderers, what a faulty shader would draw: red and blue
// swapped, the colour scale ignored, or the chroma channels read the wrong way round. Each cell
// must then be reported as differing.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int cell = 64;

// The renderers that draw the cells, each compared with the software renderer, which draws them
// once more as the expected image.
constexpr const char *renderers[] = {"direct3d11", "opengl"};

// What a cell shows: the clear's colour (nothing is drawn over that cell), a rectangle filled in
// a colour, or a texture.
enum class Drawing { clear, fill, texture };

// One cell: a texture of the given format, or a colour, drawn with the colour scale. shader is
// the direct3d11 shader that draws it (none for the clear, which that renderer makes without one).
// tolerance is the largest difference in any channel, out of 255, that the two renderers may show.
struct Case {
    const char *name;
    const char *shader;
    Drawing drawing;
    SDL_PixelFormat format;
    SDL_Color color;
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
// - The clear and the fill, 0: an 8-bit colour, turned into float and back, keeps its 8 bits.
// Measured: 0, 0, 1, 1, 0 and 0, on direct3d11 and opengl alike under Wine 8 (the textures' also
// under Wine 10). A faulty shader is off by tens of levels.
// The clear's and the fill's colours differ in every channel, so that neither can pass for the
// other, and each swap of two channels, a channel dropped or one halved, changes each of them.
constexpr Case cases[] = {
    {"rgba", "Textures", Drawing::texture, SDL_PIXELFORMAT_RGBA32, {}, 1.0f, 0},
    {"rgba_scaled", "Textures", Drawing::texture, SDL_PIXELFORMAT_RGBA32, {}, 0.5f, 1},
    {"yuv", "Advanced", Drawing::texture, SDL_PIXELFORMAT_IYUV, {}, 1.0f, 2},
    {"yuv_scaled", "Advanced", Drawing::texture, SDL_PIXELFORMAT_IYUV, {}, 0.5f, 3},
    {"clear", nullptr, Drawing::clear, SDL_PIXELFORMAT_UNKNOWN, {200, 100, 30, 255}, 1.0f, 0},
    {"fill", "Colors", Drawing::fill, SDL_PIXELFORMAT_UNKNOWN, {60, 170, 240, 255}, 1.0f, 0},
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

// What a faulty shader would show for the case, drawn by the renderer itself: the colour with red
// and blue swapped (as would a clear that took the channels in the wrong order), the texture's
// bytes read as the wrong format (YV12 has I420's U and V planes the other way round), or the
// colour scale left out.
Case faulty(const Case &c)
{
    Case wrong = c;
    if (c.drawing != Drawing::texture) {
        std::swap(wrong.color.r, wrong.color.b);
    } else if (c.color_scale != 1.0f) {
        wrong.color_scale = 1.0f;
    } else if (c.format == SDL_PIXELFORMAT_IYUV) {
        wrong.format = SDL_PIXELFORMAT_YV12;
    } else {
        wrong.format = SDL_PIXELFORMAT_BGRA32;
    }
    return wrong;
}

// The case as the renderer is to draw it: as it is, or as a faulty shader would.
Case shown(int i, bool wrong_shader)
{
    return wrong_shader ? faulty(cases[i]) : cases[i];
}

// Clears the whole target in the clear case's colour, with the program's own calls.
void clear(SDL_Renderer *renderer, bool wrong_shader)
{
    for (int i = 0; i < case_count; ++i) {
        const Case c = shown(i, wrong_shader);
        if (c.drawing == Drawing::clear) {
            SDL_SetRenderDrawColor(renderer, c.color.r, c.color.g, c.color.b, c.color.a);
            SDL_RenderClear(renderer);
        }
    }
}

// Fills cell i in the case's colour, with the program's own calls.
bool fill(SDL_Renderer *renderer, const Case &c, int i)
{
    const SDL_FRect rect = {.x = static_cast<float>(i * cell),
                            .y = 0.0f,
                            .w = static_cast<float>(cell),
                            .h = static_cast<float>(cell)};
    SDL_SetRenderDrawColor(renderer, c.color.r, c.color.g, c.color.b, c.color.a);
    if (!SDL_RenderFillRect(renderer, &rect)) {
        std::printf("%s: filling the rectangle failed: %s\n", c.name, SDL_GetError());
        return false;
    }
    return true;
}

// Draws the case's texture over cell i; the texture is added to textures, for the caller to
// destroy once the drawing is read back. The software renderer leaves the colour scale out of
// textured geometry, so there (scale_by_color) the scale is the vertices' colour instead, which
// the renderer multiplies each texel by just as the shaders multiply it by the scale.
bool draw_texture(SDL_Renderer *renderer, const Case &c, int i, bool scale_by_color,
                  std::vector<SDL_Texture *> &textures)
{
    static const std::vector<Uint8> rgba = rgba_texels();
    static const std::vector<Uint8> yuv = yuv_texels();
    SDL_Texture *texture =
        SDL_CreateTexture(renderer, c.format, SDL_TEXTUREACCESS_STATIC, cell, cell);
    if (texture == nullptr) {
        std::printf("%s: creating the texture failed: %s\n", c.name, SDL_GetError());
        return false;
    }
    textures.push_back(texture);
    const bool updated = c.format == SDL_PIXELFORMAT_RGBA32 || c.format == SDL_PIXELFORMAT_BGRA32
                             ? SDL_UpdateTexture(texture, nullptr, rgba.data(), cell * 4)
                             : SDL_UpdateTexture(texture, nullptr, yuv.data(), cell);
    if (!updated) {
        std::printf("%s: filling the texture failed: %s\n", c.name, SDL_GetError());
        return false;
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
    const bool drawn = SDL_RenderGeometry(renderer, texture, corners, 4, indices, 6);
    SDL_SetRenderColorScale(renderer, 1.0f);
    if (!drawn) {
        std::printf("%s: drawing failed: %s\n", c.name, SDL_GetError());
    }
    return drawn;
}

// The renderer's target read back as RGBA; empty on a failure, which is printed.
std::vector<Uint8> read_back(SDL_Renderer *renderer)
{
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
    return pixels;
}

// Draws every case into its cell, left to right, over the clear, and reads the result back as
// RGBA; empty on a failure, which is printed.
std::vector<Uint8> draw(SDL_Renderer *renderer, bool wrong_shader, bool scale_by_color)
{
    clear(renderer, wrong_shader);
    std::vector<SDL_Texture *> textures;
    bool drawn = true;
    for (int i = 0; i < case_count && drawn; ++i) {
        const Case c = shown(i, wrong_shader);
        if (c.drawing == Drawing::fill) {
            drawn = fill(renderer, c, i);
        } else if (c.drawing == Drawing::texture) {
            drawn = draw_texture(renderer, c, i, scale_by_color, textures);
        }
    }
    std::vector<Uint8> pixels = drawn ? read_back(renderer) : std::vector<Uint8>();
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

// Says why a cell drawn as a faulty shader would draw it matched the expected image: when the
// renderer's right drawing of the cell does not match (right_difference over its tolerance), a
// real fault of its shader is what the check sees, and it cancels the planted one; otherwise
// the check cannot see the planted fault.
void explain_unseen_fault(const char *renderer_name, const Case &c, int right_difference)
{
    if (right_difference <= c.tolerance) {
        std::printf("%s %s: the planted fault was not seen, and the right drawing matches: this "
                    "check cannot tell the fault from the right drawing\n",
                    renderer_name, c.name);
        return;
    }
    const bool direct3d11 = std::strcmp(renderer_name, "direct3d11") == 0;
    const std::string what = direct3d11 && c.shader != nullptr
                                 ? std::string("its ") + c.shader + " shader"
                                 : std::string("how it draws the ") + c.name + " cell";
    std::printf("%s %s: the planted fault was not seen, but the right drawing differs by %d: a "
                "real fault of %s cancels the planted one (shaders.match_software fails too)\n",
                renderer_name, c.name, right_difference, what.c_str());
}

// Draws the cases on the named renderer, in a window of its own, and compares each cell with the
// expected image, printing one line for each. Returns 0 when every cell is within its tolerance,
// 1 when one is not, 2 when the renderer cannot draw.
int compare(const char *renderer_name, bool wrong_shader, const std::vector<Uint8> &expected)
{
    SDL_Window *window = SDL_CreateWindow("shader fixture", case_count * cell, cell, 0);
    SDL_Renderer *renderer =
        window != nullptr ? SDL_CreateRenderer(window, renderer_name) : nullptr;
    if (renderer == nullptr) {
        std::printf("no %s renderer: %s\n", renderer_name, SDL_GetError());
        SDL_DestroyWindow(window);
        return 2;
    }
    const std::vector<Uint8> drawn = draw(renderer, wrong_shader, false);
    // What the renderer draws the right way, to tell why a planted fault was not seen.
    const std::vector<Uint8> right = wrong_shader ? draw(renderer, false, false) : drawn;
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    if (drawn.size() != expected.size() || right.size() != expected.size()) {
        std::printf("the %s and software images differ in size (%zu, %zu bytes)\n", renderer_name,
                    drawn.size(), expected.size());
        return 2;
    }
    const bool direct3d11 = std::strcmp(renderer_name, "direct3d11") == 0;
    int status = 0;
    for (int i = 0; i < case_count; ++i) {
        const Case &c = cases[i];
        const int difference = cell_difference(drawn, expected, i);
        const bool within = difference <= c.tolerance;
        const std::string shader =
            direct3d11 && c.shader != nullptr ? std::string(" (") + c.shader + " shader)" : "";
        std::printf("%s %s%s: largest difference %d, tolerance %d: %s\n", renderer_name, c.name,
                    shader.c_str(), difference, c.tolerance, within ? "within" : "DIFFERS");
        if (wrong_shader && within) {
            explain_unseen_fault(renderer_name, c, cell_difference(right, expected, i));
        }
        status = within ? status : 1;
    }
    return status;
}

}  // namespace

int main(int argc, char **argv)
{
    const bool wrong_shader = argc > 1 && std::strcmp(argv[1], "--wrong-shader") == 0;
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        std::printf("SDL_Init failed: %s\n", SDL_GetError());
        return 2;
    }
    SDL_Surface *target = SDL_CreateSurface(case_count * cell, cell, SDL_PIXELFORMAT_XRGB8888);
    SDL_Renderer *software = target != nullptr ? SDL_CreateSoftwareRenderer(target) : nullptr;
    if (software == nullptr) {
        std::printf("no software renderer: %s\n", SDL_GetError());
        return 2;
    }
    const std::vector<Uint8> expected = draw(software, false, true);
    if (expected.empty()) {
        return 2;
    }
    int status = 0;
    for (const char *renderer : renderers) {
        status = std::max(status, compare(renderer, wrong_shader, expected));
    }
    SDL_DestroyRenderer(software);
    SDL_DestroySurface(target);
    SDL_Quit();
    return status;
}
