/*
 * Checks which command lines count as a deep link, and that the latest accepted link is the one
 * kept.
 */
#include "deep_links.h"

#include <gtest/gtest.h>

namespace safhar {
namespace {

TEST(DeepLinks, RecognisesExactlyOneLinkOfTheConfiguredScheme) {
  DeepLinks links({"safhar"});
  EXPECT_FALSE(links.recognise({"app"}));
  EXPECT_FALSE(links.recognise({"app", "safhar://auth?code=a", "extra"}));
  EXPECT_FALSE(links.recognise({"app", "https://example.com/"}));
  EXPECT_FALSE(links.recognise({"app", "not a url"}));
  EXPECT_FALSE(links.recognise({"app", "safhar-evil://auth?code=a"}));
  // Refused command lines must leave no trace in the list.
  EXPECT_TRUE(links.current().empty());

  // The scheme matches regardless of case. The list is compared with the returned link, so the
  // test does not depend on how its scheme is spelled.
  auto link = links.recognise({"app", "SAFHAR://auth?code=abc"});
  ASSERT_TRUE(link);
  EXPECT_EQ(links.current(), std::vector<std::string>{*link});
  ASSERT_TRUE(links.recognise({"app", "safhar://auth?error=denied"}));
  EXPECT_EQ(links.current().size(), 1u) << "a new link replaces the list";
  EXPECT_NE(links.current()[0].find("error=denied"), std::string::npos);
}

}  // namespace
}  // namespace safhar
