// Prints, as JSON, what our Fluent engine makes of resources, so that check.mjs can hold it against
// the reference Fluent packages:
//
//   fluent_dump syntax FILE...                      entries (message, term and attribute ids, junk)
//                                                   and error count of each file
//   fluent_dump format LOCALE ISOLATING ARGS FILE...  every message and attribute of the bundle made
//                                                   of the files, formatted with each argument set
//                                                   of the JSON file ARGS; ISOLATING is 0 or 1
//   fluent_dump negotiate DEFAULT AVAILABLE REQUEST...  the language chain for each request;
//                                                   AVAILABLE is comma-separated
//   fluent_dump bundles FOLDER                      the bundles that the "*.ftl.ron" descriptions
//                                                   below FOLDER make: locale and resource paths

#include "engine/fluent/fluent.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fluent = engine::fluent;
namespace fs = std::filesystem;
using nlohmann::json;

// Binary mode hands the parser the bytes as they are on disk, line endings included. An empty file
// gives an empty string; a file that can't be opened throws, which main turns into exit code 1.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// For tags that must be valid: a malformed one throws the parser's message and ends the run.
// negotiate parses its requests itself instead, because there a bad tag is a result to report.
fluent::LanguageIdentifier language(const std::string& text) {
  auto id = fluent::LanguageIdentifier::parse(text);
  if (!id) throw std::runtime_error(id.error());
  return *id;
}

// Results are keyed by the path as given, so naming a file twice still yields one key. Entries
// keep the order they have in the resource.
json syntax(const std::vector<std::string>& files) {
  json out = json::object();
  for (const std::string& file : files) {
    fluent::Resource resource = fluent::parse(read_file(file));
    json entries = json::array();
    for (const fluent::Entry& entry : resource.entries) {
      // Attributes directly follow their owner: a message hello with a title attribute gives
      // "message hello", then "message hello.title". Terms get a leading dash, as in "term
      // -brand".
      if (const auto* message = std::get_if<fluent::Message>(&entry)) {
        entries.push_back("message " + message->id);
        for (const auto& attribute : message->attributes) entries.push_back("message " + message->id + "." + attribute.id);
      } else if (const auto* term = std::get_if<fluent::Term>(&entry)) {
        entries.push_back("term -" + term->id);
        for (const auto& attribute : term->attributes) entries.push_back("term -" + term->id + "." + attribute.id);
      } else if (std::holds_alternative<fluent::Junk>(entry)) {
        // Junk leaves only this marker, without its text. An entry of any other kind adds nothing
        // to the list.
        entries.push_back("junk");
      }
    }
    out[file] = json{{"entries", entries}, {"errors", resource.errors().size()}};
  }
  return out;
}

// All files go into one bundle first, and only then is anything formatted, so a message can refer
// to an entry from a later file.
json format(const std::string& locale, bool isolating, const std::string& args_file, const std::vector<std::string>& files) {
  fluent::Bundle bundle(language(locale), fluent::BundleOptions{.use_isolating = isolating});
  for (const std::string& file : files) {
    (void)bundle.add_resource(std::make_shared<fluent::Resource>(fluent::parse(read_file(file))));
  }
  // Each element of the ARGS file is one object of named arguments. An array holding a single
  // empty object formats everything once without arguments; an empty array leaves every result
  // list empty.
  std::vector<fluent::Arguments> sets;
  for (const json& set : json::parse(read_file(args_file))) {
    fluent::Arguments arguments;
    for (const auto& [name, value] : set.items()) {
      // Every value that is not a string is read as a double, so 3 becomes 3.0. A boolean, null or
      // nested value makes get throw and ends the run.
      if (value.is_string()) {
        arguments.emplace(name, value.get<std::string>());
      } else {
        arguments.emplace(name, value.get<double>());
      }
    }
    sets.push_back(std::move(arguments));
  }
  json out = json::object();
  // Gives one text per argument set, in the order of the sets, so position i in every list belongs
  // to set i.
  auto formatted = [&](const fluent::Pattern& pattern) {
    json texts = json::array();
    for (const fluent::Arguments& arguments : sets) texts.push_back(bundle.format_pattern(pattern, &arguments));
    return texts;
  };
  for (const std::string& id : bundle.message_ids()) {
    const fluent::Message* message = bundle.get_message(id);
    // A message without a value gets no key of its own, which keeps it distinct from one that
    // formats to an empty text; its attributes still appear as "id.attribute".
    if (message->has_value) out[id] = formatted(message->value);
    for (const auto& attribute : message->attributes) out[id + "." + attribute.id] = formatted(attribute.value);
  }
  return out;
}

json negotiate(const std::string& default_language, const std::string& available_list, const std::vector<std::string>& requests) {
  std::vector<fluent::LanguageIdentifier> available;
  std::stringstream list(available_list);
  // An empty list yields no languages, and a trailing comma adds no empty item: "en,de," gives en
  // and de.
  for (std::string item; std::getline(list, item, ',');) available.push_back(language(item));
  json out = json::object();
  for (const std::string& request : requests) {
    auto requested = fluent::LanguageIdentifier::parse(request);
    if (!requested) {
      // A rejected request is recorded as this string where an accepted one has an array, and the
      // remaining requests still run.
      out[request] = "invalid";
      continue;
    }
    json chain = json::array();
    for (const auto& id : fluent::negotiate_languages(*requested, available, language(default_language))) {
      chain.push_back(id.to_string());
    }
    out[request] = chain;
  }
  return out;
}

json bundles(const std::string& folder) {
  std::vector<fs::path> descriptions;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.ends_with(".ftl.ron")) descriptions.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting keeps the output the same from run to run.
  std::sort(descriptions.begin(), descriptions.end());
  json out = json::array();
  for (const fs::path& path : descriptions) {
    auto description = fluent::read_bundle_description(read_file(path));
    // One unreadable description ends the whole run; the path is put in front because the parser's
    // error comes from text alone.
    if (!description) throw std::runtime_error(path.string() + ": " + description.error());
    json resources = json::array();
    // Resource names are taken relative to the folder of their description: "menu.ftl" listed in
    // ui/en.ftl.ron becomes ui/menu.ftl. Nothing here opens the resource.
    for (const std::string& resource : description->resources) resources.push_back((path.parent_path() / resource).string());
    out.push_back(json{{"locale", description->locale}, {"resources", resources}});
  }
  return out;
}

}  // namespace

// The size checks count the subcommand itself, so format needs three more arguments and may have
// no files. Each result is built completely before it is printed, so a failure leaves standard
// output empty. Exit code 2 means wrong usage, 1 a failure while working.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() >= 1 && args[0] == "syntax") {
      std::cout << syntax({args.begin() + 1, args.end()}).dump(1) << "\n";
    } else if (args.size() >= 4 && args[0] == "format") {
      std::cout << format(args[1], args[2] == "1", args[3], {args.begin() + 4, args.end()}).dump(1) << "\n";
    } else if (args.size() >= 3 && args[0] == "negotiate") {
      std::cout << negotiate(args[1], args[2], {args.begin() + 3, args.end()}).dump(1) << "\n";
    } else if (args.size() == 2 && args[0] == "bundles") {
      std::cout << bundles(args[1]).dump(1) << "\n";
    } else {
      std::cerr << "usage: fluent_dump syntax FILE... | format LOCALE ISOLATING ARGS FILE... | negotiate DEFAULT AVAILABLE "
                   "REQUEST... | bundles FOLDER\n";
      return 2;
    }
  } catch (const std::exception& error) {
    std::cerr << "fluent_dump: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
