/*
 * Runs Dear ImGui inside the app. begin_gui_frame feeds it window events or headless input and
 * opens a frame; end_gui_frame renders it, adapts the draw data to premultiplied blending, swaps
 * registered texture ids for GL names and hands the result to GuiLayer, which can reuse a kept
 * picture. GuiContext owns the ImGui context, the baked fonts and the map of named rectangles, and
 * must be made current before ImGui is called. Layout works in points, while fonts are baked and
 * named rectangles kept in pixels. The renderer's GL objects are file-level globals that must be
 * released while the GL context still lives.
 */
#include "engine/gui/gui.hpp"

#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/fmt/debug.hpp"
#include "engine/json/writer.hpp"
#include "engine/log/log.hpp"
#include "engine/time/clock.hpp"
#include "engine/window/window.hpp"

namespace engine::gui {
namespace {

inline constexpr log::Logger logger{"engine::gui"};

// Latin, Latin-1, Latin Extended-A and -B, general punctuation, currency, arrows, box drawing,
// geometric shapes, miscellaneous symbols and dingbats.
constexpr ImWchar kGlyphRanges[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2190, 0x21FF,
                                    0x2500, 0x27BF, 0xFFFD, 0xFFFD, 0};
// Latin, Latin-1, Latin Extended-A, general punctuation and the few symbols the screens draw large
// (⚙, ✓ ✔ ✕ ✖): what large texts (titles, numbers, icons of text) need in every language of the game.
constexpr ImWchar kCompactGlyphRanges[] = {0x0020, 0x017F, 0x2000, 0x206F, 0x2699, 0x2699,
                                           0x2713, 0x2716, 0xFFFD, 0xFFFD, 0};

// Our texture ids carry this bit; renderers' names (small numbers) never do.
constexpr uintptr_t kRegisteredTextureBit = uintptr_t{1} << 40;

// The renderer's transparent placeholder, while the window renderer runs.
GLuint g_placeholder_texture = 0;

// Cuts the fraction off, so callers that want rounding add 0.5 first. The inverted first test also
// sends NaN to 0, since NaN fails the comparison; casting NaN or a value beyond the byte's range
// would be undefined.
uint8_t clamp_byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

// The window side of the GUI: the SDL input backend and the OpenGL renderer, once a window exists.
struct GuiRenderer {
  // Set when the backends start, so that end_gui_frame can tell when that window's entity is gone.
  Entity window;
};

// Runs as a draw command inside a list, because the OpenGL backend sets its own blend mode when a
// draw begins. The source factor is one because the colours already carry their alpha.
void set_premultiplied_blending(const ImDrawList*, const ImDrawCmd*) {
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// A GUI frame that draws exactly what the last one drew is not drawn shape by shape again: its
// picture, kept from the first such frame, is laid over the window in one pass. On a screen at
// rest (a menu, a dialog) that one pass replaces the panels, shadows and text, each of which
// covers its own pixels again. The picture is premultiplied and transparent wherever no shape is,
// and the shapes blend premultiplied, so laying it over the world gives the same colours (to a
// level of rounding) as drawing them over it.
class GuiLayer {
 public:
  // Draws this frame's GUI over what the window holds, and the world's smaller picture under it
  // when the renderer left one. True when the window's picture is left as it is: the GUI and the
  // backdrop are what the last frame laid (and `may_keep` allows it).
  bool draw(ImDrawData& data, uint64_t texture_uploads, WindowBackdrop* backdrop, bool may_keep) {
    reused_ = false;
    // Cleared up front and set again only where both pictures are known to be on the window
    // together, so a frame that takes another path makes the next one lay them afresh.
    const bool laid_before = std::exchange(laid_with_backdrop_, false);
    WindowBackdrop* pending = backdrop && backdrop->pending ? backdrop : nullptr;
    // The backdrop counts as used from here on, whichever path follows; the local pointer still
    // remembers that it has to be laid under the GUI.
    if (backdrop) backdrop->pending = false;
    // Must run before the early returns, because it also stores this frame as the one the next is
    // compared with.
    const bool unchanged = remember(data, texture_uploads);
    // A changed frame only marks the picture as stale; painting waits for the first repeat, so a
    // moving GUI does not pay for a picture it won't use. With a layer of the right size, frames
    // A, B, B, B draw A and the first B shape by shape, paint and lay the second B, and only lay
    // the third.
    if (!unchanged) painted_ = false;
    const int width = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
    const int height = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
    if (width <= 0 || height <= 0) {
      if (pending) stretch(*pending);
      return false;
    }
    // Short-circuiting matters here: paint runs only for an unchanged frame whose picture is not
    // in the layer yet. If it fails, the frame is drawn directly like a changed one.
    if (!unchanged || (!painted_ && !paint(data, width, height))) {
      if (pending) stretch(*pending);
      ImGui_ImplOpenGL3_RenderDrawData(&data);
      return false;
    }
    painted_ = true;
    reused_ = true;
    const std::array<uint32_t, 2> window{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    // The one-pass program stretches the backdrop over the whole window, so it fits only a
    // backdrop whose viewport is the full window. Otherwise the backdrop is blitted to its part
    // first and the layer blended over it.
    if (pending && pending->viewport == window) {
      if (laid_before && pending->as_shown && may_keep) {  // the window shows this very picture
        laid_with_backdrop_ = true;
        return true;
      }
      if (lay_over_backdrop(*pending)) {
        laid_with_backdrop_ = true;
        return false;
      }
    }
    if (pending) stretch(*pending);
    lay_over(data);
    return false;
  }

  // Stretches the backdrop over its part of the window with linear filtering.
  static void stretch(const WindowBackdrop& backdrop) {
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backdrop.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, static_cast<GLint>(backdrop.size[0]), static_cast<GLint>(backdrop.size[1]), 0, 0,
                      static_cast<GLint>(backdrop.viewport[0]), static_cast<GLint>(backdrop.viewport[1]),
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // GL_FRAMEBUFFER binds the read and the draw target together, so the backdrop's framebuffer
    // does not stay bound for reading.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  }

  bool reused() const { return reused_; }

  // Draws the next frame in full (a texture the GUI draws may have new pixels under its old name).
  void forget() {
    painted_ = false;
    // A frame's record is never empty, as it starts with the upload count, so an empty last_
    // cannot match the next frame.
    last_.clear();
  }

  // Needs the GL context to be current. Clearing program_failed_ gives a later renderer a new try
  // at compiling the program.
  void release() {
    release_picture();
    if (program_) glDeleteProgram(program_);
    if (empty_vao_) glDeleteVertexArrays(1, &empty_vao_);
    program_ = empty_vao_ = 0;
    program_failed_ = false;
  }

 private:
  template <class T>
  void put(const T& value) {
    // Copies raw bytes, so a value must be plain data; a pointer is compared by its address, not
    // by what it points to.
    const auto* bytes = reinterpret_cast<const char*>(&value);
    next_.insert(next_.end(), bytes, bytes + sizeof(T));
  }
  template <class T>
  void put(const ImVector<T>& values) {
    // The size goes in first, so that the same bytes split differently between two buffers do not
    // compare equal.
    put(values.Size);
    const auto* bytes = reinterpret_cast<const char*>(values.Data);
    next_.insert(next_.end(), bytes, bytes + sizeof(T) * static_cast<std::size_t>(values.Size));
  }

  // Whether the frame draws what the last one drew: every vertex, index and command, the textures
  // as they are, at the same place and scale. Keeps this frame for the next comparison.
  bool remember(const ImDrawData& data, uint64_t texture_uploads) {
    next_.clear();
    // An upload can change pixels while the texture keeps its name, and nothing else in the draw
    // data would show it. The count makes such a frame differ.
    put(texture_uploads);
    put(data.DisplayPos);
    put(data.DisplaySize);
    put(data.FramebufferScale);
    put(data.CmdListsCount);
    for (int i = 0; i < data.CmdListsCount; ++i) {
      const ImDrawList& list = *data.CmdLists[i];
      put(list.VtxBuffer);
      put(list.IdxBuffer);
      put(list.CmdBuffer.Size);
      for (const ImDrawCmd& cmd : list.CmdBuffer) {
        put(cmd.ClipRect);
        // end_gui_frame has already replaced registered ids by GL names, so an image that moves
        // from the placeholder to its own texture also counts as a change.
        put(cmd.TextureId);
        put(cmd.VtxOffset);
        put(cmd.IdxOffset);
        put(cmd.ElemCount);
        put(cmd.UserCallback);
        put(cmd.UserCallbackData);
      }
    }
    const bool same = next_ == last_;
    // Swapping instead of copying keeps the memory of both buffers for the following frames.
    std::swap(next_, last_);
    return same;
  }

  // Draws the GUI into the layer, cleared to transparent. False when the layer cannot be made.
  bool paint(ImDrawData& data, int width, int height) {
    // The texture is made again only when the window's pixel size changes or no layer exists.
    // Nearest filtering is enough because one texel of the layer lands on one pixel of the window.
    if (width != width_ || height != height_ || !framebuffer_) {
      release_picture();
      glGenTextures(1, &texture_);
      glBindTexture(GL_TEXTURE_2D, texture_);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glBindTexture(GL_TEXTURE_2D, 0);
      glGenFramebuffers(1, &framebuffer_);
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
      const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      if (!complete) {
        logger.warn("The GUI's picture ({}x{}) cannot be kept; the GUI is drawn in full every frame", width, height);
        release_picture();
        return false;
      }
      width_ = width;
      height_ = height;
      // Built on the current ImGui context's shared data, so the GUI's context must be current
      // here and the list must go before that context does.
      overlay_ = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
    }
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    // glClear obeys the scissor box, so a box left enabled would keep old pixels outside it. The
    // clear colour, scissor switch and draw framebuffer are put back afterwards for whoever draws
    // next.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The lists already begin with the blending callback, so the layer collects premultiplied
    // colour together with its coverage in alpha.
    ImGui_ImplOpenGL3_RenderDrawData(&data);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    return true;
  }

  // One quad over the whole GUI, through the GUI's own renderer, blended premultiplied.
  void lay_over(const ImDrawData& data) {
    ImDrawList& list = *overlay_;
    // The list is reused from frame to frame and has to be emptied before it gets its clip
    // rectangle and quad.
    list._ResetForNewFrame();
    list.PushClipRect(data.DisplayPos, ImVec2(data.DisplayPos.x + data.DisplaySize.x, data.DisplayPos.y + data.DisplaySize.y));
    // This list does not pass through prepare_for_premultiplied_blending, so it brings the
    // callback itself, ahead of the image it must affect.
    list.AddCallback(set_premultiplied_blending, nullptr);
    // The layer's rows run bottom up.
    list.AddImage(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture_)), list.GetClipRectMin(),
                  list.GetClipRectMax(), ImVec2(0.0f, 1.0f), ImVec2(1.0f, 0.0f));
    ImDrawList* lists[] = {&list};
    ImDrawData overlay;
    overlay.Valid = true;
    overlay.CmdLists = lists;
    overlay.CmdListsCount = 1;
    overlay.TotalVtxCount = list.VtxBuffer.Size;
    overlay.TotalIdxCount = list.IdxBuffer.Size;
    overlay.DisplayPos = data.DisplayPos;
    overlay.DisplaySize = data.DisplaySize;
    overlay.FramebufferScale = data.FramebufferScale;
    ImGui_ImplOpenGL3_RenderDrawData(&overlay);
  }

  void release_picture() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (texture_) glDeleteTextures(1, &texture_);
    framebuffer_ = texture_ = 0;
    // A zero size makes the next paint build a new texture and framebuffer.
    width_ = height_ = 0;
    overlay_.reset();
    forget();
  }

  // The program that lays the backdrop and the layer over the whole window in one pass: the
  // backdrop's pixel, under the layer's premultiplied one. Made on first use; false when it does
  // not compile (the two are then laid one after the other).
  bool ready_program() {
    // A failed build is remembered, so the warning is logged once and later frames go straight to
    // the two-step way until release() resets the flag.
    if (program_ || program_failed_) return program_ != 0;
    // The corners come from gl_VertexID alone: 0, 1, 2, 3 give (0,0), (1,0), (0,1), (1,1), which
    // as a strip cover the window. The corner also serves as the texture coordinate, so neither
    // picture is flipped.
    static constexpr const char* kVertex = R"(#version 330 core
out vec2 v_uv;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  v_uv = corner;
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";
    // Does the blending of GL_ONE and GL_ONE_MINUS_SRC_ALPHA in the shader: where the layer is
    // transparent its colour is 0 and the backdrop comes through unchanged, and where its alpha is
    // 1 the backdrop drops out.
    static constexpr const char* kFragment = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_backdrop;
uniform sampler2D u_picture;
out vec4 o_color;
void main() {
  vec4 gui = texture(u_picture, v_uv);
  o_color = gui + texture(u_backdrop, v_uv) * (1.0 - gui.a);
}
)";
    auto compile = [](GLenum kind, const char* source) {
      GLuint shader = glCreateShader(kind);
      glShaderSource(shader, 1, &source, nullptr);
      glCompileShader(shader);
      GLint ok = 0;
      glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
      if (!ok) {
        glDeleteShader(shader);
        // GL gives no shader the name 0, so 0 stands for failure and skips the linking below.
        return GLuint{0};
      }
      return shader;
    };
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertex);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragment);
    GLint linked = 0;
    if (vertex && fragment) {
      program_ = glCreateProgram();
      glAttachShader(program_, vertex);
      glAttachShader(program_, fragment);
      glLinkProgram(program_);
      glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    }
    // A shader still attached to the program is only marked here and goes when the program does.
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    if (!linked) {
      if (program_) glDeleteProgram(program_);
      program_ = 0;
      program_failed_ = true;
      logger.warn("The GUI cannot lay the world's picture and its own in one pass; it lays them one after the other");
      return false;
    }
    // Sampler units are stored in the program, so setting them once is enough; lay_over_backdrop
    // must then bind the backdrop to unit 0 and the layer to unit 1.
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "u_backdrop"), 0);
    glUniform1i(glGetUniformLocation(program_, "u_picture"), 1);
    // A core profile draws only with a vertex array bound, even when the shader reads no
    // attributes, hence an empty one.
    glGenVertexArrays(1, &empty_vao_);
    return true;
  }

  // The backdrop stretched over the window with the layer over it, in one pass. The GL state it
  // touches is put back as it was.
  bool lay_over_backdrop(const WindowBackdrop& backdrop) {
    GLint program = 0, vao = 0, active = 0, framebuffer = 0, unit0 = 0, unit1 = 0;
    GLint viewport[4] = {};
    // Read before ready_program(), which on first use makes its own program current.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (!ready_program()) {
      glUseProgram(static_cast<GLuint>(program));
      return false;
    }
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    // Texture bindings belong to a unit, so each one is read after its unit is selected and before
    // the new texture replaces it.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit0);
    glBindTexture(GL_TEXTURE_2D, backdrop.texture);
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit1);
    glBindTexture(GL_TEXTURE_2D, texture_);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, width_, height_);
    // The shader writes the finished colour; with blending on, what the window held before would
    // be mixed in again.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(program_);
    glBindVertexArray(empty_vao_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    glBindVertexArray(static_cast<GLuint>(vao));
    glUseProgram(static_cast<GLuint>(program));
    // Unit 1 is still active at this point, so its texture goes back first, then unit 0's, and the
    // caller's active unit last.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(unit1));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(unit0));
    glActiveTexture(static_cast<GLenum>(active));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (blend) glEnable(GL_BLEND);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    return true;
  }

  // The records of the last frame and of the one being compared, as raw bytes.
  std::vector<char> last_, next_;
  bool painted_ = false;  // the layer holds the picture of `last_`
  bool laid_with_backdrop_ = false;  // the window shows the layer over the backdrop, laid in one pass
  bool reused_ = false;   // the last frame was laid over from the layer
  GLuint framebuffer_ = 0, texture_ = 0;
  GLuint program_ = 0, empty_vao_ = 0;
  bool program_failed_ = false;
  int width_ = 0, height_ = 0;
  std::unique_ptr<ImDrawList> overlay_;
};

