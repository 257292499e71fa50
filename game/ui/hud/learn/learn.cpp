/*
 * Shows the local player's spellbook as two lists and turns clicks into requests. Data goes round
 * in a loop: update_spell_learn_ui_data copies the player's components into SpellLearnUI,
 * render_spell_learn_ui draws from that copy and sends SpellLearnRequest events, and
 * handle_spell_learn_responses writes the answer back to the Spellbook component that the copy is
 * made from. No click changes the spells or points locally. The open flag in SpellLearnUI is
 * shared by the key, the corner button, the close button and the Learn phase hooks, while the
 * window itself is drawn anew each frame.
 */
#include "game/ui/hud/learn/learn.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/state/app_state.hpp"
#include "engine/log/log.hpp"
#include "game/locales/locales.hpp"
#include "game/ui/hud/conditions.hpp"
#include "game/ui/hud/state.hpp"
#include "game/ui/hud/widgets.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::hud::learn {

namespace {

inline constexpr engine::log::Logger logger{"game::ui::hud::learn"};

using mechanics_core::spell::SpellDefinition;
using mechanics_core::spell::SpellLearnAction;
using mechanics_core::spell::SpellLearnRequest;
using P = themes::tovrin::ThemePalette;
using locales::L10nBuilder;

constexpr float kIconSize = 64.0f;
constexpr float kListHeight = 350.0f;
constexpr Color32 kWarningRed = Color32::rgb(235, 96, 80);

// One line of either list, built as a temporary for a single draw_spell_entry call. The definition
// is a reference into SpellLearnUI's vectors, so a Row must not be kept past a rebuild. The level
// counts only for known rows.
struct Row {
  const SpellDefinition& definition;
  bool known = false;
  uint32_t level = 0;
  bool slot_free = true;  // available rows
};

// Draws icon, texts and action button for one spell. The ID, colour and disabled stacks are pushed
// and popped within this function, so an early return added in the middle would leave them
// unbalanced for the rest of the window.
void draw_spell_entry(const engine::gui::GuiContext& gui, const Row& row, uint32_t points, const center::SpellImageCache& images,
                      const engine::fluent::Localization& l10n,
                      engine::EventWriter<SpellLearnRequest>& requests) {
  const SpellDefinition& d = row.definition;
  // Known spells are judged by the upgrade price and the level cap, others by the learn price and
  // a free slot. With 2 points and a price of 2, a spell at level 4 can be upgraded; at level 5 it
  // cannot, however many points there are.
  const uint32_t cost = row.known ? d.upgrade : d.learn;
  const bool enabled = row.known ? (points >= cost && row.level < kMaxUpgradeLevel) : (row.slot_free && points >= cost);
  // Buttons in different rows can have the same text, such as the same action at the same cost.
  // The spell's id and the list's name on the ID stack keep ImGui from taking them for one widget.
  ImGui::PushID(static_cast<int>(d.id));
  ImGui::PushID(row.known ? "known" : "available");
  // Measured before the icon moves the cursor, so the text width can be worked out from what is
  // left. In a column 290 wide, a 64 icon and a spacing of 8 leave 218; without a texture the text
  // gets all 290.
  const float column_right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;

  // The icon, greyed when the action is not possible, with the level on known spells.
  if (auto texture = images.get(d.id)) {
    // Painting on the draw list takes no layout space, so an empty item reserves the square and
    // supplies the rectangle to paint into.
    ImGui::Dummy(ImVec2(kIconSize, kIconSize));
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImDrawList* painter = ImGui::GetWindowDrawList();
    painter->AddRectFilled(min, max, P::panel_fill.packed(), 4.0f);
    const Color32 tint = enabled ? Color32::rgb(255, 255, 255) : Color32::rgb(100, 100, 100);
    // Inset by 2 on each side, which leaves a 60 by 60 picture with the panel fill as its border.
    // The tint multiplies the texture's colours: white leaves them as they are, grey darkens them.
    painter->AddImage(*texture, ImVec2(min.x + 2.0f, min.y + 2.0f), ImVec2(max.x - 2.0f, max.y - 2.0f), ImVec2(0, 0),
                      ImVec2(1, 1), tint.packed());
    if (row.known) {
      // A 20 by 20 square in the icon's top right corner; adding 10 both ways gives its centre for
      // the number.
      const ImVec2 badge_min(max.x - 20.0f, min.y), badge_max(max.x, min.y + 20.0f);
      painter->AddRectFilled(badge_min, badge_max, P::dark_brown.packed(), 2.0f);
      engine::gui::paint_text_centered(gui, painter, ImVec2(badge_min.x + 10.0f, badge_min.y + 10.0f),
                                       std::to_string(row.level), font(14.0f), P::gold);
    }
    ImGui::SameLine();
  }

  // The group makes texts, button and level one block beside the icon; without it, the second line
  // would start again at the column's left edge.
  ImGui::BeginGroup();
  // The floor of 40 keeps the wrap width positive when the column is very narrow.
  const float text_width = std::max(40.0f, column_right - ImGui::GetCursorScreenPos().x);
  // One key serves both texts: the name under the key itself, the description under the key with
  // "-desc". The definition's own strings are passed along as the fallback.
  const std::string key = spell_text_key(d.name);
  wrapped_label(gui, l10n.get_or(key, d.name), gui.text_style(engine::gui::TextStyle::body()).size, P::gold, text_width);
  wrapped_label(gui, l10n.get_or(key + "-desc", d.description), gui.text_style(engine::gui::TextStyle::small()).size,
                P::beige, text_width);
  const std::string action = l10n.format(row.known ? locales::locale_key("upgrade") : locales::locale_key("learn"));
  const std::string text = L10nBuilder(l10n, "action-cost").arg("action", action).arg("cost", cost).build();
  ImGui::BeginDisabled(!enabled);
  ImGui::PushStyleColor(ImGuiCol_Text, (enabled ? P::forest_green : P::beige).to_vec4());
  // The part after "##" is not shown but counts towards the widget's ID.
  const bool clicked = ImGui::Button((text + "##action").c_str());
  ImGui::PopStyleColor();
  ImGui::EndDisabled();
  // Has to follow the button before any other item is submitted, because it names the last one.
  // Spell 3 gives "upgrade-3" or "learn-3".
  engine::gui::name_last_item(fmt::format("{}-{}", row.known ? "upgrade" : "learn", d.id));
  if (clicked && enabled) {
    requests.send(SpellLearnRequest{d.id, row.known ? SpellLearnAction::Upgrade : SpellLearnAction::Learn});
  }
  // The level below the button: beside it, it would not fit the column in every language.
  if (row.known) {
    engine::gui::label(gui, L10nBuilder(l10n, "level-n").arg("level", row.level).build(),
                       gui.text_style(engine::gui::TextStyle::small()), P::beige);
  }
  ImGui::EndGroup();
  ImGui::PopID();
  ImGui::PopID();
}

}  // namespace

