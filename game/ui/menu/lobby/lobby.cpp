/*
 * Draws the lobby screen anew each frame and turns its clicks into events or direct changes of
 * shared resources. show_lobby_ui lays out a title row and two boxed columns, members on the left
 * and settings on the right; its helpers all move the same ImGui cursor, so the order of calls is
 * the layout. Leaving, starting, cancelling and region tests go out as events, while the game mode
 * and the region are written straight into LobbyData and RegionTestState. Two small systems bring
 * the player back to this screen when the menu is entered with a lobby still held.
 */
#include "game/ui/menu/lobby/lobby.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/log/log.hpp"
#include "game/ui/menu/auth/auth.hpp"

namespace game::ui::menu::lobby {
namespace {

inline constexpr engine::log::Logger logger{"game::ui::menu::lobby"};

using engine::gui::Color32;
using game::lobby::LobbyData;
using game::lobby::LobbyStatus;
using themes::tovrin::ThemePalette;
namespace helpers = themes::tovrin::ui_helpers;
namespace mm = shared::models::matchmaking;

// Used for the player count in the subtitle; the limit is not enforced here.
constexpr std::size_t kMaxLobbySize = 10;
constexpr float kContentWidth = 1000.0f;
constexpr float kColumnGap = 30.0f;
constexpr float kBoxInnerHeight = 400.0f;  // the least; the boxes reach down to the bottom of the window
constexpr float kBoxRowSpacing = 4.0f;      // between the rows of the settings box, so that it fits 720 points
const ImVec2 kPlayButton{200.0f, 48.0f};
const ImVec2 kCancelButton{200.0f, 34.0f};
const ImVec2 kInviteButton{180.0f, 34.0f};
constexpr Color32 kGrey = Color32::rgb(160, 160, 160);
constexpr engine::gui::FontId kBody{16.0f, engine::gui::FontFamily::Proportional};
constexpr engine::gui::FontId kSmall{13.0f, engine::gui::FontFamily::Proportional};
constexpr engine::gui::FontId kHeading{22.0f, engine::gui::FontFamily::Proportional};
constexpr engine::gui::FontId kMono{16.0f, engine::gui::FontFamily::Monospace};
constexpr engine::gui::FontId kDots{24.0f, engine::gui::FontFamily::Proportional};

// A Dummy is an item, so the style's vertical spacing is added on top: space(4) with a spacing of
// 4 moves the next item down by 8.
void space(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

void centre_next(float width) {
  const float available = ImGui::GetContentRegionAvail().x;
  // A 200 wide item in 800 points moves right by 300. One that does not fit starts at the left
  // edge instead of being pushed out of it.
  if (available > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - width) * 0.5f);
}

// Centred, and wrapped at spaces when wider than the space.
void centred_label(const engine::gui::GuiContext& gui, std::string_view text, Color32 colour,
                   engine::gui::FontId font = kBody) {
  // The range is evaluated once, so every line is wrapped to the width available before the first
  // one is drawn.
  for (const std::string& line : engine::gui::wrap_lines(gui, text, font, ImGui::GetContentRegionAvail().x)) {
    centre_next(engine::gui::text_size(gui, line, font).x);
    engine::gui::label(gui, line, font, colour);
  }
}

// A line across the space the content has (the window's own separator would cross the box).
void separator() {
  space(3.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::GetWindowDrawList()->AddLine(at, ImVec2(at.x + width, at.y), ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
  // Drawing on the draw list takes up no room in the layout; this item reserves the line's height.
  ImGui::Dummy(ImVec2(width, 1.0f));
  space(3.0f);
}

// A label as high as the widgets beside it, its text in their middle.
void frame_label(const engine::gui::GuiContext& gui, std::string_view text, Color32 colour) {
  const float height = ImGui::GetFrameHeight();
  const ImVec2 extent = engine::gui::text_size(gui, text, kBody);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The position was read above because this item moves the cursor. The text is then painted over
  // the reserved space: 16 high text in a 24 high frame sits 4 points down, and text taller than
  // the frame enlarges the item.
  ImGui::Dummy(ImVec2(extent.x, std::max(height, extent.y)));
  auto [font, size] = gui.font(kBody);
  ImGui::GetWindowDrawList()->AddText(font, size, ImVec2(at.x, at.y + std::max(0.0f, (height - extent.y) * 0.5f)),
                                      colour.packed(), text.data(), text.data() + text.size());
}

// Taken from the style at the time of the call, so it includes the style's current alpha.
Color32 text_colour() { return Color32::from_packed(ImGui::GetColorU32(ImGuiCol_Text)); }

// A column of the screen: content laid out from `x` (screen) within `width`, so that the helpers
// centre on it.
class Column {
 public:
  // ImGui works out the available width from the window's right edges, so both are narrowed to the
  // column's: x = 100 and width = 480 put them at 580. The group makes each new line start at x
  // again, not at the window's margin.
  Column(float x, float y, float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    work_max_x_ = window->WorkRect.Max.x;
    content_max_x_ = window->ContentRegionRect.Max.x;
    window->WorkRect.Max.x = window->ContentRegionRect.Max.x = x + width;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::BeginGroup();
  }
  // Ends the column; its bottom on screen.
  float end() {
    // Closing the group makes it the last item, and its rectangle gives the bottom returned below.
    // There is no destructor to do this: end() must run before another Column is made, or that one
    // would save the narrowed edges as the window's own.
    ImGui::EndGroup();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->WorkRect.Max.x = work_max_x_;
    window->ContentRegionRect.Max.x = content_max_x_;
    return ImGui::GetItemRectMax().y;
  }

 private:
  // The window's own right edges, put back by end().
  float work_max_x_ = 0.0f;
  float content_max_x_ = 0.0f;
};

std::string_view mode_description(bool mix) {
  return mix ? "Mix all lobby members into random teams for practice" : "Challenge other teams in ranked combat";
}

// The height of a column's box from the cursor down to `bottom` (screen), its margins included,
// but not less than the least inner height.
float box_height(float bottom) {
  const float margin = themes::tovrin::panel_frame().inner_margin;
  // With the cursor at 200 and a bottom of 690 the box is 490 high. With a margin of 20 it never
  // gets below 440, even if it then reaches past the bottom. Rounding down keeps the height in
  // whole points.
  return std::max(kBoxInnerHeight + 2.0f * margin, std::floor(bottom - ImGui::GetCursorScreenPos().y));
}

void draw_members(const engine::gui::GuiContext& gui, const LobbyData& lobby, float width, float bottom) {
  helpers::header(gui, "Members", std::nullopt);
  space(6.0f);
  const float margin = themes::tovrin::panel_frame().inner_margin;
  const float height = box_height(bottom);
  helpers::FramedBox box("members_box", width, height);
  // The list scrolls inside the box, so many members do not stretch the column. The width is held
  // at 1 or more because ImGui reads zero and negative child sizes as "fill the remaining space".
  ImGui::BeginChild("members_scroll", ImVec2(std::max(1.0f, width - 2.0f * margin), height - 2.0f * margin), false);
  for (std::size_t i = 0; i < lobby.members.size(); ++i) {
    const auto& member = lobby.members[i];
    // The outer group turns the whole entry into one item, which is what gets the member's name
    // below. The inner one makes the host line start under the name instead of under the dash.
    ImGui::BeginGroup();
    engine::gui::label(gui, "- ", kBody, ThemePalette::beige.linear_multiply(0.6f));
    ImGui::SameLine();
    ImGui::BeginGroup();
    engine::gui::label(gui, member.name, kBody, ThemePalette::beige);
    // The first member is the owner: the host sees the crown on it.
    if (lobby.is_host && i == 0) {
      engine::gui::label(gui, "♛ Host", kSmall, ThemePalette::gold);
      engine::gui::name_last_item("host-crown");
    }
    ImGui::EndGroup();
    ImGui::EndGroup();
    engine::gui::name_last_item(fmt::format("member-{}", i));
    // Separators go between entries only, none after the last.
    if (i + 1 < lobby.members.size()) separator();
  }
  ImGui::EndChild();
  box.end();
}

void draw_status(const engine::gui::GuiContext& gui, const LobbyStatus& status,
                 const themes::tovrin::UiAnimationState& animation) {
  using Kind = LobbyStatus::Kind;
  switch (status.kind) {
    case Kind::Waiting:
      centred_label(gui, "Ready", ThemePalette::beige);
      break;
    case Kind::FindingMatch:
      centred_label(gui, "Finding opponents...", ThemePalette::gold);
      space(4.0f);
      show_loading_dots(gui, animation);
      break;
    case Kind::MatchFound:
      centred_label(gui, "> Opponents found!", ThemePalette::gold);
      space(2.0f);
      centred_label(gui, "Preparing the arena...", text_colour());
      break;
    case Kind::ServerDeploying:
      centred_label(gui, "♜", ThemePalette::gold, kHeading);
      space(4.0f);
      centred_label(gui, "Summoning server...", text_colour());
      space(4.0f);
      show_loading_dots(gui, animation);
      break;
    case Kind::ServerReady:
      centred_label(gui, "✓ Arena ready!", ThemePalette::forest_green);
      space(4.0f);
      // status.text has two uses: here it is the part before the port, under Error it is the
      // message.
      centred_label(gui, fmt::format("{}:{}", status.text, status.port), text_colour(), kMono);
      space(2.0f);
      centred_label(gui, "Joining game...", ThemePalette::gold);
      break;
    case Kind::Error:
      centred_label(gui, "✖ " + status.text, ThemePalette::dark_red);
      break;
  }
}

void draw_mode_choice(const engine::gui::GuiContext& gui, LobbyData& lobby) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // ImGui cannot centre a row once it is drawn, so its width is added up first. Widths of 80, 110
  // and 40 with a spacing of 8 make 80 + 10 + 110 + 8 + 40 = 248; a change to the row must be
  // repeated in this sum.
  const float label = engine::gui::text_size(gui, "Game Mode:", kBody).x;
  const float first = ImGui::CalcTextSize("Matchmaking").x + 2.0f * style.FramePadding.x;
  const float second = ImGui::CalcTextSize("Mix").x + 2.0f * style.FramePadding.x;
  centre_next(label + 10.0f + first + style.ItemSpacing.x + second);
  engine::gui::label(gui, "Game Mode:", kBody, ThemePalette::gold);
  ImGui::SameLine(0.0f, 10.0f);
  // The mode can be changed only while the lobby is waiting, not once a search has begun.
  ImGui::BeginDisabled(!lobby.status.is(LobbyStatus::Kind::Waiting));
  // Selectable also reports a click on the entry already chosen; the second condition ignores it.
  // The part from "##" on belongs to the widget's id and is not shown.
  if (ImGui::Selectable("Matchmaking##mode", !lobby.mix_mode, 0, ImVec2(first, 0.0f)) && lobby.mix_mode) {
    lobby.mix_mode = false;
    logger.info("Selected Matchmaking mode");
  }
  engine::gui::name_last_item("mode-matchmaking");
  ImGui::SameLine();
  if (ImGui::Selectable("Mix##mode", lobby.mix_mode, 0, ImVec2(second, 0.0f)) && !lobby.mix_mode) {
    lobby.mix_mode = true;
    logger.info("Selected Mix mode");
  }
  engine::gui::name_last_item("mode-mix");
  ImGui::EndDisabled();
}

void draw_region_line(const engine::gui::GuiContext& gui, const network::RegionTestState& regions) {
  std::string shown;
  // Without a name the bare code is shown, or "Auto" when there is none either. The name "Paris"
  // with the code "cdg" reads "Paris (cdg)".
  if (!regions.lobby_region_name) {
    shown = regions.lobby_region.value_or("Auto");
  } else {
    shown = *regions.lobby_region_name + " (" + regions.lobby_region.value_or("Unknown") + ")";
  }
  // Has to match the row below, including the gap SameLine puts between the two labels.
  const float width = engine::gui::text_size(gui, "Region:", kBody).x + ImGui::GetStyle().ItemSpacing.x +
                      engine::gui::text_size(gui, shown, kBody).x;
  centre_next(width);
  engine::gui::label(gui, "Region:", kBody, ThemePalette::gold);
  ImGui::SameLine();
  engine::gui::label(gui, shown, kBody, ThemePalette::beige);
  engine::gui::name_last_item("region-line");
}

// A turning arc as high as a widget.
void spinner() {
  const float size = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(size, size));
  // The 3 points leave room for the stroke, which reaches 1.25 points beyond the radius.
  const float radius = size * 0.5f - 3.0f;
  const ImVec2 centre(at.x + size * 0.5f, at.y + size * 0.5f);
  // Six radians a second, a little less than one turn.
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->PathClear();
  // 25 points over 4.7 radians, about three quarters of a circle; the path is stroked open, so the
  // gap stays visible and shows the turning.
  for (int i = 0; i <= 24; ++i) {
    const float a = start + static_cast<float>(i) / 24.0f * 4.7f;
    painter->PathLineTo(ImVec2(centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius));
  }
  painter->PathStroke(ThemePalette::gold.packed(), 0, 2.5f);
}

}  // namespace

std::string_view loading_dots(uint64_t frame_count) {
  static constexpr std::string_view kPhases[] = {".", "..", "...", ""};
  // A phase lasts 30 counts and the cycle 120: a count of 45 gives "..", and 90 to 119 give the
  // empty phase.
  return kPhases[(frame_count / 30) % 4];
}

void show_loading_dots(const engine::gui::GuiContext& gui, const themes::tovrin::UiAnimationState& animation) {
  const std::string_view dots = loading_dots(animation.frame_count);
  // An empty phase still takes its line, so that nothing below it moves.
  centre_next(engine::gui::text_size(gui, dots.empty() ? " " : dots, kDots).x);
  engine::gui::label(gui, dots.empty() ? " " : dots, kDots, ThemePalette::gold);
}

void show_region_status_ui(const engine::gui::GuiContext& gui, network::RegionTestState& regions,
                           engine::EventWriter<network::StartLatencyTestEvent>& tests) {
  ImGui::BeginGroup();
  frame_label(gui, "Region:", ThemePalette::gold);
  ImGui::SameLine();
  // The choice is frozen while a test is running.
  ImGui::BeginDisabled(regions.is_testing);
  const std::string preview = regions.lobby_region_name
                                  ? *regions.lobby_region_name + " (" + regions.lobby_region.value_or("") + ")"
                                  : std::string("Auto");
  // 150 points, or what the longest entry needs in the theme's font.
  float widest = ImGui::CalcTextSize(preview.c_str()).x;
  for (const network::VultrRegion& region : regions.regions) {
    widest = std::max(widest, ImGui::CalcTextSize((region.name + " (" + region.code + ")").c_str()).x);
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  // Besides the text the combo needs padding on both sides and its square arrow button: 160 + 2 x
  // 4 + 24 + 4 = 196. Short entries get the 150 minimum.
  ImGui::SetNextItemWidth(std::max(150.0f, widest + 2.0f * style.FramePadding.x + ImGui::GetFrameHeight() + 4.0f));
  if (ImGui::BeginCombo("##region_selector", preview.c_str())) {
    // Loops over a copy, so that the loop holds no references into the resource it writes to.
    for (const network::VultrRegion& region : std::vector<network::VultrRegion>(regions.regions)) {
      const std::string entry = region.name + " (" + region.code + ")";
      // An unset region equals no code, so under "Auto" no entry is marked.
      if (ImGui::Selectable(entry.c_str(), regions.lobby_region == region.code)) {
        regions.lobby_region = region.code;
        regions.lobby_region_name = region.name;
        // A choice made by hand replaces the best region as well, so the two agree afterwards.
        regions.best_region = region.code;
        regions.best_region_name = region.name;
      }
      engine::gui::name_last_item("region-" + region.code);
    }
    ImGui::EndCombo();
  }
  ImGui::EndDisabled();
  engine::gui::name_last_item("region_selector");
  ImGui::SameLine();

  const std::size_t total = regions.regions.size();
  // Ten regions with three requests pending give 7 done. The min keeps the unsigned subtraction
  // from wrapping if more requests are pending than there are regions.
  const std::size_t done = total - std::min<std::size_t>(regions.pending_requests, total);
  if (regions.is_testing) {
    spinner();
    ImGui::SameLine();
    frame_label(gui, fmt::format("Testing... ({}/{})", done, total), ThemePalette::gold);
  } else {
    // Only sends the request. The button gives way to the spinner once is_testing has been set
    // elsewhere.
    if (ImGui::Button("Test regions")) tests.send({});
    engine::gui::name_last_item("test-regions");
  }
  if (regions.lobby_region) {
    // Shows the latency of the chosen region alone; a result without a median shows nothing.
    for (const network::RegionLatencyResult& result : regions.results) {
      if (result.region.code == *regions.lobby_region && result.median_ms) {
        ImGui::SameLine();
        frame_label(gui, fmt::format("{}ms", *result.median_ms), ThemePalette::forest_green);
        engine::gui::name_last_item("region-latency");
        break;
      }
    }
  }
  // The check on total also guards the division below.
  if (regions.is_testing && total > 0) {
    space(5.0f);
    const float fraction = std::min(1.0f, static_cast<float>(done) / static_cast<float>(total));
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, ThemePalette::gold.to_vec4());
    ImGui::ProgressBar(fraction, ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));
    ImGui::PopStyleColor();
    engine::gui::name_last_item("region-progress");
  }
  if (regions.test_error) {
    space(5.0f);
    engine::gui::label(gui, *regions.test_error, kBody, ThemePalette::dark_red);
  }
  ImGui::EndGroup();
}

