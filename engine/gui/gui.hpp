#pragma once
// The immediate-mode GUI (Dear ImGui) in the app: one GUI context for the primary window, its
// fonts and text styles, the frame around the GUI code of the systems, and the renderer.
//
//   app.add_plugins(GuiPlugin{});
//   void show_menu(ResMut<GuiContext> gui) { ImGui::Begin("menu"); ... ImGui::End(); }
//
// A frame: begin_gui_frame (PreUpdate) applies pending font definitions, feeds the window's input
// and starts the GUI frame; systems draw in the update; end_gui_frame (Last, before the window
// presents) finishes the frame and renders it. Without a window (Backend::Headless) the input
// comes from HeadlessInput and the finished draw data stays for inspection until the next frame.
//
// Colours are Color32: four bytes with premultiplied alpha, exactly as they go into the vertices;
// the renderer blends premultiplied (one, one minus source alpha) and premultiplies the font
// texture, so a colour whose channels exceed its alpha adds light, as intended.
//
// Fonts: a FontDefinitions value names font data and lists, per family, the fonts to try in
// order for every glyph (the first that has it wins). Every text style's size and every extra size
// is baked for the proportional family, the monospace styles' sizes for the monospace family;
// other sizes scale the nearest baked one. Large sizes (from `compact_from` points) bake only the
// Latin letters, punctuation and a few symbols, so the atlas stays small. New definitions take effect at the
// start of the next frame.
//
// Points and pixels: GUI code works in points; the pixels per point of the context (1 by default)
// turn them into window pixels. The window's size in points is its size in pixels divided by the
// scale, the pointer is read the same way, and fonts are baked at their size in pixels, so text
// stays sharp at any scale. Named items (name_last_item) are kept in window pixels.
//
// Images: GuiTextures turns engine images (by their asset handle) into GUI texture ids; the window
// renderer draws an image once it has loaded and uploaded, and a transparent texture before.

#include <imgui.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/handle.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/reflect.hpp"

namespace engine::gui {

// ---- Colours -----------------------------------------------------------------------------------

struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 0;

  static constexpr Color32 rgba_premultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {r, g, b, a}; }
  static constexpr Color32 rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }

  // Each stored byte times k, rounded and clamped.
  Color32 gamma_multiply(float k) const;
  // Red, green and blue through linear light (the sRGB curve), alpha as a fraction, each times k.
  Color32 linear_multiply(float k) const;

  // The packed vertex colour of the GUI.
  constexpr ImU32 packed() const {
    return (ImU32{a} << 24) | (ImU32{b} << 16) | (ImU32{g} << 8) | ImU32{r};
  }
  static constexpr Color32 from_packed(ImU32 c) {
    return {static_cast<uint8_t>(c & 0xff), static_cast<uint8_t>((c >> 8) & 0xff), static_cast<uint8_t>((c >> 16) & 0xff),
            static_cast<uint8_t>(c >> 24)};
  }
  // The GUI's float form of the same bytes (for its style table).
  ImVec4 to_vec4() const { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }

  bool operator==(const Color32&) const = default;
};

void debug_fmt(std::string& out, const Color32& c);  // "Color32(212, 175, 55, 255)"

float linear_from_srgb_byte(uint8_t byte);
uint8_t srgb_byte_from_linear(float linear);

// ---- Fonts -------------------------------------------------------------------------------------

enum class FontFamily : uint8_t { Proportional, Monospace };

struct FontId {
  float size = 14.0f;
  FontFamily family = FontFamily::Proportional;
  bool operator==(const FontId&) const = default;
};

// Font data: the bytes of a TrueType file (not copied; the owner keeps them alive), and a tweak.
struct FontData {
  std::span<const uint8_t> bytes;
  std::shared_ptr<const void> owner;  // keeps `bytes` alive when they are not static
  float scale = 1.0f;                 // size relative to the requested size
  float y_offset = 0.0f;              // in points
};

struct FontDefinitions {
  std::map<std::string, FontData> font_data;
  std::map<FontFamily, std::vector<std::string>> families;
  std::vector<float> extra_sizes;  // proportional sizes to bake besides the text styles'
  float compact_from = 20.0f;      // sizes (points) from which only the compact glyph ranges are baked
};

