#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISHeldWindowSource.h"
#include "foundation/VISHeldWindows.h"
#include "foundation/VISMergedWindowServer.h"

namespace {

VISWindowInfo window(const std::string& title, long pid = 42, bool onScreen = true) {
  VISWindowInfo info;
  info.name = title;
  info.ownerPID = pid;
  info.onScreen = onScreen;
  return info;
}

class FakeSource : public VISWindowSources {
 public:
  FakeSource(std::vector<VISWindowInfo> windows, bool available)
      : windows_(std::move(windows)), available_(available) {}
  std::vector<VISWindowInfo> windows(bool onScreenOnly,
                                     const std::vector<VISWindowInfo>& listedBefore) override {
    seenBefore = listedBefore;
    std::vector<VISWindowInfo> result;
    for (const auto& w : windows_) {
      if (!onScreenOnly || w.onScreen) result.push_back(w);
    }
    return result;
  }
  bool available() override { return available_; }
  std::string description() const override { return "fake windows"; }

  std::vector<VISWindowInfo> windows_;
  bool available_;
  std::vector<VISWindowInfo> seenBefore;
};

std::vector<std::string> titles(const std::vector<VISWindowInfo>& windows) {
  std::vector<std::string> result;
  for (const auto& w : windows) result.push_back(w.name.value_or("(none)"));
  return result;
}

TEST(MergedWindowServerTest, ListsTheSourcesInOrderAndATitleOnlyOnce) {
  auto x11 = std::make_shared<FakeSource>(
      std::vector{window("Terminal"), window("Terminal"), window("Report (ODA-0001).txt", 7)},
      true);
  auto wayland = std::make_shared<FakeSource>(
      std::vector{window("Report (ODA-0001).txt", 0), window("Notes (ODA-0002).txt", 0),
                  window("hidden", 3, false)},
      true);
  VISMergedWindowServer server({x11, wayland}, nullptr);
  // Two windows of one source may share a title; a later source's copy of a title is left out.
  EXPECT_EQ(titles(server.windows(false)),
            (std::vector<std::string>{"Terminal", "Terminal", "Report (ODA-0001).txt",
                                      "Notes (ODA-0002).txt", "hidden"}));
  EXPECT_EQ(titles(wayland->seenBefore), titles(x11->windows_));
  EXPECT_EQ(server.windows(false)[2].ownerPID, 7);
  EXPECT_EQ(titles(server.windows(true)).size(), 4u);
}

TEST(MergedWindowServerTest, SomeWorkingSourceMakesThePermission) {
  struct Case {
    bool first, second, accepted;
  };
  for (const Case& c :
       {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    auto held = std::make_shared<VISHeldWindowSource>();
    VISMergedWindowServer server(
        {std::make_shared<FakeSource>(std::vector<VISWindowInfo>{}, c.first),
         std::make_shared<FakeSource>(std::vector<VISWindowInfo>{}, c.second)},
        held);
    EXPECT_EQ(server.acceptsClient(), c.accepted) << c.first << c.second;
    EXPECT_EQ(server.sessionDescription().find("fake windows") != std::string::npos, c.accepted);
  }
}

class HeldWindowsTest : public testing::Test {
 protected:
  std::shared_ptr<FakeSource> x11_ =
      std::make_shared<FakeSource>(std::vector<VISWindowInfo>{}, true);
  std::shared_ptr<VISHeldWindowSource> held_ = std::make_shared<VISHeldWindowSource>();
  VISMergedWindowServer server_{{x11_}, held_};
  std::shared_ptr<VISHeldWindows> heldWindows_ = server_.heldWindows();
};

TEST_F(HeldWindowsTest, AHeldNameIsAWindowOfTheAgentUntilReleased) {
  ASSERT_EQ(heldWindows_, held_);
  heldWindows_->hold("Report (ODA-0001)");
  heldWindows_->hold("Report (ODA-0001)");
  heldWindows_->hold("Notes (ODA-0002)");
  EXPECT_EQ(heldWindows_->heldNames(),
            (std::vector<std::string>{"Report (ODA-0001)", "Notes (ODA-0002)"}));
  std::vector<VISWindowInfo> windows = server_.windows(false);
  ASSERT_EQ(titles(windows), heldWindows_->heldNames());
  EXPECT_EQ(windows[0].ownerPID, getpid());
  EXPECT_FALSE(windows[0].ownerName.empty());
  EXPECT_EQ(titles(server_.windows(true)).size(), 2u);

  heldWindows_->release("Report (ODA-0001)");
  heldWindows_->release("never held");
  EXPECT_EQ(titles(server_.windows(false)), (std::vector<std::string>{"Notes (ODA-0002)"}));
}

TEST_F(HeldWindowsTest, AHeldNameStaysOutOfTheWayOfARealWindow) {
  heldWindows_->hold("Report (ODA-0001)");
  EXPECT_FALSE(heldWindows_->shownByAnotherSource("Report (ODA-0001)"));
  x11_->windows_ = {window("Report (ODA-0001).txt - Editor", 7)};
  EXPECT_TRUE(heldWindows_->shownByAnotherSource("Report (ODA-0001)"));
  EXPECT_FALSE(heldWindows_->shownByAnotherSource("Report (ODA-0003)"));
  EXPECT_FALSE(heldWindows_->shownByAnotherSource(""));
  EXPECT_EQ(titles(server_.windows(false)),
            (std::vector<std::string>{"Report (ODA-0001).txt - Editor"}));
  // The window goes: the held entry shows the document again.
  x11_->windows_.clear();
  EXPECT_EQ(titles(server_.windows(false)), (std::vector<std::string>{"Report (ODA-0001)"}));
  EXPECT_FALSE(held_->available()) << "the user's word alone is no permission";
}

}  // namespace