// Walks the definitions, not the book, which fixes the order of both lists. With definitions 1, 2,
// 3 and a book holding 3 at level 2 and 1 at level 1, the known list is 1 (level 1), 3 (level 2)
// and the available list is 2. A book entry without a definition lands in neither list but still
// counts towards the slot limit, which is taken from the spellbook copy.
void rebuild_lists(SpellLearnUI& ui, const mechanics_core::common::Spellbook& book, uint32_t points,
                   const mechanics_core::spell::SpellDefinitions& definitions) {
  ui.available_points = points;
  ui.spellbook = book;
  ui.available_spells.clear();
  ui.known_spells.clear();
  for (const SpellDefinition& d : definitions.list) {
    auto entry = std::find_if(book.list.begin(), book.list.end(), [&](const auto& s) { return s.id == d.id; });
    if (entry != book.list.end()) {
      // Both lists store copies of the definitions, so drawing does not depend on the definitions
      // resource staying unchanged.
      ui.known_spells.emplace_back(d, entry->lvl);
    } else {
      ui.available_spells.push_back(d);
    }
  }
}

void learn_button(engine::Res<engine::gui::GuiContext> gui, engine::ResMut<SpellLearnUI> ui,
                  engine::Res<engine::fluent::Localization> l10n) {
  // ImGui widgets may only be submitted between the start and end of a frame.
  if (!gui->in_frame()) return;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  begin_area("spellbook_button", ImVec2(screen.x - 10.0f, screen.y - 90.0f), ImVec2(1.0f, 1.0f), std::nullopt);
  // After "###" only the last part makes the ID, so the button stays the same widget when the
  // language changes its text.
  const std::string text = "(L) " + l10n->format("spellbook") + "###spellbook-toggle";
  if (ImGui::Button(text.c_str())) ui->is_open = !ui->is_open;
  engine::gui::name_last_item("spellbook-button");
  end_area();
}

void toggle_spell_learn_ui(engine::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
                           engine::ResMut<SpellLearnUI> ui) {
  if (keys->just_pressed(engine::input::KeyCode::L)) ui->is_open = !ui->is_open;
}

