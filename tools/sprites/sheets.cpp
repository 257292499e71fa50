/*
 * Turns drawn animation frames into sheet pictures with their text descriptions, and into pictures
 * for looking the art over. Both file builders take the same path: the draw callbacks fill a list
 * of frames, assemble packs it, sheet_ron describes the result, and the clips gathered on the way
 * go into one clips file at the end. A clip's frame numbers are positions in that packed list, so
 * drawing order, column count and numbering must change together. The files come back as bytes in
 * memory, and the review pictures call the draw callbacks again without using the sheets.
 */
#include "tools/sprites/sheets.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tools::sprites {

// The first frame sets the tile size for the whole sheet, so the frames must all share it. No
// frames, or no columns, gives a default sheet with zero sizes, which also keeps the division
// below from dividing by zero.
Sheet assemble(const std::vector<image::Image>& frames, int columns) {
  Sheet sheet;
  if (frames.empty() || columns <= 0) return sheet;
  sheet.tile_width = frames.front().width;
  sheet.tile_height = frames.front().height;
  sheet.columns = columns;
  // Rounds up so that a partly filled last row still gets its space: 9 frames in 4 columns give (9
  // + 3) / 4 = 3 rows.
  sheet.rows = (static_cast<int>(frames.size()) + columns - 1) / columns;
  sheet.picture = image::Image(sheet.tile_width * sheet.columns, sheet.tile_height * sheet.rows);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Frame 5 in a sheet of 4 columns lands in column 1 of row 1.
    const int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
    image::paste(sheet.picture, frames[i], col * sheet.tile_width, row * sheet.tile_height);
  }
  return sheet;
}

std::string sheet_ron(std::string_view image_file, const Sheet& sheet) {
  return fmt::format(
      "(\n    image: \"{}\",\n    tile_size: ({}, {}),\n    columns: {},\n    rows: {},\n)\n",
      image_file, sheet.tile_width, sheet.tile_height, sheet.columns, sheet.rows);
}

// Clips are written in the order given, one line each, under their names as keys, so names must
// differ within one list.
std::string clips_ron(const std::vector<Clip>& clips) {
  std::string out = "(\n    clips: {\n";
  for (const Clip& clip : clips) {
    std::string frames;
    // The separator goes before each number but the first, giving "0, 1, 2".
    for (std::size_t i = 0; i < clip.frames.size(); ++i) frames += (i ? ", " : "") + std::to_string(clip.frames[i]);
    out += fmt::format("        \"{}\": (frames: [{}], frame_seconds: {}),\n", clip.name, frames, clip.frame_seconds);
  }
  return out + "    },\n)\n";
}

std::vector<File> character_files(const Character& character) {
  std::vector<File> files;
  std::vector<Clip> clips;
  for (int s = 0; s < 4; ++s) {
    const StateTiming& timing = character.timing[s];
    std::vector<image::Image> frames;
    // Direction is the outer loop and frame the inner one. With as many columns as the state has
    // frames, each direction then fills exactly one row.
    for (int d = 0; d < 8; ++d) {
      for (int f = 0; f < timing.frames; ++f) frames.push_back(character.draw(s, d, f));
    }
    for (int d = 0; d < 8; ++d) {
      Clip clip{std::string(kCharacterStates[s]) + "_" + std::string(kDirections[d].name), {}, timing.frame_seconds};
      // Repeats the packing order as a number: with 6 frames a state, direction 2 ("right") gets
      // frames 12 to 17.
      for (int f = 0; f < timing.frames; ++f) clip.frames.push_back(d * timing.frames + f);
      clips.push_back(std::move(clip));
    }
    Sheet sheet = assemble(frames, timing.frames);
    const std::string name(kCharacterStates[s]);
    files.push_back({character.folder + "/" + name + ".png", image::png_string(sheet.picture)});
    files.push_back({character.folder + "/" + name + ".sheet.ron", sheet_ron(name + ".png", sheet)});
  }
  // Written after the loop because the clips of all four states share this one file; the state in
  // each name, as in "idle_up", keeps the keys apart.
  files.push_back({character.folder + "/animation.clips.ron", clips_ron(clips)});
  return files;
}

std::vector<File> phased_files(const PhasedFolder& folder) {
  std::vector<File> files;
  std::vector<Clip> clips;
  for (const Phase& phase : folder.phases) {
    std::vector<image::Image> frames;
    Clip clip{phase.name, {}, phase.frame_seconds};
    for (int f = 0; f < phase.frames; ++f) {
      frames.push_back(phase.draw(f));
      // Numbering starts at 0 again for each phase, since each has its own sheet.
      clip.frames.push_back(f);
    }
    clips.push_back(std::move(clip));
    // As many columns as frames makes the sheet a single row.
    Sheet sheet = assemble(frames, phase.frames);
    files.push_back({folder.folder + "/" + phase.name + ".png", image::png_string(sheet.picture)});
    files.push_back({folder.folder + "/" + phase.name + ".sheet.ron", sheet_ron(phase.name + ".png", sheet)});
  }
  files.push_back({folder.folder + "/animation.clips.ron", clips_ron(clips)});
  return files;
}

