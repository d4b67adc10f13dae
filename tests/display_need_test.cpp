// A test that cannot have its display or helper program is skipped, except
// under CI, where it must fail: a CI run may not pass on tests that never ran.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/display.h"

namespace {

// The variable CI as the test found it, put back however the test ends.
class CiVariable {
  public:
    CiVariable() : had_(getenv("CI") != nullptr), value_(had_ ? getenv("CI") : "") {}
    ~CiVariable()
    {
        if (had_)
            setenv("CI", value_.c_str(), 1);
        else
            unsetenv("CI");
    }
    CiVariable(const CiVariable&) = delete;
    CiVariable& operator=(const CiVariable&) = delete;

  private:
    bool had_;
    std::string value_;
};

TEST(DisplayNeed, CiIsSetByAnyNonEmptyValue)
{
    CiVariable restore;
    const struct {
        const char* value; // null: not set
        bool ci;
    } cases[] = {{nullptr, false}, {"", false}, {"true", true}, {"1", true}, {"false", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(not set)");
        if (c.value)
            setenv("CI", c.value, 1);
        else
            unsetenv("CI");
        EXPECT_EQ(ciRun(), c.ci);
    }
}

void needSomethingMissing()
{
    SKIP_UNLESS(false, "no such thing here");
}

TEST(DisplayNeed, UnderCiAMissingNeedFailsTheTest)
{
    CiVariable restore;
    setenv("CI", "true", 1);
    EXPECT_FATAL_FAILURE(needSomethingMissing(), "no such thing here");
}

void needSomethingPresent()
{
    SKIP_UNLESS(true, "never said");
}

TEST(DisplayNeed, UnderCiANeedThatIsMetGoesOn)
{
    CiVariable restore;
    setenv("CI", "true", 1);
    EXPECT_NO_FATAL_FAILURE(needSomethingPresent());
    EXPECT_FALSE(testing::Test::IsSkipped());
}

} // namespace
