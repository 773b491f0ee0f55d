/*
 * Decides whether pages are composited with OpenGL or painted in software. display_gl_renderer
 * asks the display for its OpenGL renderer name, and choose_page_painting weighs that name against
 * an explicit request and adds a line for the log. A recognised request wins; only when it is
 * absent or unrecognised does software_renderer's match on the name count.
 */
#include "desktop/painting.hpp"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <array>

namespace plivon::desktop {

bool software_renderer(std::string_view gl_renderer) {
    // Mesa names them "llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer" (swrast).
    constexpr std::array<std::string_view, 4> kSoftware{"llvmpipe", "softpipe", "swrast", "Software Rasterizer"};
    for (auto name : kSoftware)
        if (gl_renderer.find(name) != std::string_view::npos) return true;
    return false;
}

// A null or empty request counts as none. An unknown one does not stop the detection: with the
// renderer "softpipe" and the request "fast", the result is software and the log line also names
// the rejected value.
PaintingChoice choose_page_painting(const std::optional<std::string>& renderer, const char* asked) {
    const std::string_view override = asked != nullptr ? asked : "";
    if (override == "software") return {PagePainting::software, "the window paints in software (PLIVON_PAINTING)"};
    if (override == "composited") return {PagePainting::composited, ""};
    std::string ignored;
    if (!override.empty())
        ignored = " (PLIVON_PAINTING=" + std::string(override) + " is neither \"software\" nor \"composited\")";
    if (renderer && software_renderer(*renderer))
        return {PagePainting::software,
                "no graphics processor (OpenGL renderer \"" + *renderer + "\"): the window paints in software" + ignored};
    return {PagePainting::composited, ignored.empty() ? "" : "the window paints composited" + ignored};
}

std::optional<std::string> display_gl_renderer() {
    // A window that is realised but never shown: GDK makes OpenGL contexts only for a window.
    GtkWidget* probe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(probe);
    std::optional<std::string> name;
    GError* error = nullptr;
    if (GdkWindow* window = gtk_widget_get_window(probe)) {
        if (GdkGLContext* gl = gdk_window_create_gl_context(window, &error)) {
            if (gdk_gl_context_realize(gl, &error)) {
                gdk_gl_context_make_current(gl);
                // glGetString answers only for the current context and its string belongs to
                // OpenGL, so the name is copied before the context is cleared.
                if (const GLubyte* renderer = glGetString(GL_RENDERER)) name = reinterpret_cast<const char*>(renderer);
                gdk_gl_context_clear_current();
            }
            g_object_unref(gl);
        }
    }
    g_clear_error(&error);
    gtk_widget_destroy(probe);
    return name;
}

}  // namespace plivon::desktop
