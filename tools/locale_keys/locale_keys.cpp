/*
 * Gathers localisation keys from C++ source, a list file and the spell and buff assets, and reads
 * the messages that Fluent bundles define. For source, the folder walk loads each file, blanks its
 * comments and matches the look-up patterns on what remains. An unreadable file or a spell or buff
 * that fails to load throws, while faults in bundle descriptions and Fluent syntax are collected
 * as text in the bundle's problems. The functions share no changing state, so they can be called
 * in any order.
 */
#include "tools/locale_keys/locale_keys.hpp"

#include "core/buff/definition.hpp"
#include "core/spell/definition.hpp"
#include "engine/fluent/bundle_description.hpp"
#include "engine/fluent/parser.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

namespace tools::locale_keys {

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Works byte by byte; the cast to unsigned char is needed because std::tolower is undefined for
// negative char values other than EOF.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Compares the end of the whole file name, since extension() would give only ".ron" for
// "x.spell.ron". A missing folder gives an empty list.
std::vector<fs::path> files_below(const fs::path& folder, std::string_view ending) {
  std::vector<fs::path> out;
  if (!fs::exists(folder)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename().string().ends_with(ending)) out.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes results repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// The source with its comments blanked out (string and character literals kept), so that an
// example in a comment is not taken for a look-up.
std::string without_comments(std::string_view text) {
  std::string out(text);
  std::size_t i = 0;
  while (i < out.size()) {
    char c = out[i];
    if (c == '"' || c == '\'') {
      for (++i; i < out.size() && out[i] != c && out[i] != '\n'; ++i) {
        if (out[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/') {
      while (i < out.size() && out[i] != '\n') out[i++] = ' ';
    } else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*') {
      std::size_t end = out.find("*/", i + 2);
      end = end == std::string::npos ? out.size() : end + 2;
      for (; i < end; ++i) {
        if (out[i] != '\n') out[i] = ' ';
      }
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace

Keys keys_in_source(std::string_view text) {
  // The literal must be followed by a comma or closing parenthesis, so format("spell-" + name)
  // yields nothing rather than the fragment "spell-". Being static, the patterns are compiled
  // once.
  static const std::regex call(
      R"rx((?:(?:\.|->)(?:format|get_or)|\blocale_key)\s*\(\s*"([A-Za-z][A-Za-z0-9_-]*)"\s*[,)])rx");
  static const std::regex builder(R"rx(\bL10nBuilder\s*[({][^,;]*,\s*"([A-Za-z][A-Za-z0-9_-]*)"\s*[,)}])rx");
  Keys keys;
  std::string source = without_comments(text);
  for (const std::regex* pattern : {&call, &builder}) {
    // The iterator points into the string it searches, so the blanked text is kept in a named
    // variable.
    for (auto it = std::sregex_iterator(source.begin(), source.end(), *pattern); it != std::sregex_iterator(); ++it) {
      keys.insert((*it)[1].str());
    }
  }
  return keys;
}

Keys keys_in_code(const fs::path& folder) {
  Keys keys;
  if (!fs::exists(folder)) return keys;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".hpp" && path.extension() != ".cpp")) continue;
    bool in_tests = false;
    // Only the path below the folder is tested, so a "tests" directory above it excludes nothing.
    for (const auto& part : fs::relative(path, folder)) in_tests = in_tests || part == "tests";
    if (in_tests) continue;
    keys.merge(keys_in_source(read(path)));
  }
  return keys;
}

std::vector<std::string> read_key_list(const fs::path& file) {
  std::vector<std::string> keys;
  std::string text = read(file);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Also drops the carriage return of a CRLF file. On a blank line the search returns npos, and
    // npos + 1 wraps to 0, so the whole line is erased.
    line.erase(line.find_last_not_of(" \r\t") + 1);
    if (!line.empty() && line[0] != '#') keys.push_back(line);
    start = end + 1;
  }
  return keys;
}

Keys content_keys(const fs::path& assets) {
  Keys keys;
  auto add = [&](std::string key) {
    // The "-desc" key is built first because the next line moves the string away.
    keys.insert(key + "-desc");
    keys.insert(std::move(key));
  };
  for (const fs::path& file : files_below(assets / "spells", ".spell.ron")) {
    auto result = mechanics_core::spell::read_spell_definition(read(file));
    const auto* spell = std::get_if<mechanics_core::spell::SpellDefinition>(&result);
    if (!spell) throw std::runtime_error(file.string() + ": " + std::get<engine::asset::LoadError>(result).reason);
    std::string name = lower(spell->name);
    // A spell named "Frost Bolt" gives "spell-frost-bolt" and "spell-frost-bolt-desc".
    std::replace(name.begin(), name.end(), ' ', '-');
    add("spell-" + name);
  }
  for (const fs::path& file : files_below(assets / "buffs", ".buff.ron")) {
    auto result = mechanics_core::buff::read_buff_definition(read(file));
    const auto* buff = std::get_if<mechanics_core::buff::BuffDefinition>(&result);
    if (!buff) throw std::runtime_error(file.string() + ": " + std::get<engine::asset::LoadError>(result).reason);
    add("buff-" + lower(buff->sprite));
  }
  return keys;
}

std::vector<BundleKeys> read_bundles(const fs::path& folder) {
  std::vector<BundleKeys> bundles;
  std::vector<fs::path> descriptions = files_below(folder, ".ftl.ron");
  for (std::string_view ending : {".ftl.yml", ".ftl.yaml"}) {
    for (fs::path& path : files_below(folder, ending)) descriptions.push_back(std::move(path));
  }
  // Each list arrives sorted, but the joined one is not; sorting again interleaves the RON and
  // YAML descriptions by path.
  std::sort(descriptions.begin(), descriptions.end());
  for (const fs::path& description_file : descriptions) {
    BundleKeys bundle;
    bool yaml = description_file.extension() != ".ron";
    auto description = yaml ? engine::fluent::read_bundle_description_yaml(read(description_file))
                            : engine::fluent::read_bundle_description(read(description_file));
    if (!description) {
      // The bundle is still returned, without locale or messages, so that the problem reaches the
      // caller.
      bundle.problems.push_back(description_file.string() + ": " + description.error());
      bundles.push_back(std::move(bundle));
      continue;
    }
    bundle.locale = description->locale;
    for (const std::string& resource_name : description->resources) {
      fs::path resource_file = description_file.parent_path() / resource_name;
      std::string source = read(resource_file);
      engine::fluent::Resource resource = engine::fluent::parse(source);
      for (const auto& error : resource.errors()) {
        bundle.problems.push_back(fmt::format("{}:{}", resource_file.string(), engine::fluent::describe(source, error)));
      }
      for (const auto& entry : resource.entries) {
        const auto* message = std::get_if<engine::fluent::Message>(&entry);
        if (!message) continue;
        // Must come before the operator[] below, which creates the entry. The map spans all
        // resources of the bundle, so repeats across files are found too; their attributes are
        // united.
        if (bundle.messages.count(message->id) != 0) {
          bundle.problems.push_back(fmt::format("{}: \"{}\" is defined twice", resource_file.string(), message->id));
        }
        auto& attributes = bundle.messages[message->id];
        for (const auto& attribute : message->attributes) attributes.insert(attribute.id);
      }
    }
    bundles.push_back(std::move(bundle));
  }
  return bundles;
}

}  // namespace tools::locale_keys