// The window renderer's layer, while it runs.
GuiLayer g_layer;

void shutdown_renderer(GuiContext& gui) {
  // Makes repeated calls harmless: a lost window, an app exit and the destructor can all lead
  // here, and only the first call after a start does the work.
  if (!gui.renderer_ready()) return;
  gui.make_current();
  if (g_placeholder_texture) glDeleteTextures(1, &g_placeholder_texture);
  g_placeholder_texture = 0;
  // The layer's GL objects and its draw list go while both the GL context and the ImGui context
  // are still there.
  g_layer.release();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  gui.set_renderer_ready(false);
}

// Edits the atlas's own pixels in place, so it has to run after the atlas is built and before the
// texture is uploaded, and once per build, since a second pass would darken the edges. Adding 127
// rounds to nearest: white at alpha 128 gives (255 * 128 + 127) / 255 = 128.
void premultiply_font_texture() {
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  for (int i = 0; i < w * h; ++i) {
    unsigned char* p = pixels + 4 * i;
    unsigned a = p[3];
    for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>((p[c] * a + 127) / 255);
  }
}

// The named rectangles are kept in window pixels (GUI points times the pixels per point of their
// frame); they are written rounded to whole pixels.
void write_named_items(const GuiContext& gui, UiItemsFile& file);

}  // namespace

