/*
 * Builds the placeholder container and checks its outer form, its chunk order and a few texts
 * reached through the pool.
 */
#include "tools/container_writer/placeholder_container.h"

#include <gtest/gtest.h>

#include "tools/container_reader/container_reader.h"

namespace {

TEST(PlaceholderContainer, HeaderOptionsLanguagesAndPoolInTheGamesChunkOrder)
{
    const ContainerReader r(BuildPlaceholderContainer("Stand-in"));
    EXPECT_EQ(r.Tag(0), "FORM");
    // The size word leaves out the 8 bytes of the tag and of itself.
    EXPECT_EQ(r.U32(4), r.Bytes().size() - 8);
    std::vector<std::string> tags;
    for (const ReadChunk& chunk : r.Chunks()) tags.push_back(chunk.tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"GEN8", "OPTN", "LANG", "ROOM", "STRG"}));

    const size_t gen8 = r.Chunk("GEN8").data;
    EXPECT_EQ(r.Text(r.U32(gen8 + 0x28)), "Stand-in") << "game name";
    EXPECT_EQ(r.Text(r.U32(gen8 + 0x64)), "Stand-in") << "display name";
    EXPECT_EQ(r.Text(r.U32(r.Chunk("OPTN").data + 64)), "@@SleepMargin");
}

}  // namespace
