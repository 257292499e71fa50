/*
 * Draws the in-match menu and its corner button, and carries out the menu's choices. The key, the
 * button and the window share one flag in SettingsState; the window acts by setting the next menu
 * or app state, or by sending an exit event. All three systems run only while the app is Connected
 * and the settings screen is closed, so choosing Settings or Disconnect also stops the systems
 * that draw the menu. That is why these choices clear the flag themselves.
 */
#include "game/ui/hud/settings/quick_menu.hpp"

#include <string>

#include "engine/log/log.hpp"
#include "game/ui/hud/state.hpp"

namespace game::ui::hud::settings {

namespace {

inline constexpr engine::log::Logger logger{"game::ui::hud::settings"};

// A button centred in the window's width, named for tests.
bool centred_button(const std::string& text, const char* name) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // The last argument leaves out anything after "##", so only visible text is measured.
  const ImVec2 label = ImGui::CalcTextSize(text.c_str(), nullptr, true);
  // A button is as wide as its text plus the frame padding on both sides. A label of 60 with
  // padding 4 gives 68; in 200 available the cursor moves right by 66. If the button does not fit,
  // it stays at the left instead of moving out of the window.
  const float width = label.x + style.FramePadding.x * 2.0f;
  const float available = ImGui::GetContentRegionAvail().x;
  if (available > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - width) * 0.5f);
  const bool clicked = ImGui::Button((text + "##" + name).c_str());
  // Names the last submitted item, so nothing may be drawn between the button and this call.
  engine::gui::name_last_item(name);
  return clicked;
}

}  // namespace

void toggle_quick_menu(engine::Res<engine::input::ButtonInput<engine::input::KeyCode>> keys,
                       engine::ResMut<SettingsState> state) {
  if (keys->just_pressed(engine::input::KeyCode::Escape)) state->is_open = !state->is_open;
}

void settings_button(engine::Res<engine::gui::GuiContext> gui, engine::ResMut<SettingsState> state,
                     engine::Res<engine::fluent::Localization> l10n) {
  if (!gui->in_frame()) return;
  // ImGui calls work on a global current context, so this context is selected before the first of
  // them.
  gui->make_current();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The pivot (1, 1) pins the window's lower right corner 10 pixels from the screen's corner, so a
  // longer translation grows to the left.
  ImGui::SetNextWindowPos(ImVec2(display.x - 10.0f, display.y - 10.0f), ImGuiCond_Always, ImVec2(1.0f, 1.0f));
  // Without padding and border the auto-sized window is exactly as large as its button. Begin
  // reads both values, so they can be popped right after it.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  // The title is never shown, as the window has no title bar; it only serves as the ID.
  const bool open = ImGui::Begin("##quick-menu-corner", nullptr,
                                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::PopStyleVar(2);
  if (open) {
    const std::string text = "\xE2\x9A\x99 " + l10n->format("menu") + " (ESC)##quick-menu-button";
    if (ImGui::Button(text.c_str())) state->is_open = !state->is_open;
    engine::gui::name_last_item("quick-menu-button");
  }
  // Due even when Begin returned false.
  ImGui::End();
}

void quick_menu_window(engine::Res<engine::gui::GuiContext> gui, engine::ResMut<SettingsState> state,
                       engine::EventWriter<engine::AppExit> exits, engine::NextState<menu::MenuState>& next_menu,
                       engine::NextState<mechanics_core::state::AppState>& next_app,
                       std::optional<engine::ResMut<mechanics_core::network::UdpClientTransport>> transport,
                       engine::Res<engine::fluent::Localization> l10n) {
  if (!state->is_open || !gui->in_frame()) return;
  gui->make_current();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // The ID comes only from the part after "###", so a change of language keeps the same window.
  const std::string title = l10n->format("menu") + "###quick-menu";
  const bool open = ImGui::Begin(title.c_str(), nullptr,
                                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
  if (open) {
    engine::gui::name_rect("quick-menu", ImGui::GetWindowPos(),
                           ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(),
                                  ImGui::GetWindowPos().y + ImGui::GetWindowHeight()));
    ImGui::BeginGroup();
    if (centred_button(l10n->format("resume"), "resume")) state->is_open = false;
    ImGui::Separator();
    if (centred_button("\xE2\x9A\x99 " + l10n->format("settings"), "open-settings")) {
      next_menu.set(menu::MenuState::Settings);
      // Otherwise the menu would still be open when the settings screen closes and these systems
      // run again.
      state->is_open = false;
    }
    ImGui::Separator();
    if (centred_button(l10n->format("disconnect"), "disconnect")) {
      // The transport may be absent, and its client may be null, so both are checked. Without a
      // client the state changes below still take place.
      if (transport && (*transport)->client) {
        logger.info("User requested disconnect");
        (*transport)->client->disconnect();
      }
      next_app.set(mechanics_core::state::AppState::Disconnecting);
      next_menu.set(menu::MenuState::MainMenu);
      // SettingsState is not tied to a match; clearing it keeps the menu from standing open in the
      // next one.
      state->is_open = false;
    }
    ImGui::Separator();
    // Only sends the exit event; the flag stays set and the window is drawn to its end.
    if (centred_button(l10n->format("quit-game"), "quit-game")) exits.send(engine::AppExit::success());
    ImGui::EndGroup();
  }
  ImGui::End();
}

void SettingsPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  // Keeps a state that was inserted earlier.
  if (!app.world().has_resource<SettingsState>()) app.insert_resource(SettingsState{});
  // True only if the key input resource exists, which toggle_quick_menu requires; the button and
  // the window work without it.
  auto keyboard = [](std::optional<engine::Res<engine::input::ButtonInput<engine::input::KeyCode>>> keys) {
    return keys.has_value();
  };
  // Escape that closes the chat's line is the chat's (the HUD is Typing while the line is open).
  app.add_systems(engine::Update,
                  engine::group(engine::system(toggle_quick_menu).run_if(keyboard).run_if(engine::not_in_state(HudState::Typing)),
                                settings_button, quick_menu_window)
                      .run_if(engine::in_state(AppState::Connected))
                      .run_if(engine::not_in_state(menu::MenuState::Settings)));
}

}  // namespace game::ui::hud::settings
