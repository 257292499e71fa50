#pragma once
// The theme demo screen: a panel with the title block, the two kinds of button, the loading
// dots and the symbol glyphs the screens use (⚙ ✖ ✓). The screenshot tool and the menu frame
// benchmark draw it.

#include "engine/ecs/ecs.hpp"
#include "engine/gui/gui.hpp"
#include "game/ui/themes/tovrin/theme.hpp"

namespace game::ui::themes::tovrin {

// Where the demo's panel lies on a display of the given size.
struct DemoLayout {
  ImVec2 position;
  ImVec2 size;
  static DemoLayout for_display(ImVec2 display);
};

void show_theme_demo(engine::ResMut<engine::gui::GuiContext> gui, engine::Res<UiAnimationState> animation);

}  // namespace game::ui::themes::tovrin