// name_rect fills building while a frame is open, and end_gui_frame moves it to finished, so
// readers see a complete frame. std::less<> allows lookups by string_view without making a string.
struct NamedItems {
  std::map<std::string, ItemRect, std::less<>> building;
  std::map<std::string, ItemRect, std::less<>> finished;
  float pixels_per_point = 1.0f;  // of the frame being built
};

// ---- Colours -----------------------------------------------------------------------------------

float linear_from_srgb_byte(uint8_t byte) {
  // The sRGB curve with the scale of 255 worked into its constants: 3294.6 is 12.92 * 255, 14.025
  // is 0.055 * 255 and 269.025 is 1.055 * 255. Bytes up to 10 lie on its straight part.
  float b = byte;
  if (b <= 10.0f) return b / 3294.6f;
  return std::pow((b + 14.025f) / 269.025f, 2.4f);
}

// The inverse of the function above, rounded to the nearest byte. Results outside 0..1 are cut to
// 0 or 255, so a brightening factor saturates.
uint8_t srgb_byte_from_linear(float l) {
  if (l <= 0.0f) return 0;
  if (l <= 0.0031308f) return clamp_byte(l * 3294.6f + 0.5f);
  if (l <= 1.0f) return clamp_byte(269.025f * std::pow(l, 1.0f / 2.4f) - 14.025f + 0.5f);
  return 255;
}

