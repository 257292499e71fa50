#pragma once
// What the locale key check reads: the Fluent keys that the client's code looks up, the keys of
// screens not written yet, the content keys that the spell and buff definitions call for, and the
// bundles themselves.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tools::locale_keys {

using Keys = std::set<std::string>;

// Keys written as literals at a look-up in one source text: the first argument of `.format(`,
// `->format(`, `.get_or(`, `->get_or(` and `locale_key(`, and the second of `L10nBuilder(` or
// `L10nBuilder{`, when that argument is a whole string literal. Comments are not read.
Keys keys_in_source(std::string_view text);

// keys_in_source over every .hpp and .cpp file below `folder` (none when it does not exist),
// leaving out test folders, whose made-up keys are not the game's.
Keys keys_in_code(const std::filesystem::path& folder);

// The keys of a list file: one a line; blank lines and lines starting with "#" are skipped.
std::vector<std::string> read_key_list(const std::filesystem::path& file);

// "spell-<name>" (lower case, spaces as "-") and "buff-<sprite>" (lower case), each also with
// "-desc", for every definition below the asset folder.
Keys content_keys(const std::filesystem::path& assets);

// A bundle as its description file makes it: message ids and, for each, its attribute ids.
struct BundleKeys {
  std::string locale;
  std::map<std::string, std::set<std::string>> messages;
  std::vector<std::string> problems;  // parse errors and repeated ids, with file names
};

// Every bundle described by a "*.ftl.ron", "*.ftl.yml" or "*.ftl.yaml" file below `folder`, in
// path order.
std::vector<BundleKeys> read_bundles(const std::filesystem::path& folder);

}  // namespace tools::locale_keys
