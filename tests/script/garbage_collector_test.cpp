/*
 * Checks the stack of context objects kept for the garbage collector, filled either by direct push
 * and pop calls or by scope objects that pop when they are left. Pushing depends on the global
 * g_GCEnabled, so a test holds a CollectorOn around the part that needs real pushes.
 */
#include "runner/script/garbage_collector.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "runner/script/object_base.h"

namespace {

// Turns the collector on for one test and back off after it.
class CollectorOn {
public:
    CollectorOn() { g_GCEnabled = true; }
    ~CollectorOn() { g_GCEnabled = false; }
    // A copy's destructor would switch the collector off while the original is still in use.
    CollectorOn(const CollectorOn&) = delete;
    CollectorOn& operator=(const CollectorOn&) = delete;
};

TEST(GCContext, TheStackHoldsContextsOnlyWhileTheCollectorIsOn)
{
    ZBObjectBase object;
    GC_PushContext(&object);
    EXPECT_EQ(GC_GetContext(), nullptr) << "with the collector off nothing is pushed";
    GC_PopContext();  // popping an empty stack is harmless

    CollectorOn on;
    ZBObjectBase inner;
    {
        GCContextScope outerScope(&object);
        {
            GCContextScope innerScope(&inner);
            EXPECT_EQ(GC_GetContext(), &inner) << "the innermost scope's object is the context";
        }
        EXPECT_EQ(GC_GetContext(), &object) << "leaving a scope restores the outer context";
    }
    EXPECT_EQ(GC_GetContext(), nullptr);
}

TEST(GCContext, AScopeLeftByAnExceptionStillPopsItsContext)
{
    // Declared before the scope, so the collector is still on when unwinding pops the context.
    CollectorOn on;
    ZBObjectBase object;
    EXPECT_THROW(
        {
            GCContextScope scope(&object);
            throw std::runtime_error("unwinding");
        },
        std::runtime_error);
    EXPECT_EQ(GC_GetContext(), nullptr) << "the context of a scope an exception left is gone";
}

}  // namespace