// Scales the stored bytes directly: (200, 100, 0, 255) times 0.5 gives (100, 50, 0, 128). All four
// channels shrink alike, which keeps a premultiplied colour premultiplied.
Color32 Color32::gamma_multiply(float k) const {
  return {clamp_byte(r * k + 0.5f), clamp_byte(g * k + 0.5f), clamp_byte(b * k + 0.5f), clamp_byte(a * k + 0.5f)};
}

// Scales the light instead of the stored bytes, so halving 255 gives 188 and not 128. Alpha is no
// light value and is scaled as it is.
Color32 Color32::linear_multiply(float k) const {
  return {srgb_byte_from_linear(linear_from_srgb_byte(r) * k), srgb_byte_from_linear(linear_from_srgb_byte(g) * k),
          srgb_byte_from_linear(linear_from_srgb_byte(b) * k), clamp_byte(a / 255.0f * k * 255.0f + 0.5f)};
}

void debug_fmt(std::string& out, const Color32& c) {
  out += fmt::format("Color32({}, {}, {}, {})", c.r, c.g, c.b, c.a);
}

TextStyles default_text_styles() {
  return {{TextStyle::small(), {9.0f, FontFamily::Proportional}},
          {TextStyle::body(), {12.5f, FontFamily::Proportional}},
          {TextStyle::monospace(), {12.0f, FontFamily::Monospace}},
          {TextStyle::button(), {12.5f, FontFamily::Proportional}},
          {TextStyle::heading(), {18.0f, FontFamily::Proportional}}};
}

// ---- Context -----------------------------------------------------------------------------------

GuiContext::GuiContext(Backend backend)
    : backend_(backend), text_styles_(default_text_styles()), named_items_(std::make_unique<NamedItems>()) {
  // Making a further context must not take the place of one in use, so the previous one becomes
  // current again at the end; the first context stays current.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // Lets helpers without a GuiContext argument, such as name_rect, reach the map. The map lives on
  // the heap, so this pointer stays valid when the GuiContext is moved.
  io.UserData = named_items_.get();
  io.IniFilename = nullptr;  // no layout file next to the program
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  if (backend_ == Backend::Headless) {
    // The window backend's map: the GUI's keys are SDL scancodes in io.KeysDown.
    const int map[ImGuiKey_COUNT] = {SDL_SCANCODE_TAB,       SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT,    SDL_SCANCODE_UP,
                                     SDL_SCANCODE_DOWN,      SDL_SCANCODE_PAGEUP, SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_HOME,
                                     SDL_SCANCODE_END,       SDL_SCANCODE_INSERT, SDL_SCANCODE_DELETE,   SDL_SCANCODE_BACKSPACE,
                                     SDL_SCANCODE_SPACE,     SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE,   SDL_SCANCODE_KP_ENTER,
                                     SDL_SCANCODE_A,         SDL_SCANCODE_C,      SDL_SCANCODE_V,        SDL_SCANCODE_X,
                                     SDL_SCANCODE_Y,         SDL_SCANCODE_Z};
    // Entry k belongs to the ImGuiKey of value k, so the list above must keep the order of that
    // enum.
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = map[k];
  }
  ImGui::SetCurrentContext(previous ? previous : context_);
}

GuiContext::~GuiContext() {
  // A moved-from object has no context and nothing to release.
  if (!context_) return;
  // The backends shut down first, because they work on the context that is destroyed next.
  shutdown_renderer(*this);
  ImGui::DestroyContext(context_);
}

