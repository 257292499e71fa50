/*
 * Draws the connecting screen and two menu dialogs, and asks the matchmaking service whether the
 * player still has a running match. The check spawns an HTTP request with one observer for a reply
 * and one for a failure; an active match in the reply is stored in MainMenuData and raises
 * show_active_match. The draw functions do not test the show flags themselves: the caller decides
 * when to draw, and the buttons clear the flags. Reconnecting passes the stored address and the
 * session ticket on as a network::Client event and moves the app to Loading.
 */
#include "game/ui/menu/main_menu/dialogs.hpp"

#include <string>

#include <fmt/format.h>

#include "engine/log/log.hpp"
#include "game/locales/locales.hpp"

namespace game::ui::menu::main_menu {
namespace {

inline constexpr engine::log::Logger logger{"game::ui::menu::main_menu"};

using engine::gui::Color32;
using mechanics_core::state::AppState;
using themes::tovrin::ThemePalette;
namespace helpers = themes::tovrin::ui_helpers;
namespace mm = shared::models::matchmaking;

constexpr float kDialogWidth = 400.0f;
constexpr engine::gui::FontId kBody{16.0f, engine::gui::FontFamily::Proportional};
constexpr engine::gui::FontId kWarning{32.0f, engine::gui::FontFamily::Proportional};
constexpr Color32 kWarningColour = Color32::rgb(139, 0, 0);

// ImGui adds its item spacing after the dummy, so in a dialog, where that spacing is 3, space(10)
// moves the cursor down by 13.
void space(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

// Moves the cursor for the next item only, so call it right before drawing. With 400 available and
// a width of 100 the item starts 150 further right; an item that does not fit stays at the left
// edge.
void centre_next(float width) {
  float available = ImGui::GetContentRegionAvail().x;
  if (available > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - width) * 0.5f);
}

// Centred, and wrapped at spaces when wider than the dialog.
void centred_label(const engine::gui::GuiContext& gui, const std::string& text, engine::gui::FontId font,
                   Color32 colour) {
  // Each wrapped line is measured and centred by itself, so a short last line sits in the middle
  // too.
  for (const std::string& line : engine::gui::wrap_lines(gui, text, font, ImGui::GetContentRegionAvail().x)) {
    centre_next(engine::gui::text_size(gui, line, font).x);
    engine::gui::label(gui, line, font, colour);
  }
}

// A dialog window: titled, centred on the screen, fixed, in the panel frame, 400 points of content
// wide. End it with end_dialog().
bool begin_dialog(const std::string& title, const char* id) {
  const themes::tovrin::PanelFrame frame = themes::tovrin::panel_frame();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The pivot of 0.5 places the window's centre, not its corner, on the middle of the display,
  // whatever height the content gives it.
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  const float width = kDialogWidth + 2.0f * frame.inner_margin;
  // Equal minimum and maximum pin the width, while the height stays free to follow the content
  // through AlwaysAutoResize.
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, FLT_MAX));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, frame.fill.to_vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, frame.outline.color.to_vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, frame.corner_radius);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, frame.outline.width);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(frame.inner_margin, frame.inner_margin));
  // ImGui takes the window's identity only from "###" onwards, so a title in another language
  // still belongs to the same window.
  const std::string label = title + "###" + id;
  bool open = ImGui::Begin(label.c_str(), nullptr,
                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                               ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
  // Begin has already used these values, so they are popped at once and do not reach windows
  // opened inside the dialog. The counts must match the three variables and two colours pushed
  // above.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  engine::gui::name_rect(id, at, ImVec2(at.x + size.x, at.y + size.y));
  // Stays pushed for the dialog's content and is popped by end_dialog(), which must therefore run
  // even when this function returns false.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3.0f));
  return open;
}

// The spacing was pushed inside the window, so it is popped before End, where ImGui expects the
// style stack to be as Begin left it.
void end_dialog() {
  ImGui::PopStyleVar();
  ImGui::End();
}

}  // namespace

void show_connecting_ui(engine::ResMut<engine::gui::GuiContext> gui_ref,
                        engine::ResMut<themes::tovrin::UiAnimationState> animation, engine::NextState<AppState>& next_app,
                        engine::NextState<MenuState>& next_menu, engine::Res<engine::fluent::Localization> l10n) {
  const engine::gui::GuiContext& gui = gui_ref.get();
  if (helpers::begin_panel("connecting", ImVec2(0.0f, 0.0f), ImGui::GetIO().DisplaySize)) {
    space(200.0f);
    helpers::loading_screen(gui, l10n->format("connecting-to-server"), animation.get());
    space(20.0f);
    centre_next(100.0f);
    if (helpers::button_primary(gui, l10n->format("cancel"), ImVec2(100.0f, 50.0f)).clicked) {
      logger.info("Connection cancelled by the player");
      // The menu page is set along with the app state, so that the player lands on the main menu
      // and not on the page the menu state last held.
      next_menu.set(MenuState::MainMenu);
      next_app.set(AppState::Menu);
    }
    engine::gui::name_last_item("cancel");
  }
  // Outside the condition because ImGui needs an End for each Begin, even when the window is
  // collapsed or clipped.
  ImGui::End();
}

