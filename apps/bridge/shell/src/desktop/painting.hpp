#pragma once
// How the window's pages are painted. WebKit composites pages with OpenGL; on a machine without a
// graphics processor that OpenGL is Mesa's software renderer, and compositing then repaints the whole
// window in software on every frame: a moving dash costs most of a core and a keystroke tens of ms.
// There the pages are painted without compositing, which repaints only what changed.

#include <optional>
#include <string>
#include <string_view>

namespace plivon::desktop {

enum class PagePainting { composited, software };

struct PaintingChoice {
    PagePainting painting;
    std::string why;  // one line for the log; empty when nothing is worth saying
};

// True for the OpenGL renderer names of Mesa's software rasterisers (llvmpipe, softpipe, swrast).
bool software_renderer(std::string_view gl_renderer);

// `renderer`: the OpenGL renderer's name, none when no OpenGL context could be made (WebKit then
// chooses for itself). `asked`: PLIVON_PAINTING ("software" or "composited") overrides the guess.
PaintingChoice choose_page_painting(const std::optional<std::string>& renderer, const char* asked);

// The renderer of an OpenGL context made on this display; needs GTK initialised.
std::optional<std::string> display_gl_renderer();

}  // namespace plivon::desktop
