#include <gtest/gtest.h>

#include "DocumentJobTestFixture.h"

namespace {

// A job manager made without phrase sets still hands every job phrases, the English ones: a job
// never meets a missing phrase set, and the unsupported-payload notice has its text.
TEST_F(DocumentJobTest, WithoutALocalizerEveryJobGetsTheEnglishPhrases) {
  localizer = nullptr;
  startAgent();
  const auto& english = VISOrviaLocalization::defaultPhrases();
  std::shared_ptr<VISBackgroundJobs> job;
  VISError error;
  ASSERT_TRUE(jobManager->createJob(&job, payload(1), identity, &error)) << error.description;
  ASSERT_TRUE(job->localization());
  EXPECT_EQ(job->localization()->documentAlreadyOpen(), english.at("ODA_DOC_OPEN_ALREADY"));

  EXPECT_FALSE(
      jobManager->createJob(&job, std::make_shared<VISSignaturePayload>(), identity, &error));
  EXPECT_EQ(error.code, 1011);
  EXPECT_TRUE(notifier->showed(english.at("ODA_GENERAL_UNSUPPORTED_FEATURE"), 2));
}

}  // namespace
