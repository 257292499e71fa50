#version 330 core
// The main menu's background: slow clouds of the two colours drifting over each other, darker in
// their folds. `time` is the seconds since the game started; `v_world` is in world units (one a
// logical pixel under the menu's camera), so the pattern keeps its size at any window size.

in vec2 v_uv;
in vec2 v_world;
uniform float time;
uniform vec4 color_a;
uniform vec4 color_b;
out vec4 o_color;

float hash(vec2 p) {
  p = fract(p * vec2(0.1031, 0.1030));
  p += dot(p, p.yx + 33.33);
  return fract((p.x + p.y) * p.x);
}

float noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), u.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), u.x),
             u.y);
}

float clouds(vec2 p) {
  float sum = 0.0;
  float amplitude = 0.5;
  mat2 turn = mat2(0.8, -0.6, 0.6, 0.8);
  for (int octave = 0; octave < 5; ++octave) {
    sum += amplitude * noise(p);
    p = turn * p * 2.03 + vec2(17.0, 9.0);
    amplitude *= 0.5;
  }
  return sum;
}

void main() {
  vec2 p = v_world / 380.0;
  float t = time * 0.04;
  vec2 warp = vec2(clouds(p + vec2(0.0, t)), clouds(p + vec2(5.2, 1.3) - t));
  float f = clouds(p + 1.8 * warp + vec2(0.6 * t, -0.3 * t));
  vec3 colour = mix(color_b.rgb, color_a.rgb, smoothstep(0.3, 0.8, f));
  colour *= 0.3 + 0.8 * f;
  float alpha = mix(color_b.a, color_a.a, f);
  o_color = vec4(colour * alpha, alpha);
}
