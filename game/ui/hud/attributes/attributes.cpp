/*
 * Draws the local player's attributes and unspent points, and carries upgrade requests and answers
 * between the panel and the player. The attribute values on screen come from the
 * AttributeUpgradeUI resource, a copy refreshed from the player's components, while the points are
 * read from the component itself. A click changes nothing locally: it sends a request, and the
 * numbers move when a response is written to both the components and the copy. The per-frame
 * systems run as one group under shared conditions; the sync on entering Connected runs apart from
 * them.
 */
#include "game/ui/hud/attributes/attributes.hpp"

#include <fmt/format.h>

#include "core/state/app_state.hpp"
#include "engine/log/log.hpp"
#include "game/locales/locales.hpp"
#include "game/ui/hud/conditions.hpp"
#include "game/ui/hud/widgets.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::hud::attributes {

namespace {

inline constexpr engine::log::Logger logger{"game::ui::hud::attributes"};

using mechanics_core::common::Attributes;
using mechanics_core::common::AttributeType;
using P = themes::tovrin::ThemePalette;
using locales::locale_key;

// A row is laid out by hand within this width: the name from 0 to 80, the plus button from 82 to
// 102, the value from 105 to 125.
constexpr float kRowWidth = 125.0f;
constexpr float kRowHeight = 24.0f;

// A text centred in a cell of the given size at the cursor (the cell is the item).
engine::gui::Response centred_in_cell(const engine::gui::GuiContext& gui, const char* id, std::string_view text,
                                      engine::gui::FontId font, Color32 colour, ImVec2 size) {
  // Read before Dummy, which moves the cursor on; the text is centred from this corner.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  // ImGui answers these questions about the last item, so they must come right after the Dummy and
  // before anything else is submitted.
  engine::gui::Response r{ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ImGui::IsItemHovered()};
  (void)id;
  engine::gui::paint_text_centered(gui, ImGui::GetWindowDrawList(), ImVec2(at.x + size.x * 0.5f, at.y + size.y * 0.5f),
                                   text, font, colour);
  return r;
}

// Places its parts by absolute positions from origin, then submits the whole row as one item. The
// click goes out through requests; the row keeps no state of its own.
void attribute_row(const engine::gui::GuiContext& gui, const AttributeRow& row, uint32_t value, uint32_t points,
                   const engine::fluent::Localization& l10n,
                   engine::EventWriter<mechanics_core::player::AttributeUpgradeRequest>& requests) {
  const engine::gui::FontId body = gui.text_style(engine::gui::TextStyle::body());
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // Each row uses the same inner ids, such as "plus", so the row's key sets them apart. PushID
  // reads this pointer up to a terminating zero, so name_key has to be a null-terminated string.
  ImGui::PushID(row.name_key.data());
  // The name, with its tooltip.
  // A name longer than its cell (as some languages' are) is written a little smaller.
  const std::string text = l10n.format(row.name_key);
  // Shrinks by one unit at a time until the text fits 80 wide or the size is no longer above 11:
  // from 13 it tries 12, then 11. A name still too long at that size is drawn as it is.
  engine::gui::FontId name_font = body;
  while (name_font.size > 11.0f && engine::gui::text_size(gui, text, name_font).x > 80.0f) name_font.size -= 1.0f;
  const auto name = centred_in_cell(gui, "name", text, name_font, P::beige, ImVec2(80.0f, kRowHeight));
  if (name.hovered) {
    ImGui::BeginTooltip();
    engine::gui::label(gui, l10n.format(row.tooltip_key), body, P::beige);
    ImGui::EndTooltip();
  }
  // The plus button's place: the button only while points are unspent.
  ImGui::SetCursorScreenPos(ImVec2(origin.x + 82.0f, origin.y + 2.0f));
  if (points > 0) {
    const engine::gui::Response plus = engine::gui::allocate_clickable("plus", ImVec2(20.0f, 20.0f));
    // Names the item submitted last, so it has to follow the button directly.
    engine::gui::name_last_item(fmt::format("{}-plus", row.name_key));
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const Color32 fill = plus.hovered ? P::forest_green.gamma_multiply(0.8f) : P::panel_fill;
    painter->AddRectFilled(plus.min, plus.max, fill.packed(), 2.0f);
    paint_inside_outline(painter, plus.min, plus.max, 2.0f, 1.0f, P::forest_green);
    const ImVec2 c = plus.center();
    painter->AddLine(ImVec2(c.x - 3.0f, c.y), ImVec2(c.x + 3.0f, c.y), P::forest_green.packed(), 1.5f);
    painter->AddLine(ImVec2(c.x, c.y - 3.0f), ImVec2(c.x, c.y + 3.0f), P::forest_green.packed(), 1.5f);
    // The points are not reduced here, so the button stays as long as the player's component still
    // shows points.
    if (plus.clicked) requests.send(mechanics_core::player::AttributeUpgradeRequest{row.type});
  } else {
    // Fills the button's place with an empty item of the same size when there is nothing to spend.
    ImGui::Dummy(ImVec2(20.0f, 20.0f));
  }
  // The value.
  ImGui::SetCursorScreenPos(ImVec2(origin.x + kRowWidth - 20.0f, origin.y));
  centred_in_cell(gui, "value", two_wide(value), body, P::gold, ImVec2(20.0f, kRowHeight));
  // Back to the corner, so that the row counts as one item of 125 by 24 and the next row starts
  // below it, wherever the parts above left the cursor.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(kRowWidth, kRowHeight));
  ImGui::PopID();
}

}  // namespace

