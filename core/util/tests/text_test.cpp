#include "core/util/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string bytes;
  std::string text;
};

class LossyText : public testing::TestWithParam<Case> {};

TEST_P(LossyText, ReplacesEachMaximalInvalidSubpart) {
  EXPECT_EQ(mechanics_core::util::to_utf8_lossy(GetParam().bytes), GetParam().text);
}

const std::string R = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Sequences, LossyText,
    testing::Values(Case{"", ""}, Case{"spells", "spells"}, Case{"fire\xC3\xA9", "fire\xC3\xA9"},
                    Case{"\xF0\x9F\x94\xA5 hot", "\xF0\x9F\x94\xA5 hot"},  // four-byte emoji kept
                    Case{"a\xFF" "b", "a" + R + "b"},                     // byte that never starts a sequence
                    Case{"\x80\x80", R + R},                               // lone continuation bytes
                    Case{"\xC3", R},                                       // truncated at the end
                    Case{"\xE2\x82" "x", R + "x"},                         // truncated three-byte sequence
                    Case{"\xC0\xAF", R + R},                               // overlong two-byte form
                    Case{"\xE0\x80\xAF", R + R + R},                       // overlong three-byte form
                    Case{"\xED\xA0\x80", R + R + R},                       // surrogate
                    Case{"\xF4\x90\x80\x80", R + R + R + R},               // above U+10FFFF
                    Case{"\xF0\x9F\x94" "!", R + "!"}));                   // one U+FFFD for a cut emoji

}  // namespace
