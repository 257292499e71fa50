#pragma once
// SettingsPlugin: builds the settings resource before start-up (initialize_settings), keeps the
// window and the frame pacer in line with its video settings (apply_video_settings) and the
// interface language with its general settings (apply_general_settings).

#include <filesystem>
#include <optional>

#include "engine/app/app.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/fluent/localization.hpp"
#include "engine/fluent/plugin.hpp"
#include "engine/frame_pace/frame_pace.hpp"
#include "engine/window/window.hpp"
#include "game/cli/cli.hpp"
#include "game/settings/settings.hpp"

namespace game::settings {

// Where the client keeps its state: the `client` command's state folder, "local" without one.
std::filesystem::path state_base(const cli::Cli& cli);
// The settings a new settings file starts from: the local backend's address under `--local`.
Settings default_settings(const cli::Cli& cli);

// Before start-up: the settings of the `state` folder (default "local"), with the local backend
// as the default under `--local`; stops the program when the file can be neither read nor made.
engine::Result initialize_settings(engine::Commands commands, engine::Res<cli::Cli> cli);

// Each frame: applies the video settings to the one window and the frame pacer when they differ
// from what it applied last.
void apply_video_settings(engine::Res<PersistedSettings> settings, engine::Query<engine::window::Window&> windows,
                          engine::ResMut<engine::frame_pace::FramePaceSettings> pacer,
                          engine::Local<std::optional<VideoSettings>> applied);

// Each frame: once the localization exists, makes a changed `general.language` the requested
// language (so the localization is rebuilt in it); a text that is no language identifier is
// ignored and read again next frame.
void apply_general_settings(engine::Res<PersistedSettings> settings, engine::Res<engine::fluent::Localization> localization,
                            engine::ResMut<engine::fluent::LanguageRequest> request,
                            engine::Local<std::optional<GeneralSettings>> applied);

struct SettingsPlugin {
  void build(engine::App& app);
};

}  // namespace game::settings
