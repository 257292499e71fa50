/*
 * Draws the player's bars and spell slots as one area, built anew each frame. render_central_hud
 * reads the local player's pools and the SpellBar, which other systems keep up to date, and hands
 * them to the drawing functions. Each bar or slot first submits one item of fixed size to take its
 * place in the layout, then paints over that item's rectangle through the window's draw list.
 * Painting adds no items, so a bar can still be named after it is drawn.
 */
#include "game/ui/hud/center/central_hud.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "game/locales/locales.hpp"

namespace game::ui::hud::center {
namespace {

using C = CentralHudColours;
using P = ThemePalette;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kSlot = 48.0f;
constexpr float kSlotGap = 4.0f;    // besides the item spacing
constexpr float kTooltipWidth = 280.0f;

// Counts the bytes that do not begin with the bits 10, which are the first bytes of characters, so
// a two-byte letter counts as one.
std::size_t utf8_length(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The first `n` characters of a UTF-8 text.
std::string_view utf8_prefix(std::string_view text, std::size_t n) {
  // Counts the characters begun so far. The cut falls on the first byte of character n + 1, so no
  // character is split: "Backspace" with n = 4 stops at index 4 and gives "Back". A shorter text
  // comes back whole. The result points into text and must not outlive it.
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] & 0xC0) != 0x80) {
      if (seen == n) return text.substr(0, i);
      ++seen;
    }
  }
  return text;
}

// Paints a 16 x 16 plate in the slot's lower left corner, with the label centred 8 points in from
// both edges. Filled and empty slots share it and differ only in the text colour.
void key_badge(const engine::gui::GuiContext& gui, ImDrawList* painter, ImVec2 min, ImVec2 max, std::string_view label,
               Color32 text) {
  painter->AddRectFilled(ImVec2(min.x, max.y - 16.0f), ImVec2(min.x + 16.0f, max.y), C::key_badge().packed(), 2.0f);
  engine::gui::paint_text_centered(gui, painter, ImVec2(min.x + 8.0f, max.y - 8.0f), label, font(12.0f), text);
}

}  // namespace

std::string pool_label(const mechanics_core::common::Pool& pool) { return fmt::format("{}/{}", pool.current, pool.max); }

std::string format_keybind(std::string_view key) {
  // Measured in characters, not bytes, so a single accented letter is kept as it is.
  if (utf8_length(key) == 1) return std::string(key);
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"Space", "Space"},       {"AltLeft", "L-ALT"},       {"AltRight", "R-ALT"},        {"ShiftLeft", "L-SHIFT"},
      {"ShiftRight", "R-SHIFT"}, {"ControlLeft", "L-CTRL"}, {"ControlRight", "R-CTRL"}, {"MouseLeft", "Mouse1"},
      {"MouseRight", "Mouse2"}, {"MouseMiddle", "Mouse3"}};
  for (const auto& [name, label] : kNamed) {
    if (key == name) return std::string(label);
  }
  return std::string(utf8_prefix(key, 4));
}

std::array<std::string, 4> spell_key_labels(const settings::Settings* settings) {
  static constexpr std::string_view kActions[] = {"spell_1", "spell_2", "spell_3", "spell_4"};
  // These stand for each action the bindings do not list, and for all four when settings is null.
  std::array<std::string, 4> labels{"Q", "E", "C", "X"};
  if (!settings) return labels;
  const auto& keyboard = settings->keybindings.keyboard;
  for (std::size_t k = 0; k < 4; ++k) {
    auto bound = keyboard.find(std::string(kActions[k]));
    if (bound != keyboard.end()) labels[k] = format_keybind(bound->second);
  }
  return labels;
}