// Built once, on the first call, and kept until the program ends, so the reference stays valid.
// The panel finds its rows by position, so their order sets the layout. The field supplies the
// number shown and the type goes into the request; the two must name the same attribute, or a
// click would raise another one than the row shows.
const std::array<AttributeRow, 8>& attribute_rows() {
  static const std::array<AttributeRow, 8> rows{
      AttributeRow{locale_key("attr-strength"), locale_key("attr-strength-tooltip"), &Attributes::strength, AttributeType::Strength},
      AttributeRow{locale_key("attr-toughness"), locale_key("attr-toughness-tooltip"), &Attributes::toughness, AttributeType::Toughness},
      AttributeRow{locale_key("attr-agility"), locale_key("attr-agility-tooltip"), &Attributes::agility, AttributeType::Agility},
      AttributeRow{locale_key("attr-precision"), locale_key("attr-precision-tooltip"), &Attributes::precision, AttributeType::Precision},
      AttributeRow{locale_key("attr-focus"), locale_key("attr-focus-tooltip"), &Attributes::focus, AttributeType::Focus},
      AttributeRow{locale_key("attr-mental"), locale_key("attr-mental-tooltip"), &Attributes::mental, AttributeType::Mental},
      AttributeRow{locale_key("attr-intelligence"), locale_key("attr-intelligence-tooltip"), &Attributes::intelligence, AttributeType::Intelligence},
      AttributeRow{locale_key("attr-constitution"), locale_key("attr-constitution-tooltip"), &Attributes::constitution, AttributeType::Constitution},
  };
  return rows;
}

std::string two_wide(uint32_t value) { return fmt::format("{:>2}", value); }

void update_attribute_ui_data(
    engine::Query<const Attributes&, const mechanics_core::player::AttributePoints&,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::ResMut<AttributeUpgradeUI> ui) {
  auto player = players.single();
  // Without a single local player the copy keeps its last values.
  if (!player) return;
  const auto& [attributes, points] = *player;
  // Each part is assigned only when it differs from the component.
  if (!(ui->attributes == attributes)) ui->attributes = attributes;
  if (ui->available_points != points.value) ui->available_points = points.value;
}

void force_sync_attribute_points(
    engine::Query<const Attributes&, const mechanics_core::player::AttributePoints&,
                  engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::ResMut<AttributeUpgradeUI> ui) {
  auto player = players.single();
  if (!player) return;
  const auto& [attributes, points] = *player;
  // Copies without comparing, so that values left from before the connection are replaced in any
  // case.
  ui->attributes = attributes;
  ui->available_points = points.value;
  logger.info("Force synced attribute points: {}", points.value);
}

void handle_attribute_upgrade_responses(
    engine::EventReader<mechanics_core::player::AttributeUpgradeResponse> responses,
    engine::Query<Attributes&, mechanics_core::player::AttributePoints&, engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::ResMut<AttributeUpgradeUI> ui) {
  for (const auto& response : responses.read()) {
    // Looked up for each response and allowed to be missing: the panel's copy below is updated
    // either way.
    auto player = players.single();
    if (response.success) {
      if (player) {
        // The bindings are handles to the components, so writing through them changes the player
        // itself.
        auto [attributes, points] = *player;
        *attributes = response.updated_attributes;
        points->value = response.remaining_points;
      }
      // The copy gets the same values as the components, so the panel doesn't have to wait for
      // update_attribute_ui_data, and that system then finds nothing to change.
      ui->attributes = response.updated_attributes;
      ui->available_points = response.remaining_points;
      logger.info("\xE2\x9C\x85 {} (points remaining: {})", response.message, response.remaining_points);
    } else {
      // The attributes stay as they are, because the click never changed them. Only the points are
      // corrected: if the panel shows 3 and the response says 2, both places become 2.
      if (player) {
        auto [attributes, points] = *player;
        points->value = response.remaining_points;
      }
      ui->available_points = response.remaining_points;
      logger.error("\xE2\x9D\x8C {} (actual points: {})", response.message, response.remaining_points);
    }
  }
}

