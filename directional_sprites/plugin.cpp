/*
 * Takes sprites from spawn request to drawable entity and registers the systems that keep them up
 * to date. A spawn only attaches a request; process_pending_sprites later starts the character's
 * loads, queues the entity in the registry, and adds the drawing components once the needed layout
 * is loaded. The registry holds one set of handles per character path, so later sprites of that
 * character start no new loads.
 */
#include "directional_sprites/plugin.hpp"

#include "directional_sprites/systems.hpp"
#include "engine/render/animation.hpp"
#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/transform.hpp"

namespace directional_sprites::plugin {

using namespace components;
namespace render = engine::render;

std::string sheet_path(std::string_view character_path, CharacterState state, std::string_view label) {
  std::string out(character_path);
  out += '/';
  out += name(state);
  out += ".sheet.ron#";
  out += label;
  return out;
}

std::string clip_path(std::string_view character_path, CharacterState state, FacingDirection direction) {
  std::string out(character_path);
  out += "/animation.clips.ron#";
  out += clip_name(state, direction);
  return out;
}

engine::Entity spawn_directional_sprite(engine::Commands& commands, std::string_view base_path, std::string_view character,
                                        engine::Transform transform, CharacterState state, FacingDirection direction) {
  // Joined with a single slash, so "monsters" and "slime" give "monsters/slime". This exact string
  // is the registry key, and another spelling of the same folder would count as a separate
  // character.
  std::string character_path = std::string(base_path) + "/" + std::string(character);
  return commands
      .spawn(render::spatial(transform), DirectionalSprite{}, state, direction, DirectionalSpriteLoading{},
             DirectionalSpriteLoadRequest{std::string(base_path), std::string(character), std::move(character_path)})
      .id();
}

void process_pending_sprites(
    engine::Commands commands, engine::ResMut<DirectionalSpriteRegistry> registry,
    engine::Res<engine::asset::AssetServer> server, engine::Res<engine::asset::Assets<render::TextureAtlasLayout>> layouts,
    engine::Query<engine::Entity, const DirectionalSpriteLoadRequest&, const CharacterState&, engine::With<DirectionalSpriteLoading>>
        requests,
    engine::Query<engine::Entity, engine::With<DirectionalSprite>> sprites) {
  // Taking the requests.
  for (auto [entity, request, state] : requests) {
    DirectionalSpriteRegistry& r = registry.get_mut();
    // Only the first request for a path starts loads: 4 textures, 4 layouts and 32 clips. The
    // entry is stored before anything has finished loading, so its presence does not mean the
    // assets are ready.
    if (!r.characters.contains(request.character_path)) {
      CharacterAssets assets;
      for (CharacterState s : kStates) {
        const std::string key(name(s));
        assets.textures[key] = server->load<render::Image>(sheet_path(request.character_path, s, "texture"));
        assets.layouts[key] = server->load<render::TextureAtlasLayout>(sheet_path(request.character_path, s, "layout"));
      }
      for (CharacterState s : kStates) {
        for (FacingDirection d : kDirections) {
          assets.clips[clip_name(s, d)] = server->load<render::AnimationClip>(clip_path(request.character_path, s, d));
        }
      }
      r.characters.emplace(request.character_path, std::move(assets));
    }
    r.pending.push_back(PendingSprite{request.character_path, entity, state});
    // The request must go once it is queued, or the query would match the entity again and queue
    // it twice.
    commands.entity(entity).remove<DirectionalSpriteLoadRequest>();
  }

  // Completing the sprites whose layout has loaded.
  const DirectionalSpriteRegistry& r = registry.get();
  if (r.pending.empty() || r.characters.empty()) return;
  struct Ready {
    std::size_t position;
    engine::Entity entity;
    const CharacterAssets* assets;
    engine::asset::Handle<render::Image> texture;
    engine::asset::Handle<render::TextureAtlasLayout> layout;
  };
  std::vector<Ready> ready;
  for (std::size_t i = 0; i < r.pending.size(); ++i) {
    const PendingSprite& p = r.pending[i];
    auto character = r.characters.find(p.character_path);
    if (character == r.characters.end()) continue;
    const std::string key(name(p.state));
    auto texture = character->second.textures.find(key);
    auto layout = character->second.layouts.find(key);
    if (texture == character->second.textures.end() || layout == character->second.layouts.end()) continue;
    // Only the layout is waited for, not the image or the clips. A sprite skipped here stays in
    // pending and is tried again on the next run.
    if (!layouts->contains(layout->second.id())) continue;
    ready.push_back(Ready{i, p.entity, &character->second, texture->second, layout->second});
  }
  if (ready.empty()) return;
  DirectionalSpriteRegistry& writable = registry.get_mut();
  // Goes from the back because each erase shifts the later entries down. With positions 1 and 3
  // ready, erasing 3 first leaves 1 correct, while erasing 1 first would move the other entry to
  // 2.
  for (auto it = ready.rbegin(); it != ready.rend(); ++it) {
    // An entity that no longer matches the sprite query, for example one despawned while waiting,
    // gets no components, but its pending entry is still erased below.
    if (sprites.contains(it->entity)) {
      commands.entity(it->entity)
          .insert(render::Sprite::from_atlas(it->texture, render::TextureAtlas{it->layout, 0}),
                  DirectionalAnimationClips{it->assets->clips},
                  DirectionalTextureSet{it->assets->textures, it->assets->layouts}, render::AnimationPlayer{})
          .remove<DirectionalSpriteLoading>();
    }
    writable.pending.erase(writable.pending.begin() + static_cast<std::ptrdiff_t>(it->position));
  }
}

void DirectionalSpritePlugin::build(engine::App& app) {
  // The host app may have added these plugins already, so each is added only if absent.
  if (!app.is_plugin_added<render::SpriteSheetPlugin>()) app.add_plugins(render::SpriteSheetPlugin{});
  if (!app.is_plugin_added<render::SpriteAnimationPlugin>()) app.add_plugins(render::SpriteAnimationPlugin{});
  app.init_resource<DirectionalSpriteRegistry>();
  app.add_systems(engine::Update, engine::chain(process_pending_sprites, systems::update_texture_on_state_change,
                                                systems::update_directional_animation));
}

}  // namespace directional_sprites::plugin
