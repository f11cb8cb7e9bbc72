#include "runner/object/builtin_variables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unordered_map>

#include "runner/core/chash_map.h"

namespace {

bool Getter(CInstance*, int, RValue*) { return true; }
bool Setter(CInstance*, int, RValue*) { return true; }

// Two different names whose 31-bit name hashes are equal.
std::pair<std::string, std::string> CollidingNames()
{
    std::unordered_map<uint32_t, std::string> seen;
    for (int i = 0;; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "v%d", i);
        std::string name = text;
        const uint32_t hash = Hash_String(name.c_str()) & 0x7fffffffu;
        auto [at, added] = seen.emplace(hash, name);
        if (!added) return {at->second, name};
    }
}

TEST(BuiltinVariables, FindAnswersIndicesAndNamesHaveAFallback)
{
    Variable_BuiltIn_Init();
    Variable_BuiltIn_Add("x", Getter, Setter);
    Variable_BuiltIn_Add("image_number", Getter, nullptr);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    EXPECT_EQ(Variable_BuiltIn_Find("image_number"), 1);
    EXPECT_EQ(Variable_BuiltIn_Find("nonsense"), -1);
    EXPECT_EQ(Variable_BuiltIn_Entry(1)->writable, 0) << "a built-in without a setter is read-only";
    EXPECT_STREQ(Variable_BuiltIn_GetName(-1), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_BuiltIn_GetName(Variable_BuiltIn_Count()), "<unknown built-in variable>");
    Variable_BuiltIn_Free();
}

TEST(BuiltinVariables, AHashCollisionNeverAnswersForAnotherName)
{
    const auto [registered, other] = CollidingNames();
    Variable_BuiltIn_Init();
    Variable_BuiltIn_Add(registered.c_str(), Getter, nullptr);
    EXPECT_EQ(Variable_BuiltIn_Find(registered.c_str()), 0);
    EXPECT_EQ(Variable_BuiltIn_Find(other.c_str()), -1)
        << other << " shares its hash with " << registered << " but is not a built-in variable";
    Variable_BuiltIn_Free();
}

TEST(BuiltinVariables, The501stRegistrationIsRefused)
{
    Variable_BuiltIn_Init();
    for (int i = 0; i <= BUILTIN_VARIABLE_CAPACITY; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "b%d", i);
        Variable_BuiltIn_Add(name, Getter, nullptr);
    }
    EXPECT_EQ(Variable_BuiltIn_Count(), BUILTIN_VARIABLE_CAPACITY);
    EXPECT_EQ(Variable_BuiltIn_Find("b500"), -1);
    Variable_BuiltIn_Free();
}

}  // namespace