void draw_resource_bar(const engine::gui::GuiContext& gui, Color32 colour, Color32 background, std::string_view label,
                       float value, float maximum, float width, float height) {
  ImGui::Dummy(ImVec2(width, height));
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  // Checked after the Dummy, so a clipped bar still takes up its room in the layout.
  if (!ImGui::IsItemVisible()) return;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const BarColours colours = bar_colours(colour);
  painter->AddRectFilled(min, max, background.packed(), 4.0f);
  paint_inside_outline(painter, min, max, 4.0f, 1.0f, colours.outline);
  // 75 of 150 gives 0.5, and on a bar 360 wide a fill of 180. A maximum of 0 is handled apart to
  // avoid dividing by it.
  float f = maximum > 0.0f ? value / maximum : (value > 0.0f ? 1.0f : 0.0f);
  // Has to come before the clamp: comparisons with NaN are false, so clamp would hand it on.
  if (std::isnan(f)) f = 0.0f;
  f = std::clamp(f, 0.0f, 1.0f);
  if (f > 0.0f) {
    const float right = min.x + (max.x - min.x) * f;
    painter->AddRectFilled(min, ImVec2(right, max.y), colours.fill.packed(), 4.0f);
    painter->AddRectFilled(min, ImVec2(right, min.y + (max.y - min.y) * 0.5f), colours.highlight.packed(), 4.0f);
  }
  engine::gui::paint_text_centered(gui, painter, ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f), label, font(12.0f),
                                   Color32::rgb(255, 255, 255));
}

void draw_vertical_stamina_bar(const mechanics_core::common::Stamina& stamina) {
  ImGui::Dummy(ImVec2(24.0f, 35.0f));
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  if (!ImGui::IsItemVisible()) return;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const BarColours colours = bar_colours(C::stamina);
  painter->AddRectFilled(min, max, P::panel_fill.packed(), 3.0f);
  paint_inside_outline(painter, min, max, 3.0f, 1.0f, colours.outline);
  // The casts keep the fraction: 80 of 100 gives 0.8, so the fill is 28 of the 35 points high and
  // its top lies 28 above the bottom edge.
  float f = stamina.max > 0 ? static_cast<float>(stamina.current) / static_cast<float>(stamina.max)
                            : (stamina.current > 0 ? 1.0f : 0.0f);
  f = std::min(f, 1.0f);
  if (f > 0.0f) {
    const ImVec2 top(min.x, max.y - (max.y - min.y) * f);
    painter->AddRectFilled(top, max, colours.fill.packed(), 3.0f);
    painter->AddRectFilled(top, ImVec2(min.x + (max.x - min.x) * 0.5f, max.y), colours.highlight.packed(), 3.0f);
  }
}

// Adds its lines to the tooltip that draw_spell_slot has begun, so it must be called between
// begin_tooltip and end_tooltip.
void spell_tooltip(const engine::gui::GuiContext& gui, const engine::fluent::Localization& l10n, const SpellSlot& slot,
                   uint32_t current_mana) {
  const auto& definition = slot.definition;
  const std::string key = spell_text_key(definition.name);
  const engine::gui::FontId body = gui.text_style(engine::gui::TextStyle::body());
  ImGui::Dummy(ImVec2(0.0f, 2.0f));
  // The definition's own name and description are the fallback for a spell without a text under
  // its key.
  engine::gui::label(gui, l10n.get_or(key, definition.name), body, P::gold);
  wrapped_label(gui, l10n.get_or(key + "-desc", definition.description), body.size, P::beige, kTooltipWidth);
  engine::gui::label(gui, locales::L10nBuilder(l10n, "mana-cost").arg("cost", definition.cost).build(), body, P::beige);
  engine::gui::label(gui, locales::L10nBuilder(l10n, "cooldown-time").arg("time", one_decimal(definition.cooldown)).build(),
                     body, P::beige);
  // One status line, by precedence: a cooling spell shows its time left even when mana is short
  // too. Mana equal to the cost is enough to be ready.
  if (slot.is_on_cooldown) {
    engine::gui::label(
        gui, locales::L10nBuilder(l10n, "cooldown-remaining").arg("time", one_decimal(slot.cooldown_remaining)).build(), body,
        P::dark_red);
  } else if (current_mana < definition.cost) {
    engine::gui::label(gui, l10n.format("not-enough-mana"), body, P::dark_red);
  } else {
    engine::gui::label(gui, l10n.format("ready-to-cast"), body, P::forest_green);
  }
}

