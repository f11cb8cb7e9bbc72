#include "runner/room/room_table.h"

#include <gtest/gtest.h>

#include "runner/core/container_loader.h"

TEST(RoomOrder, Placeholder) { EXPECT_EQ(Room_First(), -1); }