// Works in two passes per folder: the first draws and measures every frame, the second places the
// kept pictures, so nothing is drawn twice.
image::Image phased_review(const std::vector<PhasedFolder>& folders, int factor, palette::Rgba ground) {
  constexpr int kGap = 8, kLabel = 14;
  std::vector<image::Image> rows;
  int width = 0, height = 0;
  for (const PhasedFolder& folder : folders) {
    std::vector<image::Image> pictures;
    int w = 0, h = 0;
    for (const Phase& phase : folder.phases) {
      for (int f = 0; f < phase.frames; ++f) {
        pictures.push_back(image::enlarge(phase.draw(f), factor));
        // These steps must match the moves of x below, or the row comes out too narrow. Four
        // 32-pixel frames enlarged 3 times take 4 × (96 + 2) + 8 = 400 pixels.
        w += pictures.back().width + 2;
        h = std::max(h, pictures.back().height);
      }
      w += kGap;
    }
    image::Image row(w, h + kLabel);
    for (int y = 0; y < row.height; ++y) {
      for (int x = 0; x < row.width; ++x) row.set(x, y, y < kLabel ? palette::Rgba{40, 42, 54} : ground);
    }
    image::text(row, 2, 2, folder.folder, {230, 230, 240}, 2);
    int x = 0;
    // Runs on across the phases, because pictures is one flat list for the folder.
    std::size_t i = 0;
    for (const Phase& phase : folder.phases) {
      for (int f = 0; f < phase.frames; ++f, ++i) {
        image::overlay(row, pictures[i], x, kLabel);
        x += pictures[i].width + 2;
      }
      x += kGap;
    }
    width = std::max(width, row.width);
    height += row.height + kGap;
    rows.push_back(std::move(row));
  }
  image::Image out(width, height);
  int y = 0;
  for (const image::Image& r : rows) {
    image::paste(out, r, 0, y);
    y += r.height + kGap;
  }
  return out;
}

image::Image character_review(const std::vector<Character>& characters, int factor) {
  constexpr palette::Rgba kGrounds[4] = {palette::kGrass, palette::kSand, palette::kSnow, palette::kForestFloor};
  constexpr int kGap = 6, kLabel = 14;
  int width = 0, height = 0;
  std::vector<image::Image> blocks;
  for (const Character& c : characters) {
    // One sample frame gives the tile size for the whole character, so its other frames must have
    // the same size.
    const image::Image probe = c.draw(0, 0, 0);
    const int tile_w = probe.width * factor, tile_h = probe.height * factor;
    int columns_px = 0;
    for (const StateTiming& t : c.timing) columns_px += t.frames * tile_w + kGap;
    // The extra 60 pixels are the left margin for the direction names; x starts there below.
    image::Image block(columns_px + 60, kLabel + 8 * tile_h);
    for (int y = 0; y < block.height; ++y) {
      for (int x = 0; x < block.width; ++x) block.set(x, y, {40, 42, 54});
    }
    image::text(block, 2, 2, c.folder, {230, 230, 240}, 2);
    for (int d = 0; d < 8; ++d) {
      image::text(block, 2, kLabel + d * tile_h + tile_h / 2 - 3, std::string(kDirections[d].name), {200, 200, 210});
      int x = 60;
      for (int s = 0; s < 4; ++s) {
        for (int f = 0; f < c.timing[s].frames; ++f) {
          image::Image tile(tile_w, tile_h);
          // Shifts the ground by one for each state and direction, so every state is seen on all
          // four grounds, each twice over the eight directions.
          const palette::Rgba ground = kGrounds[(s + d) % 4];
          for (int y = 0; y < tile_h; ++y) {
            for (int xx = 0; xx < tile_w; ++xx) tile.set(xx, y, ground);
          }
          image::overlay(tile, image::enlarge(c.draw(s, d, f), factor), 0, 0);
          image::paste(block, tile, x, kLabel + d * tile_h);
          x += tile_w;
        }
        x += kGap;
      }
    }
    width = std::max(width, block.width);
    height += block.height + kGap;
    blocks.push_back(std::move(block));
  }
  image::Image out(width, height);
  int y = 0;
  for (const image::Image& b : blocks) {
    image::paste(out, b, 0, y);
    y += b.height + kGap;
  }
  return out;
}

}  // namespace tools::sprites