void draw_attribute_orb(const engine::gui::GuiContext& gui, uint32_t points, const engine::fluent::Localization& l10n) {
  // Reserves a square of 56, and everything else is painted around its centre. The rectangle has
  // to be read before another item is submitted.
  ImGui::Dummy(ImVec2(56.0f, 56.0f));
  engine::gui::name_last_item("attribute-orb");
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const ImVec2 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddCircleFilled(c, 26.0f, P::panel_fill.packed(), 48);
  // The outer ring is a dim gold without points; with points it turns green and a second, fainter
  // ring of radius 22 appears inside it.
  Color32 ring = P::gold.linear_multiply(0.5f);
  if (points > 0) {
    painter->AddCircle(c, 22.0f, P::forest_green.gamma_multiply(0.5f).packed(), 48, 3.0f);
    ring = P::forest_green;
  }
  painter->AddCircle(c, 27.0f, ring.packed(), 48, 3.0f);
  engine::gui::paint_text_centered(gui, painter, c, std::to_string(points), font(28.0f),
                                   points > 0 ? P::forest_green : P::beige.linear_multiply(0.6f));
  // The square ends 28 below the centre, so the caption at 38 lies beneath it, in space the layout
  // does not reserve.
  engine::gui::paint_text_centered(gui, painter, ImVec2(c.x, c.y + 38.0f), l10n.format("attribute-points"), font(10.0f),
                                   P::beige.linear_multiply(0.8f));
}

void render_attribute_upgrade_ui(
    engine::Res<engine::gui::GuiContext> gui_ref, engine::Res<AttributeUpgradeUI> ui,
    engine::EventWriter<mechanics_core::player::AttributeUpgradeRequest> requests,
    engine::Query<const mechanics_core::player::AttributePoints&, engine::With<mechanics_core::network::LocalPlayer>>
        players,
    engine::Res<engine::fluent::Localization> l10n) {
  auto player = players.single();
  // Returns before begin_area, so no area is left open when there is no local player.
  if (!player) return;
  // Taken from the component and not from the copy, so the orb and the plus buttons follow the
  // player directly.
  const uint32_t points = player->value;
  const engine::gui::GuiContext& gui = gui_ref.get();
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const FrameStyle frame{P::shadow_black.gamma_multiply(0.9f), Stroke{2.0f, P::gold.linear_multiply(0.5f)}, 4.0f, 8.0f,
                         Shadow{0.0f, 8.0f, 8.0f, 0.0f, Color32::rgba_premultiplied(0, 0, 0, 120)}};
  // Placed from the middle and the bottom of the screen: at 1920 by 1080 the corner is at 960 -
  // 620 = 340 and 1080 - 140 = 940.
  begin_area("attributes_panel", ImVec2(screen.x / 2.0f - 620.0f, screen.y - 140.0f), ImVec2(0.0f, 0.0f), frame,
             AreaOptions{.interactable = true, .constrain = true, .content = std::nullopt});
  // Must stay between begin_area and end_area, since the position and size are those of the
  // current window.
  engine::gui::name_rect("attributes-panel", ImGui::GetWindowPos(),
                         ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
  const auto& rows = attribute_rows();
  ImGui::Dummy(ImVec2(15.0f, 0.0f));
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::BeginGroup();
  // An empty item that moves the orb down beside the rows; the group makes both count as one item,
  // so the columns can follow on the same line.
  ImGui::Dummy(ImVec2(0.0f, 24.5f));
  draw_attribute_orb(gui, points, *l10n);
  ImGui::EndGroup();
  ImGui::SameLine(0.0f, 15.0f);
  for (int column = 0; column < 2; ++column) {
    if (column == 1) ImGui::SameLine(0.0f, 6.0f);
    ImGui::BeginGroup();
    for (int i = 0; i < 4; ++i) {
      // Column 1 with i = 2 gives row 6, intelligence. Eight rows exactly fill two columns of
      // four; another number of rows needs these loops changed too.
      const AttributeRow& row = rows[static_cast<std::size_t>(column * 4 + i)];
      attribute_row(gui, row, ui->attributes.*row.field, points, *l10n, requests);
    }
    ImGui::EndGroup();
  }
  end_area();
}

void AttributesPlugin::build(engine::App& app) {
  // A resource that is already there is kept, so its values aren't reset when the plugin is built.
  if (!app.world().has_resource<AttributeUpgradeUI>()) app.insert_resource(AttributeUpgradeUI{});
  // The player's requests and the server's answers (the match registers them too).
  app.add_event<mechanics_core::player::AttributeUpgradeRequest>();
  app.add_event<mechanics_core::player::AttributeUpgradeResponse>();
  // Drawing needs an open GUI frame, hence the first condition. The conditions cover the whole
  // group, so the copy and the responses are also handled only while all three hold.
  app.add_systems(engine::Update, engine::group(update_attribute_ui_data, render_attribute_upgrade_ui,
                                                handle_attribute_upgrade_responses)
                                      .run_if(engine::gui::gui_frame_open)
                                      .run_if(in_match())
                                      .run_if(settings_closed()));
  // Registered outside the group, so the sync on entering Connected depends on neither an open GUI
  // frame nor closed settings.
  app.add_systems(engine::on_enter(mechanics_core::state::AppState::Connected), force_sync_attribute_points);
}

}  // namespace game::ui::hud::attributes
