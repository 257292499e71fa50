#include "engine/render/gl_backend.hpp"

#include <epoxy/gl.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#include "engine/app/exit.hpp"
#include "engine/asset/assets.hpp"
#include "engine/gui/gui.hpp"
#include "engine/log/log.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/image.hpp"
#include "engine/render/material.hpp"
#include "engine/render/tilemap.hpp"
#include "engine/window/window.hpp"

namespace engine::render {

namespace {

inline constexpr log::Logger logger{"engine::render"};

constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_matrix;
out vec2 v_uv;
out vec4 v_color;
void main() {
  gl_Position = u_matrix * vec4(a_position, 0.0, 1.0);
  v_uv = a_uv;
  v_color = a_color;
}
)";

constexpr const char* kFragmentShader = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 o_color;
void main() {
  vec4 c = texture(u_texture, v_uv) * v_color;
  o_color = vec4(c.rgb * c.a, c.a);
}
)";

// The vertex stage of material meshes: world positions through the view, the texture coordinates
// and the world position handed on to the material's fragment shader.
constexpr const char* kMaterialVertexShader = R"(#version 330 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
uniform mat4 u_matrix;
out vec2 v_uv;
out vec2 v_world;
void main() {
  gl_Position = u_matrix * vec4(a_position, 0.0, 1.0);
  v_uv = a_uv;
  v_world = a_position;
}
)";

// A compiled shader, or its log when it does not compile or link.
struct Compiled {
  GLuint shader = 0;
  std::string error;
};
Compiled compile_checked(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return {shader, {}};
  char text[2048] = {};
  glGetShaderInfoLog(shader, sizeof text, nullptr, text);
  glDeleteShader(shader);
  return {0, text};
}

GLuint compile(GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char text[1024] = {};
    glGetShaderInfoLog(shader, sizeof text, nullptr, text);
    logger.error("Sprite shader does not compile: {}", text);
  }
  return shader;
}

struct ChunkBuffers {
  GLuint vao = 0, vbo = 0, ibo = 0;
  uint64_t version = 0;
  GLsizei index_count = 0;
  bool seen = false;
};

void configure_attributes() {
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(DrawVertex), reinterpret_cast<void*>(offsetof(DrawVertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(DrawVertex), reinterpret_cast<void*>(offsetof(DrawVertex, u)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(DrawVertex), reinterpret_cast<void*>(offsetof(DrawVertex, color)));
}

static_assert(sizeof(TilemapChunks::Vertex) == sizeof(DrawVertex), "tile and sprite vertices share one layout");

// A material's program and the places of its uniforms.
struct MaterialProgram {
  GLuint program = 0;  // 0: it does not compile (logged once)
  GLint u_matrix = -1;
  std::unordered_map<std::string, GLint> locations;

  GLint location(const std::string& name) {
    auto it = locations.find(name);
    if (it == locations.end()) it = locations.emplace(name, glGetUniformLocation(program, name.c_str())).first;
    return it->second;
  }
};

// A new texture of that size, clamped at its edges and sampled with `filter`, holding `rgba` (four
// bytes a pixel, row by row; none leaves its pixels undefined). It stays bound.
GLuint new_texture(uint32_t width, uint32_t height, GLint filter, const uint8_t* rgba) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, rgba);
  return texture;
}

// A picture drawn into instead of the window (a camera with a render scale below 1), stretched
// over the window when the frame's world is drawn.
struct OffscreenTarget {
  GLuint framebuffer = 0, texture = 0;
  std::array<uint32_t, 2> size{0, 0};

  // Binds it for drawing at that size, made again when the size changed; false when the driver
  // cannot draw into it (the frame then goes straight to the window).
  bool bind(std::array<uint32_t, 2> wanted) {
    if (wanted != size || !framebuffer) {
      release();
      texture = new_texture(wanted[0], wanted[1], GL_LINEAR, nullptr);
      glBindTexture(GL_TEXTURE_2D, 0);
      glGenFramebuffers(1, &framebuffer);
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
      size = wanted;
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        logger.error("Cannot draw into a {}x{} picture; drawing at the window's resolution", wanted[0], wanted[1]);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        release();
        size = wanted;  // not tried again at this size
        return false;
      }
      return true;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    return true;
  }