// The glyph ranges baked (pairs of first and last code point, ending in 0): the full ones (Latin
// with its extensions, punctuation, arrows, box drawing, shapes, symbols and dingbats) below
// `compact_from`, the compact ones (Latin, Latin-1, Latin Extended-A, general punctuation, ⚙ and
// ✓ ✔ ✕ ✖) from it on.
const ImWchar* full_glyph_ranges();
const ImWchar* compact_glyph_ranges();

// Text styles: the built-in ones and named ones.
struct TextStyle {
  enum class Kind : uint8_t { Small, Body, Monospace, Button, Heading, Name };
  Kind kind = Kind::Body;
  std::string name;  // Name only

  static TextStyle small() { return {Kind::Small, {}}; }
  static TextStyle body() { return {Kind::Body, {}}; }
  static TextStyle monospace() { return {Kind::Monospace, {}}; }
  static TextStyle button() { return {Kind::Button, {}}; }
  static TextStyle heading() { return {Kind::Heading, {}}; }
  static TextStyle named(std::string n) { return {Kind::Name, std::move(n)}; }
  auto operator<=>(const TextStyle&) const = default;
};

using TextStyles = std::map<TextStyle, FontId>;

// The GUI's own text styles before any theme: Small 9, Body 12.5, Monospace 12, Button 12.5, Heading 18.
TextStyles default_text_styles();

// ---- Context -----------------------------------------------------------------------------------

enum class Backend : uint8_t {
  Window,    // the primary window of engine/window (SDL + OpenGL)
  Headless,  // no window: input from HeadlessInput, draw data kept for inspection
};

// Input for a headless GUI, read at the start of each frame.
// Sizes and places are in window pixels, as a window would give them.
struct HeadlessInput {
  Vec2 display_size{1280.0f, 720.0f};
  std::optional<Vec2> pointer;  // none: the pointer is not over the window
  bool primary_down = false;
  bool secondary_down = false;
  bool middle_down = false;
  bool shift = false, ctrl = false, alt = false;  // modifier keys held
  std::vector<ImGuiKey> keys_pressed;  // pressed this frame only, released at the next
  // Keys by their native code (the SDL scancode, as the window backend reports them), held this
  // frame only; the GUI's own keys (keys_pressed) map to the same codes.
  std::vector<int> scancodes;
  std::string text;                    // typed this frame
  float wheel = 0.0f;                  // the mouse wheel's turn this frame (positive: away from the user)
};

// Textures the GUI can draw besides its fonts: engine images turned into GUI texture ids.
//
//   ImTextureID icon = textures.add_image(server.load<render::Image>("spells/mend/icon.png"));
//   ImGui::GetWindowDrawList()->AddImage(icon, min, max);
//
// An id is handed out at once, before the image has loaded, and is the same for every
// registration of one image (its asset id). The registry keeps the image's handle, so the image
// stays loaded as long as the GUI may draw it. Ids are our own numbers, never a renderer's: the
// window renderer (engine/render's upload_gui_images) uploads each image once it has loaded, again
// when it changes, and the GUI's renderer draws the transparent placeholder until then. Without a
// window the ids stay what they are (the headless tests look at them).
class GuiTextures {
 public:
  struct Entry {
    ImTextureID id = nullptr;
    asset::UntypedHandle image;
    uint32_t backend = 0;      // the renderer's texture name, 0 before the first upload
    bool uploaded = false;     // the backend texture holds the image as it is now
  };

  // The id of the image's texture (the same for every call with the same image).
  ImTextureID add_image(const asset::UntypedHandle& image);
  template <class T>
  ImTextureID add_image(const asset::Handle<T>& image) {
    return add_image(image.untyped());
  }
  // The id registered for an image, if any.
  std::optional<ImTextureID> get(asset::AssetId image) const;
  // The registration of an id of ours, if it is one.
  const Entry* entry(ImTextureID id) const;
  std::size_t size() const { return entries_.size(); }

  // The renderer's view: every registration, in the order they were made.
  std::vector<Entry>& entries() { return entries_; }
  const std::vector<Entry>& entries() const { return entries_; }

  // Whether a texture id is one of ours (the font atlas's and a renderer's are not).
  static bool is_registered_id(ImTextureID id);