void draw_active_match_dialog(const engine::gui::GuiContext& gui, MainMenuData& data, const auth::AuthData& auth,
                              engine::EventWriter<network::Client>& connects, engine::NextState<AppState>& next_app,
                              const engine::fluent::Localization& l10n) {
  // Local copies, all empty when no match is stored. The state line and the server line are each
  // left out when their values are missing.
  std::optional<mm::MatchState> state;
  std::optional<std::string> ip;
  std::optional<uint16_t> port;
  if (data.active_match) {
    state = data.active_match->state;
    ip = data.active_match->ip;
    port = data.active_match->port;
  }
  if (begin_dialog(l10n.format("active-match-found"), "active-match-found")) {
    space(10.0f);
    helpers::header(gui, l10n.format("match-in-progress"), std::nullopt);
    space(10.0f);
    centred_label(gui, l10n.get_or("match-in-progress-desc", "You have an active match that is still in progress."),
                  kBody, ThemePalette::beige);
    space(10.0f);
    if (state) {
      centred_label(gui, locales::L10nBuilder(l10n, "match-state").arg("state", mm::name_of(*state)).build(), kBody,
                    ThemePalette::beige);
    }
    if (ip && port) {
      centred_label(gui, locales::L10nBuilder(l10n, "server-info").arg("ip", *ip).arg("port", *port).build(), kBody,
                    ThemePalette::beige);
    }
    space(20.0f);
    if (helpers::button_primary(gui, l10n.format("reconnect"), ImVec2(120.0f, 40.0f)).clicked) {
      // The dialog closes whatever happens next. The connection starts only with both address and
      // port known and the host name resolved; otherwise the app stays in its present state.
      data.show_active_match = false;
      if (ip && port) {
        if (auto resolved = network::resolve_hostname(*ip, *port)) {
          logger.info("Reconnecting to the match at {}:{}", resolved->to_string(), *port);
          connects.send(network::Client{auth.session_ticket, *port, *resolved});
          next_app.set(AppState::Loading);
        } else {
          logger.debug("The match server's address does not resolve: {}", resolved.error().message);
        }
      }
    }
    engine::gui::name_last_item("reconnect");
    ImGui::SameLine(0.0f, 10.0f);
    if (helpers::button_secondary(gui, l10n.format("abandon"), ImVec2(100.0f, 40.0f)).clicked) {
      // Forgets the stored match as well as closing the dialog, whereas Reconnect keeps it.
      data.show_active_match = false;
      data.active_match.reset();
    }
    engine::gui::name_last_item("abandon");
    space(10.0f);
  }
  end_dialog();
}

void draw_disconnected_dialog(const engine::gui::GuiContext& gui, MainMenuData& data,
                              const engine::fluent::Localization& l10n) {
  if (begin_dialog(l10n.format("connection-lost"), "connection-lost")) {
    space(10.0f);
    centred_label(gui, "⚠", kWarning, kWarningColour);
    space(10.0f);
    // Kept in a named string because header receives only a view of it, which must stay valid
    // during the call.
    const std::string subtitle = data.disconnect_message ? *data.disconnect_message : l10n.format("connection-was-lost");
    helpers::header(gui, l10n.format("disconnected-from-server"), std::string_view(subtitle));
    space(20.0f);
    centre_next(100.0f);
    if (helpers::button_primary(gui, l10n.format("ok"), ImVec2(100.0f, 40.0f)).clicked) {
      data.show_disconnected = false;
      // Cleared with the flag, so that a later disconnect without a message shows the general text
      // and not this old reason.
      data.disconnect_message.reset();
    }
    engine::gui::name_last_item("ok");
    space(10.0f);
  }
  end_dialog();
}

void check_for_active_match(engine::ResMut<MainMenuData> data, std::optional<engine::Res<settings::PersistedSettings>> settings,
                            std::optional<engine::Res<steam::SteamClient>> steam, engine::Commands commands) {
  // The Steam resource can exist without a client, so both are tested. On this early return the
  // checking flag is not touched.
  if (!steam || !(*steam)->client || !settings) return;
  data->checking_active_match = true;
  const std::string url =
      (*settings)->get().backend.api_url + "/matchmaking/find?steamid=" +
      engine::http::percent_encode(std::to_string((*steam)->client->steam_id()));
  // No request has been spawned on this path, so neither observer would ever clear the flag; it is
  // cleared here instead.
  if (auto error = engine::http::url_error(url)) {
    logger.error("Failed to check for active match: {}", *error);
    data->checking_active_match = false;
    return;
  }
  // The observers are attached to the request's own entity, so they answer for this request and
  // not for other HTTP traffic.
  commands.spawn(engine::http::HttpRequest{engine::http::Request::get(url)})
      .observe(handle_active_match_response)
      .observe(handle_active_match_failure);
}

void handle_active_match_response(engine::Trigger<engine::http::HttpResponse> reply, engine::ResMut<MainMenuData> data) {
  // Cleared before the reply is read, so that an unreadable reply or one without a match also ends
  // the check.
  data->checking_active_match = false;
  auto match = mm::read_reply<mm::MatchStatusResponse>(reply->status, reply->body);
  // The order matters: the reply must have parsed before its fields are read. An empty id counts
  // as no match, and in all three cases the stored match and the dialog flag stay as they were.
  if (!match || match->id.empty() || !match->is_active()) return;
  logger.info("Active match found: {} ({})", match->id, mm::name_of(match->state));
  // Moved only after the log line above, which still needs the id and state.
  data->active_match = std::move(*match);
  data->show_active_match = true;
}

// Ends the check without a dialog or a log line, so to the player a failed request looks the same
// as having no active match.
void handle_active_match_failure(engine::Trigger<engine::http::HttpResponseError>, engine::ResMut<MainMenuData> data) {
  data->checking_active_match = false;
}

}  // namespace game::ui::menu::main_menu