  // Stretches the picture over the window's viewport with linear filtering; the window is bound
  // again afterwards.
  void stretch_to_window(std::array<uint32_t, 2> viewport) const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, static_cast<GLint>(size[0]), static_cast<GLint>(size[1]), 0, 0, static_cast<GLint>(viewport[0]),
                      static_cast<GLint>(viewport[1]), GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, static_cast<GLsizei>(viewport[0]), static_cast<GLsizei>(viewport[1]));
  }

  void release() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (texture) glDeleteTextures(1, &texture);
    *this = OffscreenTarget{};
  }
};

// The GL objects of the renderer; made on the first frame with a context.
struct GlState {
  GLuint program = 0;
  GLint u_matrix = -1, u_texture = -1;
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLuint white = 0;
  std::size_t vbo_capacity = 0, ibo_capacity = 0;
  std::unordered_map<asset::AssetId, GLuint> textures;
  std::map<std::pair<Entity, std::pair<uint32_t, uint32_t>>, ChunkBuffers> chunks;
  uint64_t image_events = 0;  // the next Image asset event to look at
  GLuint material_vao = 0, material_vbo = 0, material_ibo = 0;
  std::unordered_map<asset::AssetId, MaterialProgram> materials;  // by shader asset
  uint64_t shader_events = 0;  // the next Shader asset event to look at
  OffscreenTarget offscreen;
  // What the smaller picture holds, while it can be shown again as it is: a frame that draws the
  // same list with the same pictures and shaders only stretches it over the window again.
  std::optional<DrawList> kept;
  bool handed_backdrop = false;  // the last frame left its smaller picture for the GUI to lay
  uint64_t forgotten = 0;       // pictures and shaders forgotten so far
  uint64_t kept_forgotten = 0;  // ... when `kept` was drawn
  bool incomplete = false;      // this frame drew something that was not there yet

  void create() {
    program = glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader), fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    u_matrix = glGetUniformLocation(program, "u_matrix");
    u_texture = glGetUniformLocation(program, "u_texture");
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    configure_attributes();
    glBindVertexArray(0);
    glGenVertexArrays(1, &material_vao);
    glGenBuffers(1, &material_vbo);
    glGenBuffers(1, &material_ibo);
    glBindVertexArray(material_vao);
    glBindBuffer(GL_ARRAY_BUFFER, material_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, material_ibo);
    configure_attributes();
    glBindVertexArray(0);
    const Image w = Image::white_pixel();
    white = upload(w);
  }

  static GLuint upload(const Image& image) { return new_texture(image.width, image.height, GL_NEAREST, image.rgba.data()); }

  void destroy() {
    for (auto& [id, texture] : textures) glDeleteTextures(1, &texture);
    textures.clear();
    for (auto& [key, c] : chunks) release(c);
    chunks.clear();
    for (auto& [id, m] : materials) {
      if (m.program) glDeleteProgram(m.program);
    }
    materials.clear();
    offscreen.release();
    if (material_vbo) glDeleteBuffers(1, &material_vbo);
    if (material_ibo) glDeleteBuffers(1, &material_ibo);
    if (material_vao) glDeleteVertexArrays(1, &material_vao);
    if (white) glDeleteTextures(1, &white);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (ibo) glDeleteBuffers(1, &ibo);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (program) glDeleteProgram(program);
    *this = GlState{};
  }

  static void release(ChunkBuffers& c) {
    glDeleteBuffers(1, &c.vbo);
    glDeleteBuffers(1, &c.ibo);
    glDeleteVertexArrays(1, &c.vao);
  }
};

struct GlRenderer {
  std::unique_ptr<GlState> gl;  // null until the first frame with a context
};

// Pictures whose asset changed or went: their textures go (a changed one uploads again).
void forget_changed_pictures(World& world, GlState& gl) {
  const auto* events = world.get_resource<Events<asset::AssetEvent<Image>>>();
  if (!events) return;
  gl.image_events = std::max<uint64_t>(gl.image_events, events->first_id());
  for (; gl.image_events < events->end_id(); ++gl.image_events) {
    const auto& event = events->at(gl.image_events);
    if (event.kind == asset::AssetEvent<Image>::Kind::Loaded) continue;
    auto it = gl.textures.find(event.id);
    if (it == gl.textures.end()) continue;
    glDeleteTextures(1, &it->second);
    gl.textures.erase(it);
    ++gl.forgotten;
  }
}