void show_lobby_ui(engine::ResMut<engine::gui::GuiContext> gui_ref, engine::ResMut<LobbyData> lobby_ref,
                   engine::EventWriter<game::lobby::LeaveLobbyEvent> leaves,
                   engine::EventWriter<game::lobby::StartMatchmakingEvent> starts,
                   engine::EventWriter<game::lobby::CancelMatchmakingEvent> cancels,
                   engine::ResMut<network::RegionTestState> regions_ref, engine::NextState<MenuState>& next_menu,
                   std::optional<engine::Res<steam::SteamClient>> steam,
                   engine::Res<themes::tovrin::UiAnimationState> animation,
                   engine::EventWriter<network::StartLatencyTestEvent> tests) {
  const engine::gui::GuiContext& gui = gui_ref.get();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  if (helpers::begin_panel("lobby", ImVec2(0.0f, 0.0f), display)) {
    LobbyData& lobby = lobby_ref.get_mut();
    const bool waiting = lobby.status.is(LobbyStatus::Kind::Waiting);
    // The screen fits a window 720 points high in every state: tight spacings, and the two boxes
    // reach down to the bottom of the panel.
    const ImGuiWindow* panel = ImGui::GetCurrentWindow();
    // In screen coordinates, like the cursor position box_height compares it with.
    const float bottom = panel->InnerRect.Max.y - panel->WindowPadding.y;
    space(8.0f);

    // The title row, with Back at its right end.
    const float row_top = ImGui::GetCursorPosY();
    const std::string subtitle =
        lobby.lobby_id ? fmt::format("Players: {}/{} | Lobby ID: {}", lobby.members.size(), kMaxLobbySize, *lobby.lobby_id)
                       : fmt::format("Players: {}/{}", lobby.members.size(), kMaxLobbySize);
    helpers::header(gui, "Lobby", std::string_view(subtitle));
    engine::gui::name_last_item("lobby-title");
    const float row_bottom = ImGui::GetCursorPosY();
    const ImVec2 back_size(80.0f, 35.0f);
    // Back goes up into the finished title row, centred on its height: a row from 20 to 80 puts
    // the 35 high button at 32.5. This moves the cursor, so it is set to row_bottom again
    // afterwards.
    ImGui::SetCursorPos(ImVec2(ImGui::GetWindowContentRegionMax().x - back_size.x,
                               row_top + std::max(0.0f, (row_bottom - row_top - back_size.y) * 0.5f)));
    if (helpers::button_secondary(gui, "< Back", back_size).clicked) {
      // Also when the lobby is still being created: it is left when it arrives.
      leaves.send({});
      next_menu.set(MenuState::MainMenu);
    }
    engine::gui::name_last_item("back");
    ImGui::SetCursorPosY(row_bottom);
    space(10.0f);

    // The two columns.
    const float available = ImGui::GetContentRegionAvail().x;
    const float w = std::min(available, kContentWidth);
    // At the full 1000 points each column is 480 wide, and the pair with its gap 990. In 1200
    // available points the left column then starts 105 in. The lower bound keeps the width
    // positive in a tiny window.
    const float c = std::max(1.0f, (w - 40.0f) * 0.5f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float left = origin.x + std::max(0.0f, (available - (2.0f * c + kColumnGap)) * 0.5f);

    // This column must end before the next is made, since both alter the right edges of the same
    // window.
    Column members(left, origin.y, c);
    draw_members(gui, lobby, c, bottom);
    float columns_bottom = members.end();

    Column settings(left + c + kColumnGap, origin.y, c);
    helpers::header(gui, "Lobby Settings", std::nullopt);
    space(6.0f);
    // The height is taken after the heading, from where the box really starts, so both boxes end
    // at the same bottom.
    helpers::FramedBox box("settings_box", c, box_height(bottom));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, kBoxRowSpacing));
    space(4.0f);
    if (lobby.is_host) {
      draw_mode_choice(gui, lobby);
      space(4.0f);
      centred_label(gui, mode_description(lobby.mix_mode), kGrey);
      space(10.0f);
      // A lone host cannot start, nor can one whose lobby has left the Waiting state.
      const bool can_play = lobby.members.size() >= 2 && waiting;
      centre_next(kPlayButton.x);
      ImGui::BeginDisabled(!can_play);
      const bool play = helpers::button_primary(gui, "PLAY!", kPlayButton).clicked;
      ImGui::EndDisabled();
      engine::gui::name_last_item("play");
      // The condition is tested again, so the event does not depend on how the button helper
      // reports clicks while disabled.
      if (play && can_play) {
        starts.send({lobby.mix_mode ? mm::QueueMode::Mix : mm::QueueMode::Matchmaking});
      }
      // The cancel button exists only while the status counts as queued; otherwise it takes no
      // room.
      if (lobby.status.queued()) {
        space(2.0f);
        centre_next(kCancelButton.x);
        if (helpers::button_secondary(gui, "Cancel", kCancelButton).clicked) cancels.send({});
        engine::gui::name_last_item("cancel-matchmaking");
      }
      if (lobby.members.size() <= 1) {
        centred_label(gui, "Need at least 2 members", kGrey);
        engine::gui::name_last_item("need-more-members");
      }
    } else {
      centred_label(gui, "Game Mode:", ThemePalette::gold);
      space(2.0f);
      centred_label(gui, lobby.mix_mode ? "Mix" : "Matchmaking", text_colour(), kHeading);
      space(4.0f);
      centred_label(gui, mode_description(lobby.mix_mode), kGrey);
      space(10.0f);
      centred_label(gui, "Waiting for the lobby host to start...", kGrey);
    }
    space(6.0f);
    separator();
    space(4.0f);
    // The status may be several lines; the group makes them one item to name.
    ImGui::BeginGroup();
    draw_status(gui, lobby.status, animation.get());
    ImGui::EndGroup();
    engine::gui::name_last_item("lobby-status");
    space(8.0f);

    centre_next(kInviteButton.x);
    ImGui::BeginDisabled(!waiting);
    const bool invite = helpers::button_secondary(gui, "Invite friends", kInviteButton).clicked;
    ImGui::EndDisabled();
    engine::gui::name_last_item("invite-friends");
    // Needs a lobby id and a Steam client; if either is missing, the click has no effect.
    if (invite && waiting && lobby.lobby_id && steam && (*steam)->client) {
      logger.info("Opening the invite dialog for lobby {}", *lobby.lobby_id);
      (*steam)->client->activate_game_overlay_invite_dialog(*lobby.lobby_id);
    }
    if (!waiting) {
      centred_label(gui, "Cannot invite during a game", kGrey);
      engine::gui::name_last_item("cannot-invite");
    }
    space(6.0f);
    // Popped here so that the region controls below get the style's normal row spacing.
    ImGui::PopStyleVar();
    // The host can change the region and run tests; other members get a read-only line.
    if (lobby.is_host) {
      show_region_status_ui(gui, regions_ref.get_mut(), tests);
    } else {
      draw_region_line(gui, *regions_ref);
    }
    // Closed in the reverse order of opening: first the box, then the column around it.
    box.end();
    columns_bottom = std::max(columns_bottom, settings.end());
    // Puts the cursor back at the left, below the taller column, as the second one left it at its
    // own x.
    ImGui::SetCursorScreenPos(ImVec2(origin.x, columns_bottom));
  }
  // Stands outside the condition because ImGui wants an End for every Begin, also when the
  // window's content is skipped.
  ImGui::End();
}

