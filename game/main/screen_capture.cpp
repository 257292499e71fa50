#include "game/main/screen_capture.hpp"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <fstream>

#include "core/state/app_state.hpp"
#include "engine/frame_pace/frame_pace.hpp"
#include "engine/gui/gui.hpp"
#include "engine/window/window.hpp"
#include "engine/yaml/yaml.hpp"
#include "engine/fluent/localization.hpp"
#include "game/main/client.hpp"
#include "game/main/debug_scene.hpp"
#include "game/main/staged.hpp"
#include "game/ui/menu/main_menu/background.hpp"
#include "game/main/staged_world.hpp"
#include "game/lobby/lobby.hpp"
#include "game/network/regions.hpp"
#include "game/ui/menu/main_menu/main_menu.hpp"
#include "game/ui/menu/settings/settings.hpp"
#include "game/ui/themes/tovrin/demo.hpp"

namespace game {
namespace {

// Resource: the staged match scene of this run.
struct StagedScene {
  std::string name;
};

// Resource: a request to read the back buffer at the end of the next frame, and the result.
struct CaptureRequest {
  bool requested = false;
  std::optional<Image> image;
};

void read_back_buffer(engine::World& world) {
  auto* request = world.resource_ptr<CaptureRequest>();
  if (!request || !request->requested || !engine::window::has_gl_context(world)) return;
  request->requested = false;
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  Image image;
  image.width = static_cast<uint32_t>(viewport[2]);
  image.height = static_cast<uint32_t>(viewport[3]);
  std::vector<uint8_t> bottom_up(static_cast<std::size_t>(image.width) * image.height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  image.rgba.resize(bottom_up.size());
  std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (uint32_t y = 0; y < image.height; ++y) {
    std::copy_n(&bottom_up[(image.height - 1 - y) * row], row, &image.rgba[y * row]);
  }
  request->image = std::move(image);
}

// Moves the pointer to the window's corner, away from every widget, so that no button shows its
// hovered look; false while there is no window yet.
bool park_pointer(engine::World& world) {
  engine::Query<engine::Entity, engine::With<engine::window::PrimaryWindow>> primary(world);
  auto found = primary.single();
  void* sdl = found ? engine::window::sdl_window_of(world, *found) : nullptr;
  if (!sdl) return false;
  SDL_WarpMouseInWindow(static_cast<SDL_Window*>(sdl), 0, 0);
  return true;
}

// Moves the pointer over the centre of a named GUI item of the last frame (a tooltip shows).
void point_at(engine::World& world, std::string_view item) {
  engine::Query<engine::Entity, engine::With<engine::window::PrimaryWindow>> primary(world);
  auto found = primary.single();
  void* sdl = found ? engine::window::sdl_window_of(world, *found) : nullptr;
  auto rect = engine::gui::named_item(world.resource<engine::gui::GuiContext>(), item);
  if (!sdl || !rect) return;
  SDL_WarpMouseInWindow(static_cast<SDL_Window*>(sdl), static_cast<int>(rect->center().x), static_cast<int>(rect->center().y));
}

// The editor screen: the address being edited, with a port out of range and its error line, as
// after a refused save.
void open_server_editor(engine::ResMut<ui::menu::main_menu::MainMenuData> data,
                        engine::Res<engine::fluent::Localization> l10n, engine::Local<bool> done) {
  if (*done) return;
  *done = true;
  data->editing_server = true;
  data->host_input = "play.example.org";
  data->port_input = "70000";
  data->menu_error = l10n->format("invalid-port");
}

// Resource of the connecting screen's run.
struct ShowConnecting {};

// The connecting screen: once in the menu, the app goes to Loading without a request, so it waits
// on the connecting screen as while a server has not answered yet.
void start_connecting(const engine::State<mechanics_core::state::AppState>& app,
                      engine::NextState<mechanics_core::state::AppState>& next,
                      engine::ResMut<engine::Events<network::Client>> requests, engine::Local<bool> done) {
  if (*done || app.get() != mechanics_core::state::AppState::Menu) return;
  *done = true;
  requests->clear();  // the command line's request stays unsent: the picture connects to nothing
  next.set(mechanics_core::state::AppState::Loading);
}

// The main menu after the server closed the connection.
void open_disconnected_dialog(engine::ResMut<ui::menu::main_menu::MainMenuData> data, engine::Local<bool> done) {
  if (*done) return;
  *done = true;
  data->disconnect_message = "network error: Connection lost";
  data->show_disconnected = true;
}

// The main menu after the backend reported an unfinished match.
void open_active_match_dialog(engine::ResMut<ui::menu::main_menu::MainMenuData> data, engine::Local<bool> done) {
  if (*done) return;
  *done = true;
  namespace mm = shared::models::matchmaking;
  data->active_match = mm::MatchStatusResponse{"m-1742", mm::MatchState::InProgress, "ewr-3", "203.0.113.7", 5000,
                                               {}, {}, 1700000000};
  data->show_active_match = true;
}

// The settings screen on one tab, opened from the main menu once the login has shown it. The
// Keybinds tab waits for a key for its first row, moving up; the Advanced tab shows its options.
struct SettingsTabToShow {
  ui::menu::settings::SettingsTab tab;
};
void open_settings(engine::Res<SettingsTabToShow> show, const engine::State<ui::menu::MenuState>& menu,
                   engine::NextState<ui::menu::MenuState>& next, engine::ResMut<ui::menu::settings::SettingsUiState> state,
                   engine::Local<bool> done) {
  if (*done || menu.get() != ui::menu::MenuState::MainMenu) return;
  *done = true;
  next.set(ui::menu::MenuState::Settings);
  state->current_tab = show->tab;
  if (show->tab == ui::menu::settings::SettingsTab::Keybinds) {
    state->capturing_action = "move_up";
    state->capture_delay = 2;
  }
  if (show->tab == ui::menu::settings::SettingsTab::Advanced) state->show_advanced_options = true;
}

std::optional<ui::menu::settings::SettingsTab> settings_tab_of(std::string_view screen) {
  using ui::menu::settings::SettingsTab;
  if (screen == "settings-general") return SettingsTab::General;
  if (screen == "settings-audio") return SettingsTab::Audio;
  if (screen == "settings-video") return SettingsTab::Video;
  if (screen == "settings-keybinds") return SettingsTab::Keybinds;
  if (screen == "settings-advanced") return SettingsTab::Advanced;
  return std::nullopt;
}

// The background's time of the run, after update_background_time has set the clock's.
struct BackgroundTime {
  float seconds = 0.0f;
};
void pin_background_time(
    engine::Res<BackgroundTime> pinned,
    engine::ResMut<engine::asset::Assets<ui::menu::main_menu::BackgroundMaterial>> materials,
    engine::Query<const engine::render::MeshMaterial2d<ui::menu::main_menu::BackgroundMaterial>&> backgrounds) {
  for (const auto& background : backgrounds) {
    if (auto* material = materials.get_mut().get_mut(background.material)) material->time = pinned->seconds;
  }
}

// Resource: the lobby screen of this run.
struct LobbyScreen {
  std::string name;
};

bool is_lobby_screen(std::string_view screen) {
  return screen == "lobby-host" || screen == "lobby-finding" || screen == "lobby-region-test" ||
         screen == "lobby-member-ready" || screen == "lobby-error";
}

// The lobby screens: a lobby of three friends as each screen shows it. Staged once the app is in
// the menu (entering the menu reads the lobby from Steam, where this one does not exist).
void stage_lobby(engine::Res<LobbyScreen> screen, const engine::State<mechanics_core::state::AppState>& app,
                 engine::ResMut<lobby::LobbyData> lobby_ref, engine::ResMut<network::RegionTestState> regions_ref,
                 engine::Local<bool> done) {
  if (*done || app.get() != mechanics_core::state::AppState::Menu) return;
  *done = true;
  using lobby::LobbyStatus;
  lobby::LobbyData& lobby = lobby_ref.get_mut();
  lobby.lobby_id = 109775240939000042ull;
  lobby.members = {{"Ana", 76561198000000001ull}, {"Bo", 76561198000000002ull}, {"Cyra", 76561198000000003ull}};
  lobby.is_host = screen->name != "lobby-member-ready";
  network::RegionTestState& regions = regions_ref.get_mut();
  regions.regions = {{"ewr", "New Jersey", "http://127.0.0.1:9/ping/ewr"},
                     {"ams", "Amsterdam", "http://127.0.0.1:9/ping/ams"},
                     {"sgp", "Singapore", "http://127.0.0.1:9/ping/sgp"}};
  regions.lobby_region = "ams";
  regions.lobby_region_name = "Amsterdam";
  regions.results = {{38, regions.regions[1], 5, 5}, {84, regions.regions[0], 5, 5}, {std::nullopt, regions.regions[2], 0, 5}};
  regions.best_region = "ams";
  regions.best_region_name = "Amsterdam";
  if (screen->name == "lobby-finding") {
    lobby.mix_mode = true;
    lobby.status = LobbyStatus::finding_match();
  } else if (screen->name == "lobby-region-test") {
    regions.results.clear();
    regions.is_testing = true;
    regions.total_rounds = 5;
    regions.current_round = 2;
    regions.pending_requests = 1;
  } else if (screen->name == "lobby-member-ready") {
    lobby.status = LobbyStatus::server_ready("203.0.113.7", 5000);
  } else if (screen->name == "lobby-error") {
    lobby.status = LobbyStatus::error("Failed to join queue: 503 Service Unavailable");
  }
}

}  // namespace

bool is_known_screen(std::string_view screen) {
  return std::find(kScreens.begin(), kScreens.end(), screen) != kScreens.end();
}

void build_screen_app(engine::App& app, const ScreenRun& run) {
  settings::Settings video_settings = settings::Settings::defaults();
  video_settings.video.display_mode = settings::DisplayMode::Windowed;
  video_settings.video.resolution = {static_cast<float>(run.width), static_cast<float>(run.height)};
  video_settings.video.vsync = false;
  video_settings.video.fps_limiter = settings::fps_limiter::Unlimited{};
  video_settings.general.language = run.language;
  // The backend's requests of the menu (the active match, the regions) go nowhere.
  video_settings.backend.api_url = "http://127.0.0.1:9";
  // The settings the running client reads come from the run's own state folder.
  std::filesystem::create_directories(run.state_folder / "state");
  std::ofstream(run.state_folder / "state" / "settings.yaml") << engine::yaml::to_string(video_settings);

  cli::Cli cli;
  cli.command = cli::command::Client{"127.0.0.1", 5000, run.state_folder.string(), false};
  build_client(app, ClientStart{video_settings, std::move(cli),
                                std::make_shared<steam::LocalClient>(steam::LocalUser{}), run.assets_root});
  app.insert_resource(CaptureRequest{});
  app.insert_resource(engine::frame_pace::Unpaced{});  // the menu's frame cap does not slow the run
  if (staged::is_staged_scene(run.screen)) {
    app.insert_resource(StagedScene{run.screen});
    // The clock of a staged scene steps one sixtieth of a second a frame, however long a frame of
    // the software renderer takes, so that animations are where they would be at full speed.
    app.insert_resource(engine::TimeUpdateStrategy::manual(engine::Duration::from_nanos(16'666'667)));
  }
  app.add_systems(engine::Last, engine::system(read_back_buffer)
                                    .after(engine::gui::end_gui_frame)
                                    .before(engine::window::present_frames));
  if (run.background_time) {
    app.insert_resource(BackgroundTime{*run.background_time});
    app.add_systems(engine::Update,
                    engine::system(pin_background_time).after(ui::menu::main_menu::update_background_time));
  }
  if (auto tab = settings_tab_of(run.screen)) {
    app.insert_resource(SettingsTabToShow{*tab});
    app.add_systems(engine::Update, open_settings);
  } else if (run.screen == "menu-background") {
    // The background alone: the login's request for the main menu is overruled every frame.
    app.add_systems(engine::PostUpdate,
                    [](engine::NextState<ui::menu::MenuState>& next) { next.set(ui::menu::MenuState::None); });
  } else if (run.screen == "theme-demo") {
    app.add_systems(engine::Update, engine::system(ui::themes::tovrin::show_theme_demo)
                                        .run_if(engine::in_state(mechanics_core::state::AppState::Menu))
                                        .run_if(engine::gui::gui_frame_open));
    // The demo alone: the login's request for the main menu is overruled every frame.
    app.add_systems(engine::PostUpdate,
                    [](engine::NextState<ui::menu::MenuState>& next) { next.set(ui::menu::MenuState::None); });
  } else if (run.screen == "main-menu-editor") {
    app.add_systems(engine::Update, open_server_editor);
  } else if (run.screen == "debug-overlay") {
    add_debug_overlay_scene(app);
  } else if (staged::is_world_scene(run.screen)) {
    staged::add_world_scene(app, run.screen);
  } else if (run.screen == "connecting") {
    app.insert_resource(ShowConnecting{});
    app.add_systems(engine::Update, start_connecting);
  } else if (run.screen == "disconnected") {
    app.add_systems(engine::Update, open_disconnected_dialog);
  } else if (run.screen == "match-in-progress") {
    app.add_systems(engine::Update, open_active_match_dialog);
  } else if (is_lobby_screen(run.screen)) {
    app.insert_resource(LobbyScreen{run.screen});
    app.add_systems(engine::Update, stage_lobby);
    // The lobby screen: the login's request for the main menu is overruled every frame.
    app.add_systems(engine::PostUpdate,
                    [](engine::NextState<ui::menu::MenuState>& next) { next.set(ui::menu::MenuState::Lobby); });
  }
}

std::optional<Image> capture_screen(engine::App& app, int extra_frames) {
  using mechanics_core::state::AppState;
  app.finish();
  bool parked = false;
  for (int frame = 0; frame < 600; ++frame) {
    app.update();
    if (app.exit_requested()) return std::nullopt;
    if (!parked) parked = park_pointer(app.world());
    const auto* state = app.world().get_resource<engine::State<AppState>>();
    const auto* gui = app.world().get_resource<engine::gui::GuiContext>();
    bool texts = app.world().get_resource<engine::fluent::Localization>() != nullptr;
    if (state && state->get() == AppState::Menu && texts && gui && !gui->fonts_pending()) break;
  }
  // A staged match: entered from the menu, then given time for the map and the sprites to arrive.
  if (const auto* scene = app.world().get_resource<StagedScene>()) {
    staged::stage(app.world(), scene->name);
    for (int frame = 0; frame < 600; ++frame) {
      app.update();
      if (app.exit_requested()) return std::nullopt;
      if (frame > 2 && staged::settled(app.world())) break;
    }
    app.update(90);  // a second and a half: the falls have ended lying, the walks are mid-stride
    if (auto target = staged::finish(app.world(), scene->name)) {
      app.update(2);
      point_at(app.world(), *target);
      app.update(3);
    }
  }
  // The connecting screen comes a few frames after the menu (Loading, then Connecting).
  if (app.world().get_resource<ShowConnecting>()) {
    for (int frame = 0; frame < 10 && app.world().resource<engine::State<AppState>>().get() != AppState::Connecting;
         ++frame) {
      app.update();
    }
  }
  for (int i = 0; i < extra_frames; ++i) app.update();
  app.world().resource_ptr<CaptureRequest>()->requested = true;
  app.insert_resource(engine::window::DrawEveryFrame{});  // the capture reads the frame from the back buffer
  app.update();
  app.world().remove_resource<engine::window::DrawEveryFrame>();
  return std::move(app.world().resource_ptr<CaptureRequest>()->image);
}

bool write_png(const Image& image, const std::filesystem::path& path) {
  return stbi_write_png(path.string().c_str(), static_cast<int>(image.width), static_cast<int>(image.height), 4,
                        image.rgba.data(), static_cast<int>(image.width * 4)) != 0;
}

}  // namespace game