// Taking the context and the ready flag out of the source leaves one owner, so the source's
// destructor returns at once.
GuiContext::GuiContext(GuiContext&& o) noexcept
    : context_(std::exchange(o.context_, nullptr)),
      backend_(o.backend_),
      default_fonts_(std::move(o.default_fonts_)),
      fonts_(std::move(o.fonts_)),
      text_styles_(std::move(o.text_styles_)),
      fonts_dirty_(o.fonts_dirty_),
      in_frame_(o.in_frame_),
      renderer_ready_(std::exchange(o.renderer_ready_, false)),
      baked_(std::move(o.baked_)),
      named_items_(std::move(o.named_items_)) {}

GuiContext& GuiContext::operator=(GuiContext&& o) noexcept {
  if (this != &o) {
    if (context_) ImGui::DestroyContext(context_);
    context_ = std::exchange(o.context_, nullptr);
    backend_ = o.backend_;
    default_fonts_ = std::move(o.default_fonts_);
    fonts_ = std::move(o.fonts_);
    text_styles_ = std::move(o.text_styles_);
    fonts_dirty_ = o.fonts_dirty_;
    in_frame_ = o.in_frame_;
    renderer_ready_ = std::exchange(o.renderer_ready_, false);
    baked_ = std::move(o.baked_);
    named_items_ = std::move(o.named_items_);
  }
  return *this;
}

void GuiContext::make_current() const { ImGui::SetCurrentContext(context_); }

ImGuiStyle& GuiContext::style() {
  make_current();
  return ImGui::GetStyle();
}

void GuiContext::set_pixels_per_point(float scale) {
  // build_fonts divides by the scale, so zero, negative and non-finite values are ignored. An
  // equal scale returns early to spare a new bake.
  if (!std::isfinite(scale) || scale <= 0.0f || scale == pixels_per_point_) return;
  pixels_per_point_ = scale;
  fonts_dirty_ = true;
}

const ImWchar* full_glyph_ranges() { return kGlyphRanges; }
const ImWchar* compact_glyph_ranges() { return kCompactGlyphRanges; }

void GuiContext::set_default_font_definitions(FontDefinitions defs) {
  default_fonts_ = defs;
  fonts_ = std::move(defs);
  // Only marks the fonts; the bake waits for the next frame's start, so several changes in between
  // cost one bake.
  fonts_dirty_ = true;
}

void GuiContext::set_fonts(FontDefinitions defs) {
  fonts_ = std::move(defs);
  fonts_dirty_ = true;
}

void GuiContext::set_text_styles(TextStyles styles) {
  text_styles_ = std::move(styles);
  fonts_dirty_ = true;
}

// Clears the atlas, so ImFont pointers taken from font() earlier are no longer valid afterwards.
// begin_gui_frame therefore calls it before NewFrame, while no frame is using them.
void GuiContext::build_fonts() {
  make_current();
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  atlas.Clear();
  baked_.clear();
  // The proportional family at every style's and extra size, the monospace family at its styles'.
  std::map<FontFamily, std::set<float>> sizes;
  // Sets drop duplicates: body and button, both 12.5 by default, share one baked font.
  sizes[FontFamily::Proportional].insert(fonts_.extra_sizes.begin(), fonts_.extra_sizes.end());
  for (const auto& [style, id] : text_styles_) sizes[id.family].insert(id.size);
  // Gives the monospace family at least one size even when no text style uses it.
  if (sizes[FontFamily::Monospace].empty()) sizes[FontFamily::Monospace].insert(text_style(TextStyle::body()).size);
  // At scale 2 the 12.5-point body is baked at 25 pixels, and the global scale of 0.5 set below
  // brings it back to 12.5 points.
  const float scale = pixels_per_point_;
  for (FontFamily family : {FontFamily::Proportional, FontFamily::Monospace}) {
    auto listed = fonts_.families.find(family);
    for (float size : sizes[family]) {
      // The space a glyph takes in the atlas grows with the square of its size, so large sizes get
      // the shorter list.
      const ImWchar* ranges = size >= fonts_.compact_from ? kCompactGlyphRanges : kGlyphRanges;
      ImFont* font = nullptr;
      bool first = true;
      if (listed != fonts_.families.end()) {
        for (const std::string& name : listed->second) {
          auto data = fonts_.font_data.find(name);
          if (data == fonts_.font_data.end() || data->second.bytes.empty()) continue;
          ImFontConfig config;
          // The bytes belong to the font definitions; with true the atlas would free them itself.
          config.FontDataOwnedByAtlas = false;
          // The first usable file makes the font and the following ones merge into it, adding the
          // glyphs it lacks. The order of the family's list is thus the order of preference.
          config.MergeMode = !first;
          config.GlyphOffset.y = data->second.y_offset * scale;
          config.OversampleH = 2;
          std::snprintf(config.Name, sizeof(config.Name), "%s %.1f", name.c_str(), static_cast<double>(size));
          ImFont* added = atlas.AddFontFromMemoryTTF(const_cast<uint8_t*>(data->second.bytes.data()),
                                                     static_cast<int>(data->second.bytes.size()),
                                                     size * scale * data->second.scale, &config, ranges);
          if (first) font = added;
          first = false;
        }
      }
      // No usable file was listed, so ImGui's built-in font stands in at the same pixel size.
      if (!font) {
        ImFontConfig config;
        config.SizePixels = size * scale;
        font = atlas.AddFontDefault(&config);
      }
      baked_[{family, size}] = font;
    }
  }
  if (!atlas.Build()) logger.error("Failed to build the GUI's font atlas");
  ImGuiIO& io = ImGui::GetIO();
  // Looks the font up in baked_, so it has to come after the loop that fills it.
  io.FontDefault = font(text_style(TextStyle::body())).font;
  // Fonts are baked in pixels; the GUI lays them out in points.
  io.FontGlobalScale = 1.0f / scale;
  fonts_dirty_ = false;
}

