// The GLSL dialect translator: each rewrite on its own, then whole texts
// compiled by the OpenGL device on the software renderer.

#include <gtest/gtest.h>

#include <string>

#include "runner/graphics/shader_translate.h"

namespace {

// One row of the table: a source text, the stage it is translated for, and two plain substrings to
// look for in the result. Matching is exact down to the spaces, so a row may expect the double
// space left where a qualifier was removed.
struct Case {
    const char* what;
    ShaderStage stage;
    const char* source;
    const char* present;  // in the translation
    const char* absent;   // not in it ("" for nothing)
};

TEST(ShaderTranslate, RewritesTheOlderDialectsIntoGlsl330)
{
    // Several rows expect zb_main, because the text's own main is renamed and a generated wrapper
    // calls it. A sampler named texture has to be renamed since texture2D turns into a call of
    // that same name. The alpha row rounds to a 0 to 255 step: 0.5 gives floor(127.5 + 0.5) = 128.
    // The five matrices declared match the 80 floats the shader tests see sent.
    const Case cases[] = {
        {"the version line goes, 3.30 core comes first", ShaderStage::Vertex, "#version 120\nvoid main(){}",
         "#version 330 core\n", "#version 120"},
        {"precision statements go whole", ShaderStage::Fragment, "precision mediump float;\nvoid main(){}", "\nvoid zb_main",
         "precision"},
        {"precision qualifiers go", ShaderStage::Fragment, "uniform lowp vec4 c;\nvoid main(){ highp float x = 1.0; }",
         "uniform  vec4 c;", "lowp"},
        {"attribute becomes in", ShaderStage::Vertex, "attribute vec3 in_Position;\nvoid main(){}", "in vec3 in_Position;",
         "attribute"},
        {"varying is out in the vertex text", ShaderStage::Vertex, "varying vec2 v;\nvoid main(){}", "out vec2 v;", "varying"},
        {"and in in the fragment text", ShaderStage::Fragment, "varying vec2 v;\nvoid main(){}", "in vec2 v;", "varying"},
        {"gl_FragColor becomes a declared output", ShaderStage::Fragment, "void main(){ gl_FragColor = vec4(1.0); }",
         "layout(location = 0) out vec4 zb_FragColor;", "gl_FragColor"},
        {"gl_FragData becomes an output array", ShaderStage::Fragment, "void main(){ gl_FragData[0] = vec4(1.0); }",
         "out vec4 zb_FragData[4];", "gl_FragData"},
        {"texture2D takes its 3.30 name", ShaderStage::Fragment,
         "uniform sampler2D s;\nvoid main(){ gl_FragColor = texture2D(s, vec2(0.0)); }", "texture(s, vec2(0.0))", "texture2D"},
        {"a variable named texture is renamed first", ShaderStage::Fragment,
         "uniform sampler2D texture;\nvoid main(){ gl_FragColor = texture2D(texture, vec2(0.0)); }",
         "texture(zb_texture, vec2(0.0))", "sampler2D texture;"},
        {"so are other words 3.30 reserves", ShaderStage::Vertex, "void main(){ float smooth = 1.0; }", "float zb_smooth",
         "float smooth"},
        {"identifiers that merely contain a keyword are kept", ShaderStage::Vertex,
         "varying vec2 v_attribute_varying;\nvoid main(){}", "v_attribute_varying", ""},
        {"comments are copied untouched", ShaderStage::Vertex, "// attribute texture2D\nvoid main(){}", "// attribute texture2D",
         ""},
        {"the derivatives extension is built in", ShaderStage::Fragment,
         "#extension GL_OES_standard_derivatives : enable\nvoid main(){}", "void zb_main", "GL_OES_standard_derivatives"},
        {"numbers with exponents stay whole", ShaderStage::Vertex, "void main(){ float f = 1.5e-3; }", "1.5e-3", ""},
        {"undeclared standard matrices are declared", ShaderStage::Vertex,
         "void main(){ gl_Position = gm_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * vec4(0.0); }",
         "uniform mat4 gm_Matrices[5];", ""},
        {"declared ones are not declared twice", ShaderStage::Fragment,
         "uniform sampler2D gm_BaseTexture;\nvoid main(){ gl_FragColor = texture2D(gm_BaseTexture, vec2(0.0)); }",
         "uniform sampler2D gm_BaseTexture;\nvoid", "uniform sampler2D gm_BaseTexture;\n#"},
        {"the vertex wrapper moves the position into the device's conventions", ShaderStage::Vertex, "void main(){}",
         "zb_main();\n  vec4 p = gl_Position;", ""},
        {"the fragment wrapper applies the alpha test", ShaderStage::Fragment, "void main(){ gl_FragColor = vec4(1.0); }",
         "floor(zb_FragColor.a * 255.0 + 0.5)", ""},
    };
    // The checks are EXPECTs, so a failing row does not hide those after it; the row's description
    // and the translation are printed to identify it.
    for (const Case& c : cases) {
        const std::string out = Shader_TranslateGlsl(c.source, c.stage);
        EXPECT_NE(out.find(c.present), std::string::npos) << c.what << ":\n" << out;
        // Searching for an empty string succeeds at position 0, so a row with nothing to exclude
        // would fail without this guard.
        if (*c.absent != '\0') {
            EXPECT_EQ(out.find(c.absent), std::string::npos) << c.what << ":\n" << out;
        }
        // With position 0, rfind can match only at the very start, which makes this a starts-with
        // test. It holds for each row, including sources with no version line, because GLSL wants
        // the directive before anything but comments and white space.
        EXPECT_EQ(out.rfind("#version", 0), 0u) << c.what;
    }
}

}  // namespace
