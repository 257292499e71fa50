/*
 * Keeps one GUI texture per buff definition and each frame draws the local player's applied buffs
 * with them. setup refills the shared BuffImageCache on entering the menu and whenever the
 * definitions change; display_active only reads that cache and passes over a buff whose id is
 * missing there. Times come straight from each buff's own timer, so the drawing carries no state
 * from one frame to the next.
 */
#include "game/ui/hud/buffs/buffs.hpp"

#include <algorithm>
#include <cctype>
#include <numbers>

#include <fmt/format.h>

#include "core/state/app_state.hpp"
#include "engine/log/log.hpp"
#include "engine/render/image.hpp"
#include "game/locales/locales.hpp"
#include "game/ui/hud/conditions.hpp"

namespace game::ui::hud::buffs {
namespace {

inline constexpr engine::log::Logger logger{"game::ui::hud::buffs"};
using P = themes::tovrin::ThemePalette;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTooltipWidth = 260.0f;

// Fills a tooltip that display_active has already begun and ends afterwards. The title and
// description are the Fluent texts under the buff's key and under that key with "-desc" added.
void buff_tooltip(const engine::gui::GuiContext& gui, const engine::fluent::Localization& l10n,
                  const mechanics_core::buff::BuffDefinition& definition, float remaining) {
  const std::string key = buff_text_key(definition.sprite);
  ImGui::Dummy(ImVec2(0.0f, 2.0f));
  const float body = gui.text_style(engine::gui::TextStyle::body()).size;
  const float small = gui.text_style(engine::gui::TextStyle::small()).size;
  engine::gui::label(gui, l10n.format(key), font(body), P::gold);
  wrapped_label(gui, l10n.format(key + "-desc"), small, P::beige, kTooltipWidth);
  ImGui::Separator();
  engine::gui::label(gui, locales::L10nBuilder(l10n, "time-remaining").arg("time", one_decimal(remaining)).build(),
                     font(small), P::peru);
}

}  // namespace

std::string buff_text_key(std::string_view sprite) {
  std::string key = "buff-";
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold. The sprite "Might" gives "buff-might", while setup keeps the sprite's own
  // spelling for the icon's path.
  for (char c : sprite) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

void setup(engine::ResMut<engine::gui::GuiTextures> textures, engine::Res<engine::asset::AssetServer> server,
           engine::Res<mechanics_core::buff::BuffDefinitions> definitions, engine::ResMut<BuffImageCache> cache_ref) {
  BuffImageCache& cache = cache_ref.get_mut();
  // Emptied first so that ids dropped from the definitions do not keep an old icon.
  cache.textures.clear();
  for (const auto& definition : definitions->list) {
    auto image = server->load<engine::render::Image>("buffs/" + definition.sprite + "/icon.png");
    cache.textures[definition.id] = textures->add_image(image);
    logger.info("Cached buff icon for {} (id: {})", definition.sprite, definition.id);
  }
}

void display_active(
    engine::Res<engine::gui::GuiContext> gui_ref,
    engine::Query<const mechanics_core::buff::ActiveBuffs&, engine::With<mechanics_core::network::LocalPlayer>> players,
    engine::Res<mechanics_core::buff::BuffDefinitions> definitions, engine::Res<BuffImageCache> cache,
    engine::Res<engine::fluent::Localization> l10n) {
  auto player = players.single();
  if (!player) return;
  const auto& buffs = player->value;
  // Returns before the area is begun, so with no buff in force no empty area is opened.
  if (std::none_of(buffs.begin(), buffs.end(), [](const auto& buff) { return buff.applied; })) return;
  const engine::gui::GuiContext& gui = gui_ref.get();
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  // On a 1920 x 1080 screen the row starts at x = (1920 - 400) / 2 = 760 and y = 1080 - 150 - 35 =
  // 895.
  begin_area("active_buffs", ImVec2((screen.x - kRowWidth) / 2.0f, screen.y - kRowFromBottom - kCell), ImVec2(0, 0),
             std::nullopt);
  // Follows the cells drawn, not the positions in the list, so a buff skipped below leaves no gap
  // in the row.
  bool first = true;
  for (const auto& buff : buffs) {
    if (!buff.applied) continue;
    const auto* definition = definitions->find(buff.def_id);
    if (!definition) continue;
    auto icon = cache->get(buff.def_id);
    if (!icon) continue;
    if (!first) next_in_row(2.0f);
    first = false;
    const float elapsed = buff.duration_timer.elapsed_secs();
    const float duration = buff.duration_timer.duration().as_secs_f32();
    const std::string id = fmt::format("buff-{}", buff.def_id);
    ImGui::Dummy(ImVec2(kCell, kCell));
    engine::gui::name_last_item(id);
    // Read now, while the Dummy is still ImGui's last item; the tooltip's own items would replace
    // it.
    const bool hovered = ImGui::IsItemHovered();
    if (ImGui::IsItemVisible()) {
      const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
      const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
      ImDrawList* painter = ImGui::GetWindowDrawList();
      painter->AddCircleFilled(centre, 15.5f, P::panel_fill.packed(), 32);
      painter->AddCircle(centre, 16.5f, P::gold.linear_multiply(0.5f).packed(), 32, 2.0f);
      painter->AddImage(*icon, ImVec2(centre.x - 13.5f, centre.y - 13.5f), ImVec2(centre.x + 13.5f, centre.y + 13.5f));
      // A duration of zero counts as no progress instead of dividing by it. 5 s of 20 give 0.25, a
      // quarter turn from twelve to three o'clock; -pi / 2 points up because y grows downwards.
      const float p = duration > 0.0f ? elapsed / duration : 0.0f;
      if (p > 0.001f && p < 0.999f) {
        painter->PushClipRect(ImVec2(centre.x - 17.5f, centre.y - 17.5f), ImVec2(centre.x + 17.5f, centre.y + 17.5f), true);
        paint_pie(painter, centre, 15.5f, -kPi / 2.0f, p * 2.0f * kPi, Color32::rgba_premultiplied(0, 0, 0, 160));
        painter->PopClipRect();
      }
    }
    if (hovered) {
      begin_tooltip();
      buff_tooltip(gui, *l10n, *definition, duration - elapsed);
      end_tooltip();
    }
  }
  end_area();
}

void BuffsPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  app.init_resource<BuffImageCache>();
  app.init_resource<mechanics_core::buff::BuffDefinitions>();
  app.add_systems(engine::on_enter(AppState::Menu), setup);
  app.add_systems(engine::Update,
                  engine::system(setup).run_if(engine::resource_changed<mechanics_core::buff::BuffDefinitions>()));
  // display_active makes ImGui calls, which need a frame in progress, hence the first condition.
  app.add_systems(engine::Update, engine::system(display_active)
                                      .run_if(engine::gui::gui_frame_open)
                                      .run_if(in_match())
                                      .run_if(settings_closed()));
}

}  // namespace game::ui::hud::buffs
