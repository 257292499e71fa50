/*
 * Draws the main menu anew each frame and turns clicks into events and state changes on the spot.
 * MainMenuData is the shared memory: the error handler and the address editor write to it, and the
 * drawing code reads it to decide which dialogs, error line and locked buttons appear. A path into
 * a match opens only when the ticket is there and the editor is closed, so joining always uses the
 * saved address and never a half-typed one. The plugin at the end ties these systems to the app
 * and menu states in which they may run.
 */
#include "game/ui/menu/main_menu/main_menu.hpp"

#include <algorithm>
#include <cmath>

#include "engine/log/log.hpp"
#include "game/locales/locales.hpp"
#include "game/ui/menu/main_menu/background.hpp"
#include "game/ui/menu/main_menu/dialogs.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::menu::main_menu {
namespace {

inline constexpr engine::log::Logger logger{"game::ui::menu::main_menu"};

using engine::gui::Color32;
using mechanics_core::state::AppState;
using themes::tovrin::ThemePalette;
namespace helpers = themes::tovrin::ui_helpers;

constexpr float kColumnWidth = 500.0f;
// Used both for centring and for drawing the path buttons, so the two agree on the width.
const ImVec2 kPathButton{300.0f, 60.0f};
const ImVec2 kSmallButton{80.0f, 35.0f};
constexpr float kSmallButtonGap = 20.0f;
constexpr float kServerBoxHeight = 100.0f;
constexpr Color32 kGrey = Color32::rgb(160, 160, 160);
constexpr engine::gui::FontId kBody{16.0f, engine::gui::FontFamily::Proportional};

// ImGui adds the vertical item spacing after the dummy item, so inside the panel, where that
// spacing is 3, space(40) moves the cursor by 43.
void space(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

// Moves the cursor so that an item `width` wide is centred in what is left of the line.
void centre_next(float width) {
  float available = ImGui::GetContentRegionAvail().x;
  // With 500 left and an item 300 wide the cursor moves 100 to the right. An item wider than the
  // room stays at the left edge instead of being pushed out past it.
  if (available > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - width) * 0.5f);
}

void centred_label(const engine::gui::GuiContext& gui, const std::string& text, Color32 colour) {
  // The text is measured in the same font it is drawn in; a different font here would put it off
  // centre.
  centre_next(engine::gui::text_size(gui, text, kBody).x);
  engine::gui::label(gui, text, kBody, colour);
}

// A path button in its own scope, faded and inert while the paths are locked; named by its key.
bool path_button(const engine::gui::GuiContext& gui, std::string_view key, const std::string& text, bool enabled) {
  centre_next(kPathButton.x);
  // BeginDisabled and EndDisabled have to stay paired whatever the value of enabled, so the flag
  // is passed in rather than wrapped around the calls.
  ImGui::BeginDisabled(!enabled);
  bool clicked = helpers::button_primary(gui, text, kPathButton).clicked;
  ImGui::EndDisabled();
  engine::gui::name_last_item(key);
  // The click is tested against enabled again, so a locked path does nothing even if the helper
  // were to report a click.
  return clicked && enabled;
}

// The saved server as a connect request: the resolved address, the saved port and a copy of the
// Steam ticket. None when the host does not resolve.
std::optional<network::Client> connect_request(const ServerConfig& config, const auth::AuthData& auth) {
  auto ip = network::resolve_hostname(config.host, config.port);
  if (!ip) {
    logger.debug("The server host does not resolve: {}", ip.error().message);
    return std::nullopt;
  }
  return network::Client{auth.session_ticket, config.port, *ip};
}

}  // namespace

bool paths_enabled(const auth::AuthData& auth, const MainMenuData& data) {
  // These are the same conditions that paths_locked_reason tests. Change both together, or the
  // buttons fade without a reason or a reason stands under working buttons.
  return auth.is_authenticated && auth.session_ticket.has_value() && !data.editing_server;
}

std::optional<std::string_view> paths_locked_reason(const auth::AuthData& auth, const MainMenuData& data) {
  // The ticket is tested first, so a player who lacks it and also has the editor open reads about
  // the ticket.
  if (!auth.is_authenticated || !auth.session_ticket) return locales::locale_key("waiting-steam-auth");
  if (data.editing_server) return locales::locale_key("save-server-settings");
  return std::nullopt;
}

