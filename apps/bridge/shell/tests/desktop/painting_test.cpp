/*
 * Feeds choose_page_painting a table of OpenGL renderer names and painting requests, then checks
 * both the mode it picks and the reason it gives. A recognised request wins over the renderer.
 * Without one, a software renderer leads to software painting, while a graphics processor or no
 * renderer name leads to compositing.
 */
#include "desktop/painting.hpp"

#include <gtest/gtest.h>

namespace plivon::desktop {
namespace {

struct Case {
    const char* name;
    std::optional<std::string> renderer;
    // Null stands for no request at all. The empty string is handed on as it is and has to end the
    // same way.
    const char* asked;
    PagePainting painting;
    const char* says;  // a part of the log line, or "" for none
};

TEST(PagePainting, SoftwareOpenGlPaintsWithoutCompositingUnlessAskedOtherwise) {
    const Case cases[] = {
        {"llvmpipe", "llvmpipe (LLVM 15.0.6, 256 bits)", nullptr, PagePainting::software, "llvmpipe (LLVM 15.0.6"},
        {"softpipe", "softpipe", nullptr, PagePainting::software, "no graphics processor"},
        {"swrast", "Software Rasterizer", nullptr, PagePainting::software, "paints in software"},
        {"a graphics processor", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", nullptr, PagePainting::composited, ""},
        {"another one", "NVIDIA GeForce GTX 1650/PCIe/SSE2", nullptr, PagePainting::composited, ""},
        {"no OpenGL at all: WebKit decides", std::nullopt, nullptr, PagePainting::composited, ""},
        {"asked for software on a processor", "AMD Radeon RX 580", "software", PagePainting::software,
         "PLIVON_PAINTING"},
        {"asked for compositing on llvmpipe", "llvmpipe (LLVM 15.0.6, 256 bits)", "composited",
         PagePainting::composited, ""},
        {"an unknown request is said and ignored", "llvmpipe", "fast", PagePainting::software,
         "PLIVON_PAINTING=fast is neither"},
        {"an unknown request on a processor", "AMD Radeon RX 580", "fast", PagePainting::composited,
         "PLIVON_PAINTING=fast is neither"},
        {"empty request is no request", "llvmpipe", "", PagePainting::software, "no graphics processor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PaintingChoice choice = choose_page_painting(c.renderer, c.asked);
        EXPECT_EQ(choice.painting, c.painting);
        // An empty text demands an empty reason. It needs its own branch because find("") succeeds
        // at position 0 of any string, so the check below would pass whatever was said.
        if (*c.says == '\0')
            EXPECT_EQ(choice.why, "");
        else
            EXPECT_NE(choice.why.find(c.says), std::string::npos) << choice.why;
    }
}

}  // namespace
}  // namespace plivon::desktop