// Paints in layers: plate, outline, icon, cooldown, key badge. Later layers cover earlier ones, so
// the badge has to follow the cooldown shade to stay readable. The index serves only to name the
// item.
void draw_spell_slot(const engine::gui::GuiContext& gui, int index, const SpellSlot& slot, std::string_view key_label,
                     bool selected, uint32_t current_mana, const engine::fluent::Localization& l10n) {
  const std::string id = fmt::format("spell-slot-{}", index);
  const engine::gui::Response r = engine::gui::allocate_clickable(id.c_str(), ImVec2(kSlot, kSlot));
  if (!r.visible) return;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(r.min, r.max, P::panel_fill.packed(), 4.0f);
  if (selected) {
    paint_inside_outline(painter, r.min, r.max, 4.0f, 2.5f, P::gold);
  } else {
    paint_inside_outline(painter, r.min, r.max, 4.0f, 1.5f, P::gold.linear_multiply(0.3f));
  }
  // The same precedence as in the tooltip: cooling wins over short mana. The tint multiplies the
  // icon's colours, so white leaves them unchanged.
  const Color32 tint = slot.is_on_cooldown                  ? C::cooling_tint
                       : current_mana < slot.definition.cost ? C::low_mana_tint
                                                             : Color32::rgb(255, 255, 255);
  // The inset of 3 leaves a 42 x 42 icon and keeps it clear of the selected slot's outline, which
  // is 2.5 wide.
  painter->AddImage(slot.icon, ImVec2(r.min.x + 3.0f, r.min.y + 3.0f), ImVec2(r.max.x - 3.0f, r.max.y - 3.0f),
                    ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), tint.packed());

  if (slot.is_on_cooldown && slot.cooldown_remaining > 0.0f) {
    // The share of the cooldown still to run, of the time the timer really runs.
    float f = slot.cooldown_duration > 0.0f ? slot.cooldown_remaining / slot.cooldown_duration : 1.0f;
    // NaN would pass through clamp, so it is turned into a full cooldown first.
    f = std::isnan(f) ? 1.0f : std::clamp(f, 0.0f, 1.0f);
    // With practically the whole time left, the sweep is a plain rectangle instead of a pie of a
    // full turn.
    if (f >= 0.999f) {
      painter->AddRectFilled(r.min, r.max, C::cooldown_shade().packed(), 4.0f);
      painter->AddRectFilled(r.min, r.max, C::cooldown_sweep.packed(), 4.0f);
    } else if (f > 0.0f) {
      // The pie's radius is 24 x 1.414, about 34, so that it reaches the slot's corners; the clip
      // cuts off what would stick out beyond the sides.
      painter->PushClipRect(r.min, r.max, true);
      painter->AddRectFilled(r.min, r.max, C::cooldown_shade().packed(), 4.0f);
      // With 5 of 7 s left f is about 0.714 and the pie spans some 257 degrees from twelve
      // o'clock, shrinking back to nothing as the time runs out.
      const float sweep = f * 2.0f * kPi;
      if (sweep > 0.001f) {
        paint_pie(painter, r.center(), (r.max.x - r.min.x) * 0.5f * 1.414f, -kPi / 2.0f, sweep, C::cooldown_sweep);
      }
      painter->PopClipRect();
      // The number is rounded up, so 4.2 s reads as 5. Under one second only the sweep is left.
      if (slot.cooldown_remaining >= 1.0f) {
        engine::gui::paint_text_centered(gui, painter, r.center(),
                                         fmt::format("{}", static_cast<int>(std::ceil(slot.cooldown_remaining))),
                                         font(20.0f), Color32::rgb(255, 255, 255));
      }
    }
  }
  key_badge(gui, painter, r.min, r.max, key_label, P::beige);
  if (r.hovered) {
    begin_tooltip();
    spell_tooltip(gui, l10n, slot, current_mana);
    end_tooltip();
  }
}