// Only sets a flag. A switch made here would be overridden by the login's own switch to the main
// menu, which follows in Update.
void note_lobby_on_menu(engine::Res<LobbyData> lobby, engine::ResMut<ReturnToLobby> back) {
  if (lobby->lobby_id) back->pending = true;
}

void return_to_lobby_screen(engine::ResMut<ReturnToLobby> back, engine::Res<LobbyData> lobby,
                            engine::NextState<MenuState>& next_menu) {
  if (!back->pending) return;
  // Cleared even if the lobby is gone by now, so that one entry into the menu causes at most one
  // switch and a later visit to the main menu is left alone.
  back->pending = false;
  if (lobby->lobby_id) next_menu.set(MenuState::Lobby);
}

void LobbyUiPlugin::build(engine::App& app) {
  using mechanics_core::state::AppState;
  // Inserted only when missing, so that a lobby or region state already in the world is not reset.
  if (!app.world().has_resource<LobbyData>()) app.insert_resource(LobbyData{});
  if (!app.world().has_resource<network::RegionTestState>()) app.insert_resource(network::RegionTestState{});
  app.init_resource<ReturnToLobby>();
  app.add_event<game::lobby::LeaveLobbyEvent>();
  app.add_event<game::lobby::StartMatchmakingEvent>();
  app.add_event<game::lobby::CancelMatchmakingEvent>();
  app.add_event<network::StartLatencyTestEvent>();
  // ImGui calls are valid only inside an open GUI frame, hence the first condition; the other two
  // limit the screen to its own place in the menu.
  app.add_systems(engine::Update, engine::system(show_lobby_ui)
                                      .run_if(engine::gui::gui_frame_open)
                                      .run_if(engine::in_state(MenuState::Lobby))
                                      .run_if(engine::in_state(AppState::Menu)));
  app.add_systems(engine::on_enter(AppState::Menu), note_lobby_on_menu);
  // After the login's switch to the main menu, which runs on the same entry.
  app.add_systems(engine::Update, engine::system(return_to_lobby_screen)
                                      .after(auth::handle_auth_success)
                                      .run_if(engine::in_state(AppState::Menu)));
}

}  // namespace game::ui::menu::lobby