GLuint texture_for(World& world, GlState& gl, asset::AssetId id, RenderStats& stats) {
  if (id == asset::AssetId{}) return gl.white;
  auto it = gl.textures.find(id);
  if (it != gl.textures.end()) return it->second;
  const auto* images = world.get_resource<asset::Assets<Image>>();
  const Image* image = images ? images->get(id) : nullptr;
  if (!image || image->width == 0 || image->height == 0) {
    gl.incomplete = true;
    return gl.white;
  }
  ++stats.texture_uploads;
  return gl.textures[id] = GlState::upload(*image);
}

// Shaders whose asset changed or went: their programs go (a changed one is built again).
void forget_changed_shaders(World& world, GlState& gl) {
  const auto* events = world.get_resource<Events<asset::AssetEvent<Shader>>>();
  if (!events) return;
  gl.shader_events = std::max<uint64_t>(gl.shader_events, events->first_id());
  for (; gl.shader_events < events->end_id(); ++gl.shader_events) {
    const auto& event = events->at(gl.shader_events);
    if (event.kind == asset::AssetEvent<Shader>::Kind::Loaded) continue;
    auto it = gl.materials.find(event.id);
    if (it == gl.materials.end()) continue;
    if (it->second.program) glDeleteProgram(it->second.program);
    gl.materials.erase(it);
    ++gl.forgotten;
  }
}

// The program of a material's shader, built the first time it is drawn; null while the shader has
// not loaded or when it does not build.
MaterialProgram* material_program(World& world, GlState& gl, asset::AssetId shader) {
  if (auto it = gl.materials.find(shader); it != gl.materials.end()) return it->second.program ? &it->second : nullptr;
  const auto* shaders = world.get_resource<asset::Assets<Shader>>();
  const Shader* source = shaders ? shaders->get(shader) : nullptr;
  if (!source) return nullptr;
  MaterialProgram& made = gl.materials[shader];
  const auto* server = world.get_resource<asset::AssetServer>();
  const std::string name = server ? server->path_of(shader).value_or("a shader") : "a shader";
  Compiled vs = compile_checked(GL_VERTEX_SHADER, kMaterialVertexShader);
  Compiled fs = compile_checked(GL_FRAGMENT_SHADER, source->source.c_str());
  if (!vs.shader || !fs.shader) {
    logger.error("The shader {} does not compile: {}", name, vs.shader ? fs.error : vs.error);
    if (vs.shader) glDeleteShader(vs.shader);
    if (fs.shader) glDeleteShader(fs.shader);
    return nullptr;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs.shader);
  glAttachShader(program, fs.shader);
  glLinkProgram(program);
  glDeleteShader(vs.shader);
  glDeleteShader(fs.shader);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    char text[2048] = {};
    glGetProgramInfoLog(program, sizeof text, nullptr, text);
    logger.error("The shader {} does not link: {}", name, text);
    glDeleteProgram(program);
    return nullptr;
  }
  made.program = program;
  made.u_matrix = glGetUniformLocation(program, "u_matrix");
  return &made;
}

void draw_materials(World& world, GlState& gl, const DrawList& list, RenderStats& stats) {
  if (list.materials.empty()) return;
  const std::array<float, 16> matrix = list.view_projection.to_mat4();
  glBindVertexArray(gl.material_vao);
  glBindBuffer(GL_ARRAY_BUFFER, gl.material_vbo);
  for (const MaterialDraw& draw : list.materials) {
    if (draw.indices.empty()) continue;
    MaterialProgram* program = material_program(world, gl, draw.shader);
    if (!program) {
      gl.incomplete = true;
      continue;
    }
    glUseProgram(program->program);
    glUniformMatrix4fv(program->u_matrix, 1, GL_FALSE, matrix.data());
    for (const UniformValue& uniform : draw.uniforms) {
      const GLint at = program->location(uniform.name);
      if (at < 0) continue;
      if (uniform.count == 4) {
        glUniform4fv(at, 1, uniform.value.data());
      } else {
        glUniform1f(at, uniform.value[0]);
      }
    }
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(draw.vertices.size() * sizeof(DrawVertex)),
                 draw.vertices.data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(draw.indices.size() * sizeof(uint32_t)),
                 draw.indices.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(draw.indices.size()), GL_UNSIGNED_INT, nullptr);
    ++stats.draw_calls;
    stats.vertices += static_cast<uint32_t>(draw.vertices.size());
  }
  glBindVertexArray(0);
}