// Picks the nearest baked size of the family but returns the size asked for, so ImGui scales the
// glyphs. With 12.5 and 18 baked, a request for 14 gets the 12.5 font drawn at 14.
GuiContext::SizedFont GuiContext::font(FontId id) const {
  ImFont* best = nullptr;
  float best_size = 0.0f;
  for (const auto& [key, f] : baked_) {
    if (key.first != id.family) continue;
    if (!best || std::abs(key.second - id.size) < std::abs(best_size - id.size)) {
      best = f;
      best_size = key.second;
    }
  }
  if (!best) best = ImGui::GetFont();
  return {best, id.size};
}

FontId GuiContext::text_style(const TextStyle& style) const {
  auto it = text_styles_.find(style);
  // An unlisted style falls back to body, and to a default FontId when body is missing too.
  if (it != text_styles_.end()) return it->second;
  auto body = text_styles_.find(TextStyle::body());
  return body != text_styles_.end() ? body->second : FontId{};
}

// ---- Frames ------------------------------------------------------------------------------------

void GuiPlugin::build(App& app) {
  app.insert_resource(GuiContext(backend));
  if (!app.world().has_resource<GuiTextures>()) app.insert_resource(GuiTextures{});
  if (backend == Backend::Headless) {
    app.init_resource<HeadlessInput>();
  } else {
    app.insert_resource(GuiRenderer{});
  }
  if (const char* items_file = std::getenv(kUiItemsVariable); items_file && *items_file) {
    app.insert_resource(UiItemsFile{items_file, {}});
  }
  // The frame opens before the update systems run and closes before the window presents, so what
  // they draw is part of the same presented picture.
  app.add_systems(PreUpdate, begin_gui_frame);
  app.add_systems(Last, system(end_gui_frame).before(window::present_frames));
}

