// Buffs (the ground pickup and the small emblem over a player who has it), the items' pictures,
// and the icons the HUD shows for spells and buffs. Icons and item pictures are 64 × 64, drawn on
// a 32 × 32 grid and doubled, so that they stay crisp when the HUD or the ground draws them at
// half size or less.

#include <cmath>

#include "tools/sprites/effects.hpp"
#include "tools/sprites/geometry.hpp"
#include "tools/sprites/sprites.hpp"

namespace tools::sprites {

namespace {

using palette::Rgba;

// Paints buff, spell and item art onto small Effect canvases and turns each finished canvas into
// an image. The emblem painter is shared by the ground pickup, the mark over a player and the HUD
// icon, so a change to it shows in all three. buffs() hands out painters that are run later with a
// frame number, while icons() paints at once and encodes PNG bytes under relative paths.
// icon_pictures() repeats the same pictures unencoded under short names. The names in kBuffs
// become folder names, and the spell names listed in both functions have to match the branches of
// spell_icon().
float sind(double d) { return static_cast<float>(sin_deg(d)); }

// The colour is taken by value, so the palette entry it came from stays as it is. Clamping lets
// callers compute the opacity freely without leaving 0 to 255.
Rgba alpha(Rgba c, int a) {
  c.a = std::clamp(a, 0, 255);
  return c;
}

// ------------------------------------------------------------------------------------------ emblems

enum class Emblem { Swiftness, Might, ArcaneFocus, Renewal };

// Renewal is reached through the default branch, so an emblem added to the enum gets the renewal
// colours until it has its own case, while emblem() draws no shape for it.
Ramp ramp_of(Emblem e) {
  switch (e) {
    case Emblem::Swiftness: return palette::kSwift;
    case Emblem::Might: return palette::kMight;
    case Emblem::ArcaneFocus: return palette::kArcane;
    default: return palette::kRenewal;
  }
}

// An emblem of half-size s around (x, y) on the body layer.
void emblem(Effect& e, Emblem kind, float x, float y, float s) {
  const Ramp r = ramp_of(kind);
  switch (kind) {
    case Emblem::Swiftness:  // two chevrons: quick feet, quick blade
      for (int i = 0; i < 2; ++i) {
        // The offsets come to -0.45 s and +0.30 s. With s = 8 the chevrons sit at -3.6 and +2.4,
        // and the lighter one is drawn second, so it lies in front where they overlap.
        const float o = -s * 0.45f + s * 0.75f * static_cast<float>(i);
        e.polygon({{x - s * 0.55f + o, y - s * 0.95f}, {x + o, y - s * 0.95f}, {x + s * 0.55f + o, y},
                   {x + o, y + s * 0.95f}, {x - s * 0.55f + o, y + s * 0.95f}, {x + o - 0.0f, y}},
                  i == 0 ? r.mid : r.light);
      }
      break;
    case Emblem::Might: {  // a sword on a red diamond
      e.polygon({{x, y - s}, {x + s, y}, {x, y + s}, {x - s, y}}, r.mid);
      // The smaller dark diamond leaves a rim of the mid tone around it, which sets the pale blade
      // off from the red.
      e.polygon({{x, y - s * 0.55f}, {x + s * 0.55f, y}, {x, y + s * 0.55f}, {x - s * 0.55f, y}}, r.dark);
      const Ramp steel = palette::kSteel, gold = palette::kGold;
      // Half the blade's width, held at one pixel or more so that a small emblem still shows a
      // blade. The floor takes effect below s = 6.25; at 12.5 the half width is 2.
      const float w = std::max(1.0f, s * 0.16f);
      e.polygon({{x, y - s * 0.95f}, {x + w, y - s * 0.7f}, {x + w, y + s * 0.3f}, {x - w, y + s * 0.3f}, {x - w, y - s * 0.7f}},
                steel.light);
      e.custom(x - s * 0.5f, y + s * 0.3f, x + s * 0.5f, y + s * 0.3f + std::max(1.0f, s * 0.16f),
               [&](float, float) { return gold.mid; });
      e.custom(x - w * 0.6f, y + s * 0.45f, x + w * 0.6f, y + s * 0.8f, [&](float, float) { return palette::kLeather.mid; });
      break;
    }
    case Emblem::ArcaneFocus: {  // an open eye in a violet diamond
      e.polygon({{x, y - s}, {x + s, y}, {x, y + s}, {x - s, y}}, r.mid);
      const float ew = s * 0.72f, eh = s * 0.36f;
      e.custom(x - ew, y - eh, x + ew, y + eh, [&](float px, float py) {
        // u and v run from -1 to 1 across the box, and the allowed height shrinks with the square
        // of u: full in the middle, three quarters at u = 0.5, nothing at the corners.
        const float u = (px - x) / ew, v = (py - y) / eh;
        // an almond: two circle arcs
        return std::fabs(v) <= (1.0f - u * u) ? palette::kWhite : palette::kClear;
      });
      // The pupil's radius of 0.3 s stays just inside the white's half height of 0.36 s, so a thin
      // line of white remains above and below it.
      e.disc(x, y, s * 0.3f, r.dark);
      e.disc(x - s * 0.1f, y - s * 0.1f, std::max(0.6f, s * 0.1f), r.light);
      break;
    }
    case Emblem::Renewal: {  // a green heart with a sprouting leaf
      // Two discs and a triangle make the heart. The discs reach 0.44 s + 0.52 s = 0.96 s to each
      // side, which meets the triangle's half width of 0.95 s, so the outline has no step.
      const float l = s * 0.52f;
      e.disc(x - l * 0.85f, y - s * 0.2f, l, r.mid);
      e.disc(x + l * 0.85f, y - s * 0.2f, l, r.mid);
      e.polygon({{x - s * 0.95f, y - s * 0.05f}, {x + s * 0.95f, y - s * 0.05f}, {x, y + s * 0.95f}}, r.mid);
      e.disc(x - l * 1.0f, y - s * 0.35f, l * 0.35f, r.light);
      e.ellipse(x + s * 0.35f, y - s * 0.95f, s * 0.38f, s * 0.18f, -40.0, palette::kLeafGreen.mid);
      break;
    }
  }
}

// --------------------------------------------------------------------------------------------- buffs

// On the ground: a glowing rune ring with the emblem floating and bobbing over it.
Image buff_idle(Emblem kind, int frame) {
  Effect e(32, 32);
  const Ramp r = ramp_of(kind);
  // Six frames of 60 degrees close the loop: about 0, 1.3, 1.3, 0, -1.3, -1.3 pixels. The bob goes
  // to the emblem and its halo, while the ring stays on the ground.
  const float bob = 1.5f * sind(60.0 * frame);
  e.glow_ellipse(e.cx(), 24.0f, 11.0f, 4.5f, 0, alpha(r.mid, 150));
  e.glow_ring(e.cx(), 24.0f, 10.0f, 1.4f, alpha(r.light, 220), 0.45f);
  e.glow(e.cx(), 13.0f + bob, 11.0f, alpha(r.light, 120));
  emblem(e, kind, e.cx(), 13.0f + bob, 7.0f);
  for (int i = 0; i < 3; ++i) {  // motes rising from the ring
    // The three motes run the same six-frame climb two frames apart. At frame 0 they stand at
    // heights 25, 19 and 13 with opacities 230, 170 and 110, so they fade as they rise; the wrap
    // at 6 has to agree with the frame count in buffs().
    const int t = (frame + 2 * i) % 6;
    const float mx = e.cx() - 7.0f + 7.0f * static_cast<float>(i), my = 25.0f - 3.0f * static_cast<float>(t);
    e.dot(mx, my, alpha(r.light, 230 - 30 * t));
  }
  return e.finish();
}

// Over a player who has it: the emblem alone, pulsing (drawn at 0.8, about 19 world units).
Image buff_active(Emblem kind, int frame) {
  Effect e(24, 24);
  const Ramp r = ramp_of(kind);
  // Even and odd frames alternate between radius 10 at opacity 110 and radius 11 at 150. The pulse
  // repeats every two frames, so the sheet needs an even number of them to loop without a stutter.
  e.glow(e.cx(), e.cy(), 10.0f + static_cast<float>(frame % 2), alpha(r.light, 110 + 40 * (frame % 2)));
  emblem(e, kind, e.cx(), e.cy(), 8.0f);
  return e.finish();
}

struct BuffArt {
  std::string sprite;
  Emblem emblem;
};

// The order here is the order in which buffs(), icons() and icon_pictures() list their buffs.
const BuffArt kBuffs[] = {{"swiftness", Emblem::Swiftness}, {"might", Emblem::Might},
                          {"arcane_focus", Emblem::ArcaneFocus}, {"renewal", Emblem::Renewal}};

// ---------------------------------------------------------------------------------------------- icons

Image doubled(const Effect& e) { return image::enlarge(e.finish(), 2); }

Image buff_icon(Emblem kind) {
  Effect e(32, 32);
  e.glow(16, 16, 16.0f, alpha(ramp_of(kind).light, 90));
  // A half-size of 12.5 around the centre of a 32-pixel canvas leaves 3.5 pixels of margin for the
  // halo.
  emblem(e, kind, 16.0f, 16.0f, 12.5f);
  return doubled(e);
}

// Paints the icon chosen by name. A name that matches no branch gives a blank picture and no
// error.
Image spell_icon(const std::string& sprite) {
  Effect e(32, 32);
  if (sprite == "fireball") {
    const Ramp f = palette::kFire;
    // flying up to the right, its flames behind
    for (int i = 3; i >= 0; --i) {
      // The puffs trail to the lower left at distances 16, 12, 8 and 4, growing from radius 4 to
      // 7. Counting down lays the far, dark ones first and the near ones over them.
      const float d = 4.0f + 4.0f * static_cast<float>(i);
      e.glow_ellipse(20.0f - d * 0.7071f, 12.0f + d * 0.7071f, 7.0f - static_cast<float>(i), 4.0f - 0.6f * static_cast<float>(i), -45.0,
                     alpha(i > 1 ? f.dark : f.mid, 255));
    }
    e.glow(20, 12, 11.0f, alpha(f.light, 150));
    e.ball(20, 12, 7.0f, f);
    e.disc(19, 11, 3.0f, f.light);
  } else if (sprite == "frostbolt") {
    const Ramp f = palette::kFrost;
    e.glow_ellipse(14, 18, 14.0f, 4.0f, -45.0, alpha(palette::kLightCyan, 170));
    const float x = 17, y = 15;
    // Turns bolt coordinates into canvas ones: along points to the upper right, across to the
    // lower right. The tip at(12, 0) lands at about (25.5, 6.5), since y grows downwards.
    auto at = [&](float along, float across) {
      return std::pair{x + along * 0.7071f + across * 0.7071f, y - along * 0.7071f + across * 0.7071f};
    };
    // The upper left half is light and the lower right half mid, so the shard reads as lit from
    // the top left.
    e.polygon({at(-11, 0), at(2, -4.5f), at(12, 0)}, f.light);
    e.polygon({at(-11, 0), at(12, 0), at(2, 4.5f)}, f.mid);
    e.polygon({at(-11, 0), at(-6, -2), at(-6, 2)}, f.dark);
    e.spark(7, 26, 1, palette::kWhite);
    e.spark(26, 24, 1, palette::kWhite);
  } else if (sprite == "mend") {
    const Ramp m = palette::kMend;
    e.glow(16, 16, 16.0f, alpha(m.light, 150));
    e.ball(16, 16, 10.0f, m);
    // Two bars of 5 by 13 pixels cross at the centre. Their corners are about 7 pixels out, well
    // within the ball's radius of 10.
    e.custom(13.5f, 9.5f, 18.5f, 22.5f, [](float, float) { return palette::kWhite; });
    e.custom(9.5f, 13.5f, 22.5f, 18.5f, [](float, float) { return palette::kWhite; });
    e.spark(5, 6, 1, alpha(m.light, 255));
    e.spark(27, 25, 1, alpha(m.light, 255));
  } else if (sprite == "shadowbind") {
    const Ramp s = palette::kShadowMagic;
    e.glow(16, 16, 16.0f, alpha(s.mid, 160));
    e.glow(16, 16, 9.0f, alpha(palette::kMagenta, 200));
    // This disc is 1.5 pixels wider than the ball drawn over it and shows as a magenta rim.
    e.disc(16, 16, 9.0f, palette::kMagenta);
    e.ball(16, 16, 7.5f, s, s.light);
    e.ellipse_ring(16, 17, 14.5f, 4.0f, 28.0, 1.5f, s.light);
  } else if (sprite == "starfall") {
    const Ramp s = palette::kStar;
    e.glow_ring(16, 20, 11.0f, 2.5f, alpha(s.mid, 220));
    e.glow(16, 20, 12.0f, alpha(s.dark, 120));
    for (int i = 0; i < 3; ++i) {
      const float sx = 8.0f + 8.0f * static_cast<float>(i), sy = 6.0f + 5.0f * static_cast<float>(i % 2);
      e.glow_ellipse(sx - 3.0f, sy - 4.0f, 1.3f, 5.0f, 60.0, alpha(s.light, 200));
    }
    // Each smaller star is moved half a pixel to the upper left, which leaves more of the darker
    // tone showing at the lower right.
    e.star(17, 17, 9.0f, 0, s.dark);
    e.star(16.5f, 16.5f, 5.5f, 0, s.mid);
    e.star(16, 16, 2.5f, 0, s.light);
  }
  return doubled(e);
}

// ---------------------------------------------------------------------------------------------- items

Image coin() {
  Effect e(32, 32);
  const Ramp g = palette::kGold;
  e.ball(16, 16, 11.0f, {g.light, g.mid, g.dark}, palette::kWhite);
  e.ring(16, 16, 8.5f, 1.2f, g.dark);
  e.star(16, 16, 4.5f, 0, g.dark);
  e.dot(12, 11, alpha(palette::kWhite, 255));
  return doubled(e);
}

// The one flask of every potion; the liquid's colour tells them apart.
Image potion(const Ramp& liquid) {
  Effect e(32, 32);
  const Ramp glass = palette::kGlass, cork = palette::kCork;
  const float bx = 16, by = 20, br = 9.5f, level = 16.5f;
  e.custom(bx - br, 5, bx + br, by + br, [&](float px, float py) {
    const float dx = px - bx, dy = py - by;
    const bool bulb = dx * dx + dy * dy <= br * br;
    // The neck runs down to y = 13 although the bulb starts at 10.5, so the two shapes overlap
    // without a gap. It ends above the liquid's level of 16.5, which is why the liquid test looks
    // at the bulb alone.
    const bool neck = std::fabs(dx) <= 2.8f && py >= 6.0f && py <= by - 7.0f;
    if (!bulb && !neck) return palette::kClear;
    if (bulb && py >= level) {
      // the liquid, lit from the top left, with its surface line
      if (py < level + 1.0f) return liquid.light;
      // Positive towards the top left, negative towards the bottom right. A point 4 left and 2
      // above the centre gives 6 / 9.5 = 0.63 and is light; 5 right and 4 below gives -0.95 and is
      // dark.
      const float lit = -(dx + dy) / br;
      return lit > 0.45f ? liquid.light : lit > -0.5f ? liquid.mid : liquid.dark;
    }
    // empty glass: pale, darker at the right edge
    return dx > br * 0.6f ? glass.dark : glass.light.with_alpha(200);
  });
  e.custom(12.5f, 4.5f, 19.5f, 6.5f, [&](float, float) { return glass.mid; });        // the lip
  e.custom(13.5f, 1.0f, 18.5f, 5.0f, [&](float px, float) { return px < 15.5f ? cork.light : cork.mid; });  // the cork
  e.line(10.5f, 18.0f, 10.5f, 23.0f, alpha(palette::kWhite, 230));                       // the shine on the glass
  e.dot(11.5f, 15.5f, alpha(palette::kWhite, 230));
  return doubled(e);
}

Image ring() {
  Effect e(32, 32);
  const Ramp iron = palette::kIron;
  e.custom(4, 4, 28, 28, [&](float px, float py) {
    // Dividing by 0.8 flattens the circle: the outer edge is 10.5 pixels from the centre sideways
    // but 8.4 up and down.
    const float dx = px - 16.0f, dy = (py - 17.0f) / 0.8f;  // a band seen slightly from above
    const float d = std::sqrt(dx * dx + dy * dy);
    // Leaving here for the hole also keeps d at 6.5 or more for the division that follows.
    if (d > 10.5f || d < 6.5f) return palette::kClear;
    const float lit = -(dx + dy) / d;
    if (d > 9.3f && lit > 0.6f) return iron.light;
    return lit > 0.2f ? iron.light : lit > -0.6f ? iron.mid : iron.dark;
  });
  e.spark(10, 10, 1, alpha(palette::kWhite, 255));
  return doubled(e);
}

Image sunstone() {
  Effect e(32, 32);
  const Ramp a = palette::kAmber;
  e.glow(16, 16, 16.0f, alpha(palette::kLevelGold, 150));
  // a cut stone: a crown of facets over a pointed base
  e.polygon({{7, 13}, {11, 7}, {21, 7}, {25, 13}, {16, 27}}, a.mid);
  e.polygon({{7, 13}, {11, 7}, {14, 13}}, a.light);
  e.polygon({{14, 13}, {16, 7}, {18, 13}}, palette::kWhite);
  e.polygon({{18, 13}, {21, 7}, {25, 13}}, a.mid);
  e.polygon({{7, 13}, {14, 13}, {16, 27}}, a.light);
  e.polygon({{18, 13}, {25, 13}, {16, 27}}, a.dark);
  e.spark(11, 9, 1, palette::kWhite);
  e.spark(26, 22, 1, alpha(palette::kWhite, 220));
  return doubled(e);
}

}  // namespace

std::vector<PhasedFolder> buffs() {
  std::vector<PhasedFolder> out;
  for (const BuffArt& b : kBuffs) {
    // The painters run after this loop has ended, so they hold the emblem by value; a reference
    // would outlive the loop's variable.
    const Emblem kind = b.emblem;
    out.push_back({"buffs/" + b.sprite,
                   {{"idle", 6, 0.12, [kind](int f) { return buff_idle(kind, f); }},
                    {"active", 4, 0.15, [kind](int f) { return buff_active(kind, f); }}}});
  }
  return out;
}

// The paths are relative, and the caller puts them below its asset folder. A picture added here
// has to be added to icon_pictures() too if both lists are to agree.
std::vector<File> icons() {
  std::vector<File> files;
  for (const char* sprite : {"fireball", "frostbolt", "mend", "shadowbind", "starfall"}) {
    files.push_back({std::string("spells/") + sprite + "/icon.png", image::png_string(spell_icon(sprite))});
  }
  for (const BuffArt& b : kBuffs) files.push_back({"buffs/" + b.sprite + "/icon.png", image::png_string(buff_icon(b.emblem))});
  files.push_back({"items/icons/gold_coin.png", image::png_string(coin())});
  files.push_back({"items/icons/health_potion.png", image::png_string(potion(palette::kHealthLiquid))});
  files.push_back({"items/icons/mana_potion.png", image::png_string(potion(palette::kManaLiquid))});
  files.push_back({"items/icons/stamina_potion.png", image::png_string(potion(palette::kStaminaLiquid))});
  files.push_back({"items/icons/antidote.png", image::png_string(potion(palette::kAntidoteLiquid))});
  files.push_back({"items/icons/iron_ring.png", image::png_string(ring())});
  files.push_back({"items/icons/sunstone.png", image::png_string(sunstone())});
  return files;
}

std::vector<std::pair<std::string, Image>> icon_pictures() {
  std::vector<std::pair<std::string, Image>> out;
  for (const char* sprite : {"fireball", "frostbolt", "mend", "shadowbind", "starfall"}) out.emplace_back(sprite, spell_icon(sprite));
  for (const BuffArt& b : kBuffs) out.emplace_back(b.sprite, buff_icon(b.emblem));
  out.emplace_back("gold_coin", coin());
  out.emplace_back("health_potion", potion(palette::kHealthLiquid));
  out.emplace_back("mana_potion", potion(palette::kManaLiquid));
  out.emplace_back("stamina_potion", potion(palette::kStaminaLiquid));
  out.emplace_back("antidote", potion(palette::kAntidoteLiquid));
  out.emplace_back("iron_ring", ring());
  out.emplace_back("sunstone", sunstone());
  return out;
}

}  // namespace tools::sprites