bool shutting_down(World& world) {
  Query<Entity, With<window::PrimaryWindow>> primary(world);
  if (primary.is_empty()) return true;
  const auto* exits = world.get_resource<Events<AppExit>>();
  return exits && exits->end_id() > exits->first_id();
}

// Puts the smaller picture over the window: stretched here, or left for the GUI to lay under its
// own picture in the same pass when a GUI frame will be drawn over the window. True when left.
bool show_offscreen(World& world, const OffscreenTarget& offscreen, std::array<uint32_t, 2> viewport, bool as_shown) {
  if (!gui::lays_backdrop(world) || shutting_down(world)) {  // its objects go with the renderer's
    offscreen.stretch_to_window(viewport);
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, static_cast<GLsizei>(viewport[0]), static_cast<GLsizei>(viewport[1]));
  world.init_resource<gui::WindowBackdrop>() =
      gui::WindowBackdrop{true, offscreen.framebuffer, offscreen.texture, offscreen.size, viewport, as_shown};
  return true;
}

// Draws the list into what is bound, of that size in pixels.
void draw(World& world, GlState& gl, const DrawList& list, std::array<uint32_t, 2> drawn, RenderStats& stats) {
  glViewport(0, 0, static_cast<GLsizei>(drawn[0]), static_cast<GLsizei>(drawn[1]));
  const Color clear = list.clear_color.to_srgba();
  glClearColor(clear.red, clear.green, clear.blue, clear.alpha);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  // Material meshes, under everything.
  draw_materials(world, gl, list, stats);

  glUseProgram(gl.program);
  glUniform1i(gl.u_texture, 0);
  glActiveTexture(GL_TEXTURE0);

  // The background: tile chunks from their static buffers.
  for (auto& [key, c] : gl.chunks) c.seen = false;
  for (const TileChunkDraw& draw : list.background) {
    const TilemapChunks* chunks = world.get<TilemapChunks>(draw.tilemap);
    if (!chunks) continue;
    auto found = chunks->chunks.find(draw.chunk);
    if (found == chunks->chunks.end() || found->second.vertices.empty()) continue;
    const auto& cpu = found->second;
    ChunkBuffers& c = gl.chunks[{draw.tilemap, draw.chunk}];
    c.seen = true;
    if (!c.vao) {
      glGenVertexArrays(1, &c.vao);
      glGenBuffers(1, &c.vbo);
      glGenBuffers(1, &c.ibo);
      glBindVertexArray(c.vao);
      glBindBuffer(GL_ARRAY_BUFFER, c.vbo);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c.ibo);
      configure_attributes();
      c.version = cpu.version - 1;
    }
    glBindVertexArray(c.vao);
    if (c.version != cpu.version) {
      ++stats.chunk_uploads;
      glBindBuffer(GL_ARRAY_BUFFER, c.vbo);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(cpu.vertices.size() * sizeof(TilemapChunks::Vertex)),
                   cpu.vertices.data(), GL_STATIC_DRAW);
      std::vector<uint32_t> indices;
      indices.reserve(cpu.vertices.size() / 4 * 6);
      for (uint32_t q = 0; q < cpu.vertices.size() / 4; ++q) {
        const uint32_t b = q * 4;
        indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
      }
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                   GL_STATIC_DRAW);
      c.index_count = static_cast<GLsizei>(indices.size());
      c.version = cpu.version;
    }
    const std::array<float, 16> matrix = draw.model.then(list.view_projection).to_mat4();
    glUniformMatrix4fv(gl.u_matrix, 1, GL_FALSE, matrix.data());
    glBindTexture(GL_TEXTURE_2D, texture_for(world, gl, draw.image, stats));
    glDrawElements(GL_TRIANGLES, c.index_count, GL_UNSIGNED_INT, nullptr);
    ++stats.draw_calls;
    stats.vertices += static_cast<uint32_t>(cpu.vertices.size());
  }
  for (auto it = gl.chunks.begin(); it != gl.chunks.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    GlState::release(it->second);
    it = gl.chunks.erase(it);
  }

  // Sprites, shapes and lines from the streaming buffer.
  if (!list.batches.empty()) {
    glBindVertexArray(gl.vao);
    glBindBuffer(GL_ARRAY_BUFFER, gl.vbo);
    const std::size_t vbytes = list.vertices.size() * sizeof(DrawVertex);
    const std::size_t ibytes = list.indices.size() * sizeof(uint32_t);
    if (vbytes > gl.vbo_capacity) gl.vbo_capacity = std::max(vbytes, gl.vbo_capacity * 2);
    if (ibytes > gl.ibo_capacity) gl.ibo_capacity = std::max(ibytes, gl.ibo_capacity * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(gl.vbo_capacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), list.vertices.data());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(gl.ibo_capacity), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), list.indices.data());
    const std::array<float, 16> matrix = list.view_projection.to_mat4();
    glUniformMatrix4fv(gl.u_matrix, 1, GL_FALSE, matrix.data());
    for (const DrawBatch& batch : list.batches) {
      glBindTexture(GL_TEXTURE_2D, texture_for(world, gl, batch.image, stats));
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.index_count), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(batch.first_index) * sizeof(uint32_t)));
      ++stats.draw_calls;
    }
    stats.vertices += static_cast<uint32_t>(list.vertices.size());
  }
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

}  // namespace