void begin_gui_frame(World& world) {
  auto* gui = world.resource_ptr<GuiContext>();
  if (!gui) return;
  gui->make_current();
  ImGuiIO& io = ImGui::GetIO();
  auto* renderer = world.resource_ptr<GuiRenderer>();

  if (gui->backend() == Backend::Window) {
    // The primary window, its SDL window and the GL context.
    Query<Entity, const window::Window&, With<window::PrimaryWindow>> primary(world);
    auto found = primary.single();
    void* sdl = found ? window::sdl_window_of(world, std::get<0>(*found)) : nullptr;
    if (!sdl || !window::has_gl_context(world)) {
      // Without a window no frame is opened, so in_frame() stays false and end_gui_frame returns
      // early.
      shutdown_renderer(*gui);
      return;  // no window: no GUI frame
    }
    if (!gui->renderer_ready()) {
      ImGui_ImplSDL2_InitForOpenGL(static_cast<SDL_Window*>(sdl), window::gl_context_of(world));
      ImGui_ImplOpenGL3_Init("#version 330 core");
      gui->set_renderer_ready(true);
      renderer->window = std::get<0>(*found);
    }
    if (gui->fonts_pending()) {
      // The order counts: bake, premultiply the pixels, then replace the texture. GL may hand the
      // new texture the old name, which a comparison of draw data would miss, so the layer is told
      // to forget its picture.
      gui->build_fonts();
      premultiply_font_texture();
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
      g_layer.forget();
    }
    if (!g_placeholder_texture) {
      const uint32_t transparent = 0;
      glGenTextures(1, &g_placeholder_texture);
      glBindTexture(GL_TEXTURE_2D, g_placeholder_texture);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &transparent);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    for (const SDL_Event& event : world.resource<window::SdlEvents>().events) ImGui_ImplSDL2_ProcessEvent(&event);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The backend speaks window pixels; the GUI lays out in points.
    const float scale = gui->pixels_per_point();
    // A window 1920 pixels wide at scale 1.5 becomes 1280 points with a framebuffer scale 1.5
    // times larger. Their product is still the pixel size, which GuiLayer::draw computes from
    // them.
    io.DisplaySize = ImVec2(io.DisplaySize.x / scale, io.DisplaySize.y / scale);
    io.DisplayFramebufferScale = ImVec2(io.DisplayFramebufferScale.x * scale, io.DisplayFramebufferScale.y * scale);
    // -FLT_MAX is ImGui's mark for no pointer and must not be scaled.
    if (io.MousePos.x != -FLT_MAX) io.MousePos = ImVec2(io.MousePos.x / scale, io.MousePos.y / scale);
  } else {
    if (gui->fonts_pending()) gui->build_fonts();
    const auto& input = world.resource<HeadlessInput>();
    const float scale = gui->pixels_per_point();
    io.DisplaySize = ImVec2(input.display_size.x / scale, input.display_size.y / scale);
    io.DisplayFramebufferScale = ImVec2(scale, scale);
    const auto* time = world.get_resource<Time<Real>>();
    float delta = time ? time->delta_secs() : 0.0f;
    // ImGui expects time to move forward, so a missing or standing clock counts as a sixtieth of a
    // second.
    io.DeltaTime = delta > 0.0f ? delta : 1.0f / 60.0f;
    io.MousePos = input.pointer ? ImVec2(input.pointer->x / scale, input.pointer->y / scale) : ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = input.primary_down;
    io.MouseDown[1] = input.secondary_down;
    io.MouseDown[2] = input.middle_down;
    io.KeyShift = input.shift;
    io.KeyCtrl = input.ctrl;
    io.KeyAlt = input.alt;
    // Keys are stated anew each frame, so one missing from the input counts as released.
    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
    for (ImGuiKey key : input.keys_pressed) {
      // An ImGuiKey goes through KeyMap to its scancode; the scancodes below index KeysDown
      // directly.
      if (key >= 0 && key < ImGuiKey_COUNT) io.KeysDown[io.KeyMap[key]] = true;
    }
    for (int code : input.scancodes) {
      if (code >= 0 && code < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[code] = true;
    }
    if (!input.text.empty()) io.AddInputCharactersUTF8(input.text.c_str());
    io.MouseWheel = input.wheel;
  }
  auto* named = static_cast<NamedItems*>(io.UserData);
  named->building.clear();
  named->pixels_per_point = gui->pixels_per_point();
  ImGui::NewFrame();
  gui->set_in_frame(true);
}

void end_gui_frame(World& world) {
  auto* gui = world.resource_ptr<GuiContext>();
  if (!gui || !gui->in_frame()) return;
  gui->make_current();
  ImGui::Render();
  gui->set_in_frame(false);
  auto* named = static_cast<NamedItems*>(ImGui::GetIO().UserData);
  // A moved-from map is valid but its contents are unspecified, hence the explicit clear.
  named->finished = std::move(named->building);
  named->building.clear();
  // Comes before the renderer check, so headless runs write the file too.
  if (auto* items_file = world.resource_ptr<UiItemsFile>()) write_named_items(*gui, *items_file);
  auto* renderer = world.resource_ptr<GuiRenderer>();
  if (!renderer || !gui->renderer_ready()) return;
  ImDrawData* data = ImGui::GetDrawData();
  // Both passes edit the draw data before the layer records it, so the comparison sees final
  // colours and GL names. They can run in place because the data is rebuilt each frame.
  prepare_for_premultiplied_blending(data);
  const auto* textures = world.get_resource<GuiTextures>();
  if (textures) bind_registered_textures(data, *textures);
  if (g_layer.draw(*data, textures ? textures->uploads() : 0, world.resource_ptr<WindowBackdrop>(),
                   window::may_keep_shown_picture(world))) {
    if (auto* shown = world.resource_ptr<window::FrameShownAlready>()) shown->value = true;
  }

  // The GL objects go while their context is still alive: when the window is closing or the app
  // is about to end.
  bool window_gone = !world.contains(renderer->window);
  const auto* exits = world.get_resource<Events<AppExit>>();
  // The ids differ as long as the queue still holds an exit event, whoever has read it already.
  bool exiting = exits && exits->end_id() > exits->first_id();
  if (window_gone || exiting) shutdown_renderer(*gui);
}

bool gui_frame_open(Res<GuiContext> gui) { return gui->in_frame(); }

bool last_frame_reused_picture() { return g_layer.reused(); }

// Mirrors the checks at the start of end_gui_frame: true while the open frame is set to reach
// GuiLayer::draw, which puts down a pending backdrop.
bool lays_backdrop(const World& world) {
  const auto* gui = world.get_resource<GuiContext>();
  return gui && gui->in_frame() && gui->renderer_ready() && world.get_resource<GuiRenderer>();
}

UiItems named_items(const GuiContext& gui) {
  gui.make_current();
  UiItems items;
  const auto* named = static_cast<const NamedItems*>(ImGui::GetIO().UserData);
  if (!named) return items;
  for (const auto& [name, rect] : named->finished) {
    // The size is rounded from the exact difference, not from rounded corners: 10.4 to 20.6 gives
    // x 10 and width 10.
    items.items.push_back(UiItem{name, static_cast<int32_t>(std::lround(rect.min.x)),
                                 static_cast<int32_t>(std::lround(rect.min.y)),
                                 static_cast<int32_t>(std::lround(rect.max.x - rect.min.x)),
                                 static_cast<int32_t>(std::lround(rect.max.y - rect.min.y))});
  }
  return items;
}

void prepare_for_premultiplied_blending(ImDrawData* data) {
  if (!data) return;
  for (int i = 0; i < data->CmdListsCount; ++i) {
    ImDrawList* list = data->CmdLists[i];
    // Edges fade to a colour of alpha 0; premultiplied, that is black.
    for (ImDrawVert& v : list->VtxBuffer) {
      // With a source factor of one, a white vertex of alpha 0 would still add white light.
      // Vertices with some alpha pass unchanged.
      if ((v.col & IM_COL32_A_MASK) == 0) v.col = 0;
    }
    ImDrawCmd blend;
    blend.UserCallback = set_premultiplied_blending;
    // Goes to the front because the blend mode must be set before the list's first shape. The
    // other commands keep their own vertex and index offsets, so shifting them changes nothing.
    list->CmdBuffer.insert(list->CmdBuffer.begin(), blend);
  }
}

const ImDrawData* last_draw_data(const GuiContext& gui) {
  gui.make_current();
  return ImGui::GetDrawData();
}

// ---- Textures ----------------------------------------------------------------------------------

ImTextureID GuiTextures::add_image(const asset::UntypedHandle& image) {
  const asset::AssetId asset = image.id();
  const auto key = std::pair{asset.index, asset.generation};
  // Adding the same image twice gives the same id. The generation is part of the key, so an index
  // used again for another asset gets an entry of its own.
  if (auto it = by_image_.find(key); it != by_image_.end()) return entries_[it->second].id;
  auto id = reinterpret_cast<ImTextureID>(kRegisteredTextureBit | static_cast<uintptr_t>(entries_.size() + 1));
  entries_.push_back(Entry{id, image, 0, false});
  by_image_[key] = entries_.size() - 1;
  return id;
}

std::optional<ImTextureID> GuiTextures::get(asset::AssetId image) const {
  auto it = by_image_.find(std::pair{image.index, image.generation});
  if (it == by_image_.end()) return std::nullopt;
  return entries_[it->second].id;
}

bool GuiTextures::is_registered_id(ImTextureID id) {
  return (reinterpret_cast<uintptr_t>(id) & kRegisteredTextureBit) != 0;
}

const GuiTextures::Entry* GuiTextures::entry(ImTextureID id) const {
  if (!is_registered_id(id)) return nullptr;
  // Undoes the +1 of add_image: the first image has number 1 and index 0. Number 0 wraps round to
  // the largest value and fails the bounds check.
  const uintptr_t index = (reinterpret_cast<uintptr_t>(id) & ~kRegisteredTextureBit) - 1;
  return index < entries_.size() ? &entries_[index] : nullptr;
}

void bind_registered_textures(ImDrawData* data, const GuiTextures& textures) {
  if (!data) return;
  for (int i = 0; i < data->CmdListsCount; ++i) {
    for (ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
      // Callback commands draw no texture, and plain GL names such as the font atlas stay as they
      // are.
      if (cmd.UserCallback || !GuiTextures::is_registered_id(cmd.TextureId)) continue;
      const GuiTextures::Entry* entry = textures.entry(cmd.TextureId);
      // An image without a GL texture yet, or an id without an entry, draws as the transparent
      // placeholder instead of an unrelated texture.
      const uintptr_t name = entry && entry->backend ? entry->backend : g_placeholder_texture;
      cmd.TextureId = reinterpret_cast<ImTextureID>(name);
    }
  }
}

// ---- Drawing helpers ---------------------------------------------------------------------------

Response allocate_clickable(const char* id, ImVec2 size) {
  Response r;
  r.clicked = ImGui::InvisibleButton(id, size);
  r.min = ImGui::GetItemRectMin();
  r.max = ImGui::GetItemRectMax();
  // The pointer over it (keyboard focus alone does not count as hovering).
  r.hovered = ImGui::IsItemHovered() && ImGui::IsMouseHoveringRect(r.min, r.max);
  r.held = ImGui::IsItemActive();
  r.visible = ImGui::IsItemVisible();
  // The id doubles as the rectangle's name, so the widget can be found through named_item.
  name_last_item(id);
  return r;
}

void name_last_item(std::string_view name) { name_rect(name, ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

void name_rect(std::string_view name, ImVec2 min, ImVec2 max) {
  auto* named = static_cast<NamedItems*>(ImGui::GetIO().UserData);
  if (!named) return;
  const float k = named->pixels_per_point;
  // A name used twice in one frame keeps the later rectangle. At 2 pixels per point, (10, 5) is
  // stored as (20, 10).
  named->building.insert_or_assign(std::string(name), ItemRect{ImVec2(min.x * k, min.y * k), ImVec2(max.x * k, max.y * k)});
}

std::optional<ItemRect> named_item(const GuiContext& gui, std::string_view name) {
  gui.make_current();
  const auto* named = static_cast<const NamedItems*>(ImGui::GetIO().UserData);
  if (!named) return std::nullopt;
  // Reads the last finished frame, so a call during a frame gets the previous frame's rectangle.
  auto it = named->finished.find(name);
  if (it == named->finished.end()) return std::nullopt;
  return it->second;
}

ImVec2 text_size(const GuiContext& gui, std::string_view text, FontId id) {
  auto [font, size] = gui.font(id);
  // The 0.0f turns wrapping off. The end pointer is passed because a string_view need not end in a
  // zero byte.
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

// Fills lines greedily, breaking at spaces. Where "aa bb" fits and "aa bb cc" does not, the lines
// are "aa bb" and "cc". A width of zero or less means no wrapping.
std::vector<std::string> wrap_lines(const GuiContext& gui, std::string_view text, FontId font, float width) {
  if (width <= 0.0f || text_size(gui, text, font).x <= width) return {std::string(text)};
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  // After the last word start is text.size() + 1, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
    // A word wider than the limit still gets a line, unbroken, because an empty line takes
    // whatever comes.
    if (!line.empty() && text_size(gui, candidate, font).x > width) {
      lines.push_back(std::move(line));
      line = std::string(word);
    } else {
      line = std::move(candidate);
    }
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

void label(const GuiContext& gui, std::string_view text, FontId id, Color32 color) {
  auto [font, size] = gui.font(id);
  ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  // Read before Dummy, which moves the cursor past the text. The space is reserved even when the
  // text is scrolled out of view, so the layout does not depend on what is visible.
  ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(extent);
  if (ImGui::IsItemVisible()) {
    ImGui::GetWindowDrawList()->AddText(font, size, pos, color.packed(), text.data(), text.data() + text.size());
  }
}

void paint_text_centered(const GuiContext& gui, ImDrawList* painter, ImVec2 center, std::string_view text, FontId id,
                         Color32 color) {
  auto [font, size] = gui.font(id);
  ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
  // Draws straight on the painter and reserves no layout space; half the text's extent is taken
  // off the centre.
  ImVec2 pos(center.x - extent.x * 0.5f, center.y - extent.y * 0.5f);
  painter->AddText(font, size, pos, color.packed(), text.data(), text.data() + text.size());
}

namespace {

void write_named_items(const GuiContext& gui, UiItemsFile& file) {
  std::string text = json::to_string(named_items(gui));
  // A GUI at rest gives the same text each frame and does not touch the disk.
  if (text == file.written) return;
  // The text goes to a side file that is then renamed over the real one, so a reader does not meet
  // a half-written file. The inner block closes the stream before the rename.
  const std::string temporary = file.path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << text;
    if (!out.flush()) return;
  }
  std::error_code error;
  std::filesystem::rename(temporary, file.path, error);
  // After a failure the old text stays recorded, so the next frame tries again.
  if (!error) file.written = std::move(text);
}

}  // namespace

}  // namespace engine::gui