void show_main_menu_ui(engine::ResMut<engine::gui::GuiContext> gui_ref, engine::EventWriter<network::Client> connects,
                       engine::NextState<AppState>& next_app, engine::NextState<MenuState>& next_menu,
                       engine::EventWriter<game::lobby::CreateLobbyEvent> lobbies,
                       engine::EventWriter<network::StartLocalServerEvent> practice, engine::Res<auth::AuthData> auth,
                       engine::ResMut<PersistedServerConfig> server_config, engine::ResMut<MainMenuData> data_ref,
                       engine::EventWriter<engine::AppExit> exits, engine::Res<engine::fluent::Localization> l10n) {
  const engine::gui::GuiContext& gui = gui_ref.get();
  MainMenuData& data = data_ref.get_mut();

  // The dialogs over the menu: the unfinished match first, then the lost connection.
  if (data.show_active_match) draw_active_match_dialog(gui, data, *auth, connects, next_app, *l10n);
  // The two tests are independent, so both dialogs can be drawn in one frame.
  if (data.show_disconnected) draw_disconnected_dialog(gui, data, *l10n);

  // The whole window in the panel frame; the column is centred in it.
  if (helpers::begin_panel("main_menu", ImVec2(0.0f, 0.0f), ImGui::GetIO().DisplaySize)) {
    // Only the vertical spacing is tightened; the horizontal one keeps the style's value. It is
    // popped before the window ends, and the editor drawn in between inherits it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3.0f));
    // The column is 500 wide, or as wide as the panel when that is narrower.
    const float w = std::min(ImGui::GetContentRegionAvail().x, kColumnWidth);

    space(80.0f);
    std::string welcome = locales::L10nBuilder(*l10n, "welcome-user").arg("username", auth->persona_name).build();
    std::string subtitle = l10n->format("ready-for-battle");
    helpers::header(gui, welcome, std::string_view(subtitle));
    space(40.0f);

    // The paths into a match.
    const bool enabled = paths_enabled(*auth, data);
    centre_next(w);
    helpers::FramedBox path_box("path_box", w, 200.0f);
    {
      helpers::header(gui, l10n->format("choose-your-path"), std::nullopt);
      space(25.0f);
      if (path_button(gui, "practice-mode", l10n->format("practice-mode"), enabled)) {
        logger.info("Practice mode requested");
        practice.send(network::StartLocalServerEvent{});
      }
      space(15.0f);
      if (path_button(gui, "start-lobby", l10n->format("start-lobby"), enabled)) {
        logger.info("Lobby requested");
        lobbies.send(game::lobby::CreateLobbyEvent{});
        next_menu.set(MenuState::Lobby);
      }
      space(20.0f);
      if (path_button(gui, "join-server", l10n->format("join-server"), enabled)) {
        // The app state changes only inside this branch, so a host that does not resolve leaves
        // the player on the menu.
        if (auto request = connect_request(server_config->get(), *auth)) {
          // Logged before the send, because the request is moved from there.
          logger.info("Joining the dedicated server at {}:{}", request->ip.to_string(), request->port);
          connects.send(std::move(*request));
          next_app.set(AppState::Loading);
        }
      }
      space(15.0f);
      if (auto reason = paths_locked_reason(*auth, data)) centred_label(gui, l10n->format(*reason), kGrey);
      space(20.0f);

      float inner = ImGui::GetContentRegionAvail().x;
      // The two small buttons and their gap take 2 * 80 + 20 = 180, so an inner width of 480
      // leaves a lead of 150. Rounding goes to the nearest 1/32: 150.05 becomes 150.0625.
      float lead = std::round((inner - (2.0f * kSmallButton.x + kSmallButtonGap)) * 0.5f * 32.0f) / 32.0f;
      // In a box narrower than 180 the lead is negative; the clamp keeps the first button at the
      // left edge.
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, lead));
      if (helpers::button_secondary(gui, l10n->format("settings"), kSmallButton).clicked) {
        next_menu.set(MenuState::Settings);
      }
      engine::gui::name_last_item("settings");
      // The gap is given explicitly so that it matches the one counted in the lead, whatever the
      // style's spacing is.
      ImGui::SameLine(0.0f, kSmallButtonGap);
      if (helpers::button_secondary(gui, l10n->format("exit"), kSmallButton).clicked) {
        logger.info("Exit requested from the main menu");
        exits.send(engine::AppExit::success());
      }
      engine::gui::name_last_item("exit");
      space(10.0f);
    }
    path_box.end();
    space(30.0f);

    // The dedicated server's address, in an area at least 100 high.
    float server_top = ImGui::GetCursorPosY();
    centre_next(w);
    show_server_editor(gui, w, data, *l10n, server_config.get_mut());
    float used = ImGui::GetCursorPosY() - server_top;
    // The item spacing is taken off because ImGui adds it after the dummy item. If the editor used
    // 60, the filler is 100 - 60 - 3 = 37, and with its own spacing of 3 the area comes to 100.
    if (used < kServerBoxHeight) space(kServerBoxHeight - used - ImGui::GetStyle().ItemSpacing.y);
    space(20.0f);

    // Drawn after the editor, so an invalid port found by this frame's save shows at once.
    if (data.menu_error) centred_label(gui, *data.menu_error, ThemePalette::dark_red);
    ImGui::PopStyleVar();
  }
  // Stands outside the if because ImGui wants an End for each Begin, even when Begin reports that
  // nothing is visible.
  ImGui::End();
}

