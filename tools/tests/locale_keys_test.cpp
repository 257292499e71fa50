// The three locale bundles hold exactly the keys the client looks up: every key the code uses (and
// every content name key) is in every bundle, the bundles hold the same ids, and a bundle holds no
// key that nothing uses. Screens that are not written yet have their keys listed in
// tools/locale_keys/screens_not_built.txt; that list only shrinks as screens land.

#include "tools/locale_keys/locale_keys.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace tools::locale_keys;

const fs::path kRoot = TOVRIN_SOURCE_DIR;
const fs::path kPendingList = kRoot / "tools" / "locale_keys" / "screens_not_built.txt";

// The member initialisers do the scanning, so each test that makes an Everything reads the
// sources, the list and the bundles afresh and shares no state with the others.
struct Everything {
  Keys code = keys_in_code(kRoot / "game");
  std::vector<std::string> pending = read_key_list(kPendingList);
  Keys content = content_keys(kRoot / "assets");
  std::vector<BundleKeys> bundles = read_bundles(kRoot / "assets" / "locales");
};

TEST(LocaleKeys, TheScannerFindsLiteralKeysAtLookUps) {
  // The sample is only text for the scanner and is never compiled; the raw string lets its quotes
  // stand unescaped.
  Keys keys = keys_in_source(R"cpp(
    ui.label(l10n.format("start-lobby"));
    auto a = l10n->get_or("match-in-progress-desc", "You have an active match.");
    auto b = L10nBuilder(l10n, "welcome-user").arg("username", name).build();
    auto c = L10nBuilder{*l10n, "available-points"};
    constexpr std::array rows{locale_key("attr-strength"), locale_key("attr-toughness")};
    auto d = l10n.format("spell-" + name);          // built at run time: content keys cover it
    auto e = fmt::format("{} FPS", fps);            // not a look-up
    auto f = l10n.format(key_of(slot));             // not a literal
    // ui.button(l10n->format("in-a-comment"));
    /* l10n.get_or("in-a-block-comment", "x") */
    auto g = std::string("// not a comment"); auto h = l10n.format("after-a-string");
  )cpp");
  // Comparing the whole set also proves what must be left out: the "spell-" prefix, the "{} FPS"
  // format, the fallback texts of get_or and both keys in comments. "after-a-string" shows that
  // "//" inside a string literal does not hide the rest of the line.
  EXPECT_EQ(keys, (Keys{"start-lobby", "match-in-progress-desc", "welcome-user", "available-points", "attr-strength",
                        "attr-toughness", "after-a-string"}));
}

TEST(LocaleKeys, EveryBundleReadsWithoutErrors) {
  Everything all;
  ASSERT_EQ(all.bundles.size(), 3u);
  std::set<std::string> locales;
  for (const BundleKeys& bundle : all.bundles) {
    locales.insert(bundle.locale);
    for (const std::string& problem : bundle.problems) ADD_FAILURE() << problem;
  }
  // The count above would accept one locale twice; the set would not.
  EXPECT_EQ(locales, (std::set<std::string>{"en-US", "es-AR", "es-ES"}));
}

TEST(LocaleKeys, TheBundlesHoldTheSameMessagesAndAttributes) {
  Everything all;
  // Must stop the test here, since front() on an empty vector is undefined.
  ASSERT_FALSE(all.bundles.empty());
  const BundleKeys& first = all.bundles.front();
  // The first bundle serves as the reference, and bundles that equal it equal each other. Its
  // comparison with itself passes trivially.
  for (const BundleKeys& other : all.bundles) {
    for (const auto& [id, attributes] : first.messages) {
      auto it = other.messages.find(id);
      if (it == other.messages.end()) {
        ADD_FAILURE() << other.locale << " lacks \"" << id << "\", which " << first.locale << " has";
      } else {
        EXPECT_EQ(it->second, attributes) << "attributes of \"" << id << "\" in " << other.locale;
      }
    }
    // The pass above finds ids that the other bundle lacks and compares the attributes of shared
    // ones, so this pass only has to find extra ids.
    for (const auto& [id, attributes] : other.messages) {
      if (first.messages.count(id) == 0) ADD_FAILURE() << other.locale << " has \"" << id << "\", which " << first.locale << " lacks";
    }
  }
}

TEST(LocaleKeys, EveryKeyInUseIsInEveryBundle) {
  Everything all;
  Keys needed = all.code;
  // Pending keys count as needed too: a key added to the list must be in every bundle straight
  // away, before its screen exists.
  needed.insert(all.pending.begin(), all.pending.end());
  needed.insert(all.content.begin(), all.content.end());
  for (const BundleKeys& bundle : all.bundles) {
    for (const std::string& key : needed) {
      EXPECT_EQ(bundle.messages.count(key), 1u) << "\"" << key << "\" is missing from the " << bundle.locale << " bundle";
    }
  }
}

TEST(LocaleKeys, NoBundleHoldsAKeyThatNothingUses) {
  Everything all;
  // The same union as in EveryKeyInUseIsInEveryBundle, checked the other way round. Together the
  // two tests hold each bundle's ids equal to this union, so removing the last use of a key means
  // removing its message from the bundles.
  Keys used = all.code;
  used.insert(all.pending.begin(), all.pending.end());
  used.insert(all.content.begin(), all.content.end());
  for (const BundleKeys& bundle : all.bundles) {
    for (const auto& [id, attributes] : bundle.messages) {
      EXPECT_EQ(used.count(id), 1u) << "\"" << id << "\" in the " << bundle.locale
                                    << " bundle is used by no code, no content and no screen still to write";
    }
  }
}

TEST(LocaleKeys, TheListOfScreensStillToWriteOnlyShrinks) {
  Everything all;
  Keys seen;
  for (const std::string& key : all.pending) {
    // The list is read into a vector, which keeps repeated entries; insert reports false for the
    // second one.
    EXPECT_TRUE(seen.insert(key).second) << "\"" << key << "\" is listed twice in " << kPendingList;
    // Once a screen's code looks up a listed key, this fails until the entry is deleted, which is
    // what makes the list shrink.
    EXPECT_EQ(all.code.count(key), 0u) << "\"" << key << "\" is used by the code now: delete it from " << kPendingList;
    EXPECT_EQ(all.content.count(key), 0u) << "\"" << key << "\" is a content key: it does not belong in " << kPendingList;
  }
}

}  // namespace
