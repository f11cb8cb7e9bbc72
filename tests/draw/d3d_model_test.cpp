// The model text: what a save writes, that a load gives the same commands
// back (integers as integers), and that a text failing any check of its
// version, count, types or numbers loads nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runner/draw/d3d_model.h"

namespace {

// Fills the value slots from 0 upwards as floats. A slot is read either as a float or as an
// integer, so callers set the integer ones afterwards through .i.
ModelCommand Command(int type, std::initializer_list<float> floats)
{
    ModelCommand c;
    c.type = type;
    int slot = 0;
    for (float f : floats) c.values[static_cast<size_t>(slot++)].f = f;
    return c;
}

bool Load(Model3D& model, const std::string& text) { return Model3D_LoadText(model, text.data(), text.size()); }

TEST(ModelText, SaveWritesTheFileAndBufferFormsAndLoadGivesTheCommandsBack)
{
    Model3D model;
    // Slot 3 of a type 3 command is the colour and is held as an integer, unlike the position in
    // slots 0 to 2.
    ModelCommand vertex = Command(3, {1.5f, 2, 3});
    vertex.values[3].i = 255;
    vertex.values[4].f = 1;
    Model3D_AddCommand(model, vertex);
    ModelCommand cylinder = Command(11, {0, 0, 0, 10, 10, 10, 1, 1});
    cylinder.values[8].i = 1;
    cylinder.values[9].i = 24;
    Model3D_AddCommand(model, cylinder);

    const std::string file = Model3D_SaveText(model, false);
    // The inner find gives the first line end and the outer one the second, so the compared part
    // is the version line and the count line with their line ends.
    EXPECT_EQ(file.substr(0, file.find('\n', file.find('\n') + 1) + 1), "100\n2\n");
    // The file form right-aligns the numbers in fixed columns, and the integer colour is written
    // like a float, as 255.0000.
    EXPECT_NE(file.find("3     1.5000     2.0000     3.0000   255.0000     1.0000     0.0000"), std::string::npos) << file;
    // The buffer form puts one blank between the numbers and writes all ten values of the command.
    const std::string buffer = Model3D_SaveText(model, true);
    EXPECT_NE(buffer.find("3 1.5000 2.0000 3.0000 255.0000 1.0000 0.0000 0.0000 0.0000 0.0000 0.0000\n"), std::string::npos) << buffer;

    for (const std::string& text : {file, buffer}) {
        Model3D loaded;
        ASSERT_TRUE(Load(loaded, text)) << text;
        ASSERT_EQ(loaded.commands.size(), 2u);
        EXPECT_EQ(loaded.commands[0].type, 3);
        EXPECT_EQ(loaded.commands[0].values[0].f, 1.5f);
        EXPECT_EQ(loaded.commands[0].values[3].i, 255) << "the colour comes back as an integer";
        EXPECT_EQ(loaded.commands[1].values[8].i, 1) << "closed";
        EXPECT_EQ(loaded.commands[1].values[9].i, 24) << "steps";
    }
}

TEST(ModelText, LinesAreFoundPastNulsAndLineEndsAndShortLinesKeepEarlierValues)
{
    // The literal is split after \0 because "\02" would be read as one octal escape. Taking sizeof
    // less one keeps the NUL inside the text and drops only the one that ends the literal.
    Model3D model;
    const char raw[] = "\r\n100\r\n\0" "2\n2 1 2 3\n\n2 7\n";
    const std::string text(raw, sizeof raw - 1);
    ASSERT_TRUE(Load(model, text));
    ASSERT_EQ(model.commands.size(), 2u);
    // The line "2 7" gives one value, so slot 0 becomes 7 while slots 1 and 2 carry over 2 and 3
    // from "2 1 2 3".
    EXPECT_EQ(model.commands[1].values[0].f, 7.0f);
    EXPECT_EQ(model.commands[1].values[1].f, 2.0f) << "missing values keep the line before's";
    EXPECT_EQ(model.commands[1].values[2].f, 3.0f);
}

TEST(ModelText, AMalformedTextLoadsNothing)
{
    struct Case {
        std::string text;
        const char* what;
    };
    const Case cases[] = {
        {"101\n0\n", "another version"},
        {"", "no text"},
        {"100\n", "no count"},
        {"100\n-1\n", "a negative count"},
        {"100\n99999999999\n2 1 2 3\n", "a count beyond any line the text could hold"},
        {"100\n3\n2 1 2 3\n", "fewer lines than the count"},
        {"100\n1\n16 0 0 0\n", "a command type beyond the last"},
        {"100\n1\n-1 0 0 0\n", "a negative command type"},
        {"100\n1\nx 0 0 0\n", "no command type"},
        {"100\n1\n2 nan 0 0\n", "a number that is not one"},
        {"100\n1\n2 inf 0 0\n", "an infinite number"},
        {"100\n1\n3 0 0 0 1e20 1\n", "a colour beyond 32 bits"},
        {"100\n1\n11 0 0 0 1 1 1 1 1 1 -1e12\n", "steps beyond an integer"},
    };
    for (const Case& c : cases) {
        Model3D model;
        // The model starts with a command in it, so an empty model afterwards shows that the
        // failed load cleared it.
        Model3D_AddCommand(model, Command(2, {1, 2, 3}));
        EXPECT_FALSE(Load(model, c.text)) << c.what;
        EXPECT_TRUE(model.commands.empty()) << c.what << ": the model is left empty";
    }
}

}  // namespace
