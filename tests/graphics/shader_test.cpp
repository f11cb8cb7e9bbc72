/*
 * Creates, compiles and binds shaders on the recording device and checks the programs, uniforms
 * and draws that result. A shader is made from texts, set as pending and then committed, and
 * uniform values can be sent only while one is bound. Binding also sends the matrices and lights,
 * and a change of shader first draws the open batch. The tests read uniforms back by name from the
 * recorded calls, so what counts is the last value sent.
 */
#include "runner/graphics/shader.h"

#include <gtest/gtest.h>

#include <vector>

#include "runner/graphics/device_texture.h"
#include "runner/graphics/lights.h"
#include "runner/graphics/tpage_draw.h"
#include "tests/graphics/recording_fixture.h"

namespace {

// Uses gm_Matrices without declaring it, relying on the translator to add the declaration. The
// attribute name must match the list that Make passes on.
constexpr const char* kVertex =
    "attribute vec3 in_Position;\nvoid main() { gl_Position = gm_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * vec4(in_Position, 1.0); }\n";

class Shaders : public RecordingTest {
protected:
    void SetUp() override
    {
        // The device has to be installed before the shader table is set up. TearDown runs the
        // other way round, so the shaders are reset while the device is still there.
        RecordingTest::SetUp();
        Shader_Init();
    }
    void TearDown() override
    {
        Shader_Init();
        RecordingTest::TearDown();
    }
    // Slot 0 of the texts is the vertex text and slot 1 the fragment text; the other six stay
    // empty. A failed compile is reported but the shader is still returned, since gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    CShader* Make(const char* name, const char* fragment)
    {
        std::array<std::string, 8> texts;
        texts[0] = kVertex;
        texts[1] = fragment;
        CShader* shader = Shader_Create(name, 1, texts, {"in_Position"});
        EXPECT_TRUE(GR_Shader_Compile(shader)) << name;
        return shader;
    }
    // Setting only marks the shader as pending; the commit does the binding and returns the shader
    // that failed, or null. Passing null goes back to fixed-function drawing.
    void Set(CShader* shader)
    {
        Shader_SetPending(shader);
        if (Shader_Dirty()) {
            EXPECT_EQ(Shader_Commit(), nullptr);
        }
    }
    // The values last sent to the uniform of that name.
    std::vector<float> Sent(const std::string& name)
    {
        // Each match replaces the one before, so the latest call wins. The result is empty when
        // nothing was sent under that name.
        std::vector<float> values;
        for (const RecordedCall& call : Device().CallsOf(RecordedKind::SetProgramUniform))
            if (call.name == name) values = call.values;
        return values;
    }
};

// u_pairs holds 3 x 2 = 6 floats, the limit the array test runs into. The samplers are not read in
// main, yet the lookups still find them.
constexpr const char* kFlat = "uniform vec4 u_colour;\nuniform vec2 u_pairs[3];\nuniform int u_count;\n"
                              "uniform sampler2D gm_BaseTexture;\nuniform sampler2D texWater;\n"
                              "void main() { gl_FragColor = u_colour; }\n";

TEST_F(Shaders, ASetOfANewShaderFlushesTheBatchAndSettingItAgainCostsNothing)
{
    CShader* a = Make("a", kFlat);
    CShader* b = Make("b", kFlat);
    const std::vector<uint32_t> pixels(16, 0xFFFFFFFFu);
    // 4 x 4 pixels of 4 bytes make the 64 bytes given as the size.
    const int page = GR_Texture_CreateFromData(4, 4, pixels.data(), 64);
    Device().ClearCalls();

    Set(a);
    ASSERT_TRUE(GR_Texture_Draw(page, 0, 0));
    Set(a);
    ASSERT_TRUE(GR_Texture_Draw(page, 10, 0));
    EXPECT_TRUE(Device().CallsOf(RecordedKind::Draw).empty()) << "the same shader again keeps the batch open";
    // The flush must come before the new program is bound, or the two quads queued under a would
    // be drawn with b.
    Set(b);
    EXPECT_EQ(Device().CallsOf(RecordedKind::Draw).size(), 1u) << "the batch is drawn with the shader it was built under";
    EXPECT_EQ(Device().BoundProgram(), b->program);
    ASSERT_TRUE(GR_Texture_Draw(page, 20, 0));
    Set(nullptr);
    EXPECT_EQ(Device().CallsOf(RecordedKind::Draw).size(), 2u);
    EXPECT_EQ(Device().BoundProgram(), 0u) << "no shader: the fixed-function drawing";
}

TEST_F(Shaders, UniformsAreFoundByNameAndSetAsThePartsSay)
{
    CShader* s = Make("s", kFlat);
    Set(s);
    const int colour = GR_Shader_GetUniform(s, "u_colour");
    ASSERT_GE(colour, 0);
    EXPECT_EQ(GR_Shader_GetUniform(s, "u_missing"), -1);
    EXPECT_EQ(GR_Shader_GetSamplerIndex(s, "gm_BaseTexture"), 0) << "the base texture reads stage 0";
    EXPECT_EQ(GR_Shader_GetSamplerIndex(s, "texWater"), 1) << "other samplers take the next stages";
    EXPECT_EQ(GR_Shader_GetSamplerIndex(s, "u_colour"), -1) << "not a sampler";

    const float one[4] = {0.25f};
    EXPECT_TRUE(GR_Shader_SetUniformF(colour, 1, one));
    EXPECT_EQ(Sent("u_colour"), (std::vector<float>{0.25f, 0, 0, 0})) << "the values not given are 0";
    const float truncated[4] = {2.9f};
    EXPECT_TRUE(GR_Shader_SetUniformI(GR_Shader_GetUniform(s, "u_count"), 1, truncated));
    EXPECT_EQ(Sent("u_count"), (std::vector<float>{2})) << "ints are truncated toward zero";
    // Seven values despite the name. A count of 5 fills {1,2}, {3,4} and {5,0}; a count of 7 would
    // need a fourth pair, so the seventh value is dropped.
    const float six[] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_TRUE(GR_Shader_SetUniformFArray(GR_Shader_GetUniform(s, "u_pairs"), 5, six));
    EXPECT_EQ(Sent("u_pairs"), (std::vector<float>{1, 2, 3, 4, 5, 0})) << "the last element is padded";
    EXPECT_TRUE(GR_Shader_SetUniformFArray(GR_Shader_GetUniform(s, "u_pairs"), 7, six));
    EXPECT_EQ(Sent("u_pairs").size(), 6u) << "elements beyond the uniform's are dropped";

    // -1 is what a failed lookup returns, so callers may pass the result on without testing it.
    EXPECT_FALSE(GR_Shader_SetUniformF(-1, 1, one)) << "a name that was not found sets nothing";
    EXPECT_FALSE(GR_Shader_SetUniformF(99, 1, one));
    Set(nullptr);
    // The same handle worked above; what fails now is that no program is bound to take the value.
    EXPECT_FALSE(GR_Shader_SetUniformF(colour, 1, one)) << "no shader bound";
}

TEST_F(Shaders, TheMatricesReachTheBoundShaderAtBindAndOnEveryChange)
{
    CShader* s = Make("s", kFlat);
    Set(s);
    std::vector<float> sent = Sent("gm_Matrices");
    ASSERT_EQ(sent.size(), 5u * 16u) << "view, projection, world, world-view, world-view-projection";
    // Drops the matrices sent at bind, so the next ones can only come from the transform change.
    Device().ClearCalls();
    GR_Transform_SetTranslation(3, 4, 5);
    sent = Sent("gm_Matrices");
    ASSERT_EQ(sent.size(), 80u);
    // World is the third matrix, so it starts at 2 x 16 = 32. Its elements 12 and 14 are x and z
    // of the translation, at 44 and 46.
    EXPECT_EQ(sent[2 * 16 + 12], 3.0f) << "the world matrix's translation row";
    EXPECT_EQ(sent[2 * 16 + 14], 5.0f);
}

TEST_F(Shaders, TheLightTableReachesTheBoundShaderScaledByEachLightsEnableFactor)
{
    // The base fixture does not reset the lights, so this is done at both ends. The reset here
    // also covers an earlier test that stopped at a failed ASSERT.
    Light_Reset();
    CShader* s = Make("lit", "uniform vec4 gm_Lights_Colour[8];\nuniform vec4 gm_Lights_Direction[8];\n"
                             "uniform vec4 gm_Lights_PosRange[8];\nuniform vec4 gm_AmbientColour;\n"
                             "uniform bool gm_LightingEnabled;\nvoid main() { gl_FragColor = gm_AmbientColour; }\n");
    GR_Light_DefineDirection(0, 0, 0, 10, 0x0000FF);  // defined, not enabled
    GR_Light_DefinePoint(1, 10, 20, 30, 40, 0x00FF00);
    GR_Light_SetEnable(1, true);
    GR_Light_SetLighting(true);
    Set(s);
    EXPECT_EQ(Sent("gm_AmbientColour"), (std::vector<float>{1, 1, 1, 1})) << "the initial ambient word is white";
    const std::vector<float> colour = Sent("gm_Lights_Colour");
    ASSERT_EQ(colour.size(), 32u);
    // Four floats per light: the disabled light 0 is zero even in alpha, and 0x00FF00 gives light
    // 1 the values 0, 1, 0, 1.
    EXPECT_EQ((std::vector<float>(colour.begin(), colour.begin() + 8)), (std::vector<float>{0, 0, 0, 0, 0, 1, 0, 1}))
        << "light 0 is black until enabled; light 1 green";
    const std::vector<float> direction = Sent("gm_Lights_Direction");
    ASSERT_EQ(direction.size(), 32u);
    // The direction (0, 0, 10) arrives reversed and at unit length. It is sent although light 0 is
    // off, since the enable factor shows only in the colour.
    EXPECT_EQ(direction[2], -1.0f);
    const std::vector<float> position = Sent("gm_Lights_PosRange");
    ASSERT_EQ(position.size(), 32u);
    EXPECT_EQ((std::vector<float>(position.begin() + 4, position.begin() + 8)), (std::vector<float>{10, 20, 30, 40}));
    EXPECT_EQ(Sent("gm_LightingEnabled"), (std::vector<float>{1}));
    Light_Reset();
}

TEST_F(Shaders, AShaderWithoutABaseTextureTakesTheBatchTextureOnNoStage)
{
    CShader* s = Make("s", "uniform sampler2D other;\nvoid main() { gl_FragColor = texture2D(other, vec2(0.0)); }\n");
    const std::vector<uint32_t> pixels(16, 0xFFFFFFFFu);
    const int page = GR_Texture_CreateFromData(4, 4, pixels.data(), 64);
    Set(s);
    // No sampler is called gm_BaseTexture, so the batch texture has no stage to go to. The quad is
    // still drawn, only without a SetTexture call.
    EXPECT_EQ(GR_Shader_BaseTextureStage(), -1);
    Device().ClearCalls();
    ASSERT_TRUE(GR_Texture_Draw(page, 0, 0));
    // The quad waits in the open batch until this flush, so without it no draw would be recorded.
    GraphicsFlush();
    EXPECT_EQ(Device().CallsOf(RecordedKind::Draw).size(), 1u);
    EXPECT_TRUE(Device().CallsOf(RecordedKind::SetTexture).empty());
    Set(nullptr);
    EXPECT_EQ(GR_Shader_BaseTextureStage(), 0);
}

TEST_F(Shaders, AShaderThatFailsKeepsItsErrorAndCannotBeBound)
{
    std::array<std::string, 8> texts;
    texts[0] = kVertex;
    texts[1] = "#error broken\nvoid main() {}\n";
    CShader* broken = Shader_Create("broken", 1, texts, {});
    EXPECT_FALSE(GR_Shader_Compile(broken));
    EXPECT_TRUE(broken->hasError);
    // The failing stage is given by its slot in the texts, 1 for the fragment text.
    EXPECT_EQ(broken->errorStage, 1);
    CShader* empty = Shader_Create("empty", 1, {}, {});
    EXPECT_FALSE(Shader_IsCompiled(empty));
    EXPECT_EQ(empty->error, "Invalid shader");
    // Done by hand because Set expects the commit to return null, and here it has to return the
    // shader that failed.
    Shader_SetPending(broken);
    EXPECT_EQ(Shader_Commit(), broken);
    EXPECT_EQ(Device().BoundProgram(), 0u) << "the device keeps what it had";
    // Indexes follow creation order, broken 0 and empty 1, and a failed shader keeps its place.
    // Names are case-sensitive.
    EXPECT_EQ(Shader_Find("empty"), 1);
    EXPECT_EQ(Shader_Find("Empty"), -1);
}

}  // namespace