void update_spell_learn_ui_data(
    engine::Query<const mechanics_core::common::Spellbook&, const mechanics_core::player::SkillPoints&,
                  engine::With<mechanics_core::network::LocalPlayer>,
                  engine::Or<engine::Changed<mechanics_core::common::Spellbook>,
                             engine::Changed<mechanics_core::player::SkillPoints>,
                             engine::Added<mechanics_core::network::LocalPlayer>>>
        changed,
    engine::Query<const mechanics_core::common::Spellbook&, const mechanics_core::player::SkillPoints&,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::Res<mechanics_core::spell::SpellDefinitions> definitions, engine::ResMut<SpellLearnUI> ui) {
  // Also when the player became the local one after his spellbook arrived, and when the
  // definitions arrive or change after him.
  auto player = definitions.is_changed() ? players.single() : changed.single();
  // Without a matching player, which is the usual case when nothing changed, the lists stay as
  // they were.
  if (!player) return;
  const auto& [book, points] = *player;
  rebuild_lists(*ui, book, points.value, *definitions);
}

void render_spell_learn_ui(engine::Res<engine::gui::GuiContext> gui_ref, engine::ResMut<SpellLearnUI> ui_ref,
                           engine::EventWriter<SpellLearnRequest> requests, engine::Res<center::SpellImageCache> images,
                           engine::Res<engine::fluent::Localization> l10n) {
  // Leaves before anything is pushed or begun, so no ImGui stack needs undoing here.
  if (!ui_ref->is_open || !gui_ref->in_frame()) return;
  const engine::gui::GuiContext& gui = gui_ref.get();
  SpellLearnUI& ui = *ui_ref;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const auto frame = themes::tovrin::panel_frame();
  // The pivot of 0.5 puts the window's centre, not its corner, on the screen's centre: at 1920 by
  // 1080 its upper left corner is at (660, 290).
  ImGui::SetNextWindowPos(ImVec2(screen.x * 0.5f, screen.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(600.0f, 500.0f), ImGuiCond_Always);
  // Begin reads these colours and sizes, so they are pushed before it and popped right after,
  // which keeps them from reaching child windows. The pop counts must match: three variables, two
  // colours.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, frame.fill.to_vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, frame.outline.color.to_vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, frame.corner_radius);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, frame.outline.width);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(frame.inner_margin, frame.inner_margin));
  const std::string title = l10n->format("spell-learning") + "###spell-learning";
  const bool open = ImGui::Begin(title.c_str(), nullptr,
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  if (open) {
    engine::gui::name_rect("spell-learning", ImGui::GetWindowPos(),
                           ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                  ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
    // The points, and the close button at the right.
    const float row_top = ImGui::GetCursorPosY();
    engine::gui::label(gui, L10nBuilder(*l10n, "available-points").arg("points", ui.available_points).build(),
                       gui.text_style(engine::gui::TextStyle::named("Heading2")), P::gold);
    engine::gui::name_last_item("available-points");
    // The offset equals the button's width, so the button ends at the content's right edge.
    // SameLine alone would keep the label's line position, hence the saved row_top is restored
    // next.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 60.0f);
    ImGui::SetCursorPosY(row_top);
    if (themes::tovrin::ui_helpers::button_secondary(gui, l10n->format("close"), ImVec2(60.0f, 30.0f)).clicked) {
      // The rest of the window is still drawn this frame; the check at the top hides it from the
      // next one.
      ui.is_open = false;
    }
    engine::gui::name_last_item("learn-close");
    ImGui::Separator();
    space_below(10.0f);

    // Height kept free below the lists for the reset button (35), the space above it (10), two
    // item spacings and a margin. With a vertical spacing of 4 that is 59.
    const float footer = 35.0f + 10.0f + 2.0f * ImGui::GetStyle().ItemSpacing.y + 6.0f;
    // Half of what remains after the gap between the columns: 580 wide with a spacing of 8 gives
    // 286 each.
    const float column_width = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    const engine::gui::FontId body = gui.text_style(engine::gui::TextStyle::body());
    const uint32_t points = ui.available_points;
    // Three spells in the book leave a slot free, four do not; upgrades are not affected by this.
    const bool slot_free = ui.spellbook.list.size() < kMaxKnownSpells;
    for (int column = 0; column < 2; ++column) {
      // Each column is a closed group, which ImGui treats as one item, so SameLine puts the second
      // beside the whole first column.
      if (column == 1) ImGui::SameLine();
      ImGui::BeginGroup();
      ImGui::PushItemWidth(column_width);
      const bool known = column == 0;
      engine::gui::label(gui, l10n->format(known ? locales::locale_key("upgrade") : locales::locale_key("learn")), body, P::gold);
      space_below(10.0f);
      if (!known && !slot_free) {
        // A light red: the palette's dark red does not read on the window's dark fill.
        wrapped_label(gui, l10n->format("max-spells-reached"), gui.text_style(engine::gui::TextStyle::small()).size,
                      kWarningRed, column_width);
        engine::gui::name_last_item("max-spells-reached");
        space_below(5.0f);
      }
      // At most 350, less if the footer would not fit, and never under 40. With 380 left and a
      // footer of 59 the list gets 321. The warning above takes its height from the right column's
      // list only.
      const float height = std::min(kListHeight, ImGui::GetContentRegionAvail().y - footer);
      // Separate child windows let each list scroll by itself. EndChild is due whatever BeginChild
      // returns.
      ImGui::BeginChild(known ? "known-spells" : "available-spells", ImVec2(column_width, std::max(40.0f, height)), false,
                        ImGuiWindowFlags_NoBackground);
      if (known) {
        for (const auto& [definition, level] : ui.known_spells) {
          draw_spell_entry(gui, Row{definition, true, level, true}, points, *images, *l10n, requests);
          space_below(8.0f);
        }
      } else {
        for (const SpellDefinition& definition : ui.available_spells) {
          draw_spell_entry(gui, Row{definition, false, 0, slot_free}, points, *images, *l10n, requests);
          space_below(8.0f);
        }
      }
      ImGui::EndChild();
      ImGui::PopItemWidth();
      ImGui::EndGroup();
    }
    ImGui::Separator();
    space_below(10.0f);
    if (themes::tovrin::ui_helpers::button_secondary(gui, l10n->format("reset-spellbook"), ImVec2(150.0f, 35.0f)).clicked) {
      // A reset concerns the whole spellbook, so the spell id is just filled with 0.
      requests.send(SpellLearnRequest{0, SpellLearnAction::Reset});
    }
    engine::gui::name_last_item("reset-spellbook");
  }
  // ImGui requires End after every Begin, even one that returned false, so it stands outside the
  // condition.
  ImGui::End();
}

void handle_spell_learn_responses(
    engine::EventReader<mechanics_core::spell::SpellLearnResponse> responses,
    engine::Query<mechanics_core::common::Spellbook&, engine::With<mechanics_core::network::LocalPlayer>> players,
    engine::ResMut<SpellLearnUI> ui) {
  for (const auto& response : responses.read()) {
    // A refusal needs no rollback, since sending the request changed nothing here.
    if (!response.success) {
      logger.error("\xE2\x9D\x8C {}", response.message);
      continue;
    }
    // The answer carries the whole spellbook and replaces the old one, so with several answers in
    // one frame the last one stands. The points go only to the window's copy; the next rebuild
    // takes them from the SkillPoints component again.
    if (auto book = players.single()) **book = response.updated_spellbook;
    ui->available_points = response.remaining_points;
    logger.info("\xE2\x9C\x85 {}", response.message);
  }
}

void auto_open_spell_ui_on_phase_change(engine::ResMut<SpellLearnUI> ui) {
  // Already opened by hand: nothing to write or log.
  if (ui->is_open) return;
  ui->is_open = true;
  logger.info("Learn phase started - opening spell UI");
}

void auto_close_spell_ui_on_phase_change(engine::ResMut<SpellLearnUI> ui) {
  // The player may have closed the window before the phase ended.
  if (!ui->is_open) return;
  ui->is_open = false;
  logger.info("Learn phase ended - closing spell UI");
}

void SpellLearnPlugin::build(engine::App& app) {
  using mechanics_core::state::RoundState;
  namespace rs = mechanics_core::state::round_state;
  // A state inserted before the plugin is kept.
  if (!app.world().has_resource<SpellLearnUI>()) app.insert_resource(SpellLearnUI{});
  // The player's requests and the server's answers (the match registers them too).
  app.add_event<SpellLearnRequest>();
  app.add_event<mechanics_core::spell::SpellLearnResponse>();
  // The toggle system takes the key input as a required resource; this condition skips it in an
  // app that has none.
  auto keyboard = [](std::optional<engine::Res<engine::input::ButtonInput<engine::input::KeyCode>>> keys) {
    return keys.has_value();
  };
  app.add_systems(engine::Update,
                  engine::group(learn_button,
                                engine::system(toggle_spell_learn_ui).run_if(keyboard).run_if(engine::not_in_state(HudState::Typing)),
                                update_spell_learn_ui_data, render_spell_learn_ui, handle_spell_learn_responses)
                      .run_if(in_match())
                      .run_if(settings_closed()));
  // Registered outside the group above, so its match and settings conditions do not hold back the
  // phase changes.
  app.add_systems(engine::on_enter(RoundState{rs::Learn{}}), auto_open_spell_ui_on_phase_change);
  app.add_systems(engine::on_exit(RoundState{rs::Learn{}}), auto_close_spell_ui_on_phase_change);
}

}  // namespace game::ui::hud::learn