  // Renderers call this whenever they put new pixels into a texture the GUI may draw (under the
  // same name or not): the GUI then draws its next frame again instead of reusing its last picture.
  void note_upload() { ++uploads_; }
  uint64_t uploads() const { return uploads_; }

 private:
  std::vector<Entry> entries_;
  uint64_t uploads_ = 0;
  std::map<std::pair<uint32_t, uint32_t>, std::size_t> by_image_;
};

// The items named this frame and in the last finished frame (see name_last_item).
struct NamedItems;

class GuiContext {
 public:
  explicit GuiContext(Backend backend);
  ~GuiContext();
  GuiContext(GuiContext&&) noexcept;
  GuiContext& operator=(GuiContext&&) noexcept;
  GuiContext(const GuiContext&) = delete;
  GuiContext& operator=(const GuiContext&) = delete;

  ImGuiContext* raw() const { return context_; }
  Backend backend() const { return backend_; }
  // Makes this the GUI's current context (done at every frame start).
  void make_current() const;

  // The style in force; systems change it directly.
  ImGuiStyle& style();

  // Window pixels per GUI point (1 until set). A new scale rebuilds the fonts at the next frame;
  // values that are not finite and positive are ignored.
  float pixels_per_point() const { return pixels_per_point_; }
  void set_pixels_per_point(float scale);

  // The definitions the GUI starts with (the app may replace them before the first frame).
  const FontDefinitions& default_font_definitions() const { return default_fonts_; }
  void set_default_font_definitions(FontDefinitions defs);
  // Takes effect at the start of the next frame.
  void set_fonts(FontDefinitions defs);
  const FontDefinitions& font_definitions() const { return fonts_; }
  const TextStyles& text_styles() const { return text_styles_; }
  void set_text_styles(TextStyles styles);  // takes effect with the next font build

  // The baked font closest to the id (exact when its size is baked) and the scale to draw it at.
  struct SizedFont {
    ImFont* font = nullptr;
    float size = 0.0f;
  };
  SizedFont font(FontId id) const;
  FontId text_style(const TextStyle& style) const;

  // Frame steps (the plugin's systems call these).
  bool fonts_pending() const { return fonts_dirty_; }
  void build_fonts();  // between frames only
  bool in_frame() const { return in_frame_; }
  void set_in_frame(bool v) { in_frame_ = v; }
  // The window backends (SDL input, OpenGL renderer) are running for this context.
  bool renderer_ready() const { return renderer_ready_; }
  void set_renderer_ready(bool v) { renderer_ready_ = v; }

 private:
  ImGuiContext* context_ = nullptr;
  Backend backend_;
  FontDefinitions default_fonts_;
  FontDefinitions fonts_;
  TextStyles text_styles_;
  bool fonts_dirty_ = true;
  float pixels_per_point_ = 1.0f;
  bool in_frame_ = false;
  bool renderer_ready_ = false;
  std::map<std::pair<FontFamily, float>, ImFont*> baked_;
  std::unique_ptr<NamedItems> named_items_;  // reached from the GUI context's user data
};

// Test-only (off by default): with TOVRIN_TEST_UI_ITEMS=<file> in the environment, each frame's
// named items go to that file, in window pixels from the window's top-left corner, so that a test
// driving the real program can click what a person would click:
//   {"items":[{"name":"join-server","x":533,"y":318,"w":300,"h":60}]}
// The file is written through a temporary file and a rename (readers never see half of it), and
// only when the list changed.
inline constexpr const char* kUiItemsVariable = "TOVRIN_TEST_UI_ITEMS";

struct UiItem {
  std::string name;
  int32_t x = 0, y = 0, w = 0, h = 0;

  static constexpr std::string_view type_name = "UiItem";
  static constexpr auto fields() {
    return std::tuple{reflect::field("name", &UiItem::name), reflect::field("x", &UiItem::x),
                      reflect::field("y", &UiItem::y), reflect::field("w", &UiItem::w),
                      reflect::field("h", &UiItem::h)};
  }
  bool operator==(const UiItem&) const = default;
};
struct UiItems {
  std::vector<UiItem> items;

