// The maker-named services below their built-ins: what reaches the
// desktop's URL handler, the language table, the pause event the window's
// deactivation raises, and the achievement queue's limit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/system_info.h"
#include "platform/window_messages.h"
#include "runner/graphics/pause_event.h"
#include "runner/graphics/window_proc.h"
#include "runner/maker/maker.h"

namespace {

// Every URL handed to the desktop, recorded: the test runs headless.
class RecordedUrls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Headless mode and the recorder go in together before a test body runs, so an accepted
        // URL ends up in m_urls and the test can compare it.
        Platform_SetHeadless(true);
        Platform_SetURLRecorder([this](const std::string& url) { m_urls.push_back(url); });
    }
    void TearDown() override
    {
        // The recorder's lambda captures this fixture, which is destroyed after the test, so it
        // has to be unhooked here or a later URL would write into a dead object.
        Platform_SetURLRecorder(nullptr);
        Platform_SetHeadless(false);
    }
    std::vector<std::string> m_urls;
};

TEST_F(RecordedUrls, OnlyWebPagesReachTheDesktopWithTheirSlashesMended)
{
    struct Case {
        const char* url;
        std::optional<std::string> handed;  // none: refused
    };
    const Case cases[] = {
        {"http:\\\\example.com\\a", "http://example.com/a"},
        {"https:///example.com", "https://example.com"},
        {"HTTPS://example.com//a///b", "HTTPS://example.com/a/b"},
        {"//example.com", std::nullopt},
        {"ftp://example.com/file", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
    };
    for (const Case& c : cases) {
        // The whole vector is compared below, so a URL left from the previous case would fail this
        // one.
        m_urls.clear();
        const int result = OpenURL(c.url);
        if (c.handed.has_value()) {
            EXPECT_EQ(result, 0) << c.url;
            EXPECT_EQ(m_urls, std::vector<std::string>{*c.handed}) << c.url;
        } else {
            EXPECT_EQ(result, 1) << c.url << " is refused as a failed launch";
            EXPECT_TRUE(m_urls.empty()) << c.url << " must not reach the desktop";
        }
    }
}

// Sets the locale variables for one test and puts them back.
class LocaleEnvironment {
public:
    explicit LocaleEnvironment(const char* value)
    {
        for (const char* name : kNames) {
            const char* old = std::getenv(name);
            // The old value is copied before setenv replaces it, since the pointer from getenv
            // need not survive the change. An unset variable is kept as nullopt, apart from an
            // empty one, so that the destructor can unset it again.
            m_saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, value, 1);
        }
    }
    ~LocaleEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value.has_value()) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }

private:
    // All four get the same value, so the answer doesn't depend on which one the lookup consults
    // first.
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST(MakerLanguage, TheUsersLanguageIsAnsweredFromTheTable)
{
    struct Case {
        const char* locale;
        const char* language;
        const char* region;
    };
    // Language and region are answered separately: "xx_YY" has no language row and gives "--", yet
    // its region is still "YY".
    const Case cases[] = {
        {"da_DK.UTF-8", "da", "DK"},
        {"pt_BR.UTF-8", "pt", "BR"},
        {"km_KH.UTF-8", "kh", "KH"},  // Khmer keeps the table's code
        {"xx_YY.UTF-8", "--", "YY"},  // a language without a row
    };
    for (const Case& c : cases) {
        const LocaleEnvironment environment(c.locale);
        EXPECT_EQ(OS_GetLanguage(), c.language) << c.locale;
        EXPECT_EQ(OS_GetRegion(), c.region) << c.locale;
    }
}

TEST(MakerPauseEvent, LosingActivationToAnotherApplicationPausesOneStep)
{
    // The pause state outlives a single test, so it is cleared before the first check and again at
    // the end.
    OS_ResetPauseEvent();
    GR_Window_Proc(WindowMessage{wm::ACTIVATEAPP, 1, 0});
    Zorbit_Tick();
    EXPECT_FALSE(OS_IsPaused()) << "gaining activation is no pause";
    GR_Window_Proc(WindowMessage{wm::ACTIVATEAPP, 0, 0});
    EXPECT_FALSE(OS_IsPaused()) << "the step sees the pause, not the window procedure";
    Zorbit_Tick();
    EXPECT_TRUE(OS_IsPaused()) << "the step after the deactivation";
    Zorbit_Tick();
    EXPECT_FALSE(OS_IsPaused()) << "and only that step";
    GR_Window_Proc(WindowMessage{wm::ACTIVATEAPP, 1, 0});
    OS_ResetPauseEvent();
}

TEST(MakerAchievements, TheQueueHoldsAtMost2049Posts)
{
    Achievement_Clear();
    const int32_t score = 5;
    // 2100 posts are 51 more than the queue takes.
    for (int i = 0; i < 2100; ++i) Achievement_Enqueue(1, "score", &score);
    EXPECT_EQ(Achievement_Count(), 2049) << "posts beyond the limit are dropped";
    Achievement_Clear();
    EXPECT_EQ(Achievement_Count(), 0);
}

}  // namespace
