#pragma once
// The directional sprite library: characters drawn as animated sprites whose sheet depends on
// what they do and whose clip depends on that and on which of eight ways they face.
//
//   Entity e = spawn_directional_sprite(commands, "monsters", "slime", transform, CharacterState::Idle,
//                                       FacingDirection::Down);
//
// The character folder ("monsters/slime", below the asset root) holds idle.sheet.ron,
// move.sheet.ron, attack.sheet.ron and faint.sheet.ron (each with its picture) and
// animation.clips.ron with the 32 clips "<state>_<direction>". Each character is loaded once and
// shared by all its sprites. A sprite draws nothing until its character's sheet for its state has
// loaded; it then shows frame 0 and plays the clip of its state and facing (attack and faint once,
// idle and move in a loop, keeping a walk's phase when it turns).

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "directional_sprites/components.hpp"
#include "engine/app/app.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/ecs.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/atlas.hpp"

namespace directional_sprites::plugin {

using components::CharacterState;
using components::FacingDirection;

// The asset handles of one character, loaded once.
struct CharacterAssets {
  std::map<std::string, engine::asset::Handle<engine::render::Image>> textures;
  std::map<std::string, engine::asset::Handle<engine::render::TextureAtlasLayout>> layouts;
  std::map<std::string, engine::asset::Handle<engine::render::AnimationClip>> clips;
};

// A sprite waiting for its character's assets.
struct PendingSprite {
  std::string character_path;
  engine::Entity entity;
  CharacterState state = CharacterState::Idle;  // when its request was taken
};

// Resource: the characters loaded so far (kept for the life of the client) and the waiting sprites.
struct DirectionalSpriteRegistry {
  std::vector<PendingSprite> pending;
  std::map<std::string, CharacterAssets> characters;
};

// The sheet description file of a state, with its label: "monsters/slime/idle.sheet.ron#layout".
std::string sheet_path(std::string_view character_path, CharacterState state, std::string_view label);
// A clip: "monsters/slime/animation.clips.ron#move_downleft".
std::string clip_path(std::string_view character_path, CharacterState state, FacingDirection direction);

// Spawns a sprite entity (a spatial entity with the transform, the state and facing, and the load
// request). It loads nothing itself and draws nothing until it is complete.
engine::Entity spawn_directional_sprite(engine::Commands& commands, std::string_view base_path, std::string_view character,
                                        engine::Transform transform, CharacterState state, FacingDirection direction);

// Every frame: takes new requests into the registry (starting each new character's loads) and
// completes the pending sprites whose character's layout for their recorded state has loaded.
void process_pending_sprites(
    engine::Commands commands, engine::ResMut<DirectionalSpriteRegistry> registry,
    engine::Res<engine::asset::AssetServer> server, engine::Res<engine::asset::Assets<engine::render::TextureAtlasLayout>> layouts,
    engine::Query<engine::Entity, const components::DirectionalSpriteLoadRequest&, const CharacterState&,
                  engine::With<components::DirectionalSpriteLoading>>
        requests,
    engine::Query<engine::Entity, engine::With<components::DirectionalSprite>> sprites);

struct DirectionalSpritePlugin {
  void build(engine::App& app);
};

}  // namespace directional_sprites::plugin