  static constexpr std::string_view type_name = "UiItems";
  static constexpr auto fields() { return std::tuple{reflect::field("items", &UiItems::items)}; }
  bool operator==(const UiItems&) const = default;
};

// Resource present while the setting is on: where the items go, and what was written last.
struct UiItemsFile {
  std::string path;
  std::string written;
};

// The named items of the last finished frame, ordered by name.
UiItems named_items(const GuiContext& gui);

struct GuiPlugin {
  Backend backend = Backend::Window;
  void build(App& app);
};

void begin_gui_frame(World& world);
void end_gui_frame(World& world);

// Run condition of the systems that draw: a GUI frame is open (there is none while the window is
// gone, for example after it closed).
bool gui_frame_open(Res<GuiContext> gui);

// Whether the window's last GUI frame drew exactly what the one before it drew, and was therefore
// laid over the window from the picture kept of it instead of being drawn shape by shape (or, over
// an unchanged backdrop, left the window's picture as it was).
bool last_frame_reused_picture();

// Resource: the world's picture, drawn smaller than the window (a camera with a render scale below
// 1), left for the GUI to stretch over the window as it lays its own picture over it. A GUI frame at
// rest then costs one pass over the window's pixels instead of two; any other frame stretches it
// first. Pending from the renderer's frame until the GUI's.
struct WindowBackdrop {
  bool pending = false;
  uint32_t framebuffer = 0, texture = 0;       // the picture (GL names of the window's context)
  std::array<uint32_t, 2> size{0, 0};          // its pixels
  std::array<uint32_t, 2> viewport{0, 0};      // the part of the window it covers, from the bottom left
  // The same picture as the last frame's backdrop, and nothing else was drawn into the window: a GUI
  // that laid it last frame and is unchanged leaves the window as it is.
  bool as_shown = false;
};

// Whether this frame's GUI will be drawn over the window and so lays the backdrop: a GUI frame is
// open and its window renderer runs.
bool lays_backdrop(const World& world);

// ---- Drawing helpers ---------------------------------------------------------------------------

// What an allocated rectangle did this frame.
struct Response {
  ImVec2 min, max;
  bool hovered = false;
  bool clicked = false;  // activated this frame: released over it, or by keyboard
  bool held = false;
  bool visible = true;
  ImVec2 center() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

// Allocates exactly `size` at the cursor, sensing clicks; names the item by `id`.
Response allocate_clickable(const char* id, ImVec2 size);

// Names the item drawn last with its rectangle on screen, so that the headless tests find it
// ("join the server: click the item named ...") without repeating the layout. Each frame starts
// without names; a name given twice keeps the later item. Kept in window pixels.
void name_last_item(std::string_view name);
// Names a rectangle of this frame on screen (a whole window, say) the same way.
void name_rect(std::string_view name, ImVec2 min, ImVec2 max);

struct ItemRect {
  ImVec2 min, max;
  ImVec2 center() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};
// The rectangle of the item of that name in the last finished frame, in window pixels.
std::optional<ItemRect> named_item(const GuiContext& gui, std::string_view name);

// A label in one font and colour at the cursor.
void label(const GuiContext& gui, std::string_view text, FontId font, Color32 color);
// The size a text takes in a font.
ImVec2 text_size(const GuiContext& gui, std::string_view text, FontId font);
// The text cut into lines at spaces so that each fits `width` where it can (a single word wider
// than that keeps a line of its own); one line when it fits whole or the width is not positive.
std::vector<std::string> wrap_lines(const GuiContext& gui, std::string_view text, FontId font, float width);
// Paints text with its centre at `center`.
void paint_text_centered(const GuiContext& gui, ImDrawList* painter, ImVec2 center, std::string_view text, FontId font,
                         Color32 color);

// The draw data of the last finished frame (headless inspection).
const ImDrawData* last_draw_data(const GuiContext& gui);

// Premultiplied rendering: the GL renderer's preparation of draw data (exposed for tests).
void prepare_for_premultiplied_blending(ImDrawData* data);
// The window renderer's view of our texture ids: each becomes its image's uploaded texture, or the
// transparent placeholder until there is one (exposed for tests).
void bind_registered_textures(ImDrawData* data, const GuiTextures& textures);

}  // namespace engine::gui