void handle_menu_error(engine::EventReader<MenuErrorEvent> errors, engine::ResMut<MainMenuData> data) {
  // With several errors of one kind in a frame the last one wins, since each overwrites the text
  // before it.
  for (const MenuErrorEvent& error : errors.read()) {
    switch (error.kind) {
      case MenuErrorEvent::Kind::Network:
        data->disconnect_message = "network error: " + error.text;
        data->show_disconnected = true;
        break;
      case MenuErrorEvent::Kind::InvalidResponse:
        // The editor writes to this same line: saving or cancelling there clears this message too.
        data->menu_error = "invalid response: " + error.text;
        break;
    }
  }
}

void MainMenuPlugin::build(engine::App& app) {
  app.init_resource<MainMenuData>();
  app.add_event<MenuErrorEvent>();
  // The requests the screen writes; their readers' plugins register them as well.
  app.add_event<network::Client>();
  app.add_event<network::StartLocalServerEvent>();
  app.add_event<game::lobby::CreateLobbyEvent>();
  // Only the drawing waits for an open GUI frame. The error handler runs without one, but both
  // need the main menu to be the current screen.
  app.add_systems(engine::Update,
                  engine::group(engine::system(show_main_menu_ui).run_if(engine::gui::gui_frame_open), handle_menu_error)
                      .run_if(engine::in_state(MenuState::MainMenu))
                      .run_if(engine::in_state(AppState::Menu)));
  // Tied to the app state and not to the menu state, so coming back from the settings screen does
  // not ask the backend again.
  app.add_systems(engine::on_enter(AppState::Menu), check_for_active_match);

  // The background (needs the asset server; the drawing comes with the client's renderer).
  if (app.world().has_resource<engine::asset::AssetServer>()) {
    app.add_plugins(engine::render::Material2dPlugin<BackgroundMaterial>{});
    // The one of an earlier visit goes before the new one is made.
    app.add_systems(engine::on_enter(AppState::Menu),
                    engine::chain(cleanup_main_menu_background, setup_main_menu_background));
    // The background outlives the menu: it stays and keeps being updated through loading and
    // connecting, and goes only once the app is connected.
    app.add_systems(engine::on_enter(AppState::Connected), cleanup_main_menu_background);
    app.add_systems(engine::Update, engine::group(update_background_time, cover_window_with_background)
                                        .run_if(engine::not_in_state(AppState::Connected)));
  }
  app.add_systems(engine::Update, engine::system(show_connecting_ui)
                                      .run_if(engine::gui::gui_frame_open)
                                      .run_if(engine::in_state(AppState::Connecting)));
}

}  // namespace game::ui::menu::main_menu