void draw_empty_spell_slot(const engine::gui::GuiContext& gui, int index, std::string_view key_label) {
  ImGui::Dummy(ImVec2(kSlot, kSlot));
  // The same name as a filled slot's, so a position can be found whether or not it holds a spell.
  engine::gui::name_last_item(fmt::format("spell-slot-{}", index));
  if (!ImGui::IsItemVisible()) return;
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(min, max, P::shadow_black.packed(), 4.0f);
  paint_inside_outline(painter, min, max, 4.0f, 1.0f, C::empty_slot_outline());
  key_badge(gui, painter, min, max, key_label, C::empty_key_label());
}

void render_central_hud(
    engine::Res<engine::gui::GuiContext> gui_ref, engine::Res<SpellBar> bar,
    engine::Query<const mechanics_core::player::PlayerName&, const mechanics_core::common::Mana&,
                  const mechanics_core::common::Health&, const mechanics_core::common::Stamina&,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players,
    std::optional<engine::Res<settings::PersistedSettings>> settings, engine::Res<engine::fluent::Localization> l10n) {
  // Without a local player that has all four components nothing is drawn, and the area is not even
  // begun.
  auto player = players.single();
  if (!player) return;
  const engine::gui::GuiContext& gui = gui_ref.get();
  const auto& [name, mana, health, stamina] = *player;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;

  const FrameStyle frame{C::panel_fill(), Stroke{2.0f, C::panel_outline()}, 8.0f, 12.0f,
                         Shadow{0.0f, 8.0f, 8.0f, 0.0f, Color32::rgba_premultiplied(0, 0, 0, 120)}};
  // The content is 410 - 24 = 386 wide, exactly the gauge's 24, the gap of 2 and the bars' 360. A
  // change to one of these has to be matched in the others.
  begin_area("central_hud", ImVec2((screen.x - kCentralHudWidth) / 2.0f, screen.y - kCentralHudFromBottom), ImVec2(0, 0),
             frame, AreaOptions{.content = ImVec2(kCentralHudWidth - 2.0f * frame.inner_margin, 0.0f)});

  // The gauge, then 2 points, then the two bars one above the other.
  ImGui::BeginGroup();
  draw_vertical_stamina_bar(stamina);
  // Names the item submitted last, so it must come right after the call that draws it.
  engine::gui::name_last_item("stamina-gauge");
  ImGui::EndGroup();
  ImGui::SameLine(0.0f, 2.0f);
  ImGui::BeginGroup();
  // The bars' heights and the space between them, 18 + 3 + 14, add up to the gauge's 35, so the
  // two columns end level.
  const float bar_width = 360.0f;
  draw_resource_bar(gui, C::health, P::panel_fill, pool_label(health), static_cast<float>(health.current),
                    static_cast<float>(health.max), bar_width, 18.0f);
  engine::gui::name_last_item("health-bar");
  space_below(3.0f);
  draw_resource_bar(gui, C::mana, P::panel_fill, pool_label(mana), static_cast<float>(mana.current),
                    static_cast<float>(mana.max), bar_width, 14.0f);
  engine::gui::name_last_item("mana-bar");
  ImGui::EndGroup();
  space_below(10.0f);

  // The four slots.
  const auto labels = spell_key_labels(settings ? &(*settings)->get() : nullptr);
  const SpellBar& spells = *bar;
  // With two spells, slots 0 and 1 are filled and 2 and 3 are drawn empty, still with their keys.
  // Spells past the fourth are not shown.
  const std::size_t shown = std::min<std::size_t>(spells.slots.size(), 4);
  for (std::size_t k = 0; k < 4; ++k) {
    if (k > 0) next_in_row(kSlotGap);
    const int index = static_cast<int>(k);
    if (k < shown) {
      draw_spell_slot(gui, index, spells.slots[k], labels[k], spells.selected == k, mana.current, *l10n);
    } else {
      draw_empty_spell_slot(gui, index, labels[k]);
    }
  }
  end_area();
}

}  // namespace game::ui::hud::center