void render_frame(World& world) {
  RenderStats& stats = world.init_resource<RenderStats>();
  GlRenderer& renderer = world.init_resource<GlRenderer>();
  if (!window::has_gl_context(world)) return;
  if (!renderer.gl) {
    renderer.gl = std::make_unique<GlState>();
    renderer.gl->create();
  }
  GlState& gl = *renderer.gl;
  const auto started = std::chrono::steady_clock::now();
  forget_changed_pictures(world, gl);
  forget_changed_shaders(world, gl);
  const DrawList* list = world.get_resource<DrawList>();
  const bool handed_before = std::exchange(gl.handed_backdrop, false);
  // The window is not cleared before the frame: what the camera does not cover is cleared here.
  const auto window_size = window::drawable_size(world);
  const bool clears_window = !list || !list->camera || !window_size || list->viewport != *window_size;
  if (clears_window) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (window_size) glViewport(0, 0, static_cast<GLsizei>((*window_size)[0]), static_cast<GLsizei>((*window_size)[1]));
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  stats.draw_calls = 0;
  stats.vertices = 0;
  stats.texture_uploads = 0;
  stats.chunk_uploads = 0;
  stats.picture_kept = false;
  if (list && list->camera) {
    ++stats.frames;
    // A smaller picture, when the camera asks for one and the driver can draw into it.
    bool offscreen = list->target != list->viewport && list->target[0] > 0 && list->target[1] > 0;
    if (offscreen && gl.offscreen.size == list->target && !gl.offscreen.framebuffer) offscreen = false;  // failed before
    if (offscreen && (gl.offscreen.size != list->target || !gl.offscreen.framebuffer)) gl.kept.reset();  // made anew
    offscreen = offscreen && gl.offscreen.bind(list->target);
    if (!offscreen && gl.offscreen.framebuffer) gl.offscreen.release();  // no longer asked for
    stats.picture_kept = offscreen && gl.kept && gl.kept_forgotten == gl.forgotten && draws_the_same(*gl.kept, *list);
    if (!stats.picture_kept) {
      gl.incomplete = false;
      draw(world, gl, *list, offscreen ? list->target : list->viewport, stats);
      if (offscreen && !gl.incomplete) {
        gl.kept = *list;
        gl.kept_forgotten = gl.forgotten;
      } else {
        gl.kept.reset();
      }
    }
    const bool as_shown = stats.picture_kept && handed_before && !clears_window;
    if (offscreen) gl.handed_backdrop = show_offscreen(world, gl.offscreen, list->viewport, as_shown);
  }
  stats.submit_ns = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
  // The GL objects go while their context is still alive.
  if (shutting_down(world)) {
    gl.destroy();
    renderer.gl.reset();
  }
}

}  // namespace engine::render
